// Default fillers of the correlation, regression, data-reduction and nonparametric screens, and
// the pulls that turn the nonparametric choices into engine input columns. Fillers only fill
// empty (or, for a few named fields, no longer valid) choices, so calling one twice is harmless.

#include "app/state/studio_state.h"

#include "app/state/category_counts.h"

#include <algorithm>

namespace zentra {

namespace {

// Keeps the order of the variables, which the default choices rely on when they take the first,
// last or second name.
QStringList namesOf(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const auto& variable : variables) names.append(QString::fromStdString(variable.name));
    return names;
}

// An empty string stands for "no choice" throughout these fillers, so an empty list leaves the
// field unfilled instead of reading past its end.
QString firstOf(const QStringList& names) { return names.isEmpty() ? QString() : names.front(); }
QString lastOf(const QStringList& names) { return names.isEmpty() ? QString() : names.back(); }

// Returns an empty string when the excluded name is the only one, so two fields that must differ
// are never both given the same column.
QString firstOtherThan(const QStringList& names, const QString& excluded) {
    for (const auto& name : names) {
        if (name != excluded) return name;
    }
    return {};
}

// A list shorter than n is taken whole. The set remembers which names were chosen but not their
// order.
QSet<QString> firstN(const QStringList& names, qsizetype n) {
    QSet<QString> set;
    for (qsizetype i = 0; i < std::min(n, names.size()); ++i) set.insert(names[i]);
    return set;
}

}  // namespace

// X is settled before Y, because Y is chosen to differ from it. With numeric columns age and
// score, X becomes age and Y score; with age alone, Y stays empty.
void StudioState::corrSeed() {
    const QStringList numeric = namesOf(numericVariables());
    if (corrX().isEmpty()) corrX.set(firstOf(numeric));
    if (corrY().isEmpty()) corrY.set(firstOtherThan(numeric, corrX()));
    if (corrMatrixVars().isEmpty()) corrMatrixVars.set(firstN(numeric, 4));
}

// The outcome comes from the end of the list and the predictor from its start: columns age,
// income, score give outcome score and predictor age. The outcome goes first since the predictor
// must avoid it.
void StudioState::regSeed() {
    const QStringList numeric = namesOf(numericVariables());
    // Filling an empty outcome is a change of outcome like a user's: it resets the run.
    if (regOutcome().isEmpty()) setRegOutcome(lastOf(numeric));
    if (regPredictors().isEmpty()) {
        const QString predictor = firstOtherThan(numeric, regOutcome());
        // A set holding one empty name would count as filled, and later calls would then never
        // pick a real predictor.
        if (!predictor.isEmpty()) regPredictors.set(QSet<QString>{predictor});
    }
}

void StudioState::drSeed() {
    if (drItems().isEmpty()) drItems.set(firstN(namesOf(numericVariables()), 4));
}

// The steps depend on each other: the group column decides the categories that the two group
// labels are checked against, and the second of each pair is chosen against the first.
void StudioState::npSeed() {
    const QStringList numeric = namesOf(numericVariables());
    const QStringList grouping = namesOf(anovaGroupingVariables());

    if (npOutcome().isEmpty()) npOutcome.set(lastOf(numeric));
    if (npGroup().isEmpty()) npGroup.set(firstOf(grouping));

    QStringList categories;
    for (const auto& category : npCategories(npGroup())) categories.append(category.value);
    // A label left from another grouping column is replaced here. With categories A, B, C and the
    // labels X and Y, the first becomes A and the second B; with A as the only category, both
    // become A.
    if (npG1().isEmpty() || !categories.contains(npG1())) npG1.set(firstOf(categories));
    if (npG2().isEmpty() || !categories.contains(npG2())) {
        npG2.set(categories.size() >= 2 ? categories[1] : firstOf(categories));
    }

    if (npBefore().isEmpty()) npBefore.set(firstOf(numeric));
    // A second column equal to the first is picked anew, so before and after never name the same
    // column. With only one numeric column, after is emptied.
    if (npAfter().isEmpty() || npAfter() == npBefore()) npAfter.set(firstOtherThan(numeric, npBefore()));

    if (npRowCat().isEmpty()) npRowCat.set(firstOf(grouping));
    if (npColCat().isEmpty() || npColCat() == npRowCat()) npColCat.set(firstOtherThan(grouping, npRowCat()));

    if (npGoFVar().isEmpty()) npGoFVar.set(firstOf(grouping));
    if (npFriedmanItems().isEmpty()) npFriedmanItems.set(firstN(numeric, 3));
}

std::vector<CategoryCount> StudioState::npCategories(const QString& variable) const {
    // Counted under the text as stored, from the cells in place: a long grouping column costs
    // no copy of its texts.
    if (variable.isEmpty()) return {};
    return countCategories(dataset(), variable.toStdString());
}

// The label is compared with the stored text untrimmed, the same form npCategories counts under,
// so " A" and "A" are different groups. Groups A, B, A with outcomes 3, 5 and no number give only
// 3 for A.
std::vector<double> StudioState::npGroupValues(const QString& label) const {
    if (npOutcome().isEmpty() || npGroup().isEmpty() || label.isEmpty()) return {};
    const auto groups = dataset().values(npGroup().toStdString());
    const auto outcomes = dataset().numericValues(npOutcome().toStdString());
    const std::string wanted = label.toStdString();
    std::vector<double> values;
    for (size_t row = 0; row < groups.size(); ++row) {
        if (groups[row] == wanted && row < outcomes.size() && outcomes[row]) values.push_back(*outcomes[row]);
    }
    return values;
}

// Both lists grow together, so equal positions come from the same row. Before 1, none, 3 and after
// 4, 5, none leave the single pair 1 and 4.
PairedLists<double> StudioState::npPaired() const {
    PairedLists<double> paired;
    if (npBefore().isEmpty() || npAfter().isEmpty()) return paired;
    const auto before = dataset().numericValues(npBefore().toStdString());
    const auto after = dataset().numericValues(npAfter().toStdString());
    for (size_t row = 0; row < std::min(before.size(), after.size()); ++row) {
        if (before[row] && after[row]) {
            paired.before.push_back(*before[row]);
            paired.after.push_back(*after[row]);
        }
    }
    return paired;
}

PairedLists<QString> StudioState::npPairedStrings() const {
    PairedLists<QString> paired;
    if (npBefore().isEmpty() || npAfter().isEmpty()) return paired;
    const auto before = dataset().values(npBefore().toStdString());
    const auto after = dataset().values(npAfter().toStdString());
    for (size_t row = 0; row < std::min(before.size(), after.size()); ++row) {
        // Trimming makes " yes" and "yes" one answer and lets a cell of blanks count as missing,
        // which drops its row from both lists.
        const QString first = QString::fromStdString(before[row]).trimmed();
        const QString second = QString::fromStdString(after[row]).trimmed();
        if (!first.isEmpty() && !second.isEmpty()) {
            paired.before.push_back(first);
            paired.after.push_back(second);
        }
    }
    return paired;
}

std::vector<std::vector<double>> StudioState::npFriedmanRows() const {
    std::vector<std::vector<std::optional<double>>> columns;
    // Walks the variables instead of the chosen set, because a QSet has no dependable order; the
    // columns thus come out in data set order on every call.
    for (const auto& variable : numericVariables()) {
        if (npFriedmanItems().contains(QString::fromStdString(variable.name))) {
            columns.push_back(dataset().numericValues(variable.name));
        }
    }
    // Fewer than three columns give no rows at all; past this point front() has a column to read.
    if (columns.size() < 3) return {};
    size_t rowCount = columns.front().size();
    for (const auto& column : columns) rowCount = std::min(rowCount, column.size());
    std::vector<std::vector<double>> rows;
    for (size_t row = 0; row < rowCount; ++row) {
        std::vector<double> values;
        for (const auto& column : columns) {
            // A cell without a number ends the row early, leaving it shorter than the column
            // count, and the size check below then drops it. Cells 5, none, 7 stop at one value of
            // three.
            if (!column[row]) break;
            values.push_back(*column[row]);
        }
        if (values.size() == columns.size()) rows.push_back(std::move(values));
    }
    return rows;
}

}  // namespace zentra
