/*
 * Runs the test that belongs to the type of the key: each compute overload copies the key into the
 * fit, reads the named columns and passes them whole to the engine. The two weighted tests return
 * a fit without a result when no weight column is chosen, and the plain chi-square needs none.
 */
#include "app/state/weighted_tests_fit.h"

namespace zentra::WeightedTests {

namespace {

// An unset design column becomes nothing at all instead of an empty list, so the engine can tell a
// design without strata or clusters from one with no rows.
std::optional<std::vector<std::string>> wtLabels(const QString& name, const ImportedDataset& data) {
    if (name.isEmpty()) return std::nullopt;
    return data.values(name.toStdString());
}

}  // namespace

NpRaoScottFit compute(const NpRaoScottKey& key, const ImportedDataset& data) {
    NpRaoScottFit fit;
    fit.key = key;
    // A variable crossed with itself is not tested either.
    if (key.design.weight.isEmpty() || key.row == key.column) return fit;
    fit.result = SurveyCategorical::raoScottChiSquare(data.values(key.row.toStdString()), data.values(key.column.toStdString()),
                                                      data.numericValues(key.design.weight.toStdString()),
                                                      wtLabels(key.design.strata, data), wtLabels(key.design.cluster, data));
    return fit;
}

CmWeightedFit compute(const CmWeightedKey& key, const ImportedDataset& data) {
    CmWeightedFit fit;
    fit.key = key;
    if (key.design.weight.isEmpty()) return fit;
    fit.result = SurveyMeans::compareTwoGroups(data.numericValues(key.outcome.toStdString()), data.values(key.grouping.toStdString()),
                                               data.numericValues(key.design.weight.toStdString()), wtLabels(key.design.strata, data),
                                               wtLabels(key.design.cluster, data), key.group1.toStdString(), key.group2.toStdString(),
                                               kConfidenceLevel);
    return fit;
}

NpChiSquareFit compute(const NpChiSquareKey& key, const ImportedDataset& data) {
    NpChiSquareFit fit;
    fit.key = key;
    const std::vector<std::string> rows = data.values(key.row.toStdString());
    const std::vector<std::string> columns = data.values(key.column.toStdString());
    // The spans only view the two vectors, which must stay alive until the call returns.
    fit.result = CategoricalTests::chiSquare(std::span<const std::string>(rows), std::span<const std::string>(columns));
    return fit;
}

namespace {

std::int64_t wtDesignColumns(const WtDesignKey& design) {
    return 1 + (design.strata.isEmpty() ? 0 : 1) + (design.cluster.isEmpty() ? 0 : 1);
}

}  // namespace

// Two test columns plus the design: with weight and strata but no cluster, 2 + 2 = 4.
std::int64_t columnsRead(const NpRaoScottKey& key) { return 2 + wtDesignColumns(key.design); }
// The two groups are values within the grouping column, so they add no columns.
std::int64_t columnsRead(const CmWeightedKey& key) { return 2 + wtDesignColumns(key.design); }
std::int64_t columnsRead(const NpChiSquareKey&) { return 2; }

}  // namespace zentra::WeightedTests
