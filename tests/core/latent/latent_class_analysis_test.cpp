/*
 * Checks latent profile and latent class fitting against external reference fits, simulated data
 * with known classes and hand-built edge cases. Columns go with their names to fitProfile or
 * fitClass, and the optional result is compared field by field. Two kinds of refusal are told
 * apart: malformed arguments or a cancelled run give an empty optional, while well-formed data
 * that fall short give a result marked blocked with its message. The seed is an explicit argument,
 * so fits can be repeated and compared exactly.
 */
#include "core/latent/latent_class_analysis.h"

#include "mixture_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zentra {
namespace {

using mixture_test::mixtureReference;
using mixture_test::readMixtureCsv;
using LpaColumns = std::vector<std::vector<std::optional<double>>>;
using LcaColumns = std::vector<std::vector<std::optional<std::string>>>;

const std::vector<std::string> kLpaIrisNames{"Sepal.Length", "Sepal.Width", "Petal.Length", "Petal.Width"};

LpaColumns lpaIrisColumns() {
    const auto data = readMixtureCsv("iris_measurements.csv");
    LpaColumns columns;
    for (const auto& name : kLpaIrisNames) columns.push_back(data.numbers(name));
    return columns;
}

// columns[j] belongs to names[j], and truth has one entry per file row, including rows with
// missing item cells. A test that compares truth with assignments must therefore first drop the
// incomplete rows.
struct LcaFixture {
    LcaColumns columns;
    std::vector<std::string> names;
    std::vector<int> truth;
};

LcaFixture lcaFixture(const std::string& file) {
    const auto data = readMixtureCsv(file);
    LcaFixture fixture;
    for (const auto& name : data.names) {
        if (name == "truth") continue;
        fixture.names.push_back(name);
        fixture.columns.push_back(data.texts(name));
    }
    for (const auto& cell : data.column("truth")) fixture.truth.push_back(std::stoi(cell));
    return fixture;
}

// Reference: tools/mixture_reference.R, mclust::Mclust(iris[, 1:4], G = K, modelNames = "VVI")
// (class-specific diagonal covariances: the latent profile model) refined by mclust::me to a
// relative log-likelihood change of 1e-12, the best of mclust's own start and 50 seeded random
// starts (mclust's own start ends at a lower maximum for 3 classes), classes in ascending order
// of the first mean. The engine stops when both the log-likelihood and every parameter change by
// less than 1e-8 (|value| + 1). Stopping on the log-likelihood alone, EM in the overlapping
// versicolor and virginica classes left means 3.6e-4 from the maximum; now they are within 1e-5.
TEST(LatentProfileMclust, IrisMatchesModelVVI) {
    const auto columns = lpaIrisColumns();
    const auto& references = mixtureReference()["profile_iris"];
    for (std::int64_t k = 2; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const auto& reference = references[static_cast<size_t>(k - 2)];
        // The last three numbers are the iteration limit, the number of starts and the seed.
        // Several starts matter because EM can end at a lower maximum with 3 classes.
        const auto result = LatentClassModel::fitProfile(columns, kLpaIrisNames, k, 200, 12, 1);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->mode, LatentMixtureMode::profile);
        EXPECT_TRUE(result->converged);
        EXPECT_EQ(result->n, 150);
        EXPECT_NEAR(result->logLikelihood, reference["loglik"].get<double>(), 1e-6);
        // mclust's VVI parameters: K - 1 proportions, K p means, K p variances.
        const double parameters = static_cast<double>((k - 1) + 2 * k * 4);
        // The count is 1 + 16 = 17 for two classes and 2 + 24 = 26 for three. Here a smaller BIC
        // is better, the opposite sign to the value mclust itself reports.
        EXPECT_NEAR(result->bic, -2.0 * reference["loglik"].get<double>() + parameters * std::log(150.0), 1e-3);
        ASSERT_EQ(result->profiles.size(), static_cast<size_t>(k));
        for (size_t c = 0; c < static_cast<size_t>(k); ++c) {
            const auto& profile = result->profiles[c];
            EXPECT_NEAR(profile.proportion, reference["proportions"][c].get<double>(), 1e-5) << c;
            const auto means = reference["means"][c].get<std::vector<double>>();
            const auto sds = reference["sds"][c].get<std::vector<double>>();
            ASSERT_TRUE(profile.means && profile.standardDeviations);
            EXPECT_FALSE(profile.responseProbs.has_value());
            for (size_t j = 0; j < 4; ++j) {
                EXPECT_NEAR((*profile.means)[j], means[j], 1e-5) << c << " " << j;
                EXPECT_NEAR((*profile.standardDeviations)[j], sds[j], 1e-5) << c << " " << j;
            }
        }
        for (const auto& row : result->assignmentPosterior) {
            double sum = 0.0;
            for (const double value : row) sum += value;
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    }
}

// The log-likelihood at the reported solution, recomputed here from the reported proportions
// and response probabilities over the complete rows.
double lcaLogLikelihoodAt(const LatentClassResult& result, const LcaColumns& columns) {
    const auto& labels = *result.categoryLabels;
    double total = 0.0;
    for (size_t r = 0; r < columns.front().size(); ++r) {
        std::vector<size_t> codes;
        for (size_t j = 0; j < columns.size(); ++j) {
            // Leaves the codes shorter than the number of columns, which is how the check after
            // this loop recognises an incomplete row and skips it.
            if (!columns[j][r]) break;
            // Raw cell text is compared, so the cells of complete rows must equal the reported
            // labels exactly, with no surrounding white space for fitClass to trim.
            const auto found = std::find(labels[j].begin(), labels[j].end(), *columns[j][r]);
            codes.push_back(static_cast<size_t>(found - labels[j].begin()));
        }
        if (codes.size() != columns.size()) continue;
        double likelihood = 0.0;
        for (const auto& profile : result.profiles) {
            double product = profile.proportion;
            // Within a class the items are independent, so the row's probability is the proportion
            // times one response probability per item. With proportion 0.6 and two items at 0.9
            // and 0.5 the class adds 0.27.
            for (size_t j = 0; j < codes.size(); ++j) product *= (*profile.responseProbs)[j][codes[j]];
            likelihood += product;
        }
        total += std::log(likelihood);
    }
    return total;
}

// Simulated items with known classes (tools/mixture_reference.R): binary items in classes of
// 60% and 40%, ternary items in classes of 50%, 30% and 20%, a few cells missing.
TEST(LatentClassSimulated, RecoversKnownClasses) {
    struct SimulatedCase {
        const char* file;
        std::int64_t k;
        std::vector<std::vector<std::string>> labels;
    };
    // The binary items alternate between no first and yes first, so the expected lists would not
    // match if the categories were simply sorted by text.
    const std::vector<SimulatedCase> cases{
        {"lca_binary.csv", 2, {{"no", "yes"}, {"yes", "no"}, {"no", "yes"}, {"yes", "no"}, {"no", "yes"}, {"yes", "no"}}},
        {"lca_ternary.csv", 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto fixture = lcaFixture(c.file);
        const auto result = LatentClassModel::fitClass(fixture.columns, fixture.names, c.k, 200, 12, 1);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->mode, LatentMixtureMode::classAnalysis);
        EXPECT_TRUE(result->converged);
        ASSERT_TRUE(result->categoryLabels.has_value());
        if (!c.labels.empty()) {
            EXPECT_EQ(*result->categoryLabels, c.labels);
        }
        EXPECT_NEAR(lcaLogLikelihoodAt(*result, fixture.columns), result->logLikelihood, 1e-6 * std::abs(result->logLikelihood));

        // The true classes of the complete rows, in row order beside the assignments.
        std::vector<int> truth;
        for (size_t r = 0; r < fixture.truth.size(); ++r) {
            // Applies the same complete-row rule as the fit, so entry i of the filtered truth and
            // entry i of the assignments are the same case. The size check below guards this
            // pairing.
            if (std::all_of(fixture.columns.begin(), fixture.columns.end(), [&](const auto& column) { return column[r].has_value(); })) {
                truth.push_back(fixture.truth[r]);
            }
        }
        ASSERT_EQ(static_cast<std::int64_t>(truth.size()), result->n);
        ASSERT_EQ(result->assignments.size(), truth.size());
        // Classes come largest first; the simulated classes are numbered largest first too.
        std::map<int, double> share;
        for (const int t : truth) share[t] += 1.0 / static_cast<double>(truth.size());
        std::int64_t agree = 0;
        // Assignments count from 0 and truth from 1: assignment 0 with truth 1 is an agreement.
        // The comparison yields 0 or 1, which is added to the count.
        for (size_t i = 0; i < truth.size(); ++i) agree += result->assignments[i] + 1 == truth[i];
        EXPECT_GT(static_cast<double>(agree) / static_cast<double>(truth.size()), 0.85);
        for (std::int64_t k = 0; k < c.k; ++k) {
            EXPECT_NEAR(result->profiles[static_cast<size_t>(k)].proportion, share[static_cast<int>(k + 1)], 0.04) << k;
            if (k > 0) {
                EXPECT_GE(result->profiles[static_cast<size_t>(k - 1)].proportion, result->profiles[static_cast<size_t>(k)].proportion);
            }
        }
        // K - 1 free proportions, then K times (categories - 1) per item, because the
        // probabilities of an item sum to 1 within a class. Six binary items and two classes give
        // 1 + 6 x 2 = 13.
        double expectedFree = static_cast<double>(c.k - 1);
        for (const auto& list : *result->categoryLabels) expectedFree += static_cast<double>(c.k) * static_cast<double>(list.size() - 1);
        EXPECT_NEAR(result->aic, -2.0 * result->logLikelihood + 2.0 * expectedFree, 1e-9);
        EXPECT_GT(result->entropy, 0.5);
        EXPECT_LE(result->entropy, 1.0);
    }
}

// A label seen only in a row that is later dropped must not enter the category lists: it
// would add parameters no case informs, and raise BIC and AIC.
TEST(LatentClassSimulated, LabelsOfDroppedRowsAreNotCategories) {
    auto fixture = lcaFixture("lca_binary.csv");
    const auto plain = LatentClassModel::fitClass(fixture.columns, fixture.names, 2, 200, 12, 1);
    fixture.columns[0].push_back(std::string("maybe"));
    // The gap that drops the row: maybe sits in item 0 and would be a third category there if
    // labels were gathered before incomplete rows are removed.
    fixture.columns[1].push_back(std::nullopt);
    for (size_t j = 2; j < fixture.columns.size(); ++j) fixture.columns[j].push_back(std::string("yes"));
    const auto withDropped = LatentClassModel::fitClass(fixture.columns, fixture.names, 2, 200, 12, 1);
    ASSERT_TRUE(plain && withDropped);
    EXPECT_EQ(withDropped->categoryLabels, plain->categoryLabels);
    EXPECT_EQ(withDropped->bic, plain->bic);
    EXPECT_EQ(withDropped->aic, plain->aic);
    EXPECT_EQ(withDropped->readiness.totalRows, plain->readiness.totalRows + 1);
}

// The last argument is the number of threads. Results are compared with == and no tolerance, so
// the order in which threads finish must not affect the outcome.
TEST(LatentClassModel, SameSeedGivesTheSameResultOnOneAndEightThreads) {
    const auto iris = lpaIrisColumns();
    const auto fixture = lcaFixture("lca_ternary.csv");
    for (std::int64_t k = 2; k <= 4; ++k) {
        const auto one = LatentClassModel::fitProfile(iris, kLpaIrisNames, k, 200, 12, 5, nullptr, 1);
        const auto eight = LatentClassModel::fitProfile(iris, kLpaIrisNames, k, 200, 12, 5, nullptr, 8);
        ASSERT_TRUE(one && eight);
        EXPECT_TRUE(*one == *eight) << k;
        const auto classOne = LatentClassModel::fitClass(fixture.columns, fixture.names, k, 200, 12, 5, nullptr, 1);
        const auto classEight = LatentClassModel::fitClass(fixture.columns, fixture.names, k, 200, 12, 5, nullptr, 8);
        ASSERT_TRUE(classOne && classEight);
        EXPECT_TRUE(*classOne == *classEight) << k;
    }
}

// The iris cases alter a call that otherwise works, so a failure points to the altered argument.
TEST(LatentClassModel, UnusableArgumentsGiveNothing) {
    const auto iris = lpaIrisColumns();
    auto uneven = iris;
    uneven[2].pop_back();
    EXPECT_FALSE(LatentClassModel::fitProfile(uneven, kLpaIrisNames, 2, 200, 12, 1));
    EXPECT_FALSE(LatentClassModel::fitProfile({iris[0]}, {"a"}, 2, 200, 12, 1));
    EXPECT_FALSE(LatentClassModel::fitProfile(iris, {"a", "b"}, 2, 200, 12, 1));
    EXPECT_FALSE(LatentClassModel::fitProfile(iris, kLpaIrisNames, 1, 200, 12, 1));
    // The 150 rows exceed the 21 cases that 7 classes would need, so it is an upper limit on K
    // that refuses this call. Four classes are accepted in the thread test.
    EXPECT_FALSE(LatentClassModel::fitProfile(iris, kLpaIrisNames, 7, 200, 12, 1));
    const LcaColumns texts{{"a", "b"}, {"a"}};
    EXPECT_FALSE(LatentClassModel::fitClass(texts, {"x", "y"}, 2, 200, 12, 1));
    const auto cancel = std::make_shared<std::atomic<bool>>(true);
    // The flag is already set before the call, so the fit gives up and returns nothing, although
    // the same arguments without it succeed in the iris test above.
    EXPECT_FALSE(LatentClassModel::fitProfile(iris, kLpaIrisNames, 2, 200, 12, 1, cancel));
}

TEST(LatentClassModel, ShortfallsGiveBlockedResults) {
    // Profile, K = 3: 8 complete rows are too few (a NaN and an infinity drop two of ten).
    LpaColumns small{{}, {}};
    for (int r = 0; r < 10; ++r) {
        small[0].push_back(r < 5 ? 1.0 + r * 0.1 : 9.0 + r * 0.1);
        small[1].push_back(static_cast<double>(r % 3));
    }
    // Non-finite numbers count as missing. They sit in different rows, so two rows go: 10 - 2 = 8,
    // one below the 3 x 3 = 9 required.
    small[0][0] = std::nan("");
    small[1][1] = std::numeric_limits<double>::infinity();
    const auto blocked = LatentClassModel::fitProfile(small, {"a", "b"}, 3, 200, 12, 1);
    ASSERT_TRUE(blocked.has_value());
    EXPECT_EQ(blocked->readiness.status, AnalysisReadinessStatus::blocked);
    ASSERT_EQ(blocked->readiness.issues.size(), 1u);
    EXPECT_EQ(blocked->readiness.issues[0].message, "Need at least 9 complete cases for a 3-class profile model.");
    EXPECT_EQ(blocked->readiness.minimumRequired, "≥2 indicators; n ≥ 3×K complete cases");
    EXPECT_EQ(blocked->readiness.usableGroups, 0);
    EXPECT_EQ(blocked->n, 8);
    EXPECT_TRUE(blocked->profiles.empty());
    EXPECT_TRUE(std::isnan(blocked->logLikelihood) && std::isnan(blocked->bic) && std::isnan(blocked->entropy));

    small[0][0] = 1.0;  // 9 complete rows: fitted, with the small-sample caution
    const auto fitted = LatentClassModel::fitProfile(small, {"a", "b"}, 3, 200, 12, 1);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_NE(fitted->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(fitted->readiness.issues.back().message, "Sample size is small relative to the number of classes.");
    EXPECT_EQ(fitted->assignments.size(), 9u);
    EXPECT_EQ(fitted->readiness.usableGroups, 3);

    // Class model: values differing only in surrounding white space are one category.
    LcaColumns same{{}, {}};
    // Both spellings of the first item trim to agree, leaving one category. With 20 rows against
    // the 5 x 2 = 10 needed, the block comes from the categories and not from the sample size.
    for (int r = 0; r < 20; ++r) {
        same[0].push_back(r % 2 ? std::string(" agree") : std::string("agree\n"));
        same[1].push_back(r % 2 ? std::string("x") : std::string("y"));
    }
    const auto oneCategory = LatentClassModel::fitClass(same, {"a", "b"}, 2, 200, 12, 1);
    ASSERT_TRUE(oneCategory.has_value());
    EXPECT_EQ(oneCategory->readiness.issues[0].message, "Each indicator needs at least two observed categories.");
    EXPECT_EQ(oneCategory->readiness.minimumRequired, "≥2 indicators with ≥2 categories; n ≥ 5×K");
    EXPECT_FALSE(oneCategory->categoryLabels.has_value());
    LcaColumns few{{"a", "b", "a", "b", "a", "b", "a", "b", "a"}, {"x", "y", "y", "x", "x", "y", "x", "y", "y"}};
    const auto tooFew = LatentClassModel::fitClass(few, {"a", "b"}, 2, 200, 12, 1);
    ASSERT_TRUE(tooFew.has_value());
    EXPECT_EQ(tooFew->readiness.issues[0].message, "Need at least 10 complete cases for a 2-class LCA.");
    EXPECT_EQ(tooFew->mode, LatentMixtureMode::classAnalysis);
}

TEST(LatentClassModel, IterationAndStartCountsBelowOne) {
    const auto iris = lpaIrisColumns();
    // Limits of 0 are raised to 1, so one start takes one EM step. That is too few to meet the
    // convergence test, and the result comes back usable with a caution, not blocked.
    const auto once = LatentClassModel::fitProfile(iris, kLpaIrisNames, 3, 0, 0, 1);
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(once->iterations, 1);
    EXPECT_FALSE(once->converged);
    EXPECT_EQ(once->readiness.issues.front().message, "EM stopped without a clean convergence signal.");
    EXPECT_EQ(once->readiness.status, AnalysisReadinessStatus::caution);
    // One start whatever the count below one.
    EXPECT_EQ(LatentClassModel::fitProfile(iris, kLpaIrisNames, 3, 200, 0, 1),
              LatentClassModel::fitProfile(iris, kLpaIrisNames, 3, 200, 1, 1));
}

// Relative entropy is 1 minus the summed -p log p divided by n log K. Certain rows give 1, and
// three equal thirds give 1 - log 3 / log 3 = 0; a zero probability must add nothing although its
// log is infinite.
TEST(LatentClassModel, RelativeEntropyAtItsEnds) {
    EXPECT_NEAR(LatentClassModel::relativeEntropy({{1.0, 0.0}, {0.0, 1.0}}, 2), 1.0, 1e-12);
    EXPECT_NEAR(LatentClassModel::relativeEntropy({{1.0 / 3, 1.0 / 3, 1.0 / 3}}, 3), 0.0, 1e-12);
    // No rows and a single class would both divide by zero, n = 0 here and log 1 = 0 on the next
    // line, so 0 is returned.
    EXPECT_EQ(LatentClassModel::relativeEntropy({}, 3), 0.0);
    EXPECT_EQ(LatentClassModel::relativeEntropy({{1.0}}, 1), 0.0);
    EXPECT_EQ(latentMixtureModeFromRawValue("classAnalysis"), LatentMixtureMode::classAnalysis);
    EXPECT_EQ(latentMixtureModeFromRawValue("Profile"), std::nullopt);
}

}  // namespace
}  // namespace zentra
