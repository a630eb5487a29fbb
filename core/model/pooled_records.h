#pragma once

// The records of estimates pooled over the completed data sets of a multiple imputation (Rubin's
// rules). Plain data only, kept apart from the analyses that fill them (core/regression/
// mice_analysis.h), so code that only holds a pooled result does not depend on the engine.

#include <cstdint>
#include <string>

namespace zentra {

struct PooledCoefficient {
    std::string name;  // "Intercept" or a predictor's name
    double estimate = 0.0;
    double standardError = 0.0;
    double t = 0.0;       // NaN when the standard error is not above 0
    double pValue = 0.0;  // two-sided Student p on degreesOfFreedom
    double ciLower = 0.0;
    double ciUpper = 0.0;
    double fractionMissingInfo = 0.0;
    double degreesOfFreedom = 0.0;  // +inf when the data sets agree exactly

    bool operator==(const PooledCoefficient&) const = default;
};

struct PooledCorrelation {
    double r = 0.0;
    double ciLower = 0.0;
    double ciUpper = 0.0;
    double fractionMissingInfo = 0.0;
    std::int64_t m = 0;  // data sets that gave a correlation

    bool operator==(const PooledCorrelation&) const = default;
};

}  // namespace zentra
