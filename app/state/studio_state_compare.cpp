// The compare-means screen's choices and the columns it hands to the engine: default fillers,
// the grouping categories, group and paired values, the one-way audit groups, and the ANCOVA and
// repeated-measures results, worked out afresh on every call.

#include "app/state/studio_state.h"

#include <QHash>

#include <algorithm>
#include <string>

namespace zentra {

namespace {

QStringList compareNamesOf(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const auto& variable : variables) names.append(QString::fromStdString(variable.name));
    return names;
}

QString compareFirstOtherThan(const QStringList& names, const QString& excluded) {
    for (const auto& name : names) {
        if (name != excluded) return name;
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
    for (const auto& category : cmCategories()) categories.append(category.value);
    const QString first = categories.isEmpty() ? QString() : categories.front();
    if (cmGroup1().isEmpty() || !categories.contains(cmGroup1())) cmGroup1.set(first);
    if (cmGroup2().isEmpty() || !categories.contains(cmGroup2())) {
        cmGroup2.set(categories.size() >= 2 ? categories[1] : first);
    }
    if (rmColumns().isEmpty()) {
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
    if (cmPairAfter().isEmpty() || cmPairAfter() == cmPairBefore() || !numeric.contains(cmPairAfter())) {
        cmPairAfter.set(compareFirstOtherThan(numeric, cmPairBefore()));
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
    if (cmAncovaCovariates().contains(cmAncovaOutcome())) {
        cmAncovaCovariates.edit([&](QSet<QString>& covariates) { covariates.remove(cmAncovaOutcome()); });
    }
    if (cmAncovaCovariates().isEmpty()) {
        const QString covariate = compareFirstOtherThan(numeric, cmAncovaOutcome());
        if (!covariate.isEmpty()) cmAncovaCovariates.set({covariate});
    }
}

std::vector<CategoryCount> StudioState::cmCategories() const { return npCategories(cmGrouping()); }

std::vector<double> StudioState::cmOutcomeValues(const QString& label) const {
    if (cmOutcome().isEmpty() || cmGrouping().isEmpty() || label.isEmpty()) return {};
    const auto groups = dataset().cellViews(cmGrouping().toStdString());
    const auto outcomes = dataset().numbers(cmOutcome().toStdString());
    if (!outcomes) return {};
    const std::string wanted = label.toStdString();
    std::vector<double> values;
    for (std::size_t row = 0; row < std::min(groups.size(), outcomes->size()); ++row) {
        if (groups[row] == wanted && !outcomes->missing[row]) values.push_back(outcomes->values[row]);
    }
    return values;
}

PairedLists<double> StudioState::cmPairedValues() const {
    PairedLists<double> paired;
    if (cmPairBefore().isEmpty() || cmPairAfter().isEmpty()) return paired;
    const auto before = dataset().numericValues(cmPairBefore().toStdString());
    const auto after = dataset().numericValues(cmPairAfter().toStdString());
    for (std::size_t row = 0; row < std::min(before.size(), after.size()); ++row) {
        if (before[row] && after[row]) {
            paired.before.push_back(*before[row]);
            paired.after.push_back(*after[row]);
        }
    }
    return paired;
}

std::vector<DataVariable> StudioState::cmAncovaCovariateCandidates() const {
    auto candidates = numericVariables();
    const std::string outcome = cmAncovaOutcome().toStdString();
    std::erase_if(candidates, [&](const DataVariable& variable) { return variable.name == outcome; });
    return candidates;
}

std::vector<NamedNumericGroup> StudioState::anovaAuditGroups() const {
    if (selectedANOVAOutcomeName().isEmpty() || selectedANOVAGroupName().isEmpty()) return {};
    const auto groups = dataset().cellViews(selectedANOVAGroupName().toStdString());
    const auto outcomes = dataset().numbers(selectedANOVAOutcomeName().toStdString());
    if (!outcomes) return {};
    std::vector<NamedNumericGroup> found;
    QHash<QString, std::size_t> index;
    for (std::size_t row = 0; row < std::min(groups.size(), outcomes->size()); ++row) {
        const QString key = QString::fromUtf8(groups[row].data(), static_cast<qsizetype>(groups[row].size()));
        // QString::trimmed drops blanks and line breaks alike.
        if (key.trimmed().isEmpty() || outcomes->missing[row]) continue;
        const auto at = index.constFind(key);
        if (at == index.constEnd()) {
            index.insert(key, found.size());
            found.push_back({std::string(groups[row]), {outcomes->values[row]}});
        } else {
            found[*at].values.push_back(outcomes->values[row]);
        }
    }
    std::erase_if(found, [](const NamedNumericGroup& group) { return group.values.size() < 2; });
    return found;
}

std::optional<ANCOVAResult> StudioState::cmAncovaResult() const {
    if (cmAncovaOutcome().isEmpty() || cmAncovaGroup().isEmpty()) return std::nullopt;
    QStringList covariateNames;
    for (const auto& name : cmAncovaCovariates()) {
        if (name != cmAncovaOutcome()) covariateNames.append(name);
    }
    if (covariateNames.isEmpty()) return std::nullopt;
    std::sort(covariateNames.begin(), covariateNames.end());
    std::vector<std::vector<std::optional<double>>> covariates;
    std::vector<std::string> names;
    for (const auto& name : covariateNames) {
        names.push_back(name.toStdString());
        covariates.push_back(dataset().numericValues(names.back()));
    }
    const auto outcome = dataset().numericValues(cmAncovaOutcome().toStdString());
    const auto groups = dataset().values(cmAncovaGroup().toStdString());
    return ANCOVATests::test(outcome, groups, covariates, names, cmAncovaGroup().toStdString());
}

std::optional<RMANOVAResult> StudioState::rmResult() const {
    std::vector<std::vector<std::optional<double>>> conditions;
    std::vector<std::string> names;
    for (const auto& variable : numericVariables()) {
        if (!rmColumns().contains(QString::fromStdString(variable.name))) continue;
        names.push_back(variable.name);
        conditions.push_back(dataset().numericValues(variable.name));
    }
    if (conditions.size() < 2) return std::nullopt;
    return RepeatedMeasuresANOVA::test(conditions, names);
}

}  // namespace zentra
