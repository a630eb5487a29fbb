/*
 * Turns one set of survey choices into an estimate. The build step reads the chosen columns and
 * keeps the rows with a usable weight, and compute passes them to the estimator the estimand
 * selects, recording in the result why there is none when the design or the coding rules it out.
 * No state is held between calls.
 */
#include "app/state/survey_fit.h"

#include <cmath>

namespace zentra::SurveyFits {

std::optional<DesignInput> build(const SvFitKey& key, const ImportedDataset& data) {
    if (key.weight.isEmpty()) return std::nullopt;
    const WeightedEstimators::OptionalColumn weights = data.numericValues(key.weight.toStdString());
    std::vector<std::string> strata;
    std::vector<std::string> clusters;
    if (!key.strata.isEmpty()) strata = data.values(key.strata.toStdString());
    if (!key.cluster.isEmpty()) clusters = data.values(key.cluster.toStdString());
    WeightedEstimators::OptionalColumn values;
    if (!key.variable.isEmpty()) values = data.numericValues(key.variable.toStdString());

    DesignInput out;
    // An engaged optional marks the design as having strata or clusters; the loop below tests it
    // to decide whether to add labels.
    if (!key.strata.isEmpty()) out.design.strata.emplace();
    if (!key.cluster.isEmpty()) out.design.clusters.emplace();
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const std::optional<double>& w = weights[i];
        // Skipping a row here skips it in every output column, which keeps them aligned. A missing
        // analysis value does not drop the row: it is kept as missing.
        if (!w || !std::isfinite(*w) || *w <= 0.0) continue;
        out.design.weights.push_back(*w);
        if (out.design.strata) out.design.strata->push_back(i < strata.size() ? strata[i] : std::string());
        if (out.design.clusters) out.design.clusters->push_back(i < clusters.size() ? clusters[i] : std::string());
        if (!key.variable.isEmpty()) out.values.push_back(i < values.size() ? values[i] : std::nullopt);
    }
    if (out.design.weights.empty()) return std::nullopt;
    out.design.confidenceLevel = 0.95;
    return out;
}

SvFit compute(const SvFitKey& key, const ImportedDataset& data) {
    SvFit fit;
    fit.key = key;
    std::optional<DesignInput> input = build(key, data);
    if (!input) {
        fit.noDesign = true;
        return fit;
    }
    const std::optional<std::string> name =
        key.variable.isEmpty() ? std::nullopt : std::optional<std::string>(key.variable.toStdString());
    if (key.estimand == QLatin1String("total")) {
        fit.estimate = WeightedEstimators::total(input->values, input->design, name);
    } else if (key.estimand == QLatin1String("proportion")) {
        // Missing values stay missing. The first kept value other than 0 or 1 ends the computation
        // without an estimate; rows already dropped for their weight cannot trigger this.
        std::vector<std::optional<bool>> flags;
        flags.reserve(input->values.size());
        for (const std::optional<double>& v : input->values) {
            if (!v) {
                flags.push_back(std::nullopt);
                continue;
            }
            if (*v != 0.0 && *v != 1.0) {
                fit.codingInvalid = true;
                return fit;
            }
            flags.push_back(*v == 1.0);
        }
        fit.estimate = WeightedEstimators::proportion(flags, input->design, name);
    } else {
        fit.estimate = WeightedEstimators::mean(input->values, input->design, name);
    }
    return fit;
}

// Weight and variable always count as two, even when empty. With strata and clusters the result is
// 4, so 300,000 rows weigh in as 1,200,000 cells in runSurvey's background test.
std::int64_t columnsRead(const SvFitKey& key) {
    return 2 + (key.strata.isEmpty() ? 0 : 1) + (key.cluster.isEmpty() ? 0 : 1);
}

}  // namespace zentra::SurveyFits
