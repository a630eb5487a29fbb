// The compare-means screen's choices and the columns it hands to the engine: default fillers,
// the grouping categories, group and paired values, the one-way audit groups, and the ANCOVA and
// repeated-measures results, worked out afresh on every call (the screen itself reads its
// results from cmFit, studio_state_compare_fits.cpp).

#include "app/state/studio_state.h"

#include "app/state/compare_means_fit.h"

#include "app/state/category_counts.h"
#include "core/compare/group_comparison_tests.h"
#include "core/compare/repeated_measures_anova.h"

#include <algorithm>
#include <string>

namespace zentra {

namespace {

// Fills compare-means choices that are empty or no longer fit the data, and turns the current
// choices into the numbers a test works on. The seeding methods write published fields while an
// AnnouncementBatch is open; the const methods only read those fields and the data set. Seeding
// goes from a choice to the ones that depend on it: grouping before categories, before column
// before after column, outcome and group before covariates. Group, paired, one-way and ANCOVA
// columns come from CompareMeansFits, while the repeated-measures conditions are gathered here.
QStringList compareNamesOf(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const auto& variable : variables) names.append(QString::fromStdString(variable.name));
    return names;
}

// Gives an empty string when every name is excluded. cmPairedSeed stores that as no choice, while
// cmAncovaSeed tests for it and leaves the covariates alone.
QString compareFirstOtherThan(const QStringList& names, const QStringList& excluded) {
    for (const auto& name : names) {
        if (!excluded.contains(name)) return name;
    }
    return {};
}

}  // namespace

void StudioState::cmSeedDefaults() {
    const AnnouncementBatch batch(*this);
    const QStringList numeric = compareNamesOf(numericVariables());
    if (cmOutcome().isEmpty()) cmOutcome.set(numeric.isEmpty() ? QString() : numeric.back());
    if (cmGrouping().isEmpty()) {
        const QStringList grouping = compareNamesOf(anovaGroupingVariables());
        cmGrouping.set(grouping.isEmpty() ? QString() : grouping.front());
    }
    QStringList categories;
    // Read only after the grouping is set above, because cmCategories counts the column that
    // cmGrouping names at this moment.
    for (const auto& category : cmCategories()) categories.append(category.value);
    const QString first = categories.isEmpty() ? QString() : categories.front();
    if (cmGroup1().isEmpty() || !categories.contains(cmGroup1())) cmGroup1.set(first);
    if (cmGroup2().isEmpty() || !categories.contains(cmGroup2())) {
        // With categories A, B and C and neither side valid, the pair becomes A and B. A single
        // category goes to both sides, and cmFitWanted then holds the t-test back because the
        // groups are equal.
        cmGroup2.set(categories.size() >= 2 ? categories[1] : first);
    }
    if (rmColumns().isEmpty()) {
        // mid stops at the end of the list, so two numeric columns give a set of two.
        const QStringList firstThree = numeric.mid(0, 3);
        rmColumns.set(QSet<QString>(firstThree.begin(), firstThree.end()));
    }
}

void StudioState::cmPairedSeed() {
    const AnnouncementBatch batch(*this);
    const QStringList numeric = compareNamesOf(numericVariables());
    if (cmPairBefore().isEmpty() || !numeric.contains(cmPairBefore())) {
        cmPairBefore.set(numeric.isEmpty() ? QString() : numeric.front());
    }
    // The before column is settled first because this one must differ from it. With X, Y, Z and X
    // before, Y is taken; with X alone the choice becomes empty.
    if (cmPairAfter().isEmpty() || cmPairAfter() == cmPairBefore() || !numeric.contains(cmPairAfter())) {
        cmPairAfter.set(compareFirstOtherThan(numeric, {cmPairBefore()}));
    }
}

void StudioState::cmAncovaSeed() {
    const AnnouncementBatch batch(*this);
    const QStringList numeric = compareNamesOf(numericVariables());
    if (cmAncovaOutcome().isEmpty() || !numeric.contains(cmAncovaOutcome())) {
        cmAncovaOutcome.set(numeric.isEmpty() ? QString() : numeric.back());
    }
    const QStringList grouping = compareNamesOf(anovaGroupingVariables());
    if (cmAncovaGroup().isEmpty() || !grouping.contains(cmAncovaGroup())) {
        cmAncovaGroup.set(grouping.isEmpty() ? QString() : grouping.front());
    }
    // This comes before the empty check: removing the outcome can empty the set, and the next step
    // then picks a replacement.
    if (cmAncovaCovariates().contains(cmAncovaOutcome())) {
        cmAncovaCovariates.edit([&](QSet<QString>& covariates) { covariates.remove(cmAncovaOutcome()); });
    }
    if (cmAncovaCovariates().isEmpty()) {
        // Neither the outcome nor the group factor, which a numeric column with few levels can be.
        const QString covariate = compareFirstOtherThan(numeric, {cmAncovaOutcome(), cmAncovaGroup()});
        if (!covariate.isEmpty()) cmAncovaCovariates.set({covariate});
    }
}

void StudioState::cmChooseAncovaOutcome(const QString& name) {
    const AnnouncementBatch batch(*this);
    cmAncovaOutcome.set(name);
    if (cmAncovaCovariates().contains(name)) {
        cmAncovaCovariates.edit([&](QSet<QString>& covariates) { covariates.remove(name); });
    }
}

std::vector<CategoryCount> StudioState::cmCategories() const {
    // The setup asks on every showing: counted from the cells in place.
    if (cmGrouping().isEmpty()) return {};
    return countCategories(dataset(), cmGrouping().toStdString());
}

std::vector<double> StudioState::cmOutcomeValues(const QString& label) const {
    return CompareMeansFits::groupValues(dataset(), cmOutcome().toStdString(), cmGrouping().toStdString(), label.toStdString());
}

PairedLists<double> StudioState::cmPairedValues() const {
    auto pairs = CompareMeansFits::pairedValues(dataset(), cmPairBefore().toStdString(), cmPairAfter().toStdString());
    return {std::move(pairs.before), std::move(pairs.after)};
}

std::vector<DataVariable> StudioState::cmAncovaCovariateCandidates() const {
    auto candidates = numericVariables();
    const std::string outcome = cmAncovaOutcome().toStdString();
    std::erase_if(candidates, [&](const DataVariable& variable) { return variable.name == outcome; });
    return candidates;
}

std::vector<NamedNumericGroup> StudioState::anovaAuditGroups() const {
    return CompareMeansFits::oneWayGroups(dataset(), selectedANOVAOutcomeName().toStdString(),
                                          selectedANOVAGroupName().toStdString());
}

std::optional<ANCOVAResult> StudioState::cmAncovaResult() const {
    if (cmAncovaOutcome().isEmpty() || cmAncovaGroup().isEmpty()) return std::nullopt;
    QStringList covariates;
    for (const auto& name : cmAncovaCovariates()) {
        if (name != cmAncovaOutcome()) covariates.append(name);
    }
    // A QSet has no dependable order, so sorting gives the same covariate order for the same
    // choices. cmFitKey sorts in the same way.
    std::sort(covariates.begin(), covariates.end());
    return CompareMeansFits::ancova(dataset(), cmAncovaOutcome().toStdString(), cmAncovaGroup().toStdString(), covariates);
}

std::optional<RMANOVAResult> StudioState::rmResult() const {
    std::vector<std::vector<std::optional<double>>> conditions;
    std::vector<std::string> names;
    // Walking numericVariables rather than the chosen set fixes the order of the conditions and
    // skips names that are no longer numeric. Names and conditions are pushed together, so index i
    // means the same column in both.
    for (const auto& variable : numericVariables()) {
        if (!rmColumns().contains(QString::fromStdString(variable.name))) continue;
        names.push_back(variable.name);
        conditions.push_back(dataset().numericValues(variable.name));
    }
    // A repeated-measures comparison needs at least two conditions; with fewer there is no result.
    if (conditions.size() < 2) return std::nullopt;
    return RepeatedMeasuresANOVA::test(conditions, names);
}

}  // namespace zentra
