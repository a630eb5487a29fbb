#pragma once

// The Findings screen's texts and rules: the header and its controls, the staged-findings list,
// the empty state, the question asked before a report with edits is replaced, and the export
// menu. Everything follows from the staged count and whether a report document exists.

#include "app/report/report_item.h"

#include <QList>
#include <QString>

#include <vector>

namespace zentra {

// The files a report document is exported as.
enum class ReportExportFormat { pdf, docx, rtf, markdown };

struct ReportExportChoice {
    ReportExportFormat format;
    QString label;         // menu item or button text
    QString symbol;
    QString proposedName;  // "Veritrace-Report" with the format's extension
    bool operator==(const ReportExportChoice&) const = default;
};

// One staged finding in the list above the editor.
struct StagedFindingRow {
    QString number;   // "1", "2", … in report order
    QString title;
    QString summary;  // the APA summary as staged, its statistics kept whole (keptWhole)
    bool canMoveUp = false;
    bool canMoveDown = false;
    bool operator==(const StagedFindingRow&) const = default;
};

// A question asked before the report document is replaced.
struct ReportQuestion {
    QString title;
    QString message;
    QString confirm;
    QString cancel;
    bool operator==(const ReportQuestion&) const = default;
};

struct FindingsModel {
    QString eyebrow;
    QString title;
    QString subtitle;
    QString stagedPill;         // "3 staged"
    bool hasDocument = false;   // the editor is shown, with the document controls
    bool showsStagedList = false;
    std::vector<StagedFindingRow> stagedRows;
    QString assembleLabel;      // "Assemble report" or "Re-assemble"
    bool assembleEnabled = false;
    QString emptyTitle;         // while there is no document
    QString emptyDetail;
    QString saveDraftHelp;
    QString openDraftHelp;
    QString exportMenuLabel;
    // "Export to Tablet": shown while a finding is staged.
    bool showsTabletButton = false;
    QString tabletHelp;
};

namespace FindingsPresenter {

// A summary whose statistics the list never wraps inside, joined as the report joins them
// (APAFormat::keptWhole): a number without its leading zero (".813") would otherwise wrap
// after its point, and a statistic around its "=".
QString keptWhole(const QString& summary);


// A document exists when its stored bytes are present and not empty.
bool documentExists(const std::optional<QByteArray>& stored);

FindingsModel present(const QList<ReportItem>& items, bool documentExists);

// Whether pressing the assemble button asks first: always while a document exists, since
// assembling replaces it whole.
bool assembleAsksFirst(bool documentExists);
ReportQuestion reassembleQuestion(qsizetype stagedCount, bool edited);
// Opening a draft over a report with edits asks first too; over an unedited one it does not.
bool openDraftAsksFirst(bool documentExists, bool edited);
ReportQuestion openDraftQuestion();

// The export menu of the Findings screen and the buttons of the export screen, in order.
std::vector<ReportExportChoice> exportChoices(bool menuItems);

}  // namespace FindingsPresenter
}  // namespace zentra
