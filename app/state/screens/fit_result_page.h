#pragma once

// View data of a model-fit results page (mediation and moderation, Kaplan-Meier and Cox): a
// header, then either one state card (set up, running, failed, blocked) or the result's tiles,
// cards with fixed-width tables and evidence lines, and the finding for the action bar. Built
// by the presenters without widgets; one view draws every such page.

#include "app/report/report_item.h"
#include "app/state/screens/screen_blocks.h"
#include "core/survival/survival_analysis.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

// A table of fixed column widths: the first column leading-aligned, the others trailing.
struct FitTable {
    enum class Style {
        caption,   // headers as given, small bold secondary; body cells of even weight
        upperBold  // headers upper-cased, bold tertiary; the first body column semibold
    };
    Style style = Style::caption;
    QStringList headers;
    QList<int> widths;
    QList<QStringList> rows;
    // Cells drawn in the brand blue, by row and column (the significant p values of a table).
    QList<QList<bool>> brandCells;
    // Cells drawn in the secondary text colour, by row and column (the weak loadings of a table).
    QList<QList<bool>> mutedCells;
    // Rows past the card's width scroll sideways rather than widen the page.
    bool scrollsSideways = false;
    std::optional<QString> note;
    // How many columns from the first are leading-aligned; the rest are trailing.
    int leadingColumns = 1;
    // Rows whose first cell is set in bold (a table's marked row).
    QList<bool> boldRows;
    // Per row, the text of a plain button in the column after its cells ("" for none); pressing
    // it reaches the page's owner with the card's object name and the row.
    QStringList rowButtons;
    bool rowButtonsEnabled = true;

    bool operator==(const FitTable&) const = default;
};

struct FitCard {
    QString title;
    std::optional<QString> tag;
    QString objectName;  // for tests and the accessibility tree
    std::vector<LineText> lines;
    std::vector<FitTable> tables;
    // Survival curves drawn above the tables, one step curve per stratum.
    std::optional<KaplanMeierResult> curves;
    // The event code read as "event", for the chart's caption.
    std::optional<QString> curveCaption;

    bool operator==(const FitCard&) const = default;
};

struct FitResultPage {
    // No columns loaded: the window's empty-data card with this title, and nothing else.
    std::optional<QString> emptyDataTitle;
    QString eyebrow;
    QString title;
    QString subtitle;
    // Cards drawn between the header and the tiles (a comparison that stays above every result).
    std::vector<FitCard> leadCards;
    std::vector<TileText> tiles;
    int tileColumns = 4;
    std::vector<FitCard> cards;
    // The finding for the action bar; none before a result, and none for a blocked fit.
    std::optional<ReportItem> reportItem;
    // A fit whose finding is shown but was blocked: the sentence saying why, which keeps the
    // finding out of the report. Empty when it can be staged.
    QString stagingBlocked;
    // The "Set up on the right" card is showing: the screen seeds its choices as it appears.
    bool seedsOnShow = false;

    bool operator==(const FitResultPage&) const = default;
};

}  // namespace zentra
