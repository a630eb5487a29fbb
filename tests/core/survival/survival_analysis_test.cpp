#include "core/survival/survival_analysis.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zentra {
namespace {

using OptionalColumn = std::vector<std::optional<double>>;
constexpr double kSurvivalTestInf = std::numeric_limits<double>::infinity();

std::string survivalFixture(const std::string& name) {
    return std::string(ZENTRA_FIXTURES_DIR) + "/survival/" + name;
}

// "NA" reads as missing; numbers are read independently of the process locale.
std::optional<double> survivalNumber(std::string text) {
    if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Columns by header of a numeric CSV file written by R's write.csv.
std::map<std::string, OptionalColumn> readSurvivalCsv(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> headers;
    std::map<std::string, OptionalColumn> columns;
    std::getline(in, line);
    std::stringstream head(line);
    for (std::string cell; std::getline(head, cell, ',');) headers.push_back(cell.substr(1, cell.size() - 2));
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::size_t i = 0;
        for (std::string cell; std::getline(row, cell, ',') && i < headers.size(); ++i)
            columns[headers[i]].push_back(survivalNumber(cell));
    }
    return columns;
}

// "key = v1 v2 ..." lines of tools/survival_mediation_reference.R; NA reads as NaN.
std::map<std::string, std::vector<double>> readSurvivalReference() {
    std::map<std::string, std::vector<double>> out;
    std::ifstream in(survivalFixture("r_reference.txt"));
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find(" = ");
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::stringstream values(line.substr(eq + 3));
        auto& numbers = out[line.substr(0, eq)];
        for (std::string token; values >> token;)
            numbers.push_back(survivalNumber(token).value_or(std::nan("")));
    }
    return out;
}

std::vector<std::string> labelsOf(const OptionalColumn& column) {
    std::vector<std::string> labels;
    for (const auto& v : column) labels.push_back(v ? std::to_string(static_cast<int>(*v)) : "");
    return labels;
}

std::vector<std::string> issueTexts(const AnalysisReadiness& readiness) {
    std::vector<std::string> texts;
    for (const auto& issue : readiness.issues) texts.push_back(issue.message);
    return texts;
}

// ---- Kaplan-Meier --------------------------------------------------------------------------------

// Reference: tools/survival_mediation_reference.R — survfit(Surv(time, status - 1) ~ 1 and ~ sex)
// on lung and survfit(Surv(futime, fustat) ~ rx) on ovarian, at the event times; the standard
// error is surv × std.err (Greenwood). Medians: survfit takes the midpoint of the flat stretch
// when a curve lands exactly on 0.5; here the median is the time the curve first reaches 0.5
// (see EdgeRules below). None of these curves lands exactly on 0.5, so the two agree.
TEST(KaplanMeierTest, MatchesSurvfitOnLungAndOvarian) {
    const auto lung = readSurvivalCsv(survivalFixture("lung.csv"));
    const auto ovarian = readSurvivalCsv(survivalFixture("ovarian.csv"));
    const auto ref = readSurvivalReference();
    const auto sex = labelsOf(lung.at("sex"));
    const auto rx = labelsOf(ovarian.at("rx"));
    struct Case {
        std::string key;
        std::optional<KaplanMeierResult> result;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"lung.km.overall", SurvivalAnalysis::kaplanMeier(lung.at("time"), lung.at("event")), {"Overall"}},
        {"lung.km.sex", SurvivalAnalysis::kaplanMeier(lung.at("time"), lung.at("event"), sex), {"1", "2"}},
        {"ovarian.km.rx",
         SurvivalAnalysis::kaplanMeier(ovarian.at("time"), ovarian.at("event"), rx), {"1", "2"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.result) << c.key;
        ASSERT_EQ(c.result->strata.size(), c.names.size()) << c.key;
        for (std::size_t s = 0; s < c.names.size(); ++s) {
            const auto& stratum = c.result->strata[s];
            const std::string key = c.key + "." + std::to_string(s + 1);
            EXPECT_EQ(stratum.name, c.names[s]);
            EXPECT_EQ(stratum.n, ref.at(key + ".n")[0]) << key;
            EXPECT_EQ(stratum.events, ref.at(key + ".events")[0]) << key;
            const double median = ref.at(key + ".median")[0];
            if (std::isnan(median)) {
                EXPECT_FALSE(stratum.median) << key;
            } else {
                ASSERT_TRUE(stratum.median) << key;
                EXPECT_EQ(*stratum.median, median) << key;
            }
            const auto& times = ref.at(key + ".time");
            ASSERT_EQ(stratum.points.size(), times.size()) << key;
            for (std::size_t i = 0; i < times.size(); ++i) {
                const auto& point = stratum.points[i];
                EXPECT_EQ(point.time, times[i]) << key << " step " << i;
                EXPECT_NEAR(point.survival, ref.at(key + ".surv")[i], 1e-12) << key << " step " << i;
                EXPECT_EQ(point.nAtRisk, ref.at(key + ".nrisk")[i]) << key << " step " << i;
                EXPECT_EQ(point.events, ref.at(key + ".nevent")[i]) << key << " step " << i;
                const double se = ref.at(key + ".se")[i];
                if (std::isnan(se))
                    EXPECT_TRUE(std::isnan(point.standardError)) << key << " step " << i;
                else
                    EXPECT_NEAR(point.standardError, se, 1e-10) << key << " step " << i;
            }
        }
    }
    // lung: 228 cases, 165 deaths, 186 distinct times: no caution.
    EXPECT_EQ(cases[0].result->readiness.status, AnalysisReadinessStatus::ready);
    EXPECT_EQ(cases[0].result->readiness.validCases, 228);
    EXPECT_EQ(cases[1].result->readiness.usableGroups, 2);
    EXPECT_EQ(cases[0].result->readiness.minimumRequired, "Time ≥ 0 and a 0/1 event indicator");
}

TEST(KaplanMeierTest, TiesAndMedianRules) {
    // Two events and one censoring at t = 5 with 5 at risk: S = 3/5, the censored case counted.
    const OptionalColumn time{5, 9, 5, 7, 5};
    const OptionalColumn event{1, 0, 0, 1, 1};
    const auto tied = SurvivalAnalysis::kaplanMeier(time, event);
    ASSERT_TRUE(tied);
    ASSERT_EQ(tied->strata.size(), 1u);
    const auto& curve = tied->strata[0];
    EXPECT_EQ(curve.name, "Overall");
    ASSERT_EQ(curve.points.size(), 2u);
    EXPECT_EQ(curve.points[0], (KaplanMeierPoint{5, 3.0 / 5.0, 5, 2, curve.points[0].standardError}));
    // Greenwood: S² · 2/(5·3) by hand.
    EXPECT_NEAR(curve.points[0].standardError, std::sqrt(0.36 * 2.0 / 15.0), 1e-15);
    // At t = 7 two remain, one dies: 3/5 · 1/2 = 0.3, the first value at or below 0.5.
    EXPECT_EQ(curve.points[1].time, 7);
    EXPECT_DOUBLE_EQ(curve.points[1].survival, 0.3);
    EXPECT_EQ(curve.median, 7.0);

    // Exactly 0.5 at t = 2: the median is 2 (survfit would report 2.5, the middle of [2, 3)).
    const auto half = SurvivalAnalysis::kaplanMeier(OptionalColumn{1, 2, 3, 4}, OptionalColumn{1, 1, 1, 1});
    ASSERT_TRUE(half);
    EXPECT_EQ(half->strata[0].median, 2.0);
    // The last case's death takes the curve to 0; its Greenwood error is undefined.
    EXPECT_EQ(half->strata[0].points.back().survival, 0.0);
    EXPECT_TRUE(std::isnan(half->strata[0].points.back().standardError));
    // Never at or below 0.5: no median.
    const auto high = SurvivalAnalysis::kaplanMeier(OptionalColumn{1, 2, 3, 4}, OptionalColumn{1, 0, 0, 0});
    ASSERT_TRUE(high);
    EXPECT_FALSE(high->strata[0].median);
    // No point at time 0 is emitted for censoring, and the flag is any nonzero value.
    const auto coded = SurvivalAnalysis::kaplanMeier(OptionalColumn{0, 1, 2}, OptionalColumn{0, 2, -1});
    ASSERT_TRUE(coded);
    ASSERT_EQ(coded->strata[0].points.size(), 2u);
    EXPECT_EQ(coded->strata[0].events, 2);
    EXPECT_EQ(coded->strata[0].points[0].nAtRisk, 2);
}

TEST(KaplanMeierTest, RowsAndStrata) {
    const OptionalColumn time{3, 1, std::nullopt, -2, std::nan(""), 4, 2, 6};
    const OptionalColumn event{1, 1, 1, 1, 1, std::nullopt, 0, 1};
    const std::vector<std::string> group{" b ", "a\n", "a", "a", "b", "b", "\t ", "b"};
    const auto result = SurvivalAnalysis::kaplanMeier(time, event, group);
    ASSERT_TRUE(result);
    // Missing, negative and NaN times, a missing event and a blank label drop their rows.
    ASSERT_EQ(result->strata.size(), 2u);
    EXPECT_EQ(result->strata[0].name, "a");
    EXPECT_EQ(result->strata[0].n, 1);
    EXPECT_EQ(result->strata[1].name, "b");
    EXPECT_EQ(result->strata[1].n, 2);
    EXPECT_EQ(result->readiness.validCases, 3);
    EXPECT_EQ(result->readiness.totalRows, 8);
    EXPECT_EQ(result->readiness.usableGroups, 2);

    // A stratum without events: no points, no median; and the whole curve without events.
    const auto quiet = SurvivalAnalysis::kaplanMeier(OptionalColumn{1, 2, 3}, OptionalColumn{0, 0, 1},
                                                     std::vector<std::string>{"x", "x", "y"});
    ASSERT_TRUE(quiet);
    EXPECT_TRUE(quiet->strata[0].points.empty());
    EXPECT_EQ(quiet->strata[0].events, 0);
    EXPECT_FALSE(quiet->strata[0].median);

    EXPECT_FALSE(SurvivalAnalysis::kaplanMeier(OptionalColumn{1, 2}, OptionalColumn{1, 1},
                                               std::vector<std::string>{" ", "\n"}));
    EXPECT_FALSE(SurvivalAnalysis::kaplanMeier(OptionalColumn{1, 2}, OptionalColumn{1}));
    EXPECT_FALSE(SurvivalAnalysis::kaplanMeier(OptionalColumn{1, 2}, OptionalColumn{1, 1},
                                               std::vector<std::string>{"a"}));
    EXPECT_FALSE(SurvivalAnalysis::kaplanMeier(OptionalColumn{-1, std::nullopt}, OptionalColumn{1, 1}));
}

TEST(KaplanMeierTest, InfiniteTimesAndNonFiniteEventsAreMissing) {
    // R (tools/rank_ties_reference.R): survfit(Surv(time, event) ~ 1) on the finite rows
    //   time = 2, 3, 3, 5, 8, 9, 12; event = 1, 1, 0, 1, 0, 1, 1
    // event times 2 3 5 9 12, survival 0.857142857142857 0.714285714285714 0.535714285714286
    // 0.267857142857143 0, at risk 7 6 4 2 1.
    // An infinite time is no time on the axis (and +inf no last event time); a NaN event is no
    // event code. Those rows are left out like missing ones.
    const OptionalColumn time{2, kSurvivalTestInf, 3, 3, 5, 8, -kSurvivalTestInf, 9, 12, 4};
    const OptionalColumn event{1, 1, 1, 0, 1, 0, 1, 1, 1, std::nan("")};
    const auto result = SurvivalAnalysis::kaplanMeier(time, event);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->strata.size(), 1u);
    const auto& curve = result->strata[0];
    EXPECT_EQ(curve.n, 7);
    EXPECT_EQ(curve.events, 5);
    EXPECT_EQ(result->readiness.validCases, 7);
    EXPECT_EQ(result->readiness.totalRows, 10);
    const std::vector<double> times{2, 3, 5, 9, 12};
    const std::vector<double> survival{0.8571428571428571, 0.7142857142857143, 0.5357142857142857,
                                       0.26785714285714285, 0};
    const std::vector<std::int64_t> atRisk{7, 6, 4, 2, 1};
    ASSERT_EQ(curve.points.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(curve.points[i].time, times[i]);
        EXPECT_NEAR(curve.points[i].survival, survival[i], 1e-15);
        EXPECT_EQ(curve.points[i].nAtRisk, atRisk[i]);
    }
    EXPECT_EQ(curve.censoredTimes, (std::vector<double>{3, 8}));
    EXPECT_EQ(curve.median, 9.0);
}

TEST(KaplanMeierTest, ReadinessCautions) {
    const std::string noEvents = "No events were observed; the survival curve stays at 1.";
    const std::string small = "Small sample for survival estimation.";
    const auto fewTimes = [](int distinct, int cases) {
        return "Follow-up time has only " + std::to_string(distinct) + " distinct values across " +
               std::to_string(cases) +
               " cases. Check that the time variable really measures time to event (a rating-scale "
               "item here produces a meaningless curve).";
    };
    const std::string allEvents =
        "Every case counts as an event; no observation is censored. If the event variable is not "
        "coded 0 = censored / nonzero = event, the results are wrong.";
    // rows: number of cases; distinct: distinct times (cycled); censorFirst: the first case is
    // censored.
    struct Case {
        int rows, distinct;
        bool censorFirst, allCensored;
        std::vector<std::string> issues;
    };
    const std::vector<Case> cases = {
        {9, 9, true, false, {small}},
        {10, 10, true, false, {}},
        {10, 10, false, false, {allEvents}},
        {9, 9, false, false, {small}},
        {20, 10, true, false, {fewTimes(10, 20)}},
        {20, 11, true, false, {}},
        {19, 5, true, false, {}},
        {5, 5, false, true, {noEvents, small}},
    };
    for (const auto& c : cases) {
        OptionalColumn time, event;
        for (int i = 0; i < c.rows; ++i) {
            time.push_back(1 + i % c.distinct);
            event.push_back(c.allCensored || (i == 0 && c.censorFirst) ? 0.0 : 1.0);
        }
        const auto result = SurvivalAnalysis::kaplanMeier(time, event);
        ASSERT_TRUE(result);
        EXPECT_EQ(issueTexts(result->readiness), c.issues) << c.rows << " rows, " << c.distinct;
        EXPECT_EQ(result->readiness.status,
                  c.issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution);
    }
}

// ---- Cox ---------------------------------------------------------------------------------------

// Reference: tools/survival_mediation_reference.R — coxph(..., ties = "breslow") on lung
// (age + sex + ph.ecog, one row without ph.ecog) and ovarian (age + resid.ds + rx + ecog.ps).
TEST(CoxRegressionTest, MatchesCoxphWithBreslowTies) {
    const auto ref = readSurvivalReference();
    struct Case {
        std::string key, file;
        std::vector<std::string> predictors;
    };
    const Case cases[] = {
        {"lung.cox", "lung.csv", {"age", "sex", "ph_ecog"}},
        {"ovarian.cox", "ovarian.csv", {"age", "resid_ds", "rx", "ecog_ps"}},
    };
    for (const auto& c : cases) {
        const auto data = readSurvivalCsv(survivalFixture(c.file));
        std::vector<OptionalColumn> columns;
        for (const auto& name : c.predictors) columns.push_back(data.at(name));
        const auto result = SurvivalAnalysis::coxPH(data.at("time"), data.at("event"), columns,
                                                    c.predictors, 0.95, 40);
        ASSERT_TRUE(result) << c.key;
        EXPECT_TRUE(result->converged) << c.key;
        EXPECT_EQ(result->n, ref.at(c.key + ".n")[0]);
        EXPECT_EQ(result->events, ref.at(c.key + ".n")[1]);
        const auto near = [](double actual, double expected, const std::string& what) {
            EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::abs(expected))) << what;
        };
        near(result->nullLogLikelihood, ref.at(c.key + ".loglik")[0], c.key + " null loglik");
        near(result->logLikelihood, ref.at(c.key + ".loglik")[1], c.key + " loglik");
        ASSERT_EQ(result->coefficients.size(), c.predictors.size());
        for (std::size_t j = 0; j < c.predictors.size(); ++j) {
            const auto& co = result->coefficients[j];
            const std::string what = c.key + " " + co.name;
            EXPECT_EQ(co.name, c.predictors[j]);
            near(co.estimate, ref.at(c.key + ".coef")[j], what);
            near(co.standardError, ref.at(c.key + ".se")[j], what);
            near(co.z, ref.at(c.key + ".z")[j], what);
            near(co.pValue, ref.at(c.key + ".p")[j], what);
            near(co.hazardRatio, std::exp(ref.at(c.key + ".coef")[j]), what);
            near(co.lowerHR, ref.at(c.key + ".lowerHR")[j], what);
            near(co.upperHR, ref.at(c.key + ".upperHR")[j], what);
        }
    }
}

TEST(CoxRegressionTest, BlockedResults) {
    const std::string tooFew = "Need more complete cases and at least two events for Cox regression.";
    const auto blockedWith = [](const std::optional<CoxResult>& result, const std::string& message) {
        ASSERT_TRUE(result);
        EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
        ASSERT_EQ(result->readiness.issues.size(), 1u);
        EXPECT_EQ(result->readiness.issues[0],
                  (AnalysisReadinessIssue{AnalysisReadinessStatus::blocked, message}));
        EXPECT_EQ(result->readiness.minimumRequired, "n > predictors and ≥2 events; event coded 0/1");
        EXPECT_TRUE(std::isnan(result->logLikelihood) && std::isnan(result->nullLogLikelihood));
        EXPECT_FALSE(result->converged);
        EXPECT_EQ(result->iterations, 0);
        // A refused fit has no estimates to show: no rows, as logistic and Poisson results.
        EXPECT_TRUE(result->coefficients.empty());
    };
    const std::vector<std::string> names{"a", "b"};
    // Two predictors: two complete cases are blocked; three with two events are fitted.
    const OptionalColumn time{1, 2, 3, 4}, event{1, 1, 0, std::nullopt};
    OptionalColumn a{0.5, 1.0, 0.2, 4.0}, b{1.0, 0.0, 2.0, 1.0};
    blockedWith(SurvivalAnalysis::coxPH(OptionalColumn{1, 2, std::nullopt, 4}, event, {a, b}, names, 0.95, 40),
                tooFew);
    const auto three = SurvivalAnalysis::coxPH(time, event, {a, b}, names, 0.95, 40);
    ASSERT_TRUE(three);
    // (Three cases cannot pin two coefficients down: the fit itself may end singular.)
    ASSERT_FALSE(three->readiness.issues.empty());
    EXPECT_NE(three->readiness.issues[0].message, tooFew);
    EXPECT_EQ(three->n, 3);
    EXPECT_EQ(three->readiness.validCases, 3);
    EXPECT_EQ(three->readiness.totalRows, 4);
    // One event among many cases.
    blockedWith(SurvivalAnalysis::coxPH(time, OptionalColumn{1, 0, 0, 0}, {a, b}, names, 0.95, 40), tooFew);

    // A constant predictor carries no information.
    const OptionalColumn t8{1, 2, 3, 4, 5, 6, 7, 8}, e8{1, 0, 1, 1, 0, 1, 1, 0};
    const OptionalColumn varying{0.1, 0.9, 0.4, 0.7, 0.2, 0.5, 0.3, 0.8}, constant(8, 3.0);
    const auto singular = SurvivalAnalysis::coxPH(t8, e8, {varying, constant}, names, 0.95, 40);
    blockedWith(singular, "Cox information matrix was singular.");
    EXPECT_EQ(singular->n, 8);
    EXPECT_EQ(singular->events, 5);

    // A NaN or infinite predictor value is present but unusable: refused with the sentence
    // logistic and Poisson regression give for it, not as a singular information matrix.
    const std::string nonFinite =
        "The fit produced non-finite values and could not converge. Check the data for extreme values.";
    for (const double bad : {std::nan(""), kSurvivalTestInf, -kSurvivalTestInf}) {
        SCOPED_TRACE(bad);
        OptionalColumn withBad = varying;
        withBad[2] = bad;
        const auto refused = SurvivalAnalysis::coxPH(t8, e8, {withBad, varying}, names, 0.95, 40);
        blockedWith(refused, nonFinite);
        EXPECT_EQ(refused->n, 8);
    }
    // In a row left out for its missing time it is never read.
    OptionalColumn nanInDroppedRow = varying;
    nanInDroppedRow[0] = std::nan("");
    OptionalColumn timeMissingFirst = t8;
    timeMissingFirst[0] = std::nullopt;
    const auto dropped = SurvivalAnalysis::coxPH(timeMissingFirst, e8, {nanInDroppedRow}, {"a"}, 0.95, 40);
    ASSERT_TRUE(dropped);
    EXPECT_NE(dropped->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(dropped->n, 7);

    EXPECT_FALSE(SurvivalAnalysis::coxPH(t8, e8, {}, {}, 0.95, 40));
    EXPECT_FALSE(SurvivalAnalysis::coxPH(t8, e8, {varying}, names, 0.95, 40));
    EXPECT_FALSE(SurvivalAnalysis::coxPH(t8, OptionalColumn{1, 0}, {varying}, {"a"}, 0.95, 40));
    EXPECT_FALSE(SurvivalAnalysis::coxPH(t8, e8, {OptionalColumn{1.0}}, {"a"}, 0.95, 40));
}

TEST(CoxRegressionTest, RiskSetsAndLikelihoods) {
    // All times equal: one risk set of every row, so LL0 = −events · log(n) = −3 log 5.
    const OptionalColumn same(5, 4.0), event{1, 0, 1, 1, 0}, x{0.3, 1.2, -0.4, 2.0, 0.8};
    const auto flat = SurvivalAnalysis::coxPH(same, event, {x}, {"x"}, 0.95, 40);
    ASSERT_TRUE(flat);
    EXPECT_NEAR(flat->nullLogLikelihood, -3.0 * std::log(5.0), 1e-12);

    // A censored row tied with an event row is in its risk set: at t = 2 the risk set is
    // {rows 1, 2, 3}, at t = 3 {row 3}: LL0 = −log 3 − log 1 (without the tie, −log 2).
    const auto tied = SurvivalAnalysis::coxPH(OptionalColumn{2, 2, 3}, OptionalColumn{1, 0, 1},
                                              {OptionalColumn{0.5, 1.0, 0.0}}, {"x"}, 0.95, 40);
    ASSERT_TRUE(tied);
    EXPECT_NEAR(tied->nullLogLikelihood, -std::log(3.0), 1e-15);
}

TEST(CoxRegressionTest, IterationLimitCriticalValueAndCautions) {
    const auto lung = readSurvivalCsv(survivalFixture("lung.csv"));
    const std::vector<OptionalColumn> predictors{lung.at("age"), lung.at("sex")};
    const std::vector<std::string> names{"age", "sex"};
    // One Newton step cannot meet the 1e-8 test.
    const auto once = SurvivalAnalysis::coxPH(lung.at("time"), lung.at("event"), predictors, names, 0.95, 1);
    ASSERT_TRUE(once);
    EXPECT_FALSE(once->converged);
    EXPECT_EQ(once->iterations, 1);
    EXPECT_EQ(issueTexts(once->readiness),
              std::vector<std::string>{"Newton–Raphson stopped without a clean convergence signal."});
    EXPECT_EQ(once->readiness.status, AnalysisReadinessStatus::caution);
    const auto full = SurvivalAnalysis::coxPH(lung.at("time"), lung.at("event"), predictors, names, 0.95, 40);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->converged);
    EXPECT_GT(full->iterations, 1);
    EXPECT_LT(full->iterations, 40);
    EXPECT_EQ(full->readiness.status, AnalysisReadinessStatus::ready);

    // The Wald bounds' critical value: qnorm(0.975) = 1.959964, qnorm(0.9995) = 3.290527 (for
    // levels of 1 and above) and qnorm(0.5005) = 0.001253 (levels of 0 and below).
    const std::pair<double, double> levels[] = {
        {0.95, 1.959964}, {1.0, 3.290527}, {1.2, 3.290527}, {0.0, 0.001253}, {-1.0, 0.001253}};
    for (const auto& [level, critical] : levels) {
        const auto fit = SurvivalAnalysis::coxPH(lung.at("time"), lung.at("event"), predictors, names, level, 40);
        ASSERT_TRUE(fit);
        const auto& c = fit->coefficients[1];
        EXPECT_NEAR((std::log(c.upperHR) - c.estimate) / c.standardError, critical, 5e-7) << level;
    }

    // Nine events add the few-events caution; ten do not (30 distinct times, some censored).
    for (const int events : {9, 10}) {
        OptionalColumn time, event, x;
        for (int i = 0; i < 30; ++i) {
            time.push_back(i + 1);
            event.push_back(i % 3 == 0 && i / 3 < events ? 1.0 : 0.0);
            x.push_back(std::sin(i * 1.7));
        }
        const auto fit = SurvivalAnalysis::coxPH(time, event, {x}, {"x"}, 0.95, 40);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->events, events);
        EXPECT_EQ(issueTexts(fit->readiness) ==
                      std::vector<std::string>{"Few events; hazard ratios may be unstable."},
                  events == 9)
            << events;
    }
}

}  // namespace
}  // namespace zentra
