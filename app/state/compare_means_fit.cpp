/*
 * Computes the result of one compare-means choice from a data set and a key, without touching
 * window state. The entry point picks a fit by the key's test; that fit reads its column names by
 * position, collects the usable rows, and passes them to the statistics engines. Descriptives are
 * filled in before the t-tests are tried, so they remain when a test cannot be run. A Bayes factor
 * is added only on top of a test that succeeded.
 */
#include "app/state/compare_means_fit.h"

#include "core/describe/descriptive_statistics.h"
#include "core/describe/group_label_order.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace zentra::CompareMeansFits {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An undefined statistic becomes NaN instead of an empty optional, so the record keeps plain
// doubles and a reader has to check for NaN before formatting.
CmSample sampleOf(std::span<const double> values) {
    CmSample sample;
    sample.n = static_cast<std::int64_t>(values.size());
    sample.mean = DescriptiveStatistics::mean(values).value_or(kNaN);
    sample.sd = DescriptiveStatistics::standardDeviation(values, true).value_or(kNaN);
    sample.variance = DescriptiveStatistics::variance(values, true).value_or(kNaN);
    return sample;
}

// QStringList::value gives an empty string for a position past the end, so a key with too few
// names does not crash; the row collectors below return nothing for an empty name.
std::string nameAt(const CmFitKey& key, qsizetype index) { return key.names.value(index).toStdString(); }

CmTTestFit tTestFit(const CmFitKey& key, const ImportedDataset& data) {
    const std::string outcome = nameAt(key, 0);
    const std::string grouping = nameAt(key, 1);
    const auto a = groupValues(data, outcome, grouping, nameAt(key, 2));
    const auto b = groupValues(data, outcome, grouping, nameAt(key, 3));
    CmTTestFit fit;
    fit.first = sampleOf(a);
    fit.second = sampleOf(b);
    // With fewer than two values on either side the fit returns here, with both descriptives set
    // and test and bayes left empty.
    if (a.size() < 2 || b.size() < 2) return fit;
    fit.test = GroupComparisonTests::independentSamplesTTest(a, b, key.student);
    if (fit.test) fit.bayes = BayesFactors::jzsTTest(fit.test->t, fit.first.n, fit.second.n, kTTestRScale);
    return fit;
}

CmPairedFit pairedFit(const CmFitKey& key, const ImportedDataset& data) {
    const Pairs pairs = pairedValues(data, nameAt(key, 0), nameAt(key, 1));
    CmPairedFit fit;
    fit.pairs = static_cast<std::int64_t>(pairs.before.size());
    fit.before = sampleOf(pairs.before);
    fit.after = sampleOf(pairs.after);
    if (fit.pairs < 2) return fit;
    fit.test = GroupComparisonTests::pairedSamplesTTest(pairs.before, pairs.after);
    // A paired test has a single sample, the pairs, so the second group size is passed as nothing.
    if (fit.test) fit.bayes = BayesFactors::jzsTTest(fit.test->t, fit.pairs, std::nullopt, kTTestRScale);
    return fit;
}

CmOneWayFit oneWayFit(const CmFitKey& key, const ImportedDataset& data) {
    CmOneWayFit fit;
    fit.analysis = GroupComparisonEngine::analyze(data, nameAt(key, 0), nameAt(key, 1), "listwise deletion");
    if (fit.analysis && fit.analysis->classicANOVA) {
        // The default one-way Bayes factor assumes equal groups: it takes the average group size.
        const ANOVAResult& classic = *fit.analysis->classicANOVA;
        // Both counts come back from the degrees of freedom: groups is the numerator plus 1, cases
        // the sum of both plus 1. With 2 and 29 that is 3 groups and 32 cases, and 32 / 3 = 10.67
        // rounds to 11 per group.
        const double groups = classic.dfNumerator + 1;
        const double cases = classic.dfNumerator + classic.dfDenominator + 1;
        const auto perGroup = static_cast<std::int64_t>(std::llround(cases / groups));
        fit.bayes = BayesFactors::oneWayAnovaBF(classic.f, static_cast<std::int64_t>(groups), perGroup, kAnovaRScale);
    }
    return fit;
}

}  // namespace

std::vector<double> groupValues(const ImportedDataset& data, const std::string& outcome, const std::string& grouping,
                                const std::string& label) {
    if (outcome.empty() || grouping.empty() || label.empty()) return {};
    const auto groups = data.cellViews(grouping);
    const auto numbers = data.numbers(outcome);
    if (!numbers) return {};
    std::vector<double> values;
    for (std::size_t row = 0; row < std::min(groups.size(), numbers->size()); ++row) {
        // The label is compared with the stored cell text untrimmed, so "A" does not pick up rows
        // holding " A".
        if (groups[row] == label && !numbers->missing[row]) values.push_back(numbers->values[row]);
    }
    return values;
}

Pairs pairedValues(const ImportedDataset& data, const std::string& before, const std::string& after) {
    Pairs pairs;
    if (before.empty() || after.empty()) return pairs;
    const auto first = data.numbers(before);
    const auto second = data.numbers(after);
    if (!first || !second) return pairs;
    for (std::size_t row = 0; row < std::min(first->size(), second->size()); ++row) {
        // A row missing either number is left out of both lists, which keeps them equally long and
        // each position a pair from one row.
        if (first->missing[row] || second->missing[row]) continue;
        pairs.before.push_back(first->values[row]);
        pairs.after.push_back(second->values[row]);
    }
    return pairs;
}

std::vector<NamedNumericGroup> oneWayGroups(const ImportedDataset& data, const std::string& outcome, const std::string& group) {
    if (outcome.empty() || group.empty()) return {};
    const auto groups = data.cellViews(group);
    const auto numbers = data.numbers(outcome);
    if (!numbers) return {};
    std::vector<NamedNumericGroup> found;
    // Maps a label to its position in `found`. Positions stay right while groups are only
    // appended; the removal and sorting after the loop invalidate them, so the map must not be
    // used from there on.
    QHash<QString, std::size_t> index;
    for (std::size_t row = 0; row < std::min(groups.size(), numbers->size()); ++row) {
        if (numbers->missing[row]) continue;
        const QString key = QString::fromUtf8(groups[row].data(), static_cast<qsizetype>(groups[row].size()));
        // QString::trimmed drops blanks and line breaks alike.
        if (key.trimmed().isEmpty()) continue;
        // The lookup uses the untrimmed key: trimming only decides whether a cell is blank, so "
        // A" and "A" form separate groups.
        const auto at = index.constFind(key);
        if (at == index.constEnd()) {
            // The size is taken before the push, so it is the index the new group is about to get.
            index.insert(key, found.size());
            found.push_back({std::string(groups[row]), {numbers->values[row]}});
        } else {
            found[*at].values.push_back(numbers->values[row]);
        }
    }
    // Small groups can only be dropped once all rows are read, since a group with one number may
    // gain its second in the last row.
    std::erase_if(found, [](const NamedNumericGroup& named) { return named.values.size() < 2; });
    GroupLabelOrder::sortByLabel(found, [](const NamedNumericGroup& named) -> const std::string& { return named.name; });
    return found;
}

std::optional<ANCOVAResult> ancova(const ImportedDataset& data, const std::string& outcome, const std::string& group,
                                   const QStringList& covariates) {
    if (outcome.empty() || group.empty() || covariates.isEmpty()) return std::nullopt;
    std::vector<std::vector<std::optional<double>>> columns;
    std::vector<std::string> names;
    // Names and columns are filled in step, so position i in both means the same covariate.
    for (const QString& name : covariates) {
        names.push_back(name.toStdString());
        columns.push_back(data.numericValues(names.back()));
    }
    return ANCOVATests::test(data.numericValues(outcome), data.values(group), columns, names, group);
}

// An ANCOVA key with outcome, group and three covariates counts 5. The t-test key holds four names
// but still counts 2, because its last two are group labels, not columns.
std::int64_t columnsRead(const CmFitKey& key) {
    if (key.test == InferentialTest::ancova) return std::max<std::int64_t>(2, key.names.size());
    return 2;
}

CmFit compute(const CmFitKey& key, const ImportedDataset& data) {
    CmFit fit;
    fit.key = key;
    switch (key.test) {
        case InferentialTest::pairedT: fit.result = pairedFit(key, data); break;
        case InferentialTest::anova: fit.result = oneWayFit(key, data); break;
        case InferentialTest::ancova:
            // From position 2 on the names are covariates; when there are none, mid gives an empty
            // list and the result stays empty.
            fit.result = CmAncovaFit{ancova(data, nameAt(key, 0), nameAt(key, 1), key.names.mid(2))};
            break;
        // The remaining case is the t-test, so a newly added test kind would also land here unless
        // it gets its own case.
        default: fit.result = tTestFit(key, data); break;
    }
    return fit;
}

}  // namespace zentra::CompareMeansFits
