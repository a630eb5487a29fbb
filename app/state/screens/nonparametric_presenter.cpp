/*
 * Builds the cards of the nonparametric tests screen and of a small categorical example screen.
 * present puts a chooser card first, then either a ready card or, after a Run, an optional
 * weighted Rao-Scott card and the result of the chosen test. Each test function takes the same
 * path: read choices and data from the state, warn when they cannot be used, call the statistics
 * engine, warn again if it gives nothing, then build a report finding and a card from one result.
 * Warning cards carry no finding.
 */
#include "app/state/screens/nonparametric_presenter.h"
#include "app/state/screens/workspace_formatters.h"

#include "app/state/screens/family_formatters.h"
#include "app/state/screens/survey_presenter.h"
#include "app/state/studio_state.h"
#include "app/state/weighted_tests_fit.h"
#include "core/compare/kruskal_wallis.h"
#include "core/compare/mcnemar_test.h"
#include "core/compare/nonparametric_tests.h"
#include "core/describe/category_text.h"
#include "core/describe/chi_square_test.h"
#include "core/describe/fisher_exact_test.h"
#include "core/describe/goodness_of_fit.h"
#include "core/describe/group_label_order.h"
#include "core/model/text.h"
#include "core/numerics/significance_formatting.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace zentra {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString num(std::int64_t n) { return QString::number(n); }

// The texts are pointers to literals, which lets the catalogue be constexpr. They are read back as
// Latin-1, so they must stay within that character set.
struct Entry {
    NPTest test;
    const char* title;
    const char* lede;
};

// The one list of tests: its order is the chooser's order, and titles, ledes and the lookup by
// title all read it. A new test needs an entry here, a larger array size and a case in resultCard.
// A size larger than the list would leave an entry with null texts.
constexpr std::array<Entry, 8> catalogue{{
    {NPTest::mannWhitney, "Mann-Whitney U", "Compare two groups by ranks when scores are ordinal or skewed."},
    {NPTest::wilcoxon, "Wilcoxon signed-rank", "Compare paired before-after scores by ranks."},
    {NPTest::kruskalWallis, "Kruskal-Wallis", "Compare three or more groups by rank."},
    {NPTest::friedman, "Friedman", "Compare three or more repeated measures by rank."},
    {NPTest::chiSquare, "Chi-square independence", "Test whether two categorical variables are associated."},
    {NPTest::goodnessOfFit, "Chi-square goodness-of-fit", "Test observed category counts against expected proportions."},
    {NPTest::fisher, "Fisher exact (2x2)", "Exact test of association for a small or sparse 2x2 table."},
    {NPTest::mcnemar, "McNemar", "Test change in a paired binary outcome."},
}};

// A test that is not in the catalogue falls back to the first entry, so the reference is valid for
// any value.
const Entry& entryOf(NPTest test) {
    for (const auto& e : catalogue)
        if (e.test == test) return e;
    return catalogue.front();
}

// A p value's three decimals with one leading zero dropped.
QString bareP(double p) {
    // 0.0421 becomes "0.042" and then ".042", while 1 stays "1.000" because only a leading 0 is
    // removed. pTxt and pCell sort out non-finite values before they call this.
    QString text = QString::fromStdString(Text::formatFixed(p, 3));
    if (text.startsWith(QLatin1Char('0'))) text.remove(0, 1);
    return text;
}

// The card's finding is left empty, so a warning has nothing to offer to the report.
EvidenceCard warn(const QString& detail) {
    EvidenceCard card{QStringLiteral("Check setup"), QStringLiteral("Nonparametric"), {}, std::nullopt};
    card.blocks.push_back(
        LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Cannot run yet"), detail, LineTint::orange});
    return card;
}

// Gives each tile the same symbol, which is why callers leave the last field of their tiles empty.
// The finding is moved into the card, so a caller must not read its item after the call.
EvidenceCard resultOf(const QString& title, const QString& tag, std::vector<TileText> tiles, ReportItem item) {
    for (auto& t : tiles) t.symbol = QStringLiteral("function");
    EvidenceCard card{title, tag, {EvidenceTiles{std::move(tiles), 4}}, std::move(item)};
    return card;
}

// Nothing here compares the rows with the headers, so each caller has to pass as many cells per
// row as there are headers, in the same order.
ReportItem finding(QString title, QString apa, QStringList headers, QList<QStringList> rows, QString note, QString caution) {
    ReportItem item;
    item.title = std::move(title);
    item.apaSummary = std::move(apa);
    ReportTable table;
    table.headers = std::move(headers);
    table.rows = std::move(rows);
    table.note = std::move(note);
    item.table = std::move(table);
    item.caution = std::move(caution);
    return item;
}

// No warnings give an empty text. Callers test for that first, so that a note does not end in a
// stray space.
QString joinedWarnings(const std::vector<std::string>& warnings) {
    QStringList list;
    for (const auto& w : warnings) list << q(w);
    return list.join(QLatin1Char(' '));
}

// One group per level of the grouping field, in the group order the descriptives use; blank
// cells and missing-value markers are no level, and levels with fewer than two numbers are left out.
std::vector<NamedNumericGroup> allGroups(const StudioState& state) {
    std::vector<NamedNumericGroup> groups;
    const QString outcome = state.npOutcome();
    const QString grouping = state.npGroup();
    // A field that is not chosen yet gives no groups, and kruskal then warns just as it does for
    // too few groups.
    if (outcome.isEmpty() || grouping.isEmpty()) return groups;
    const auto cells = state.dataset().values(grouping.toStdString());
    const auto values = state.dataset().numericValues(outcome.toStdString());
    const auto views = CategoryText::views(cells);
    const auto codes = CategoryText::categoryCodes(views);
    // Both lists are indexed by level code, so entry i of each belongs to labels[i].
    std::vector<std::int64_t> counts(codes.labels.size(), 0);
    std::vector<std::vector<double>> numbers(codes.labels.size());
    for (size_t row = 0; row < cells.size(); ++row) {
        // The codes run parallel to the cells. A negative code marks a cell that is no level, and
        // the trim also drops cells that hold only spaces.
        const auto code = codes.codes[row];
        if (code < 0 || QString::fromStdString(cells[row]).trimmed().isEmpty()) continue;
        ++counts[static_cast<size_t>(code)];
        // A cell that is no number adds nothing to the group. Three rows of level A with 3, no
        // number and 5 leave A with the numbers {3, 5}. The size test covers a numeric column
        // shorter than the grouping one.
        if (row < values.size() && values[row]) numbers[static_cast<size_t>(code)].push_back(*values[row]);
    }
    for (size_t i : GroupLabelOrder::order(codes.labels)) {
        // A level with the single number 7 is dropped here, so neither the engine nor the box plot
        // gets to see it.
        if (counts[i] == 0 || numbers[i].size() < 2) continue;
        // The numbers are moved out of their slot, which relies on the order naming each level
        // once.
        groups.push_back({codes.labels[i], std::move(numbers[i])});
    }
    return groups;
}

EvidenceCard mannWhitney(const StudioState& s) {
    const QString g1 = s.npG1();
    const QString g2 = s.npG2();
    const auto first = s.npGroupValues(g1);
    const auto second = s.npGroupValues(g2);
    // Comes before the size check, so that picking the same group twice, or none on either side,
    // is named as such and not as a lack of data.
    if (g1 == g2) return warn(QStringLiteral("Pick two different groups."));
    // Both sizes go into the message, for example "(1 / 5)", so the reader sees which group is
    // short.
    if (first.size() < 2 || second.size() < 2)
        return warn(QStringLiteral("Each group needs 2+ values (") + num(static_cast<std::int64_t>(first.size())) +
                    QStringLiteral(" / ") + num(static_cast<std::int64_t>(second.size())) + QStringLiteral(")."));
    const auto r = NonparametricTests::mannWhitneyU(first, second);
    if (!r) return warn(QStringLiteral("Could not compute Mann-Whitney U for the current selection."));
    const QString comparison = g1 + QStringLiteral(" vs ") + g2;
    // The sentence and the tile take p from pTxt, the table takes it from pCell with its star. U,
    // z and r are printed with the same decimals in all three places, so a change of precision has
    // to be made in each of them.
    auto item = finding(
        QStringLiteral("Mann-Whitney U: ") + s.npOutcome() + QStringLiteral(" by ") + s.npGroup(),
        QStringLiteral("A Mann-Whitney U test compared ") + s.npOutcome() + QStringLiteral(" between ") + g1 +
            QStringLiteral(" (n = ") + num(r->n1) + QStringLiteral(") and ") + g2 + QStringLiteral(" (n = ") + num(r->n2) +
            QStringLiteral("). U = ") + famN(r->u, 1) + QStringLiteral(", z = ") + famN(r->z, 2) + QStringLiteral(", ") +
            NonparametricPresenter::pTxt(r->pValue) + QStringLiteral(", r = ") + famBounded(r->effectSizeR, 2) + QStringLiteral("."),
        {QStringLiteral("Comparison"), QStringLiteral("U"), QStringLiteral("z"), QStringLiteral("p"), QStringLiteral("r")},
        {{comparison, famN(r->u, 1), famN(r->z, 2), NonparametricPresenter::pCell(r->pValue), famBounded(r->effectSizeR, 2)}},
        QStringLiteral("U is the Mann-Whitney statistic; r = |z|/√N is the effect size; p is two-tailed."),
        QStringLiteral("Compares distributions/ranks, not means; a difference is association, not causation."));
    EvidenceCard card = resultOf(comparison, QStringLiteral("Mann-Whitney U"),
                                 {{QStringLiteral("U"), famN(r->u, 1), QStringLiteral("rank sum"), {}},
                                  {QStringLiteral("z"), famN(r->z, 2), QString(), {}},
                                  {QStringLiteral("p"), NonparametricPresenter::pTxt(r->pValue), QStringLiteral("two-tailed"), {}},
                                  {QStringLiteral("r"), famBounded(r->effectSizeR, 2), QStringLiteral("effect size"), {}}},
                                 std::move(item));
    // The plot gets the very vectors the test has ranked, so plot and statistic describe the same
    // cases.
    card.blocks.push_back(EvidenceBoxPlot{s.npOutcome() + QStringLiteral(" by group"), {{g1, first}, {g2, second}}});
    return card;
}

EvidenceCard wilcoxon(const StudioState& s) {
    const auto pairs = s.npPaired();
    // Equal names are caught before the pairs are counted, since a field paired with itself could
    // have plenty of pairs and still compare nothing.
    if (s.npBefore() == s.npAfter()) return warn(QStringLiteral("Pick two different numeric fields."));
    // Only the before side is measured, so this relies on npPaired giving both sides the same
    // length. The number in the message counts pairs, not rows of the dataset.
    if (pairs.before.size() < 2)
        return warn(QStringLiteral("Need 2+ complete pairs (") + num(static_cast<std::int64_t>(pairs.before.size())) +
                    QStringLiteral(")."));
    const auto r = NonparametricTests::wilcoxonSignedRank(pairs.before, pairs.after);
    if (!r) return warn(QStringLiteral("Could not compute Wilcoxon signed-rank for the current selection."));
    const QString comparison = s.npBefore() + QStringLiteral(" vs ") + s.npAfter();
    // As in mannWhitney, the finding and the tiles repeat the same figures, W+ with one decimal
    // and z and r with two, and have to be changed together.
    auto item = finding(
        QStringLiteral("Wilcoxon signed-rank: ") + comparison,
        QStringLiteral("A Wilcoxon signed-rank test compared ") + s.npBefore() + QStringLiteral(" and ") + s.npAfter() +
            QStringLiteral(" for ") + num(r->n) + QStringLiteral(" pairs. W+ = ") + famN(r->wPlus, 1) +
            QStringLiteral(", z = ") + famN(r->z, 2) + QStringLiteral(", ") + NonparametricPresenter::pTxt(r->pValue) +
            QStringLiteral(", r = ") + famBounded(r->effectSizeR, 2) + QStringLiteral("."),
        {QStringLiteral("Comparison"), QStringLiteral("W+"), QStringLiteral("z"), QStringLiteral("p"), QStringLiteral("r")},
        {{comparison, famN(r->wPlus, 1), famN(r->z, 2), NonparametricPresenter::pCell(r->pValue), famBounded(r->effectSizeR, 2)}},
        QStringLiteral("W+ is the sum of positive signed ranks; r is the effect size; p is two-tailed."),
        QStringLiteral("A within-case rank change is not proof of causation without a controlled design."));
    return resultOf(comparison, QStringLiteral("Wilcoxon signed-rank"),
                    {{QStringLiteral("W+"), famN(r->wPlus, 1), QStringLiteral("positive ranks"), {}},
                     {QStringLiteral("z"), famN(r->z, 2), QString(), {}},
                     {QStringLiteral("p"), NonparametricPresenter::pTxt(r->pValue), QStringLiteral("two-tailed"), {}},
                     {QStringLiteral("r"), famBounded(r->effectSizeR, 2), QStringLiteral("effect size"), {}}},
                    std::move(item));
}

// Uses all the groups that allGroups keeps, not the two picked for Mann-Whitney. k counts those
// kept groups, so a level with a single number is absent from the count, the test and the plot
// alike.
EvidenceCard kruskal(const StudioState& s) {
    const auto groups = allGroups(s);
    const auto k = static_cast<std::int64_t>(groups.size());
    if (k < 2) return warn(QStringLiteral("Need 2+ groups with 2+ values each."));
    const auto r = GroupComparisonEngine::kruskalWallis(groups);
    if (!r) return warn(QStringLiteral("Could not compute Kruskal-Wallis for the current selection."));
    // The engine's result names its fields as for a variance analysis: the degrees of freedom come
    // from dfBetween and the value shown as H from f.
    const QString df = num(r->dfBetween);
    auto item = finding(
        QStringLiteral("Kruskal-Wallis: ") + s.npOutcome() + QStringLiteral(" by ") + s.npGroup(),
        QStringLiteral("A Kruskal-Wallis test compared ") + s.npOutcome() + QStringLiteral(" across ") + num(k) +
            QStringLiteral(" groups. H(") + df + QStringLiteral(") = ") + famN(r->f, 2) + QStringLiteral(", ") +
            NonparametricPresenter::pTxt(r->pValue) + QStringLiteral("."),
        {QStringLiteral("Outcome"), QStringLiteral("H"), QStringLiteral("df"), QStringLiteral("p")},
        {{s.npOutcome(), famN(r->f, 2), df, NonparametricPresenter::pCell(r->pValue)}},
        QStringLiteral("H is the Kruskal-Wallis statistic (chi-square distributed); p is the right-tail probability."),
        QStringLiteral("Rank-based group comparison; a difference is association, not causation."));
    EvidenceCard card = resultOf(s.npOutcome() + QStringLiteral(" across ") + num(k) + QStringLiteral(" groups"),
                                 QStringLiteral("Kruskal-Wallis"),
                                 {{QStringLiteral("H"), famN(r->f, 2), QStringLiteral("chi-square"), {}},
                                  {QStringLiteral("df"), df, QString(), {}},
                                  {QStringLiteral("p"), NonparametricPresenter::pTxt(r->pValue), QString(), {}},
                                  {QStringLiteral("eta-sq"), famBounded(r->etaSquared, 3), QStringLiteral("effect"), {}}},
                                 std::move(item));
    // The groups were passed to the engine and are still whole here, so the plot can copy their
    // names and values in the same order.
    EvidenceBoxPlot box{s.npOutcome() + QStringLiteral(" by ") + s.npGroup(), {}};
    for (const auto& g : groups) box.groups.emplace_back(q(g.name), g.values);
    card.blocks.push_back(std::move(box));
    return card;
}

EvidenceCard friedman(const StudioState& s) {
    const auto rows = s.npFriedmanRows();
    // Only the number of rows is checked. Too few item columns must show up as too few rows here
    // or as an empty result from the engine.
    if (rows.size() < 2) return warn(QStringLiteral("Select 3+ item columns and have 2+ complete cases."));
    const auto r = NonparametricTests::friedman(rows);
    if (!r) return warn(QStringLiteral("Could not compute Friedman for the current selection."));
    // The numbers of conditions and subjects are read from the result, not from the input rows, so
    // the texts state what the engine worked with.
    const QString conditions = num(r->conditions);
    auto item = finding(
        QStringLiteral("Friedman test across ") + conditions + QStringLiteral(" conditions"),
        QStringLiteral("A Friedman test compared ") + conditions + QStringLiteral(" repeated measures over ") +
            num(r->subjects) + QStringLiteral(" subjects. chi-square(") + num(r->degreesOfFreedom) + QStringLiteral(") = ") +
            famN(r->chiSquare, 2) + QStringLiteral(", ") + NonparametricPresenter::pTxt(r->pValue) +
            QStringLiteral(", Kendall's W = ") + famBounded(r->kendallsW, 3) + QStringLiteral("."),
        {QStringLiteral("Conditions"), QStringLiteral("chi-sq"), QStringLiteral("df"), QStringLiteral("p"), QStringLiteral("W")},
        {{conditions, famN(r->chiSquare, 2), num(r->degreesOfFreedom), NonparametricPresenter::pCell(r->pValue),
          famBounded(r->kendallsW, 3)}},
        QStringLiteral("Kendall's W is the coefficient of concordance (0-1); p is the right-tail probability."),
        QStringLiteral("Rank-based repeated-measures comparison."));
    return resultOf(conditions + QStringLiteral(" conditions, ") + num(r->subjects) + QStringLiteral(" subjects"),
                    QStringLiteral("Friedman"),
                    {{QStringLiteral("chi-sq"), famN(r->chiSquare, 2), QString(), {}},
                     {QStringLiteral("df"), num(r->degreesOfFreedom), QString(), {}},
                     {QStringLiteral("p"), NonparametricPresenter::pTxt(r->pValue), QString(), {}},
                     {QStringLiteral("W"), famBounded(r->kendallsW, 3), QStringLiteral("Kendall's W"), {}}},
                    std::move(item));
}

// Category labels in reading order: by value when every label is a number, else by text.
std::vector<size_t> labelOrder(const std::vector<std::string>& labels) {
    // The result holds positions in labels, not sorted labels, so a caller can rearrange counts
    // that are stored under the old positions. {"10", "9", "2"} gives {2, 1, 0}.
    std::vector<size_t> order(labels.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A single label that is no number turns the whole list to text order. Choosing the rule pair
    // by pair could give a comparison that contradicts itself, which std::stable_sort does not
    // allow.
    bool numeric = true;
    std::vector<double> values(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        bool ok = false;
        values[i] = QString::fromStdString(labels[i]).toDouble(&ok);
        numeric = numeric && ok;
    }
    // The sort is stable, so labels of equal value, such as "1" and "1.0", keep the order they
    // came in.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return numeric ? values[a] < values[b] : CategoryText::categoryLess(labels[a], labels[b]);
    });
    return order;
}

EvidenceCard chiSquare(const StudioState& s) {
    const QString row = s.npRowCat();
    const QString col = s.npColCat();
    if (row == col) return warn(QStringLiteral("Pick two different categorical fields."));
    // The result the state keeps for these choices; while large data are computed in the
    // background, a computing card; else (the state was not asked) computed here.
    std::optional<ChiSquareResult> r;
    // A kept fit is taken before the running flag is asked. Its result may itself be empty, and
    // then ends in the contingency table warning further down.
    if (const NpChiSquareFit* kept = s.npShownChiSquare()) {
        r = kept->result;
    } else if (s.npChiSquareRunning()) {
        EvidenceCard card{row + QStringLiteral(" x ") + col, QStringLiteral("Chi-square"), {}, std::nullopt};
        card.blocks.push_back(LineText{QStringLiteral("hourglass"), QStringLiteral("Computing the chi-square test"),
                                       QStringLiteral("Large data run off the main thread; results appear here when it is done."),
                                       LineTint::brand});
        return card;
    } else {
        // The spans only borrow the strings, hence the named vectors. Both columns come from one
        // dataset, so the same position in each is one case.
        const auto rows = s.dataset().values(row.toStdString());
        const auto cols = s.dataset().values(col.toStdString());
        r = CategoricalTests::chiSquare(std::span<const std::string>(rows), std::span<const std::string>(cols));
    }
    if (!r) return warn(QStringLiteral("Could not build the contingency table for the current selection."));
    // N is summed from the table, not taken from the number of rows, so it counts just the cases
    // that entered the table: counts of 10, 5, 3 and 12 give N = 30.
    std::int64_t n = 0;
    for (auto c : r->observed) n += c;
    const QString pair = row + QStringLiteral(" x ") + col;
    QString note = QStringLiteral("Cramer's V is the strength of association (0-1).");
    // The space is joined on only together with warnings, so a note without them ends at its full
    // stop.
    if (!r->warnings.empty()) note += QLatin1Char(' ') + joinedWarnings(r->warnings);
    auto item = finding(QStringLiteral("Chi-square: ") + pair,
                        QStringLiteral("A chi-square test of independence examined ") + row + QStringLiteral(" and ") + col +
                            QStringLiteral(". chi-square(") + num(r->degreesOfFreedom) + QStringLiteral(", N = ") + num(n) +
                            QStringLiteral(") = ") + famN(r->statistic, 2) + QStringLiteral(", ") +
                            NonparametricPresenter::pTxt(r->pValue) + QStringLiteral(", Cramer's V = ") +
                            famBounded(r->cramersV, 2) + QStringLiteral("."),
                        {QStringLiteral("Association"), QStringLiteral("chi-sq"), QStringLiteral("df"), QStringLiteral("p"),
                         QStringLiteral("Cramer V")},
                        {{pair, famN(r->statistic, 2), num(r->degreesOfFreedom), NonparametricPresenter::pCell(r->pValue),
                          famBounded(r->cramersV, 2)}},
                        note, QStringLiteral("Association between categories, not causation. Check expected-cell counts."));
    EvidenceCard card = resultOf(pair, QStringLiteral("Chi-square"),
                                 {{QStringLiteral("chi-sq"), famN(r->statistic, 2), QString(), {}},
                                  {QStringLiteral("df"), num(r->degreesOfFreedom), QString(), {}},
                                  {QStringLiteral("p"), NonparametricPresenter::pTxt(r->pValue), QString(), {}},
                                  {QStringLiteral("Cramer V"), famBounded(r->cramersV, 2), QStringLiteral("effect"), {}}},
                                 std::move(item));
    // The observed table, so the counts behind the statistic are on screen.
    EvidenceTable table{QStringLiteral("Observed counts"), {}, {}, {}, {}};
    // Worked out once and used for the headers and for each row, which keeps the counts under
    // their own labels.
    const std::vector<size_t> columnOrder = labelOrder(r->columnLabels);
    const size_t columns = r->columnLabels.size();
    for (size_t j : columnOrder) table.headers << q(r->columnLabels[j]);
    for (size_t i : labelOrder(r->rowLabels)) {
        QStringList cells{q(r->rowLabels[i])};
        // The counts are stored row by row under the engine's label positions, and i and j are
        // such positions, not places on screen. With 3 columns, row 1 and column 2 read entry 1 *
        // 3 + 2 = 5, wherever the sorting puts that cell.
        for (size_t j : columnOrder) cells << num(r->observed[i * columns + j]);
        table.rows.append(cells);
    }
    card.blocks.push_back(std::move(table));
    return card;
}

EvidenceCard goodness(const StudioState& s) {
    const auto counts = NonparametricPresenter::goodnessCounts(s.dataset(), s.npGoFVar());
    const auto k = static_cast<std::int64_t>(counts.size());
    // With no field chosen goodnessCounts returns an empty list, so that case ends in this warning
    // too.
    if (k < 2) return warn(QStringLiteral("Need 2+ categories in the chosen field."));
    // The pairs are split into two lists of the same order. expected[i] is later set beside
    // counts[i], so none of these lists may be sorted or filtered in between.
    std::vector<std::int64_t> observed;
    std::vector<std::string> labels;
    for (const auto& [label, n] : counts) {
        observed.push_back(n);
        labels.push_back(label.toStdString());
    }
    const auto r = GoodnessOfFit::chiSquare(observed, labels);
    if (!r) return warn(QStringLiteral("Could not compute goodness-of-fit for the current selection."));
    const QString var = s.npGoFVar();
    QList<QStringList> rows;
    // A category for which the engine gives no expected count shows "--" instead of reading past
    // the end. With equal proportions, 30 cases in three categories have an expected count of 10
    // each.
    for (size_t i = 0; i < counts.size(); ++i)
        rows.append({counts[i].first, num(counts[i].second), i < r->expected.size() ? famN(r->expected[i], 1) : QStringLiteral("--")});
    QString note = QStringLiteral("Expected counts assume equal proportions across categories.");
    if (!r->warnings.empty()) note += QLatin1Char(' ') + joinedWarnings(r->warnings);
    auto item = finding(QStringLiteral("Goodness-of-fit: ") + var,
                        QStringLiteral("A chi-square goodness-of-fit test compared observed counts of ") + var +
                            QStringLiteral(" against equal expected proportions. chi-square(") + num(r->degreesOfFreedom) +
                            QStringLiteral(") = ") + famN(r->statistic, 2) + QStringLiteral(", ") +
                            NonparametricPresenter::pTxt(r->pValue) + QStringLiteral("."),
                        {QStringLiteral("Category"), QStringLiteral("Observed"), QStringLiteral("Expected")}, rows, note,
                        QStringLiteral("Tests fit to expected proportions; default expectation is uniform."));
    return resultOf(var + QStringLiteral(" vs uniform"), QStringLiteral("Goodness-of-fit"),
                    {{QStringLiteral("chi-sq"), famN(r->statistic, 2), QString(), {}},
                     {QStringLiteral("df"), num(r->degreesOfFreedom), QString(), {}},
                     {QStringLiteral("p"), NonparametricPresenter::pTxt(r->pValue), QString(), {}},
                     {QStringLiteral("k"), num(k), QStringLiteral("categories"), {}}},
                    std::move(item));
}

EvidenceCard fisher(const StudioState& s) {
    const QString row = s.npRowCat();
    const QString col = s.npColCat();
    if (row == col) return warn(QStringLiteral("Pick two different categorical fields."));
    // Unlike chiSquare, this test has no kept result and no computing card; it runs here on each
    // call.
    const auto rows = s.dataset().values(row.toStdString());
    const auto cols = s.dataset().values(col.toStdString());
    const auto r = FisherExactTests::test(std::span<const std::string>(rows), std::span<const std::string>(cols));
    // One warning serves for any empty result of the engine, so its text names the need for two
    // binary fields and not a particular cause.
    if (!r) return warn(QStringLiteral("Fisher exact needs a 2x2 table: both fields must be binary."));
    const QString pair = row + QStringLiteral(" x ") + col;
    // Without an odds ratio the table and the tile show "--", while the sentence leaves the clause
    // out.
    const QString odds = r->oddsRatio ? famN(*r->oddsRatio, 2) : QStringLiteral("--");
    QString apa = QStringLiteral("A Fisher exact test of a 2x2 table for ") + row + QStringLiteral(" and ") + col +
                  QStringLiteral(" gave ") + NonparametricPresenter::pTxt(r->pValue) + QStringLiteral(" (two-sided)");
    if (r->oddsRatio) apa += QStringLiteral(", odds ratio = ") + odds;
    apa += QStringLiteral(".");
    auto item = finding(QStringLiteral("Fisher exact: ") + pair, apa,
                        {QStringLiteral("Test"), QStringLiteral("p two-sided"), QStringLiteral("p one-sided"), QStringLiteral("odds ratio")},
                        {{QStringLiteral("Fisher exact"), NonparametricPresenter::pCell(r->pValue),
                          NonparametricPresenter::pCell(r->oneSidedPValue), odds}},
                        QStringLiteral("Exact test for a 2x2 table; appropriate when expected cell counts are small."),
                        QStringLiteral("Requires a 2x2 table (two binary categoricals)."));
    return resultOf(pair, QStringLiteral("Fisher exact"),
                    {{QStringLiteral("p (2-sided)"), NonparametricPresenter::pTxt(r->pValue), QString(), {}},
                     {QStringLiteral("p (1-sided)"), NonparametricPresenter::pTxt(r->oneSidedPValue), QString(), {}},
                     {QStringLiteral("odds ratio"), odds, QString(), {}}},
                    std::move(item));
}

EvidenceCard mcnemar(const StudioState& s) {
    const auto pairs = s.npPairedStrings();
    if (s.npBefore() == s.npAfter()) return warn(QStringLiteral("Pick two different fields."));
    // An empty before side stands for having no pairs at all; both sides are taken to be equally
    // long.
    if (pairs.before.empty()) return warn(QStringLiteral("Need paired observations on the same cases."));
    // The engine reads spans of std::string, so the texts are converted first. Both loops keep the
    // order, so position i is still one case on both sides.
    std::vector<std::string> before;
    std::vector<std::string> after;
    for (const auto& b : pairs.before) before.push_back(b.toStdString());
    for (const auto& a : pairs.after) after.push_back(a.toStdString());
    const auto r = McNemarTests::test(std::span<const std::string>(before), std::span<const std::string>(after));
    if (!r) return warn(QStringLiteral("McNemar needs a paired binary outcome (two values) on the same cases."));
    // One p is chosen here for the sentence, the table and the tile, and method names the choice,
    // so these two lines must follow the same flag. The statistic and df are printed either way,
    // although the exact p rests on the discordant counts b and c.
    const double p = r->usesExactRecommended ? r->exactPValue : r->pValue;
    const QString method = r->usesExactRecommended ? QStringLiteral("exact") : QStringLiteral("asymptotic");
    auto item = finding(
        QStringLiteral("McNemar: ") + s.npBefore() + QStringLiteral(" vs ") + s.npAfter(),
        QStringLiteral("A McNemar test of paired change between ") + s.npBefore() + QStringLiteral(" and ") + s.npAfter() +
            QStringLiteral(" gave statistic = ") + famN(r->statistic, 2) + QStringLiteral(", ") +
            NonparametricPresenter::pTxt(p) + QStringLiteral(" (") + method + QStringLiteral("); discordant pairs b = ") +
            num(r->b) + QStringLiteral(", c = ") + num(r->c) + QStringLiteral("."),
        {QStringLiteral("Test"), QStringLiteral("statistic"), QStringLiteral("df"), QStringLiteral("p")},
        {{QStringLiteral("McNemar"), famN(r->statistic, 2), num(r->degreesOfFreedom), NonparametricPresenter::pCell(p)}},
        QStringLiteral("b and c are the discordant pair counts; the exact binomial p is reported for small discordant totals."),
        QStringLiteral("Requires a paired binary outcome measured twice on the same cases."));
    // The last tile joins both discordant counts: b = 3 and c = 7 read "3 / 7".
    return resultOf(QStringLiteral("Paired change"), QStringLiteral("McNemar"),
                    {{QStringLiteral("statistic"), famN(r->statistic, 2), QStringLiteral("df ") + num(r->degreesOfFreedom), {}},
                     {QStringLiteral("p"), NonparametricPresenter::pTxt(p), method, {}},
                     {QStringLiteral("b / c"), num(r->b) + QStringLiteral(" / ") + num(r->c), QStringLiteral("discordant"), {}}},
                    std::move(item));
}

// The engine's cautions and blocking problems of a weighted test, one orange line each.
void npReadinessLines(const AnalysisReadiness& readiness, std::vector<EvidenceBlock>& blocks) {
    for (const AnalysisReadinessIssue& issue : readiness.issues) {
        // An issue marked ready needs no line. Whatever is neither ready nor blocked is labelled a
        // caution.
        if (issue.status == AnalysisReadinessStatus::ready) continue;
        const bool blocked = issue.status == AnalysisReadinessStatus::blocked;
        blocks.push_back(LineText{QStringLiteral("exclamationmark.triangle"), blocked ? QStringLiteral("Blocked") : QStringLiteral("Caution"),
                                  q(issue.message), LineTint::orange});
    }
}

// For the states without figures, waiting and unavailable. The card has no finding, so nothing can
// be staged from it.
EvidenceCard npRaoScottStatus(const QString& pair, const QString& symbol, const QString& title, const QString& detail, LineTint tint) {
    EvidenceCard card{pair, QStringLiteral("Rao-Scott"), {}, std::nullopt};
    card.blocks.push_back(LineText{symbol, title, detail, tint});
    return card;
}

}  // namespace

namespace NonparametricPresenter {

// Reads no state: the result and the names come in as arguments, which raoScottCard takes from the
// key and the fit.
EvidenceCard raoScottResult(const RaoScottResult& r, const QString& row, const QString& col, const QString& weight) {
    const QString pair = row + QStringLiteral(" x ") + col;
    const QString method = SurveyPresenter::varianceMethodName(r.varianceMethod);
    // Only a linearised or replicate variance is design-based; the naive weighted variance treats
    // the sample as a simple random one, and every text says so.
    const bool designBased = SurveyPresenter::isDesignBased(r.varianceMethod);
    // These three texts are formatted once and reused in tile, sentence and table, so the figures
    // agree everywhere on the card.
    const QString statistic = famN(r.correctedChiSquare, 2);
    const QString deff = famN(r.meanDesignEffect, 2);
    const QString df = num(r.degreesOfFreedom);
    // The flag picks the opening, the weighting clause, the extra note sentence, the tag and the
    // caution. A new text that speaks of the design needs both wordings as well.
    const QString opening = designBased ? QStringLiteral("A design-based Rao-Scott corrected chi-square test of independence examined ")
                                        : QStringLiteral("A weighted Rao-Scott corrected chi-square test of independence examined ");
    const QString weighting = designBased
                                  ? QStringLiteral(" (weight = ") + weight + QStringLiteral(")")
                                  : QStringLiteral(" (weight = ") + weight + QStringLiteral("; simple random sampling assumed, not design-based)");
    // As the note words it, a Pearson statistic of 12 with a mean design effect of 1.5 corresponds
    // to a corrected one of 8. The sentence quotes all three, so a reader can follow the step.
    QString note = QStringLiteral("Rao-Scott first-order correction (") + method +
                   QStringLiteral("); the Pearson statistic is divided by the mean design effect.");
    if (!designBased) note += QStringLiteral(" The variance assumes simple random sampling and is not design-based.");
    EvidenceCard card = resultOf(
        pair, designBased ? QStringLiteral("Rao-Scott (design-based)") : QStringLiteral("Rao-Scott (weighted)"),
        {{QStringLiteral("Rao-Scott chi-sq"), statistic, QString(), {}},
         {QStringLiteral("df"), df, QString(), {}},
         {QStringLiteral("p"), pTxt(r.pValue), QString(), {}},
         {QStringLiteral("Design effect"), deff, QStringLiteral("mean"), {}}},
        finding(QStringLiteral("Rao-Scott chi-square: ") + pair,
                opening + row + QStringLiteral(" and ") + col + weighting + QStringLiteral(". Rao-Scott chi-square(") + df +
                    QStringLiteral(") = ") + statistic + QStringLiteral(", ") + pTxt(r.pValue) + QStringLiteral("; mean design effect = ") +
                    deff + QStringLiteral("; uncorrected Pearson = ") + famN(r.pearsonChiSquare, 2) + QStringLiteral("; n = ") +
                    num(r.validN) + QStringLiteral("."),
                {QStringLiteral("Association"), QStringLiteral("Rao-Scott chi-sq"), QStringLiteral("df"), QStringLiteral("p"),
                 QStringLiteral("Deff")},
                {{pair, statistic, df, pCell(r.pValue), deff}}, note,
                designBased ? QStringLiteral("Design-based association under the declared weights and clusters, not causation.")
                            : QStringLiteral("Weighted association under the declared weights, assuming simple random sampling; not "
                                             "causation.")));
    // Added after the tiles, so cautions and reasons stand below the figures. A result that can
    // run gets its cautions here as well.
    npReadinessLines(r.readiness, card.blocks);
    // A blocked result is shown with its reasons but offers nothing to stage.
    if (!r.readiness.canRun()) card.item.reset();
    return card;
}

std::optional<EvidenceCard> raoScottCard(const StudioState& state) {
    const std::optional<NpRaoScottKey> key = state.npRaoScottKey();
    // No key means that there is no weighted test for the present choices, and present then leaves
    // the card out altogether.
    if (!key) return std::nullopt;
    const QString pair = key->row + QStringLiteral(" x ") + key->column;
    const NpRaoScottFit* fit = state.npShownRaoScott();
    // A key without a fit is taken as still computing, with no separate running flag. The word
    // "below" in the text relies on present adding the unweighted card after this one.
    if (!fit) {
        return npRaoScottStatus(pair, QStringLiteral("hourglass"), QStringLiteral("Computing the Rao-Scott test"),
                                QStringLiteral("Large data run off the main thread; the unweighted result is below."), LineTint::brand);
    }
    // Here the fit has arrived but holds no result, so waiting would not help and the card says
    // what the data need.
    if (!fit->result) {
        return npRaoScottStatus(pair, QStringLiteral("exclamationmark.triangle"), QStringLiteral("Rao-Scott test unavailable"),
                                QStringLiteral("The weighted test needs two categories on each side and at least two rows with both "
                                               "categories and a positive weight."),
                                LineTint::orange);
    }
    // The labels and the weight come from the key this test belongs to, so the texts name the same
    // fields as the pair in the status cards.
    return raoScottResult(*fit->result, key->row, key->column, key->design.weight);
}

QString title(NPTest test) { return QString::fromLatin1(entryOf(test).title); }
QString lede(NPTest test) { return QString::fromLatin1(entryOf(test).lede); }

// The whole title has to match, case included: "Mann-Whitney" without the U gives nothing.
std::optional<NPTest> testFromTitle(const QString& text) {
    for (const auto& e : catalogue)
        if (text == QLatin1String(e.title)) return e.test;
    return std::nullopt;
}

// Keeps the catalogue's order, because present uses a position in this list as the chooser's
// index.
QStringList titles() {
    QStringList list;
    for (const auto& e : catalogue) list << QString::fromLatin1(e.title);
    return list;
}

QString pTxt(double p) {
    // Has to come first: a NaN compares false with 0.001 and would otherwise go on to be formatted
    // as a number.
    if (!std::isfinite(p)) return QStringLiteral("--");
    // The limit is tested on the unrounded p: 0.0004 gives "p < .001", while 0.001 gives "p =
    // .001" and 0.0321 gives "p = .032".
    if (p < 0.001) return QStringLiteral("p < .001");
    return QStringLiteral("p = ") + bareP(p);
}

QString pCell(double p) {
    if (!std::isfinite(p)) return QStringLiteral("--");
    const QString base = p < 0.001 ? QStringLiteral("< .001") : bareP(p);
    // The star also goes by the unrounded p, so 0.0496 prints ".050*" while 0.05 itself prints
    // ".050". Below 0.001 the cell reads "< .001*".
    return p < 0.05 ? base + QLatin1Char('*') : base;
}

std::vector<std::pair<QString, std::int64_t>> goodnessCounts(const ImportedDataset& data, const QString& variable) {
    std::map<std::string, std::int64_t> counts;  // byte order of UTF-8 is character-code order
    // Returns before the dataset is asked for a column without a name.
    if (variable.isEmpty()) return {};
    const auto cells = data.values(variable.toStdString());
    const auto views = CategoryText::views(cells);
    // The codes serve only to tell missing-value markers from categories; the counting goes by the
    // cell texts.
    const auto codes = CategoryText::categoryCodes(views);
    for (size_t row = 0; row < cells.size(); ++row) {
        if (codes.codes[row] < 0) continue;  // a missing-value marker is no category
        if (QString::fromStdString(cells[row]).trimmed().isEmpty()) continue;
        // The key is the cell as it stands, since the trim above serves only the test for blanks:
        // "Yes" and "Yes " count as two categories. Cells b, a, b and a single space give a = 1
        // and b = 2.
        ++counts[cells[row]];
    }
    std::vector<std::pair<QString, std::int64_t>> list;
    // Walking the map gives the labels in its sorted order, which becomes the order of the
    // goodness-of-fit table and of the lists passed to the engine.
    for (const auto& [label, n] : counts) list.emplace_back(QString::fromStdString(label), n);
    return list;
}

// Apart from chi-square, which can use a result kept by the state, each test is computed inside
// this call and again on the next one, on the caller's thread.
EvidenceCard resultCard(const StudioState& state) {
    switch (state.npTest()) {
    case NPTest::mannWhitney: return mannWhitney(state);
    case NPTest::wilcoxon: return wilcoxon(state);
    case NPTest::kruskalWallis: return kruskal(state);
    case NPTest::friedman: return friedman(state);
    case NPTest::chiSquare: return chiSquare(state);
    case NPTest::goodnessOfFit: return goodness(state);
    case NPTest::fisher: return fisher(state);
    case NPTest::mcnemar: return mcnemar(state);
    }
    // Reached only for a value outside the enumerators, since each case returns. With no default
    // label, a compiler can warn about a test that has no case.
    return warn(QString());
}

EvidenceScreenModel present(const StudioState& state) {
    const NPTest test = state.npTest();
    EvidenceScreenModel model;
    model.eyebrow = QStringLiteral("Nonparametric & Categorical");
    model.title = title(test);
    model.subtitle = lede(test);
    EvidenceCard chooser{QStringLiteral("Choose a test"), QStringLiteral("Set up on the right"), {}, std::nullopt};
    // title and titles read the same catalogue, so the search finds an entry even for a test that
    // had to fall back to the first one, and the index is never -1.
    chooser.blocks.push_back(EvidenceChooser{titles(), static_cast<int>(titles().indexOf(title(test))), QString()});
    chooser.blocks.push_back(EvidenceNote{
        QStringLiteral("Configure variables and run this test in the Setup panel on the right. Results appear here.")});
    model.cards.push_back(std::move(chooser));
    // Before a Run the page ends with the ready card, so no test is computed while the fields are
    // still being picked.
    if (!state.npHasRun()) {
        EvidenceCard ready{QStringLiteral("Ready to run"), QStringLiteral("Setup on the right"), {}, std::nullopt};
        ready.blocks.push_back(LineText{QStringLiteral("arrow.right.circle"), QStringLiteral("Configure on the right"),
                                        QStringLiteral("Pick the fields for ") + title(test) +
                                            QStringLiteral(" in the Setup panel, then Run. Results appear here."),
                                        LineTint::brand});
        model.cards.push_back(std::move(ready));
        return model;
    }
    // The weighted test stands above the unweighted one, which is still shown below it.
    if (std::optional<EvidenceCard> weighted = raoScottCard(state)) model.cards.push_back(std::move(*weighted));
    // Added whatever the weighted card says, and it may itself be a warning or a computing card.
    model.cards.push_back(resultCard(state));
    return model;
}

}  // namespace NonparametricPresenter

namespace CategoricalTestsPresenter {

// The point is part of the match, so "0.42" becomes ".42" and "-0.05" becomes "-.05", while "0"
// and "1.00" stay as they are.
QString withoutLeadingZero(const QString& text) {
    if (text.startsWith(QStringLiteral("0."))) return text.mid(1);
    if (text.startsWith(QStringLiteral("-0."))) return QStringLiteral("-") + text.mid(2);
    return text;
}

// Works from the dataset alone, with two fixed column names, so it needs no choices and no Run.
EvidenceScreenModel present(const ImportedDataset& data) {
    EvidenceScreenModel model;
    model.eyebrow = QStringLiteral("Evidence");
    model.title = QStringLiteral("Categorical tests");
    model.subtitle = QStringLiteral(
        "Frequency tables, cross-tabs, chi-square, expected-cell warnings, and Cramer's V are included for categorical "
        "evidence.");
    EvidenceCard card{QStringLiteral("Example cross-tab"), QStringLiteral("Chi-square"), {}, std::nullopt};
    const auto rows = data.values("department");
    const auto cols = data.values("role");
    const auto r = CategoricalTests::chiSquare(std::span<const std::string>(rows), std::span<const std::string>(cols));
    // Without a result the card is still added below, with its title and tag but without lines or
    // a finding.
    if (r) {
        // The p text goes into the report table as it is, while the clause made from it goes into
        // the two sentences, so both stem from one formatting.
        const QString p = q(SignificanceFormatting::pValueText(r->pValue, true));
        const QString clause = pClauseOf(p);
        const QString chi = q(Text::formatFixed(r->statistic, 2));
        const QString v = q(Text::formatFixed(r->cramersV, 2));
        card.blocks.push_back(LineText{QStringLiteral("square.grid.3x3"), QStringLiteral("Department by role"),
                                       QStringLiteral("Chi-square = ") + chi + QStringLiteral(", df = ") +
                                           num(r->degreesOfFreedom) + QStringLiteral(", ") + clause +
                                           QStringLiteral(", Cramer's V = ") + v + QStringLiteral("."),
                                       LineTint::brand});
        // Each warning gets a line of its own here, where the nonparametric chi-square card joins
        // them into the table's note.
        for (const auto& w : r->warnings)
            card.blocks.push_back(
                LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Expected cell warning"), q(w), LineTint::orange});
        // The line on the card keeps the zero, as in "0.31", while the finding's sentence and
        // table use ".31".
        const QString bareV = withoutLeadingZero(v);
        ReportItem item;
        item.title = QStringLiteral("Chi-square: Department by role");
        item.apaSummary = QStringLiteral("A chi-square test of independence examined the association between department "
                                         "and role. Chi-square(") +
                          num(r->degreesOfFreedom) + QStringLiteral(") = ") + chi + QStringLiteral(", ") + clause +
                          QStringLiteral(", Cramer's V = ") + bareV + QStringLiteral(".");
        ReportTable table;
        table.headers = {QStringLiteral("Statistic"), QStringLiteral("Value")};
        table.rows = {{QStringLiteral("Chi-square"), chi},
                      {QStringLiteral("df"), num(r->degreesOfFreedom)},
                      {QStringLiteral("p"), p},
                      {QStringLiteral("Cramer's V"), bareV}};
        item.table = table;
        item.caution = QStringLiteral("A significant association is association, not causation.");
        card.item = item;
    }
    model.cards.push_back(std::move(card));
    return model;
}

}  // namespace CategoricalTestsPresenter
}  // namespace zentra
