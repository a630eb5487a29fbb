/*
 * Turns a key of chosen columns and design into a result by reading whole columns from the given
 * data set and passing them to the survey estimators. Each compute function copies its key into
 * the fit first, so a kept result can be matched to its choices even when the estimator gave
 * nothing. Correlation and regression share designColumns, while descriptives take mean and total
 * from a prepared design input and read the raw columns again for the shape figures. No state is
 * kept between calls.
 */
#include "app/state/weighted_cards_fit.h"

#include "app/state/survey_fit.h"
#include "core/survey/survey_descriptives.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentra::WeightedCardFits {

namespace {

// Keeps the order of the names, so name i still belongs to predictor column i.
std::vector<std::string> wcNames(const QStringList& names) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) out.push_back(name.toStdString());
    return out;
}

// Each present value becomes its 0-based place among the distinct present values, ascending.
std::vector<std::optional<std::int64_t>> wcOrdinalLevels(const std::vector<std::optional<double>>& outcome) {
    std::vector<double> levels;
    for (const auto& value : outcome) {
        // A NaN would break the ordering that sort and lower_bound depend on, so it never becomes
        // a level.
        if (value && !std::isnan(*value)) levels.push_back(*value);
    }
    std::sort(levels.begin(), levels.end());
    // unique removes only neighbouring duplicates, which is why the sort comes first. The outcomes
    // 5, 2, missing, 5, 9 give the levels 2, 5, 9 and the result 1, 0, missing, 1, 2.
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    std::vector<std::optional<std::int64_t>> out;
    out.reserve(outcome.size());
    for (const auto& value : outcome) {
        const auto at = value ? std::lower_bound(levels.begin(), levels.end(), *value) : levels.end();
        // For a NaN lower_bound returns the first level, because no level compares less than it;
        // the equality test then turns it into a missing entry. Each row yields exactly one entry,
        // which keeps the result in step with the weights and predictors.
        if (at == levels.end() || !(*at == *value)) out.emplace_back();
        else out.emplace_back(static_cast<std::int64_t>(at - levels.begin()));
    }
    return out;
}

}  // namespace

DesignColumns designColumns(const WcDesign& design, const ImportedDataset& data) {
    DesignColumns out;
    out.weights = data.numericValues(design.weight.toStdString());
    if (!design.strata.isEmpty()) out.strata = data.values(design.strata.toStdString());
    if (!design.cluster.isEmpty()) out.clusters = data.values(design.cluster.toStdString());
    return out;
}

WdFit computeDescriptives(const WdFitKey& key, const ImportedDataset& data) {
    WdFit fit;
    fit.key = key;
    SvFitKey svKey;
    svKey.weight = key.design.weight;
    svKey.strata = key.design.strata;
    svKey.cluster = key.design.cluster;
    svKey.variable = key.variable;
    const std::optional<SurveyFits::DesignInput> input = SurveyFits::build(svKey, data);
    if (!input) return fit;
    const std::string name = key.variable.toStdString();
    fit.mean = WeightedEstimators::mean(input->values, input->design, name);
    // Without a mean the total and the shape figures stay empty too, so the fit carries only its
    // key.
    if (!fit.mean) return fit;
    fit.total = WeightedEstimators::total(input->values, input->design, name);

    // The shape figures take every row: a missing value is not a number and a missing weight 0,
    // so both drop out of the pairs the estimators use.
    const std::vector<std::optional<double>> column = data.numericValues(name);
    const std::vector<std::optional<double>> weightColumn = data.numericValues(key.design.weight.toStdString());
    // Both lists keep every row in place, so value i still meets weight i. A value of 4 with no
    // weight becomes the pair 4 and 0.
    std::vector<double> values(column.size());
    std::vector<double> weights(weightColumn.size());
    std::transform(column.begin(), column.end(), values.begin(),
                   [](const std::optional<double>& v) { return v.value_or(std::numeric_limits<double>::quiet_NaN()); });
    std::transform(weightColumn.begin(), weightColumn.end(), weights.begin(),
                   [](const std::optional<double>& w) { return w.value_or(0.0); });
    fit.standardDeviation = SurveyDescriptives::standardDeviation(values, weights);
    fit.median = SurveyDescriptives::quantile(values, weights, 0.5);
    fit.skewness = SurveyDescriptives::skewness(values, weights);
    return fit;
}

WcorrFit computeCorrelation(const WcorrFitKey& key, const ImportedDataset& data) {
    WcorrFit fit;
    fit.key = key;
    const DesignColumns design = designColumns(key.design, data);
    fit.result = SurveyCorrelation::weightedPearson(data.numericValues(key.x.toStdString()), data.numericValues(key.y.toStdString()),
                                                    design.weights, design.strata, design.clusters, 0.95);
    return fit;
}

WregFit computeRegression(const WregFitKey& key, const ImportedDataset& data) {
    WregFit fit;
    fit.key = key;
    const DesignColumns design = designColumns(key.design, data);
    std::vector<std::vector<std::optional<double>>> predictors;
    for (const QString& name : key.predictors) predictors.push_back(data.numericValues(name.toStdString()));
    const std::vector<std::string> names = wcNames(key.predictors);
    const std::vector<std::optional<double>> outcome = data.numericValues(key.outcome.toStdString());
    // A case whose estimator gives nothing leaves the result at monostate. Logistic and Poisson
    // models share one result type, so only key.model tells them apart afterwards.
    switch (key.model) {
    case RegressionModel::linear:
        if (auto r = SurveyRegression::weightedLeastSquares(predictors, names, outcome, design.weights, design.strata,
                                                            design.clusters, 0.95))
            fit.result = std::move(*r);
        break;
    case RegressionModel::logistic:
    case RegressionModel::poisson: {
        const SurveyGLMFamily family = key.model == RegressionModel::logistic ? SurveyGLMFamily::logistic : SurveyGLMFamily::poisson;
        if (auto r = SurveyGLM::fit(family, predictors, names, outcome, design.weights, design.strata, design.clusters, 0.95))
            fit.result = std::move(*r);
        break;
    }
    case RegressionModel::ordinal:
        // The ordinal model takes level positions instead of the outcome's own numbers, so the
        // spacing between the values has no effect on it.
        if (auto r = SurveyOrdinal::proportionalOdds(predictors, names, wcOrdinalLevels(outcome), design.weights, design.strata,
                                                     design.clusters, std::nullopt, 0.95))
            fit.result = std::move(*r);
        break;
    }
    return fit;
}

std::int64_t cellsRead(const WcDesign& design, std::int64_t variableColumns, std::int64_t rows) {
    // The leading 1 is the weight column. With 1000 rows, 2 variables, strata and no cluster this
    // gives 1000 * (1 + 2 + 1 + 0) = 4000.
    return rows * (1 + variableColumns + (design.strata.isEmpty() ? 0 : 1) + (design.cluster.isEmpty() ? 0 : 1));
}

}  // namespace zentra::WeightedCardFits
