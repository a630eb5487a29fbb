#pragma once

// The export screen ("Share & export"): the guide to the files the application writes and which
// cards are shown for the window's data, staged findings and report document.

#include "app/state/screens/findings_presenter.h"
#include "app/state/studio_screen.h"

#include <QString>

#include <optional>
#include <vector>

namespace zentra {

struct FileTypeGuideRow {
    QString symbol;
    QString title;
    QString file;
    QString detail;
    bool operator==(const FileTypeGuideRow&) const = default;
};

// Which fourth block the screen shows under the guide and the data card.
enum class ExportReportBlock {
    none,            // data loaded, nothing staged, no report
    exportDocument,  // a report document exists: the four export buttons
    assembleFirst,   // findings staged, no document: a pointer to Findings
    nothingYet,      // no data, nothing staged, no document
};

struct ExportModel {
    QString eyebrow;
    QString title;
    QString subtitle;
    QString guideTitle;
    QString guideTag;
    std::vector<FileTypeGuideRow> guide;
    // The data set and the project: shown while the data set has columns.
    bool showsDataCard = false;
    QString dataCardTitle;
    QString dataCardTag;
    QString dataCardNote;
    QString csvButton;
    QString projectButton;
    // The tablet packet: shown while the data set has columns or a finding is staged.
    bool showsTabletCard = false;
    QString tabletCardTitle;
    QString tabletCardTag;
    QString tabletButton;
    QString tabletNote;
    ExportReportBlock reportBlock = ExportReportBlock::none;
    QString blockTitle;
    QString blockTag;
    QString blockLineTitle;   // evidence line / empty state title
    QString blockLineDetail;
    QString blockButton;      // "Open Findings" / "Get started"
    StudioScreen blockButtonTarget = StudioScreen::overview;  // the screen it selects
    std::vector<ReportExportChoice> documentButtons;
    QString documentNote;
};

namespace ExportPresenter {

ExportModel present(std::int64_t columnCount, qsizetype stagedCount, bool documentExists);

}  // namespace ExportPresenter
}  // namespace zentra
