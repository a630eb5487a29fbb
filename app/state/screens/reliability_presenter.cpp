/*
 * Turns the scale-reliability analysis into screen text. The window state's items become a
 * case-by-item matrix, the engine analyses that matrix, and the result is laid out as tiles, three
 * statistics tables and a readout. The same result also feeds a report item, which is attached
 * when alpha exists. An empty optional stands for fewer than two items and leads to a prompt card
 * instead of figures. The deleted-item statistics are derived here from the engine's item means,
 * standard deviations and correlations, not from the raw data.
 */
#include "app/state/screens/reliability_presenter.h"
#include "app/state/screens/family_formatters.h"

#include "app/state/screens/workspace_formatters.h"
#include "app/state/studio_state.h"
#include "core/model/text.h"

#include <algorithm>
#include <cmath>

namespace zentra::ReliabilityPresenter {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Four decimals, or "--" for NaN and infinity, so a value that could not be computed does not
// reach a table as a number.
QString fixed4(double value) { return std::isfinite(value) ? QString::fromStdString(Text::formatFixed(value, 4)) : QStringLiteral("--"); }

// An absent value and a non-finite one give the same "--". The optional is tested before it is
// read, so the order of the two conditions matters.
QString cell(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return QStringLiteral("--");
    return QString::fromStdString(Text::formatFixed(*value, decimals));
}

// Two decimals without the zero before the point, for a coefficient bounded by 1 (0.82 → .82).
QString bounded2(double value) {
    if (!std::isfinite(value)) return QStringLiteral("--");
    // The text is rounded before the zero is cut, so 0.999 becomes "1.00" and keeps its leading
    // digit. For a negative value the cut is at index 1, after the sign: "-0.50" becomes "-.50".
    QString text = QString::fromStdString(Text::formatFixed(value, 2));
    if (text.startsWith(QStringLiteral("0."))) text.remove(0, 1);
    else if (text.startsWith(QStringLiteral("-0."))) text.remove(1, 1);
    return text;
}

}  // namespace

// Columns follow the order of the state's reliability items, the same order in which analysis()
// lists the names. The two must stay in step, because the engine receives names and columns as
// separate arguments.
ReliabilityAnalyzer::ResponseMatrix itemMatrix(const StudioState& state) {
    const auto items = state.reliabilityVariables();
    const ImportedDataset& data = state.dataset();
    // A negative row count is clamped to zero before the cast, since an unsigned size would turn
    // it into a huge one.
    const auto rows = static_cast<size_t>(std::max<std::int64_t>(0, data.rowCount()));
    // Every cell starts out empty, so whatever the columns below do not fill counts as a missing
    // response.
    ReliabilityAnalyzer::ResponseMatrix matrix(rows, std::vector<std::optional<double>>(items.size()));
    for (size_t j = 0; j < items.size(); ++j) {
        auto column = data.numericValues(items[j].name);
        const auto& range = items[j].scaleRange;
        // Reflection needs both ends of the range. On a 1 to 5 scale a response of 2 becomes 1 + 5
        // - 2 = 4, and the midpoint 3 stays 3. An item marked as reverse-coded without a complete
        // range passes through unchanged, and missing responses stay missing.
        if (state.reverseCodedItemNames().contains(q(items[j].name)) && range && range->minimum && range->maximum) {
            for (auto& x : column)
                if (x) x = *range->minimum + *range->maximum - *x;
        }
        // Stops at the shorter of the data set's row count and the column, so a short column
        // leaves its last cells empty instead of being read past its end.
        for (size_t r = 0; r < rows && r < column.size(); ++r) matrix[r][j] = column[r];
    }
    return matrix;
}

// Gathers the items' names and matrix and hands them to the engine with the state's missing-data
// rule, scoring method and minimum completion. The two-item check comes first, so the matrix is
// not built for a selection that gives no result.
std::optional<ReliabilityResult> analysis(const StudioState& state) {
    const auto items = state.reliabilityVariables();
    if (items.size() < 2) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.name);
    return ReliabilityAnalyzer::analyze(state.constructName().toStdString(), names, itemMatrix(state),
                                        state.reliabilityMissingDataRule(), state.scaleScoreMethod(),
                                        state.minimumItemCompletion());
}

// Returns six cells in the order of the summary table's headers. For the values 2 and 4 they are
// mean 3, minimum 2, maximum 4, range 2, max/min 2 and variance 2, each with four decimals.
QStringList summaryStats(std::span<const double> values, bool bounded) {
    const auto n = values.size();
    // The empty case must leave here: the mean divides by n, and min_element on an empty range
    // returns the end, which must not be dereferenced.
    if (n == 0) return QStringList(6, QStringLiteral("--"));
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(n);
    const double lo = *std::min_element(values.begin(), values.end());
    const double hi = *std::max_element(values.begin(), values.end());
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    // Sample variance with n - 1 in the divisor. A single value would divide by zero, so its
    // variance is given as 0.
    const double variance = n == 1 ? 0.0 : squares / static_cast<double>(n - 1);
    auto level = [bounded](double value) { return bounded ? noLeadingZero(fixed4(value)) : fixed4(value); };
    return {level(mean), level(lo), level(hi), fixed4(hi - lo), lo == 0 ? QStringLiteral("--") : fixed4(hi / lo),
            fixed4(variance)};
}

// The mean of a sum is the sum of the means, so the scale mean without an item is the total of all
// item means less its own. With item means 3, 4 and 5, deleting the second gives 12 - 4 = 8.
std::optional<double> scaleMeanIfDeleted(const ReliabilityResult& result, size_t item) {
    double sum = 0;
    for (const auto& s : result.itemStatistics) {
        // One missing mean anywhere makes the total unknown. This check also covers the
        // dereference in the return below, since by then every item is known to have a mean.
        if (!s.mean) return std::nullopt;
        sum += *s.mean;
    }
    if (item >= result.itemStatistics.size()) return std::nullopt;
    return sum - *result.itemStatistics[item].mean;
}

// Uses the variance of a sum: the variances of the remaining items plus twice each pair's
// covariance, where a covariance is r times the two standard deviations. With two items left,
// standard deviations 1 and 2 and r = .5, the result is 1 + 4 + 2 × .5 × 1 × 2 = 7.
std::optional<double> scaleVarianceIfDeleted(const ReliabilityResult& result, size_t item) {
    const auto& stats = result.itemStatistics;
    const auto& r = result.interItemCorrelationMatrix;
    // Row and column i of the correlation matrix are taken to belong to item i of the statistics,
    // so differing sizes give no result.
    if (stats.size() != r.size()) return std::nullopt;
    if (stats.empty()) return 0.0;
    double total = 0;
    for (size_t i = 0; i < stats.size(); ++i) {
        if (i == item) continue;
        if (!stats[i].standardDeviation) return std::nullopt;
        total += *stats[i].standardDeviation * *stats[i].standardDeviation;
        // Starting at i + 1 visits each pair once, which is why the covariance term is doubled.
        // Only the upper triangle of the matrix is read.
        for (size_t j = i + 1; j < stats.size(); ++j) {
            if (j == item) continue;
            // A missing correlation between two remaining items makes the variance unknown. Pairs
            // that involve the deleted item have been skipped by now, so gaps there do no harm.
            if (!stats[j].standardDeviation || j >= r[i].size() || !r[i][j]) return std::nullopt;
            total += 2 * *r[i][j] * *stats[i].standardDeviation * *stats[j].standardDeviation;
        }
    }
    return total;
}

// The bounds are tested from the top and the first one met decides: .85 fails .9 and passes .8, so
// it is "good". A negative alpha meets none of them and ends at the last return.
QString reliabilityBand(double alpha) {
    if (alpha >= 0.9) return QStringLiteral("excellent");
    if (alpha >= 0.8) return QStringLiteral("good");
    if (alpha >= 0.7) return QStringLiteral("acceptable");
    if (alpha >= 0.6) return QStringLiteral("questionable");
    if (alpha >= 0.5) return QStringLiteral("poor");
    return QStringLiteral("unacceptable");
}

// Builds the sentence shared by the screen's readout and the report item, so a change of wording
// shows in both. Without an alpha it explains what to look at and gives no figures.
QString reportSentence(const ReliabilityResult& result) {
    const QString construct = q(result.constructName);
    if (!result.alpha) {
        return construct +
               QStringLiteral(" could not produce a stable Cronbach alpha with the current item selection and "
                              "missing-data rule. Review missingness and item variance before reporting reliability "
                              "evidence.");
    }
    return QStringLiteral("A reliability analysis was carried out on the ") + construct + QStringLiteral(" scale (k = ") +
           QString::number(result.itemNames.size()) + QStringLiteral(" items; n = ") + QString::number(result.casesUsed) +
           QStringLiteral("). Internal consistency was ") + reliabilityBand(*result.alpha) +
           QStringLiteral(", Cronbach's α = ") + bounded2(*result.alpha) +
           QStringLiteral(". Alpha is internal-consistency evidence only; it does not establish validity.");
}

// Packs the result for the report: the sentence, an item-total table with two decimals where the
// screen shows four, and a caution. With no item statistics the table is left unset, not added
// empty.
ReportItem reportItem(const ReliabilityResult& result) {
    ReportItem item;
    const QString construct = q(result.constructName);
    item.title = QStringLiteral("Reliability: ") + construct;
    item.apaSummary = reportSentence(result);
    if (!result.itemStatistics.empty()) {
        ReportTable table;
        // Here the item name has a header of its own, unlike the screen's tables, so headers and
        // row cells match one to one.
        table.headers = {QStringLiteral("Item"), QStringLiteral("M if deleted"), QStringLiteral("Var if deleted"),
                         QStringLiteral("r"), QStringLiteral("α if deleted")};
        for (size_t i = 0; i < result.itemStatistics.size(); ++i) {
            const auto& s = result.itemStatistics[i];
            table.rows.append({q(s.itemName), cell(scaleMeanIfDeleted(result, i), 2),
                               cell(scaleVarianceIfDeleted(result, i), 2), noLeadingZero(cell(s.correctedItemTotalCorrelation, 2)),
                               noLeadingZero(cell(s.alphaIfDeleted, 2))});
        }
        table.note = QStringLiteral("Item-total statistics for the ") + construct + QStringLiteral(" scale (k = ") +
                     QString::number(result.itemNames.size()) + QStringLiteral("; n = ") +
                     QString::number(result.casesUsed) +
                     QStringLiteral("). r is the corrected item-total correlation (each item with the sum of the "
                                    "remaining items); α if deleted is Cronbach's alpha with that item removed.");
        item.table = table;
    }
    // Only the first warning travels with the report item; the screen's readout lists them all.
    if (!result.warnings.empty()) item.caution = q(result.warnings.front());
    return item;
}

// Runs the analysis and passes its result on, so the other overload can present a result without
// needing the state.
EvidenceScreenModel present(const StudioState& state) { return present(analysis(state)); }

// Fills the model from top to bottom: titles, head tiles, the statistics card and then the readout
// card. Cards and blocks are appended in this order.
EvidenceScreenModel present(const std::optional<ReliabilityResult>& maybe) {
    EvidenceScreenModel model;
    model.eyebrow = QStringLiteral("Evidence");
    model.title = QStringLiteral("Scales & Reliability");
    model.subtitle = QStringLiteral(
        "Veritrace treats internal consistency as one kind of evidence. Reliability does not prove validity, and small "
        "samples are labeled cautiously.");
    // Without a result the model holds just the titles and one prompt card that points to the
    // Instrument Map. Returning here keeps the dereference below valid.
    if (!maybe) {
        EvidenceCard card{QStringLiteral("Select at least two items"), QStringLiteral("Setup panel"), {}, std::nullopt};
        card.blocks.push_back(EvidenceEmpty{
            QStringLiteral("exclamationmark.triangle"), QStringLiteral("Pick at least two scale items"),
            QStringLiteral("Check two or more items in the ITEMS list in the setup panel on the right. Items are "
                           "auto-detected on import; adjust roles in Instrument Map."),
            QStringLiteral("Open Instrument Map"), QStringLiteral("map"), QStringLiteral("instrumentMap"), false});
        model.cards.push_back(std::move(card));
        return model;
    }
    const ReliabilityResult& result = *maybe;

    EvidenceTiles tiles;
    tiles.maxColumns = 3;
    tiles.tiles = {
        {QStringLiteral("Cronbach alpha"), result.alpha ? noLeadingZero(cell(result.alpha, 3)) : QStringLiteral("--"),
         QStringLiteral("Internal consistency"), QStringLiteral("scope")},
        {QStringLiteral("Cases used"), QString::number(result.casesUsed), q(std::string(rawValue(result.missingDataRule))),
         QStringLiteral("person.2")},
        {QStringLiteral("Items"), QString::number(result.itemNames.size()), QStringLiteral("In the scale"),
         QStringLiteral("checklist.checked")}};
    model.headTiles = tiles;

    EvidenceCard stats{QStringLiteral("Reliability statistics"), QStringLiteral("Scale, item summary, and item-total"), {},
                       std::nullopt};
    std::optional<double> variance;
    // The result carries the standard deviation, so the variance column is its square: an SD of 3
    // gives 9. Without an SD the variance stays empty as well.
    if (result.scaleScoreStandardDeviation) variance = *result.scaleScoreStandardDeviation * *result.scaleScoreStandardDeviation;
    // The headers name the value columns only. Each row begins with its label, so it has one cell
    // more than there are headers; the two tables further down follow the same pattern.
    stats.blocks.push_back(EvidenceTable{QStringLiteral("Scale statistics"),
                                         {QStringLiteral("N"), QStringLiteral("Mean"), QStringLiteral("Variance"), QStringLiteral("SD")},
                                         {{QStringLiteral("Statistics for scale"), QString::number(result.casesUsed),
                                           statText(result.scaleScoreMean, 4), statText(variance, 4),
                                           statText(result.scaleScoreStandardDeviation, 4)}},
                                         {},
                                         {}});
    std::vector<double> means;
    std::vector<double> variances;
    // Items without a mean or standard deviation are left out of the summaries, so the two lists
    // can differ in length.
    for (const auto& s : result.itemStatistics) {
        if (s.mean) means.push_back(*s.mean);
        if (s.standardDeviation) variances.push_back(*s.standardDeviation * *s.standardDeviation);
    }
    std::vector<double> correlations;
    for (size_t i = 0; i < result.interItemCorrelationMatrix.size(); ++i) {
        const auto& row = result.interItemCorrelationMatrix[i];
        // Reads above the diagonal, which leaves out each item's correlation with itself and
        // counts each pair once: three items give at most three correlations.
        for (size_t j = i + 1; j < row.size(); ++j)
            if (row[j]) correlations.push_back(*row[j]);
    }
    EvidenceTable summary{QStringLiteral("Summary item statistics"),
                          {QStringLiteral("Mean"), QStringLiteral("Minimum"), QStringLiteral("Maximum"), QStringLiteral("Range"),
                           QStringLiteral("Max/Min"), QStringLiteral("Variance")},
                          {},
                          {},
                          {}};
    summary.rows.append(QStringList{QStringLiteral("Item means")} + summaryStats(means));
    summary.rows.append(QStringList{QStringLiteral("Item variances")} + summaryStats(variances));
    // Correlations are bounded by 1, so this row asks for the form without the leading zero. Means
    // and variances use the default.
    summary.rows.append(QStringList{QStringLiteral("Inter-item correlations")} + summaryStats(correlations, true));
    stats.blocks.push_back(summary);
    EvidenceTable itemTotal{QStringLiteral("Item-total statistics"),
                            {QStringLiteral("Scale Mean if Deleted"), QStringLiteral("Scale Variance if Deleted"),
                             QStringLiteral("Corrected Item-Total Correlation"), QStringLiteral("Alpha if Deleted")},
                            {},
                            {},
                            {}};
    for (size_t i = 0; i < result.itemStatistics.size(); ++i) {
        const auto& s = result.itemStatistics[i];
        itemTotal.rows.append({q(s.itemName), statText(scaleMeanIfDeleted(result, i), 4),
                               statText(scaleVarianceIfDeleted(result, i), 4), noLeadingZero(statText(s.correctedItemTotalCorrelation, 4)),
                               noLeadingZero(statText(s.alphaIfDeleted, 4))});
    }
    stats.blocks.push_back(itemTotal);
    model.cards.push_back(std::move(stats));

    EvidenceCard readout{QStringLiteral("Plain-language interpretation"), QStringLiteral("Do not overclaim validity"), {},
                         std::nullopt};
    readout.blocks.push_back(LineText{QStringLiteral("quote.opening"), QStringLiteral("Report-ready readout"),
                                      reportSentence(result), LineTint::brand});
    readout.blocks.push_back(LineText{QStringLiteral("quote.opening"), QStringLiteral("Interpretation"),
                                      q(result.interpretation), LineTint::brand});
    readout.blocks.push_back(LineText{QStringLiteral("arrow.right.circle"), QStringLiteral("Recommended action"),
                                      q(result.recommendedAction), LineTint::brand});
    // Without an alpha the analysis is blocked: say why, and stage nothing.
    if (!result.alpha && result.readiness) {
        for (const auto& issue : result.readiness->issues) {
            if (issue.status != AnalysisReadinessStatus::blocked) continue;
            readout.blocks.push_back(LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Cannot estimate"),
                                              q(issue.message), LineTint::orange});
        }
    }
    if (!result.warnings.empty()) {
        // Each warning gets a line of its own. The line saying there are no automated cautions
        // belongs to the other branch, so the two cannot appear together.
        for (const auto& w : result.warnings)
            readout.blocks.push_back(
                LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Caution"), q(w), LineTint::orange});
    } else {
        readout.blocks.push_back(LineText{QStringLiteral("checkmark.seal"), QStringLiteral("No automated reliability cautions"),
                                          QStringLiteral("Still review item content and construct alignment before making "
                                                         "validity claims."),
                                          LineTint::brand});
    }
    // The report item is attached to the readout only when there is an alpha, so an analysis
    // without one offers no finding.
    if (result.alpha) readout.item = reportItem(result);
    model.cards.push_back(std::move(readout));
    return model;
}

}  // namespace zentra::ReliabilityPresenter
