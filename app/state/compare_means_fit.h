#pragma once

// What the compare-means screen computes for one set of choices, kept by the window state so a
// redraw (a tab, a confidence level, coming back to the screen) only formats it again. Each
// record carries the names it was computed for: a result shown while the next one is on its way
// still describes itself. Computing reads nothing but the data set it is given, so it runs as
// well on a worker's copy as on the window's data.

#include "app/state/setup_choices.h"
#include "core/compare/ancova.h"
#include "core/compare/bayes_factors.h"
#include "core/compare/group_comparison_engine.h"
#include "core/compare/group_comparison_tests.h"
#include "core/model/imported_dataset.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

namespace zentra {

// The choices a result depends on. `names` are, by test: outcome, grouping, group 1, group 2
// (t-test); before, after (paired); outcome, group (one-way); outcome, group, then the
// covariates in ascending text order (ANCOVA). `dataRevision` counts every change of the data.
struct CmFitKey {
    InferentialTest test = InferentialTest::tTest;
    QStringList names;
    bool student = false;
    std::uint64_t dataRevision = 0;
    bool operator==(const CmFitKey&) const = default;
};

// Descriptives of one list of values (NaN where undefined).
struct CmSample {
    std::int64_t n = 0;
    double mean = 0;
    double sd = 0;
    double variance = 0;
    bool operator==(const CmSample&) const = default;
};

struct CmTTestFit {
    CmSample first;
    CmSample second;
    std::optional<TTestResult> test;
    std::optional<BayesFactors::Result> bayes;
    bool operator==(const CmTTestFit&) const = default;
};

struct CmPairedFit {
    std::int64_t pairs = 0;
    CmSample before;
    CmSample after;
    std::optional<TTestResult> test;
    std::optional<BayesFactors::Result> bayes;
    bool operator==(const CmPairedFit&) const = default;
};

struct CmOneWayFit {
    std::optional<GroupComparisonAnalysisResult> analysis;
    // Of the classic F, on the balanced-design approximation.
    std::optional<BayesFactors::Result> bayes;
    bool operator==(const CmOneWayFit&) const = default;
};

struct CmAncovaFit {
    std::optional<ANCOVAResult> result;
    bool operator==(const CmAncovaFit&) const = default;
};

struct CmFit {
    CmFitKey key;
    std::variant<CmTTestFit, CmPairedFit, CmOneWayFit, CmAncovaFit> result;
    // The run was cancelled: nothing was computed for these choices.
    bool cancelled = false;
    bool operator==(const CmFit&) const = default;
};

namespace CompareMeansFits {

// The prior scale of the t-tests' JZS Bayes factor (one over the square root of 2) and of the
// one-way ANOVA's fixed effect.
inline constexpr double kTTestRScale = 0.7071067811865476;
inline constexpr double kAnovaRScale = 0.5;

// The result for `key` on `data` (the key's data revision is not checked).
CmFit compute(const CmFitKey& key, const ImportedDataset& data);

// The present numbers of the outcome column in the rows whose group cell is exactly `label`.
std::vector<double> groupValues(const ImportedDataset& data, const std::string& outcome, const std::string& grouping,
                                const std::string& label);
// The rows where both columns hold a number, in row order.
struct Pairs {
    std::vector<double> before;
    std::vector<double> after;
};
Pairs pairedValues(const ImportedDataset& data, const std::string& before, const std::string& after);
// The one-way groups of the outcome by the group column's cells, in the group order of the
// one-way comparison (GroupLabelOrder), each with at least two numbers; blank cells form no group.
std::vector<NamedNumericGroup> oneWayGroups(const ImportedDataset& data, const std::string& outcome, const std::string& group);
// The one-way ANCOVA of the outcome across the group's cells, adjusting for the covariates in
// the order given; nothing without covariates or when the model cannot be fitted.
std::optional<ANCOVAResult> ancova(const ImportedDataset& data, const std::string& outcome, const std::string& group,
                                   const QStringList& covariates);

// The columns a fit reads: what decides whether it runs in the background.
std::int64_t columnsRead(const CmFitKey& key);

}  // namespace CompareMeansFits

}  // namespace zentra
