#pragma once
// Shared by the group-comparison tests: the reference values of tests/fixtures/compare/
// (reference_r.txt from tools/group_comparison_reference.R, reference_post_hoc_t_r.txt from
// tools/post_hoc_t_reference.R, reference_scipy.txt from tools/group_comparison_tail_reference.py),
// the fixture data sets read through the CSV importer, and tolerance checks.

#include "core/compare/comparison_columns.h"
#include "core/import/csv_importer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zentra::testing {

// "key = value" lines; '#' lines are notes.
class ReferenceValues {
public:
    static const ReferenceValues& fromR() {
        static const ReferenceValues values("reference_r.txt");
        return values;
    }
    // reference_anova_r.txt, from tools/anova_family_reference.R.
    static const ReferenceValues& fromRAnovaFamily() {
        static const ReferenceValues values("reference_anova_r.txt");
        return values;
    }
    // reference_post_hoc_t_r.txt, from tools/post_hoc_t_reference.R: the t and the standard error
    // of the difference of the Tukey and Games-Howell pairs.
    static const ReferenceValues& fromRPostHocT() {
        static const ReferenceValues values("reference_post_hoc_t_r.txt");
        return values;
    }
    static const ReferenceValues& fromScipy() {
        static const ReferenceValues values("reference_scipy.txt");
        return values;
    }
    double operator()(const std::string& key) const {
        const auto found = values_.find(key);
        if (found == values_.end()) throw std::out_of_range("no reference value " + key);
        return found->second;
    }

private:
    explicit ReferenceValues(const std::string& fileName) {
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/compare/" + fileName);
        std::string line;
        while (std::getline(in, line)) {
            const auto eq = line.find(" = ");
            if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
            // from_chars, not stod: the reading must not follow a locale another test set.
            double value = 0.0;
            const char* first = line.data() + eq + 3;
            const auto parsed = std::from_chars(first, line.data() + line.size(), value);
            if (parsed.ec != std::errc()) throw std::runtime_error("unreadable reference line: " + line);
            values_[line.substr(0, eq)] = value;
        }
    }
    std::map<std::string, double> values_;
};

inline ImportedDataset compareFixture(const std::string& fileName) {
    return CSVImporter{}.importCSV(std::string(ZENTRA_FIXTURES_DIR) + "/compare/" + fileName);
}

// Relative agreement, with an absolute floor for p values so small that the reference itself has
// no digits left: R forms its Šidák step 1 - (1 - p)^m, and R, scipy and the engine form the
// studentized range's upper tail, as 1 minus a probability near 1.
inline ::testing::AssertionResult agreesWith(double actual, double expected, double relative,
                                              double absoluteFloor = 0.0) {
    const double gap = std::abs(actual - expected);
    if (gap <= relative * std::abs(expected) || gap <= absoluteFloor) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " vs reference " << expected << " (relative gap "
                                         << gap / std::abs(expected) << ")";
}

inline constexpr double kRelative = 1e-6;
inline constexpr double kStudentizedRangeRelative = 1e-5;
inline constexpr double kPFloor = 1e-12;
// R's ptukey is accurate to about 1e-9 absolute in the far upper tail (5e-4 relative at
// p = 2e-8 against scipy's quadrature of the tail itself); below that scipy is the reference.
inline constexpr double kRStudentizedRangeFloor = 1e-9;

}  // namespace zentra::testing
