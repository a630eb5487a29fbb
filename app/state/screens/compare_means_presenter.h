#pragma once

// The compare-means screen worked out without a display: the test catalogue, the number texts,
// and for each offered test (independent and paired t, one-way ANOVA with its post hoc, ANCOVA)
// the card to draw, its tab strip and the finding it stages. The numbers come from the result
// the state keeps for the current choices (StudioState::cmFit, made by cmRefreshFit): a call
// only formats them, so a redraw computes nothing.

#include "app/report/report_item.h"
#include "app/state/setup_choices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

class StudioState;
struct CmWeightedFit;

enum class InferentialCategory { parametric, nonparametric, categorical, regressionScale };

namespace CompareMeansCatalog {
// The test's name in running text ("t-test", "ANOVA", ...).
QString name(InferentialTest test);
QString title(InferentialTest test);
QString lede(InferentialTest test);
InferentialCategory category(InferentialTest test);
QString categoryTitle(InferentialCategory category);
std::vector<InferentialTest> tests(InferentialCategory category);
std::optional<InferentialTest> fromName(const QString& name);
// The tests the screen's picker offers, in order, and their segment labels.
std::vector<InferentialTest> offeredTests();
QString shortLabel(InferentialTest test);
QString typeLabel(TTestType type);  // "Auto", "Welch", "Student"
}  // namespace CompareMeansCatalog

// "--" when not finite, else exactly `decimals` decimals.
QString cmFmt(double value, int decimals);
// "--", "< .001" or "= " and three decimals without the leading zero.
QString cmPText(double p);
// "--", "< .001*", or three decimals without the leading zero and "*" below .05.
QString cmPCell(double p);

enum class CmTint { blue, orange };

struct CmLine {
    QString symbol;
    QString title;
    QString detail;
    CmTint tint = CmTint::blue;
    bool operator==(const CmLine&) const = default;
};

struct CmMetric {
    QString label;
    QString value;
    QString detail;
    bool operator==(const CmMetric&) const = default;
};

struct CmColumn {
    QString header;
    int width = 0;  // 0: takes what is left
    bool trailing = false;
    bool operator==(const CmColumn&) const = default;
};

struct CmTable {
    std::vector<CmColumn> columns;
    QList<QStringList> rows;
    bool operator==(const CmTable&) const = default;
};

// One item of a card body, drawn top to bottom.
struct CmBlock {
    enum class Kind { line, note, table, metrics, bayes };
    Kind kind = Kind::line;
    // Kind::bayes: the factor and the texts the kit's Bayes-factor line is drawn from.
    double bf10 = 0.0;
    double logBF10 = 0.0;
    double rscale = 0.0;
    QString alternative;
    QString null;
    QString priorNote;
    CmLine line;
    QString note;
    CmTable table;
    std::vector<CmMetric> metrics;
    bool operator==(const CmBlock&) const = default;
};

struct CmCard {
    QString title;
    QString tag;
    // A status card that stands in for results: its first line is drawn as an empty state.
    bool emptyState = false;
    bool offersRoles = false;  // "Open Variable Roles"
    std::vector<CmBlock> blocks;
    bool operator==(const CmCard&) const = default;
};

struct CmTab {
    QString tag;
    QString label;
    bool operator==(const CmTab&) const = default;
};

struct CmResultModel {
    // Tiles drawn above the card, four to a row (the weighted comparison's), and their icons.
    std::vector<CmMetric> tiles;
    QStringList tileSymbols;
    std::vector<CmTab> tabs;  // empty for status cards
    QString selectedTab;
    std::optional<CmCard> card;  // absent when the engine gave nothing under the tabs
    std::vector<CmCard> extraCards;
    std::optional<ReportItem> item;  // absent: no action bar
};

// A status pill of the setup forms.
enum class CmPillTint { blue, green, orange };

struct CmPill {
    QString text;
    QString symbol;
    CmPillTint tint = CmPillTint::blue;
    bool operator==(const CmPill&) const = default;
};

// The paired form's count of usable pairs and its note.
struct CmPairedSetup {
    CmPill pairs;
    QString note;
    bool operator==(const CmPairedSetup&) const = default;
};

// The ANCOVA form's covariate count, its note, and whether it can run (a covariate besides the
// outcome is chosen).
struct CmAncovaSetup {
    CmPill covariates;
    QString note;
    bool canRun = false;
    bool operator==(const CmAncovaSetup&) const = default;
};

namespace CompareMeansPresenter {
CmResultModel tTest(const StudioState& state);
CmResultModel paired(const StudioState& state);
CmResultModel oneWay(const StudioState& state);
CmResultModel ancova(const StudioState& state);
CmResultModel present(const StudioState& state);  // by cmTest
// The design-weighted comparison that replaces the t-test's results while survey weights apply:
// eight tiles, the explanation with the engine's readiness lines, and the finding, which a
// blocked comparison does not offer; one line when the engine could not compare.
CmResultModel weightedComparison(const CmWeightedFit& fit);

// The two-group form's pre-run pills: "Outcome: 58 usable, 2 missing" and "Groups: 2 categories".
QStringList preRun(const StudioState& state);
// The same with the categories already counted.
QStringList preRun(const StudioState& state, std::size_t categoryCount);
// "n complete pairs": the rows whose before and after cells both hold a number, counted from the
// columns' kept numbers (nothing is copied).
CmPairedSetup pairedSetup(const StudioState& state);
// "n covariate(s) selected", green from one covariate on, orange and not runnable at none; the
// outcome never counts as its own covariate.
CmAncovaSetup ancovaSetup(const StudioState& state);
// Interval of a mean difference at `confidence` percent on t's degrees of freedom.
std::pair<double, double> meanDifferenceInterval(double difference, double standardError, double df, double confidence);
}  // namespace CompareMeansPresenter

}  // namespace zentra
