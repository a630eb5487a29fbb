#include "core/describe/descriptive_summary.h"

#include "core/model/engine_version.h"
#include "core/describe/descriptive_statistics.h"
#include "core/model/text.h"
#include "core/numerics/math_distributions.h"
#include "core/numerics/nan_safe_order.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace zentra {
namespace {

constexpr const char* kMissingDataRule = "available-case deletion";
constexpr const char* kVarianceMethod = "sample variance with n - 1 denominator";
constexpr const char* kIntervalMethod = "Student t confidence interval for the mean";
const std::string kEngineVersion{VeritraceEngine::version};
constexpr const char* kMinimumRequired = "at least one numeric value; at least two for spread estimates";

// Every statistic comes from one sorted copy of the valid values.
DescriptiveSummary summarize(std::vector<double> valid, const std::optional<std::string>& name,
                             std::int64_t totalN, double level) {
    DescriptiveSummary s;
    s.variableName = name;
    const std::size_t n = valid.size();
    s.totalN = totalN;
    s.validN = static_cast<std::int64_t>(n);
    s.missingN = std::max<std::int64_t>(totalN - s.validN, 0);

    if (n >= 1) {
        sortNanLast(valid);
        const double nd = static_cast<double>(n);
        const double m = *DescriptiveStatistics::mean(valid);
        s.mean = m;
        s.median = DescriptiveStatistics::medianOfSorted(valid);
        s.minimum = valid.front();
        s.maximum = valid.back();

        // Modes: runs of equal values in the sorted copy; the longest runs win.
        std::size_t best = 1;
        std::vector<double> runValues;
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i + 1;
            while (j < n && valid[j] == valid[i]) ++j;
            const std::size_t run = j - i;
            if (run > best) {
                best = run;
                runValues.assign(1, valid[i]);
            } else if (run == best) {
                runValues.push_back(valid[i]);
            }
            i = j;
        }
        if (best >= 2) s.modes = std::move(runValues);

        if (n >= 2) {
            double s2 = 0.0;
            double s3 = 0.0;
            for (double v : valid) {
                const double d = v - m;
                s2 += d * d;
                s3 += d * d * d;
            }
            const double var = s2 / (nd - 1.0);
            const double sd = std::sqrt(var);
            const double se = sd / std::sqrt(nd);
            s.variance = var;
            s.standardDeviation = sd;
            s.standardError = se;
            if (n >= 3 && sd > 0.0) s.skewness = nd / ((nd - 1.0) * (nd - 2.0)) * s3 / (sd * sd * sd);

            const std::size_t h = n / 2;
            const std::span<const double> all(valid);
            const double q1 = DescriptiveStatistics::medianOfSorted(all.first(h));
            const double q3 = DescriptiveStatistics::medianOfSorted(all.last(h));
            s.firstQuartile = q1;
            s.thirdQuartile = q3;
            s.interquartileRange = q3 - q1;

            if (level > 0.0 && level < 1.0) {
                const double t = MathDistributions::studentTCritical(1.0 - level, nd - 1.0);
                if (std::isfinite(t)) {
                    s.confidenceIntervalLower = m - t * se;
                    s.confidenceIntervalUpper = m + t * se;
                }
            }
        }
    }

    std::vector<AnalysisReadinessIssue> issues;
    if (n == 0) {
        issues.push_back({AnalysisReadinessStatus::blocked, "No non-missing numeric values are available."});
    } else if (n == 1) {
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Only one valid value is available; spread and confidence intervals cannot be estimated."});
    } else if (n <= 29) {
        issues.push_back(
            {AnalysisReadinessStatus::caution, "Valid N is below 30; treat descriptive shape checks as exploratory."});
    }
    if (totalN - s.validN >= 1) {
        issues.push_back({AnalysisReadinessStatus::caution,
                          Text::formatInteger(totalN - s.validN) + " values were excluded as missing."});
    }
    AnalysisReadinessStatus status = AnalysisReadinessStatus::ready;
    for (const auto& issue : issues) {
        if (issue.status == AnalysisReadinessStatus::blocked) status = AnalysisReadinessStatus::blocked;
        else if (issue.status == AnalysisReadinessStatus::caution && status == AnalysisReadinessStatus::ready)
            status = AnalysisReadinessStatus::caution;
    }
    s.readiness = AnalysisReadiness{status, kMinimumRequired, totalN, s.validN, std::nullopt, std::move(issues)};
    s.methodMetadata = DescriptiveMethodMetadata{name, kMissingDataRule, kVarianceMethod, level, kIntervalMethod,
                                                 kEngineVersion};
    return s;
}

}  // namespace

namespace DescriptiveStatistics {

DescriptiveSummary summary(std::span<const std::optional<double>> column,
                           const std::optional<std::string>& variableName, double confidenceLevel) {
    std::vector<double> valid;
    valid.reserve(column.size());
    for (const auto& v : column)
        if (v && std::isfinite(*v)) valid.push_back(*v);
    return summarize(std::move(valid), variableName, static_cast<std::int64_t>(column.size()), confidenceLevel);
}

DescriptiveSummary summary(std::span<const double> values, const std::optional<std::string>& variableName,
                           double confidenceLevel) {
    std::vector<double> valid;
    valid.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) valid.push_back(v);
    return summarize(std::move(valid), variableName, static_cast<std::int64_t>(values.size()), confidenceLevel);
}

std::vector<DescriptiveSummary> summaries(const std::vector<std::vector<std::optional<double>>>& columns,
                                          const std::optional<std::vector<std::optional<std::string>>>& variableNames,
                                          double confidenceLevel) {
    std::vector<DescriptiveSummary> out;
    out.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::optional<std::string> name;
        if (variableNames && i < variableNames->size()) name = (*variableNames)[i];
        out.push_back(summary(std::span<const std::optional<double>>(columns[i]), name, confidenceLevel));
    }
    return out;
}

}  // namespace DescriptiveStatistics

namespace {

template <class T>
void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

template <class T>
void getOptional(const nlohmann::json& j, const char* key, std::optional<T>& value) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) value.reset();
    else value = it->template get<T>();
}

}  // namespace

void to_json(nlohmann::json& j, const DescriptiveMethodMetadata& m) {
    j = nlohmann::json::object();
    putOptional(j, "variableName", m.variableName);
    j["missingDataRule"] = m.missingDataRule;
    j["varianceMethod"] = m.varianceMethod;
    j["confidenceLevel"] = m.confidenceLevel;
    j["intervalMethod"] = m.intervalMethod;
    j["engineVersion"] = m.engineVersion;
}

void from_json(const nlohmann::json& j, DescriptiveMethodMetadata& m) {
    getOptional(j, "variableName", m.variableName);
    m.missingDataRule = j.at("missingDataRule").get<std::string>();
    m.varianceMethod = j.at("varianceMethod").get<std::string>();
    m.confidenceLevel = j.at("confidenceLevel").get<double>();
    m.intervalMethod = j.at("intervalMethod").get<std::string>();
    m.engineVersion = j.at("engineVersion").get<std::string>();
}

void to_json(nlohmann::json& j, const DescriptiveSummary& s) {
    j = nlohmann::json::object();
    putOptional(j, "variableName", s.variableName);
    j["totalN"] = s.totalN;
    j["validN"] = s.validN;
    j["missingN"] = s.missingN;
    putOptional(j, "mean", s.mean);
    putOptional(j, "median", s.median);
    putOptional(j, "variance", s.variance);
    putOptional(j, "standardDeviation", s.standardDeviation);
    putOptional(j, "standardError", s.standardError);
    putOptional(j, "minimum", s.minimum);
    putOptional(j, "maximum", s.maximum);
    putOptional(j, "firstQuartile", s.firstQuartile);
    putOptional(j, "thirdQuartile", s.thirdQuartile);
    putOptional(j, "interquartileRange", s.interquartileRange);
    putOptional(j, "skewness", s.skewness);
    putOptional(j, "modes", s.modes);
    putOptional(j, "confidenceIntervalLower", s.confidenceIntervalLower);
    putOptional(j, "confidenceIntervalUpper", s.confidenceIntervalUpper);
    j["readiness"] = s.readiness;
    j["methodMetadata"] = s.methodMetadata;
}

void from_json(const nlohmann::json& j, DescriptiveSummary& s) {
    getOptional(j, "variableName", s.variableName);
    s.totalN = j.at("totalN").get<std::int64_t>();
    s.validN = j.at("validN").get<std::int64_t>();
    s.missingN = j.at("missingN").get<std::int64_t>();
    getOptional(j, "mean", s.mean);
    getOptional(j, "median", s.median);
    getOptional(j, "variance", s.variance);
    getOptional(j, "standardDeviation", s.standardDeviation);
    getOptional(j, "standardError", s.standardError);
    getOptional(j, "minimum", s.minimum);
    getOptional(j, "maximum", s.maximum);
    getOptional(j, "firstQuartile", s.firstQuartile);
    getOptional(j, "thirdQuartile", s.thirdQuartile);
    getOptional(j, "interquartileRange", s.interquartileRange);
    getOptional(j, "skewness", s.skewness);
    getOptional(j, "modes", s.modes);
    getOptional(j, "confidenceIntervalLower", s.confidenceIntervalLower);
    getOptional(j, "confidenceIntervalUpper", s.confidenceIntervalUpper);
    s.readiness = j.at("readiness").get<AnalysisReadiness>();
    s.methodMetadata = j.at("methodMetadata").get<DescriptiveMethodMetadata>();
}

}  // namespace zentra
