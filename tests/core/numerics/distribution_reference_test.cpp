// Every distribution function against independent values over a grid that reaches small and
// very large degrees of freedom and tails far below 1e-16:
//   reference.csv from tools/distribution_reference.R (R 4.2: pchisq, pf, pt, qt refined on
//   pt, qnorm, pbeta, pgamma, lgamma);
//   studentized_range.csv from tools/studentized_range_reference.py (scipy 1.10
//   studentized_range.cdf and .ppf).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/numerics/math_distributions.h"

namespace zentra {
namespace {

namespace MD = MathDistributions;

// One line of a reference file. What a, b and c stand for depends on fn: the lambdas in the test
// pass them on in the order the function takes its arguments.
struct Row {
    std::string fn;
    double a, b, c, value;
};

// The whole text must be a number, so a stray space or character is reported. A bad field records
// a failure but does not stop the load, and whatever was parsed (0 if nothing was) is returned. NA
// becomes NaN, which serves for arguments a function does not use.
double parse(const std::string& text) {
    if (text == "NA") return std::nan("");
    double v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        ADD_FAILURE() << "bad number " << text;
    }
    return v;
}

std::vector<Row> loadReference(const char* file) {
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/distributions/" + file);
    // A file that cannot be opened is reported here and yields no rows; the size assertions in the
    // test then stop it.
    EXPECT_TRUE(in) << file;
    std::vector<Row> rows;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string fn, a, b, c, value;
        // Fields are split at each comma with no quoting. A line with too few fields leaves the
        // rest empty, and parse reports those as bad numbers.
        std::getline(fields, fn, ',');
        std::getline(fields, a, ',');
        std::getline(fields, b, ',');
        std::getline(fields, c, ',');
        std::getline(fields, value, ',');
        rows.push_back({fn, parse(a), parse(b), parse(c), parse(value)});
    }
    return rows;
}

// How to compute a row and how far off it may be. The two allowances are added, so with an
// absolute part of 0 a reference value of exactly 0 has to be matched exactly.
struct Check {
    std::function<double(const Row&)> compute;
    double relative;  // allowed relative error
    double absolute;  // allowed absolute error (for values that are themselves near 0)
};

TEST(DistributionReference, AgreesWithIndependentValuesOverTheWholeGrid) {
    auto rows = loadReference("reference.csv");
    const auto tukey = loadReference("studentized_range.csv");
    ASSERT_GT(rows.size(), 1200u);
    ASSERT_GT(tukey.size(), 1000u);
    rows.insert(rows.end(), tukey.begin(), tukey.end());
    const std::map<std::string, Check> checks{
        {"chisq_right", {[](const Row& r) { return MD::chiSquareRightTailPValue(r.a, r.b); }, 1e-11, 0}},
        {"f_right", {[](const Row& r) { return MD::fRightTailPValue(r.a, r.b, r.c); }, 1e-11, 0}},
        {"t_pvalue", {[](const Row& r) { return MD::studentTPValue(r.a, r.b); }, 1e-11, 0}},
        {"t_cdf", {[](const Row& r) { return MD::studentTCDF(r.a, r.b); }, 1e-11, 0}},
        {"t_critical", {[](const Row& r) { return MD::studentTCritical(r.a, r.b); }, 1e-11, 0}},
        {"ibeta", {[](const Row& r) { return MD::regularizedIncompleteBeta(r.a, r.b, r.c); }, 1e-11, 0}},
        {"gamma_p", {[](const Row& r) { return MD::gammaSeriesP(r.a, r.b); }, 1e-11, 0}},
        {"gamma_q", {[](const Row& r) { return MD::gammaContinuedFractionQ(r.a, r.b); }, 1e-11, 0}},
        {"log_gamma", {[](const Row& r) { return MD::logGamma(r.a); }, 1e-14, 1e-15}},
        {"tukey_cdf",
         {[](const Row& r) { return MD::studentizedRangeCDF(r.a, static_cast<std::int64_t>(r.b), r.c); },
          0, 1e-9}},
        {"tukey_quantile",
         {[](const Row& r) {
              return MD::studentizedRangeQuantile(r.a, static_cast<std::int64_t>(r.b), r.c);
          },
          1e-7, 0}},
    };
    std::map<std::string, double> worst;
    std::map<std::string, int> counts;
    for (const auto& row : rows) {
        const auto it = checks.find(row.fn);
        // A function name in either file without an entry in checks ends the test, so new
        // reference rows need an entry there too.
        ASSERT_NE(it, checks.end()) << row.fn;
        const double actual = it->second.compute(row);
        const double error = std::abs(actual - row.value);
        // A relative allowance holds the far tails to their digits: a reference of 1e-20 with
        // 1e-11 allows an error of only 1e-31, where an absolute limit would accept 0.
        const double allowed = it->second.relative * std::abs(row.value) + it->second.absolute;
        // A NaN result fails here as well, because a comparison with NaN is false.
        EXPECT_LE(error, allowed) << row.fn << "(" << row.a << ", " << row.b << ", " << row.c
                                  << ") = " << actual << ", R gives " << row.value;
        const double scaled = error / std::max(allowed, 1e-300);
        // std::max would keep the old value when its second argument is NaN, hiding it from the
        // summary, so NaN is recorded as 1e300. The floor of 1e-300 above avoids dividing by a
        // zero allowance.
        worst[row.fn] = std::max(worst[row.fn], std::isnan(scaled) ? 1e300 : scaled);
        ++counts[row.fn];
    }
    // The summary is printed even when the test passes. A figure near 1 means that function has
    // almost used up its allowance.
    for (const auto& [fn, w] : worst) {
        std::cout << fn << ": " << counts[fn] << " values, worst error " << w
                  << " of the allowance\n";
    }
}

}  // namespace
}  // namespace zentra
