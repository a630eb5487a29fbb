#pragma once

// Shared by the logistic, Poisson and ordinal tests: the data sets and R reference values that
// tools/glm_reference.R writes to tests/fixtures/regression/glm/. Each CSV holds the outcome in
// its first column and the predictors (indicator columns for factors) after it.

#include "regression_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zentra::glm_test {

struct GlmCase {
    std::vector<std::vector<double>> predictors;
    std::vector<std::string> names;
    std::vector<double> outcome;
};

inline GlmCase loadGlmCase(const std::string& name) {
    const auto table = regression_test::readNumericCsv(regression_test::fixturePath("glm/" + name + ".csv"));
    GlmCase c;
    if (table.columns.empty()) return c;
    c.outcome = table.columns[0];
    for (std::size_t j = 1; j < table.columns.size(); ++j) {
        c.predictors.push_back(table.columns[j]);
        c.names.push_back(table.headers[j]);
    }
    return c;
}

inline const std::map<std::string, std::vector<double>>& glmReference() {
    static const auto reference = regression_test::readReference(regression_test::fixturePath("glm/r_reference.txt"));
    return reference;
}

inline const std::vector<double>& glmRef(const std::string& key) {
    const auto& reference = glmReference();
    const auto found = reference.find(key);
    static const std::vector<double> none;
    EXPECT_NE(found, reference.end()) << "no reference value " << key;
    return found == reference.end() ? none : found->second;
}

// |computed - reference| <= tolerance * |reference|, or absolutely when the reference is 0.
inline ::testing::AssertionResult glmRelativelyNear(double computed, double reference, double tolerance) {
    const double scale = reference == 0 ? 1.0 : std::abs(reference);
    if (std::abs(computed - reference) <= tolerance * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << computed << " vs R " << reference << " (relative error "
                                         << std::abs(computed - reference) / scale << ", allowed " << tolerance << ")";
}

// Columns of plain doubles as columns of present values.
inline std::vector<std::vector<std::optional<double>>> glmPresent(const std::vector<std::vector<double>>& columns) {
    std::vector<std::vector<std::optional<double>>> out;
    for (const auto& c : columns) out.emplace_back(c.begin(), c.end());
    return out;
}

}  // namespace zentra::glm_test
