// The correlation and regression family screens without a display: which card shows for which
// choices, the regression setup's resets, and the figures on mtcars against R (reference values
// written by tools/relationships_reference.R with cor.test, lm, glm, lmtest::bptest, car::vif
// and shapiro.test).
#include "app/state/screens/correlation_presenter.h"
#include "app/state/screens/regression_fit_controller.h"
#include "app/state/screens/regression_presenter.h"
#include "app/state/screens/relationships_workspace_presenter.h"
#include "app/state/studio_state.h"

#include "core/import/spreadsheet_importer.h"

#include "core/regression/assumption_audit.h"
#include "project_test_support.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

using namespace zentra;

namespace relationships_presenter_test {

// The two literals are joined at compile time, so the build has to define ZENTRA_FIXTURES_DIR as a
// quoted string, not as a bare path.
const std::string mtcarsPath = ZENTRA_FIXTURES_DIR "/describe/mtcars.csv";

// Imports the file again on each call, so a test that needs the data twice should keep the
// returned value.
ImportedDataset mtcars() { return SpreadsheetImporter{}.importData(mtcarsPath); }

// key = values, as tools/relationships_reference.R writes them.
std::map<std::string, std::vector<double>> rReference() {
    // This function returns a value, so it cannot use ASSERT_TRUE. If the file does not open, the
    // failure is recorded, the map stays empty and the first ref.at(...) in the calling test
    // throws.
    QFile file(QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/relationships/mtcars_reference.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<std::string, std::vector<double>> values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        // The key ends at the first equals sign with a space on both sides, and the numbers after
        // it are split at single spaces: "k = 1 2.5" gives values["k"] = {1, 2.5}. A key that
        // appears twice would have its numbers appended to the same list.
        const qsizetype eq = line.indexOf(" = ");
        std::vector<double>& list = values[line.left(eq).toStdString()];
        for (const QByteArray& number : line.mid(eq + 3).split(' ')) list.push_back(number.toDouble());
    }
    return values;
}

void expectRelative(double ours, double reference, double tolerance, const std::string& what) {
    EXPECT_NEAR(ours, reference, tolerance * std::max(1.0, std::abs(reference))) << what;
}

// The order is significant: predictor names and control options are derived from this list, so hp
// stands before wt wherever a result is read by position.
QStringList mtcarsNumeric() {
    return {"mpg", "cyl", "disp", "hp", "drat", "wt", "qsec", "vs", "am", "gear", "carb"};
}

// ---- Screen rules ----

TEST(RegressionScreenRules, FirstMatchingRuleWins) {
    // One row of the rule table. The field findings says whether an assumption check has delivered
    // a list, not whether that list has entries, and names is what the screen should pass on to
    // the fit, which is empty in every stage but result.
    struct Case {
        const char* what;
        QStringList numeric;
        QString outcome;
        QSet<QString> ticked;
        bool hasRun;
        RegressionModel model;
        bool findings;
        RegressionStage stage;
        bool assumptions;
        QStringList names;
    };
    const QStringList abc{"A", "B", "C"};
    // The rows follow the precedence of the rules. Fewer than two numeric variables gives
    // needFields whatever else is set; then a missing Run gives setupPrompt; then a run without a
    // usable predictor gives addPredictor; only what remains reaches result. A new rule needs a
    // row that also satisfies a later one, or its place in the order goes untested.
    const std::vector<Case> cases{
        {"one numeric variable, even after Run", {"A"}, "A", {"B"}, true, RegressionModel::linear, true,
         RegressionStage::needFields, false, {}},
        {"before Run, with findings of the linear model", abc, "B", {"A"}, false, RegressionModel::linear, true,
         RegressionStage::setupPrompt, true, {}},
        {"before Run, a Poisson model never shows findings", abc, "B", {"A"}, false, RegressionModel::poisson, true,
         RegressionStage::setupPrompt, false, {}},
        {"the only ticked predictor is the outcome", abc, "B", {"B"}, true, RegressionModel::linear, false,
         RegressionStage::addPredictor, false, {}},
        {"a ticked name no longer numeric", abc, "B", {"Z"}, true, RegressionModel::linear, false,
         RegressionStage::addPredictor, false, {}},
        {"ticked C then A: column order", abc, "B", {"C", "A"}, true, RegressionModel::linear, true,
         RegressionStage::result, true, {"A", "C"}},
        {"an empty finding list counts as present", abc, "C", {"A"}, true, RegressionModel::linear, true,
         RegressionStage::result, true, {"A"}},
    };
    for (const Case& c : cases) {
        RegressionScreenInputs inputs{c.model, c.numeric, c.outcome, c.ticked, c.hasRun, c.findings};
        const RegressionScreenModel model = presentRegressionScreen(inputs);
        EXPECT_EQ(model.stage, c.stage) << c.what;
        EXPECT_EQ(model.showAssumptions, c.assumptions) << c.what;
        EXPECT_EQ(model.names, c.names) << c.what;
        EXPECT_EQ(model.title, regressionModelTitle(c.model)) << c.what;
    }
}

TEST(RegressionScreenRules, ModelNamesTitlesAndTheSetupPanel) {
    // The last member is the note under the setup, with nullopt for the models that show none.
    const std::vector<std::tuple<RegressionModel, QString, QString, QString, std::optional<QString>>> models{
        {RegressionModel::linear, "Linear", "Linear Regression (OLS)", "Predict a continuous outcome from one or more predictors.", std::nullopt},
        {RegressionModel::logistic, "Logistic", "Binary Logistic Regression",
         "Model the odds of a binary (0/1) outcome. Reports odds ratios.", QStringLiteral("Outcome must be binary (two values).")},
        {RegressionModel::poisson, "Poisson", "Poisson Regression", "Model a count outcome. Reports rate ratios.", std::nullopt},
        {RegressionModel::ordinal, "Ordinal", "Ordinal Regression (Proportional Odds)",
         "Model an ordered categorical outcome. Reports odds ratios.",
         QStringLiteral("Outcome is treated as ordered ranks of its distinct values.")},
    };
    for (const auto& [model, name, title, subtitle, note] : models) {
        EXPECT_EQ(regressionModelName(model), name);
        // Name and model must convert both ways without loss, so a model added to the enum needs
        // its short name in both functions.
        EXPECT_EQ(regressionModelNamed(name), model);
        EXPECT_EQ(regressionModelTitle(model), title);
        EXPECT_EQ(regressionModelSubtitle(model), subtitle);
        const RegressionSetupModel setup = presentRegressionSetup(model, {"A", "B", "C"}, "B", {"C"});
        EXPECT_EQ(setup.title, title);
        // The list of names is the same for every model; only modelIndex moves, and it has to
        // point at the name of the model passed in.
        EXPECT_EQ(setup.modelNames, (QStringList{"Linear", "Logistic", "Poisson", "Ordinal"}));
        EXPECT_EQ(setup.modelNames[setup.modelIndex], name);
        EXPECT_EQ(setup.runLabel, "Run " + name + " regression");
        EXPECT_EQ(setup.showCheckAssumptions, model == RegressionModel::linear);
        EXPECT_EQ(setup.note, note);
        // B is the outcome and so gets no row among the predictors. A and C remain, and only C was
        // ticked.
        EXPECT_EQ(setup.predictors, (std::vector<RegressionPredictorRow>{{"A", false}, {"C", true}}));
    }
    // Only the exact short name gives a model.
    for (const char* text : {"linear", "Linear ", "", "OLS"}) EXPECT_FALSE(regressionModelNamed(text)) << text;
    // A single numeric variable cannot serve as outcome and predictor at once, so the setup asks
    // for more fields.
    EXPECT_TRUE(presentRegressionSetup(RegressionModel::linear, {"A"}, "", {}).needFields);
}

TEST(RegressionScreenRules, OrdinalRanksNumberTheDistinctValuesFromZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The distinct values in rising order are 2, 5 and 9, which get the ranks 0, 1 and 2. Equal
    // values share a rank, so both 2.0 entries give 0, and the missing entry keeps its position so
    // that ranks still line up with the rows of the predictors.
    EXPECT_EQ(ordinalRanks({9.0, 2.0, std::nullopt, 5.0, 2.0}),
              (std::vector<std::optional<std::int64_t>>{2, 0, std::nullopt, 1, 0}));
    EXPECT_EQ(ordinalRanks({}), (std::vector<std::optional<std::int64_t>>{}));
    // A NaN has no rank: it stays missing rather than breaking the ordering.
    EXPECT_EQ(ordinalRanks({1.0, nan, 3.0}), (std::vector<std::optional<std::int64_t>>{0, std::nullopt, 1}));
}

// ---- Figures against R ----

TEST(RegressionFiguresOnMtcars, LinearMpgOnWtAndHpEqualsSummaryLm) {
    const auto ref = rReference();
    const ImportedDataset data = mtcars();
    // Column order puts hp before wt; R's rows are intercept, wt, hp.
    const QStringList names = selectedPredictorNames(mtcarsNumeric(), "mpg", {"wt", "hp"});
    ASSERT_EQ(names, (QStringList{"hp", "wt"}));
    const RegressionFit fit = fitRegression(RegressionModel::linear, data, names, "mpg");
    const auto& result = std::get<MultipleRegressionResult>(fit);
    ASSERT_EQ(result.coefficients.size(), 3u);
    // The index is our coefficient and the entry its place in R's vectors: hp is our second term
    // (i = 1) but R's third (index 2). Without this mapping the loop would compare hp with wt.
    const int rRow[3] = {0, 2, 1};  // ours: intercept, hp, wt
    for (int i = 0; i < 3; ++i) {
        const RegressionCoefficient& c = result.coefficients[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::size_t>(rRow[i]);
        expectRelative(c.estimate, ref.at("lm_b")[at], 1e-9, c.name + " b");
        expectRelative(c.standardError, ref.at("lm_se")[at], 1e-9, c.name + " se");
        expectRelative(c.t, ref.at("lm_t")[at], 1e-9, c.name + " t");
        expectRelative(c.pValue, ref.at("lm_p")[at], 1e-6, c.name + " p");
        expectRelative(c.lowerBound, ref.at("lm_ll")[at], 1e-9, c.name + " LL");
        expectRelative(c.upperBound, ref.at("lm_ul")[at], 1e-9, c.name + " UL");
    }
    // Positions in lm_fit are fixed by the reference file: 0 is R squared, 1 its adjusted form, 2
    // is F and 5 the p-value. The degrees of freedom are checked against plain numbers instead:
    // two predictors, and 32 cases less 3 coefficients leaves 29.
    const auto& f = ref.at("lm_fit");
    expectRelative(result.rSquared, f[0], 1e-12, "R2");
    expectRelative(result.adjustedRSquared, f[1], 1e-12, "adj R2");
    expectRelative(result.fStatistic, f[2], 1e-10, "F");
    EXPECT_EQ(result.dfModel, 2);
    EXPECT_EQ(result.dfResidual, 29);
    expectRelative(result.pValue, f[5], 1e-6, "model p");

    const RegressionResultBlock block = regressionResultBlock(RegressionModel::linear, "mpg", names, fit);
    // An empty blockedMessage means that there was an estimate to show; the tiles, rows and report
    // item below depend on it.
    EXPECT_FALSE(block.blockedMessage);
    EXPECT_EQ(block.tiles, (std::vector<TileText>{{"R squared", ".827", "adj .815", "function"},
                                                  {"F", "69.21", "F(2, 29)", "function"},
                                                  {"p", "< .001", "model", "function"},
                                                  {"n", "32", "cases", "function"}}));
    EXPECT_EQ(block.headers, (QStringList{"Term", "B", "SE", "t", "p"}));
    // The screen's p cells carry their relation sign, so hp reads "= .001" here, whereas the
    // report table further down prints the same value as ".001". The two formats are separate and
    // must not be merged.
    EXPECT_EQ(block.rows, (QList<QStringList>{{"Intercept", "37.227", "1.599", "23.28", "< .001"},
                                              {"hp", "-0.032", "0.009", "-3.52", "= .001"},
                                              {"wt", "-3.878", "0.633", "-6.13", "< .001"}}));
    EXPECT_EQ(block.readinessTag, readinessStatusText(result.readiness.status));
    ASSERT_TRUE(block.item);
    EXPECT_EQ(block.item->title, "Linear Regression: mpg");
    EXPECT_EQ(block.item->apaSummary, "Linear regression of mpg on hp, wt: R² = .827, F(2, 29) = 69.21, p < .001.");
    ASSERT_TRUE(block.item->table);
    EXPECT_EQ(block.item->table->headers, (QStringList{"Predictor", "B", "SE", "LL", "UL", "p"}));
    // Row 0 is the intercept, so hp is row 1. Its limits are the estimate plus and minus the t
    // quantile times the standard error: with 29 degrees of freedom that is about 2.045 × 0.009 =
    // 0.018, which takes -0.032 to -0.050 and -0.013.
    EXPECT_EQ(block.item->table->rows[1], (QStringList{"hp", "-0.032", "0.009", "-0.050", "-0.013", ".001"}));
    EXPECT_EQ(block.item->table->note, "CI = confidence interval; LL = lower limit; UL = upper limit.");
    ASSERT_TRUE(block.item->table->groupHeaders);
    // Group headers are counted in groups, not in columns. Predictor, B and SE come first, so the
    // fourth group, two columns wide, lies over LL and UL.
    EXPECT_EQ(block.item->table->groupHeaders->at(3), (ReportGroupHeader{"95% CI", 2}));
    EXPECT_EQ(block.item->caution, "Regression shows association after adjusting for the predictors, not causation.");
}

TEST(RegressionFiguresOnMtcars, LogisticAmOnWtAndHpEqualsGlmBinomial) {
    const auto ref = rReference();
    const ImportedDataset data = mtcars();
    // These names are already in column order and go straight to the fit, so the coefficients come
    // out as intercept, hp, wt.
    const QStringList names{"hp", "wt"};
    const RegressionFit fit = fitRegression(RegressionModel::logistic, data, names, "am");
    const auto& result = std::get<LogisticRegressionResult>(fit);
    ASSERT_EQ(result.coefficients.size(), 3u);
    const int rRow[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        const LogisticCoefficient& c = result.coefficients[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::size_t>(rRow[i]);
        // A logistic model is fitted by iteration, so two programs agree only as closely as both
        // have converged. The margin is therefore 1e-6, where the directly solved linear model is
        // held to 1e-9.
        expectRelative(c.estimate, ref.at("glm_b")[at], 1e-6, c.name + " b");
        expectRelative(c.standardError, ref.at("glm_se")[at], 1e-6, c.name + " se");
        expectRelative(c.z, ref.at("glm_z")[at], 1e-6, c.name + " z");
        expectRelative(c.pValue, ref.at("glm_p")[at], 1e-6, c.name + " p");
    }
    expectRelative(result.residualDeviance, ref.at("glm_fit")[0], 1e-8, "deviance");
    expectRelative(result.mcFaddenR2, ref.at("glm_fit")[1], 1e-8, "McFadden");
    const RegressionResultBlock block = regressionResultBlock(RegressionModel::logistic, "am", names, fit);
    EXPECT_EQ(block.tiles[0], (TileText{"McFadden R2", ".767", "pseudo", "function"}));
    EXPECT_EQ(block.tiles[1], (TileText{"Residual dev", "10.06", "fit", "function"}));
    EXPECT_EQ(block.tiles[3], (TileText{"Converged", "Yes", "IRLS", "function"}));
    // The last cell is the odds ratio, the exponential of B: exp(-8.083) is about 0.0003, which
    // three decimals print as 0.000.
    EXPECT_EQ(block.rows[2], (QStringList{"wt", "-8.083", "3.069", "-2.63", "= .008", "0.000"}));
    ASSERT_TRUE(block.item);
    EXPECT_EQ(block.item->apaSummary,
              "Binary logistic regression of am on hp, wt: McFadden R² = .767, residual deviance = 10.06, n = 32.");
    EXPECT_EQ(block.item->table->rows[2][4], ".008");
}

// A blocked fit shows the engine's reason and stays out of the report.
TEST(RegressionFiguresOnMtcars, BlockedFitsShowTheEnginesReasonAndOfferNoFinding) {
    ImportedDataset data = mtcars();
    // am coded 1/2, a fractional count, and two levels for the ordinal model.
    const auto am = data.numericValues("am");
    const auto wt = data.numericValues("wt");
    std::vector<std::optional<double>> am12;
    // Dereferencing without a check relies on am having no missing values. Adding 1 keeps two
    // levels but moves them off 0 and 1, which is exactly what the logistic model has to refuse.
    for (const auto& v : am) am12.push_back(*v + 1);
    // Each outcome breaks one rule of its own model: logistic wants 0 and 1, Poisson wants whole
    // counts while wt holds weights such as 2.62, and ordinal wants three levels while am has two.
    // The texts must match the engine's wording to the letter.
    const std::vector<std::tuple<RegressionModel, std::vector<std::optional<double>>, std::string>> cases{
        {RegressionModel::logistic, am12,
         "The outcome is not coded 0/1. Binary logistic regression needs a two-level outcome mapped to 0 and 1."},
        {RegressionModel::poisson, wt,
         "The outcome contains values that are not non-negative whole counts. Poisson regression needs a count outcome (0, 1, 2, ...)."},
        {RegressionModel::ordinal, am,
         "The outcome has fewer than 3 ordered levels. Use binary logistic regression for a two-level outcome."},
    };
    for (const auto& [model, outcome, message] : cases) {
        // This overload takes the columns themselves, so an outcome such as am12, which is not a
        // column of the data set, can be fitted as well.
        const RegressionFit fit = fitRegression(model, {data.numericValues("hp")}, {"hp"}, outcome);
        const RegressionResultBlock block = regressionResultBlock(model, "y", {"hp"}, fit);
        // There are two ways to have no finding. Here the fit returns a result whose readiness is
        // Blocked, so the reason stands among the readiness lines and blockedMessage stays empty.
        // That message is kept for fits that give no result at all, as at the end of this test.
        EXPECT_FALSE(block.blockedMessage) << message;
        EXPECT_TRUE(block.rows.isEmpty()) << message;
        EXPECT_EQ(block.readinessTag, "Blocked") << message;
        EXPECT_FALSE(block.item) << message;
        // The reason is searched for rather than read from a fixed position, because other
        // readiness lines may stand beside it. The flag makes the test fail when no line carries
        // the text, which the checks inside the loop would not notice.
        bool found = false;
        for (const LineText& line : block.readinessLines) {
            if (line.detail.toStdString() == message) {
                found = true;
                EXPECT_EQ(line.title, "Blocked");
                EXPECT_EQ(line.tint, LineTint::red);
                EXPECT_EQ(line.symbol, "exclamationmark.triangle.fill");
            }
        }
        EXPECT_TRUE(found) << message;
        // For these three models the fourth tile says whether the fit converged; a linear model
        // shows the number of cases there.
        EXPECT_EQ(block.tiles[3].value, "No") << message;
    }
    // Two identical predictors: blocked with the collinearity issue; tiles read "--".
    const auto hp = data.numericValues("hp");
    // With the same column twice, any split of the slope between hp and hp2 fits equally well, so
    // there are no unique coefficients. The fit still returns a result that carries the issue,
    // which is why tiles exist here and show "--".
    const RegressionFit collinear =
        fitRegression(RegressionModel::linear, {hp, hp}, {"hp", "hp2"}, data.numericValues("mpg"));
    const RegressionResultBlock block = regressionResultBlock(RegressionModel::linear, "mpg", {"hp", "hp2"}, collinear);
    EXPECT_EQ(block.tiles[0].value, "--");
    EXPECT_EQ(block.tiles[2].value, "--");
    EXPECT_FALSE(block.item);
    ASSERT_FALSE(block.readinessLines.empty());
    // The message is passed with its length, so the conversion does not depend on a terminating
    // zero. Reading back() also fixes the collinearity issue as the last of the lines.
    EXPECT_EQ(block.readinessLines.back().detail, QString::fromUtf8(RegressionTests::kCollinearMessage.data(),
                                                                    static_cast<qsizetype>(RegressionTests::kCollinearMessage.size())));
    // Two predictors and three complete rows: no estimate at all.
    const std::vector<std::optional<double>> x1{1.0, 2.0, 3.0}, x2{2.0, 1.0, 5.0}, y{1.0, 4.0, 2.0};
    // Three rows and three coefficients (intercept, a and b) leave 3 - 3 = 0 residual degrees of
    // freedom, so no standard errors can be computed and the block has only its message.
    const RegressionResultBlock none =
        regressionResultBlock(RegressionModel::linear, "y", {"a", "b"}, fitRegression(RegressionModel::linear, {x1, x2}, {"a", "b"}, y));
    EXPECT_EQ(none.blockedMessage, "The model could not be estimated with the current data.");
    EXPECT_TRUE(none.tiles.empty());
    EXPECT_FALSE(none.item);
}

TEST(RegressionFiguresOnMtcars, ReadinessLinesFollowEachIssuesOwnStatus) {
    AnalysisReadiness readiness;
    readiness.status = AnalysisReadinessStatus::caution;
    // The fallback line depends on the issue list being empty, not on the overall status, which is
    // caution here. The second argument supplies its detail text.
    EXPECT_EQ(readinessLines(readiness, "none"),
              (std::vector<LineText>{{"checkmark.seal", "No automated cautions", "none", LineTint::brand}}));
    // Each title comes from the status of its own issue, while symbol and tint are the same for
    // both: even a ready issue gets the orange triangle once it is listed.
    readiness.issues = {{AnalysisReadinessStatus::ready, "fine"}, {AnalysisReadinessStatus::caution, "small"}};
    EXPECT_EQ(readinessLines(readiness, "none"),
              (std::vector<LineText>{{"exclamationmark.triangle", "Ready", "fine", LineTint::orange},
                                     {"exclamationmark.triangle", "Ready with cautions", "small", LineTint::orange}}));
}

// ---- The setup's state: resets, seeding and the assumption check ----

struct RegressionSetupState : ::testing::Test {
    // GoogleTest builds the fixture anew for each TEST_F, so every test starts with freshly
    // adopted data, nothing run and no findings left by another test.
    RegressionSetupState() {
        state.adoptDataset(mtcars(), QStringLiteral("Imported mtcars"), StudioScreen::regression, false);
    }
    StudioState state;
};

TEST_F(RegressionSetupState, RealChangesResetTheRunAndTheFindings) {
    state.regSeed();
    EXPECT_EQ(state.regOutcome(), "carb");  // the last numeric variable
    // Seeding takes the first numeric variable as the only predictor, and in mtcars that is mpg.
    EXPECT_EQ(state.regPredictors(), QSet<QString>{"mpg"});
    auto ranAndChecked = [&] {
        state.runRegression();
        // An empty list is enough to stand for a finished check, because the state distinguishes
        // no findings yet from a check that found nothing. It is set directly so that the loop
        // does not have to run the real check each time.
        state.regAssumptionFindings.set(std::vector<AssumptionFinding>{});
    };
    // The changes act on one state in sequence, so their order counts. After the loop the model is
    // Poisson and the outcome mpg, which the part on unchanged choices relies on, and wt has been
    // ticked and unticked again by the same call made twice.
    const std::vector<std::pair<const char*, std::function<void()>>> resets{
        {"model", [&] { state.setRegModel(RegressionModel::poisson); }},
        {"outcome", [&] { state.setRegOutcome("mpg"); }},
        {"tick", [&] { state.toggleRegPredictor("wt"); }},
        {"untick", [&] { state.toggleRegPredictor("wt"); }},
    };
    for (const auto& [what, change] : resets) {
        // The run and the findings are put back before each change; otherwise every change after
        // the first would find them already cleared and prove nothing.
        ranAndChecked();
        change();
        EXPECT_FALSE(state.regHasRun()) << what;
        EXPECT_FALSE(state.regAssumptionFindings()) << what;
    }
    // Choosing what is already chosen, or seeding over a chosen outcome, resets nothing.
    ranAndChecked();
    state.setRegModel(RegressionModel::poisson);
    state.setRegOutcome("mpg");
    state.regSeed();
    EXPECT_TRUE(state.regHasRun());
    EXPECT_TRUE(state.regAssumptionFindings());
}

TEST_F(RegressionSetupState, AssumptionCheckEqualsBptestVifAndShapiro) {
    const auto ref = rReference();
    state.setRegOutcome("mpg");
    state.regPredictors.set({"wt", "hp"});
    // The check needs an outcome and predictors but no Run, and it must not count as one:
    // regHasRun is still false at the end.
    state.checkRegressionAssumptions();
    ASSERT_TRUE(state.regAssumptionFindings());
    // Grouping by check name keeps the test independent of the order of the findings. A check that
    // delivered nothing yields an empty list through operator[], so the size assertion fails
    // cleanly before element 0 is read.
    std::map<std::string, std::vector<AssumptionFinding>> byCheck;
    for (const AssumptionFinding& f : *state.regAssumptionFindings()) byCheck[f.check].push_back(f);
    ASSERT_EQ(byCheck["Constant error variance"].size(), 1u);
    const AssumptionFinding& bp = byCheck["Constant error variance"][0];
    expectRelative(bp.statistic, ref.at("bptest")[0], 1e-8, "BP");
    // Index 0 of the reference holds the statistic and index 2 its p-value. The 2 in the label's
    // LM(2) is the degrees of freedom, one for each predictor.
    expectRelative(*bp.pValue, ref.at("bptest")[2], 1e-8, "BP p");
    EXPECT_EQ(bp.statisticLabel, "Breusch-Pagan (Koenker) LM(2)");
    ASSERT_EQ(byCheck["Multicollinearity"].size(), 2u);
    // With just two predictors both have the same variance inflation factor, 1 / (1 - r²), since
    // each is regressed on the other. For hp and wt r is about .66, giving roughly 1.77, so one
    // reference value serves both findings.
    for (const AssumptionFinding& vif : byCheck["Multicollinearity"]) expectRelative(vif.statistic, ref.at("vif")[0], 1e-10, vif.target);
    ASSERT_EQ(byCheck["Normality"].size(), 1u);
    const AssumptionFinding& sw = byCheck["Normality"][0];
    expectRelative(sw.statistic, ref.at("shapiro_residuals")[0], 1e-6, "W");
    expectRelative(*sw.pValue, ref.at("shapiro_residuals")[1], 1e-4, "SW p");
    // p = .034 is a caution, so the panel opens.
    EXPECT_EQ(sw.severity, AssumptionSeverity::caution);
    EXPECT_TRUE(state.regAssumptionsExpanded());
    EXPECT_FALSE(state.regHasRun());
}

// A large data set is fitted on the thread pool behind the computing overlay; the screen has no
// result until the fit lands, and a fit for choices changed meanwhile is dropped.
TEST(RegressionInTheBackground, LargeDataFitsBehindTheOverlay) {
    zentra::testing::FakeServices fakes;
    auto runner = std::make_shared<zentra::testing::QueuedTaskRunner>();
    // The runner has to be in place before services() is called, because that copies the pointers
    // into the record. The test keeps its own pointer to the same object, through which it decides
    // when background work finishes.
    fakes.tasks = runner;
    StudioState state(fakes.services());
    const std::size_t rows = 130'000;  // two columns: above the background threshold
    std::vector<std::string> x, y, z;
    for (std::size_t i = 0; i < rows; ++i) {
        const double xi = static_cast<double>(i % 997) / 10.0;
        x.push_back(QString::number(xi).toStdString());
        y.push_back(QString::number(2.0 + 0.5 * xi + static_cast<double>((i * 7919) % 13) / 13.0).toStdString());
        z.push_back(QString::number(static_cast<double>((i * 31) % 101)).toStdString());
    }
    state.adoptDataset(zentra::testing::datasetOf({{"x", x}, {"y", y}, {"z", z}}), QStringLiteral("Imported"),
                       StudioScreen::regression, false);
    // Anything that adopting the data may have queued is finished first, so the jobs held from
    // here on belong to the fits.
    runner->finishAll();
    RegressionFitController controller(state);
    state.setRegOutcome("y");
    state.regPredictors.set({"x"});
    state.runRegression();
    // The stage follows from the choices and the Run alone, so it is already result while the fit
    // is still held. Code that draws the result card must therefore also check result(), which is
    // empty until the fit lands.
    EXPECT_EQ(controller.screen().stage, RegressionStage::result);
    EXPECT_TRUE(controller.isFitting());
    EXPECT_FALSE(controller.result());
    EXPECT_TRUE(state.isComputing());
    EXPECT_TRUE(state.computingCancellable());
    EXPECT_EQ(state.computingLabel(), "Fitting linear regression…");
    runner->finishAll();
    EXPECT_FALSE(state.isComputing());
    ASSERT_TRUE(controller.result());
    ASSERT_TRUE(controller.result()->item);
    EXPECT_EQ(controller.result()->rows[1][0], "x");
    EXPECT_EQ(controller.result()->tiles[3].value, QString::number(rows));

    // Other choices while a fit runs: its result is dropped, the new one lands.
    state.toggleRegPredictor("z");
    // Ticking z has cleared the previous run, so this Run queues a new linear fit on x and z,
    // which is left unfinished while the model changes.
    state.runRegression();
    ASSERT_TRUE(controller.isFitting());
    state.setRegModel(RegressionModel::poisson);
    state.runRegression();
    // The oldest job runs first, so the outdated linear fit completes before the Poisson one and
    // has its chance to land. The header RR, for rate ratio, shows which of them the controller
    // kept. Headers are compared because y holds fractions, which a Poisson model refuses, so
    // there may be no rows.
    runner->finishAll();
    ASSERT_TRUE(controller.result());
    EXPECT_EQ(controller.result()->headers.last(), "RR");

    // Cancel: back to the set-up card.
    state.setRegModel(RegressionModel::linear);
    state.runRegression();
    ASSERT_TRUE(state.isComputing());
    state.cancelComputing();
    // The fake runner cannot drop a job, so a cancelled fit still runs to its end here. Its late
    // completion must neither restore the Run nor bring back a result.
    runner->finishAll();
    EXPECT_FALSE(state.regHasRun());
    EXPECT_EQ(controller.screen().stage, RegressionStage::setupPrompt);
}

// ---- Correlation ----

TEST(CorrelationFiguresOnMtcars, PairRowsAndMatrixEqualCorTest) {
    const auto ref = rReference();
    const ImportedDataset data = mtcars();
    // The pair mpg and hp with wt as control feeds the rows, while the separate set of four ticked
    // names feeds the matrix; neither affects the other.
    const CorrelationScreenModel model =
        presentCorrelationScreen(data, mtcarsNumeric(), "mpg", "hp", "wt", {"mpg", "hp", "wt", "qsec"});
    ASSERT_EQ(model.stage, CorrelationStage::result);
    EXPECT_EQ(model.pairTitle, "mpg and hp");
    ASSERT_EQ(model.rows.size(), 4u);
    // R: r = -0.776, p = 1.79e-07; Spearman -0.895; Kendall -0.743; partial -0.547, p = .0015.
    EXPECT_EQ(model.rows[0], (CorrelationRowText{"Pearson r", "-.776", "p < .001", "n = 32"}));
    EXPECT_EQ(model.rows[1], (CorrelationRowText{"Spearman rho", "-.895", "p < .001", "n = 32"}));
    EXPECT_EQ(model.rows[2], (CorrelationRowText{"Kendall tau-b", "-.743", "p < .001", "n = 32"}));
    // This row exists because a control is chosen. It tests the same thing as hp's coefficient in
    // the linear model of mpg on hp and wt, so the figures agree: t = -3.52 with 29 degrees of
    // freedom gives -3.52 / √(3.52² + 29) = -.547, and both p-values print as .001.
    EXPECT_EQ(model.rows[3], (CorrelationRowText{"Partial r (control: wt)", "-.547", "p = .001", "n = 32"}));
    for (const char* method : {"pearson", "spearman", "kendall"}) {
        for (const auto& [a, b] : std::vector<std::pair<const char*, const char*>>{
                 {"mpg", "hp"}, {"mpg", "wt"}, {"mpg", "qsec"}, {"hp", "wt"}, {"hp", "qsec"}, {"wt", "qsec"}}) {
            const auto x = data.numericValues(a), y = data.numericValues(b);
            const std::string m = method;
            const auto r = m == "pearson" ? RelationshipTests::pearson(x, y)
                                          : (m == "spearman" ? RelationshipTests::spearman(x, y) : RelationshipTests::kendallTauB(x, y));
            // The key joins method and both names, as in pearson_mpg_hp, so the pairs above must
            // name their variables in the order the reference file uses. The values are the
            // coefficient, p and n, and at() throws on an unknown key instead of supplying an
            // empty list.
            const auto& expected = ref.at(m + "_" + a + "_" + b);
            ASSERT_TRUE(r);
            expectRelative(r->r, expected[0], 1e-12, m + a + b);
            expectRelative(r->pValue, expected[1], 1e-6, m + a + b + " p");
            EXPECT_EQ(r->n, static_cast<std::int64_t>(expected[2]));
        }
    }
    const auto partial = RelationshipTests::partialCorrelation(data.numericValues("mpg"), data.numericValues("hp"),
                                                               {data.numericValues("wt")});
    ASSERT_TRUE(partial);
    expectRelative(partial->r, ref.at("partial_mpg_hp_wt")[0], 1e-10, "partial r");
    expectRelative(partial->pValue, ref.at("partial_mpg_hp_wt")[1], 1e-6, "partial p");

    ASSERT_TRUE(model.matrixItem);
    const ReportTable& table = *model.matrixItem->table;
    EXPECT_EQ(table.headers, (QStringList{"Variable", "n", "M", "SD", "1", "2", "3", "4"}));
    // Rows in column order (mpg, hp, wt, qsec); R: means 20.091, 146.688, 3.217, 17.849.
    EXPECT_EQ(table.rows[0], (QStringList{"1. mpg", "32", "20.091", "6.027", "—", "", "", ""}));
    // Only the lower triangle is filled: the dash marks the variable with itself, and cells right
    // of it stay blank because they would repeat a value. Column 1 refers to the row numbered
    // "1.", so -.78 is hp with mpg. Two stars stand for p below .01.
    EXPECT_EQ(table.rows[1], (QStringList{"2. hp", "32", "146.688", "68.563", "-.78**", "—", "", ""}));
    EXPECT_EQ(table.rows[2], (QStringList{"3. wt", "32", "3.217", "0.978", "-.87**", ".66**", "—", ""}));
    // r(mpg, qsec) = .42, p = .017: one star; r(wt, qsec) p = .34: none.
    EXPECT_EQ(table.rows[3], (QStringList{"4. qsec", "32", "17.849", "1.787", ".42*", "-.71**", "-.17", "—"}));
    EXPECT_EQ(model.matrixItem->apaSummary,
              "Descriptive statistics and Pearson correlations for 4 variables. See the table for means, standard "
              "deviations, and pairwise correlations with significance markers.");
    ASSERT_TRUE(model.pairItem);
    // The number in r(30) is the degrees of freedom, the 32 cases less 2, and not the number of
    // cases.
    EXPECT_EQ(model.pairItem->apaSummary,
              "A Pearson correlation between mpg and hp (n = 32) was statistically significant, r(30) = -.78, p < .001. "
              "The association was strong and negative.");
    ASSERT_TRUE(model.bayesFactor);
}

TEST(CorrelationScreenRules, StagesChipsAndTheSetupsControlList) {
    const ImportedDataset data = mtcars();
    // The count of numeric variables is tested before the pair, so one variable gives needFields
    // even though both names are filled in.
    EXPECT_EQ(presentCorrelationScreen(data, {"mpg"}, "mpg", "hp", "", {}).stage, CorrelationStage::needFields);
    EXPECT_FALSE(presentCorrelationScreen(data, {"mpg"}, "mpg", "hp", "", {}).showMatrix);
    EXPECT_EQ(presentCorrelationScreen(data, {"mpg", "hp"}, "", "hp", "", {}).stage, CorrelationStage::readyPrompt);
    // Using hp twice blocks only the pair. The matrix has its own set of ticked variables and is
    // offered as soon as two numeric variables exist.
    const CorrelationScreenModel same = presentCorrelationScreen(data, {"mpg", "hp"}, "hp", "hp", "", {"hp"});
    EXPECT_EQ(same.stage, CorrelationStage::sameField);
    EXPECT_TRUE(same.showMatrix);
    EXPECT_FALSE(same.matrixItem);  // one ticked: "Pick two or more"
    EXPECT_EQ(same.chips, (std::vector<CorrelationChip>{{"mpg", false}, {"hp", true}}));
    // A name matching no column: "--" rows, no finding for the pair.
    const CorrelationScreenModel stale = presentCorrelationScreen(data, {"mpg", "hp"}, "mpg", "gone", "", {});
    EXPECT_EQ(stale.rows[0], (CorrelationRowText{"Pearson r", "--", "--", "--"}));
    EXPECT_FALSE(stale.pairItem);
    EXPECT_FALSE(stale.bayesFactor);
    // No control was given, so the partial row is absent altogether: three rows, not four with an
    // empty last one.
    EXPECT_EQ(stale.rows.size(), 3u);

    const CorrelationSetupModel setup = presentCorrelationSetup({"A", "B", "C"}, "A", "B");
    // Neither variable of the pair can be its own control, so only C is left; with just A and B
    // the list is empty.
    EXPECT_EQ(setup.controlOptions, QStringList{"C"});
    EXPECT_TRUE(presentCorrelationSetup({"A", "B"}, "A", "B").controlOptions.isEmpty());
    EXPECT_TRUE(presentCorrelationSetup({"A"}, "A", "").needFields);
}

TEST(CorrelationScreenRules, StrengthAndRTexts) {
    // The word depends on the size of r without its sign, and the limits .5, .3 and .1 belong to
    // the stronger word. It is chosen from the unrounded value: 0.0999 prints as .10 but is still
    // negligible, whereas 0.1 itself is weak.
    const std::vector<std::tuple<double, const char*, const char*>> cases{
        {0.5, "strong", ".50"},   {0.3, "moderate", ".30"},  {0.1, "weak", ".10"}, {0.0999, "negligible", ".10"},
        {0.0, "negligible", ".00"}, {-0.45, "moderate", "-.45"}, {1.0, "strong", "1.00"}, {-1.0, "strong", "-1.00"},
    };
    for (const auto& [r, strength, text] : cases) {
        EXPECT_EQ(correlationStrength(r), strength) << r;
        EXPECT_EQ(correlationRText(r), text) << r;
    }
}

// Two matrices of the same size are two findings: their ids and titles follow the variables.
TEST(CorrelationScreenRules, MatricesOfTheSameSizeStageSideBySide) {
    StudioState state;
    state.adoptDataset(mtcars(), QStringLiteral("Imported mtcars"), StudioScreen::correlation, false);
    const auto first = correlationMatrixItem(state.dataset(), {"mpg", "hp", "wt"});
    const auto second = correlationMatrixItem(state.dataset(), {"drat", "qsec", "carb"});
    ASSERT_TRUE(first && second);
    // The summary mentions only the number of variables, so it is the same for both matrices. An
    // id built from that text would make the second matrix replace the first in the report.
    EXPECT_EQ(first->apaSummary, second->apaSummary);
    EXPECT_EQ(first->title, "Descriptive Statistics and Correlations for mpg, hp, wt");
    EXPECT_NE(first->id, second->id);
    state.addToReport(*first);
    state.addToReport(*second);
    EXPECT_EQ(state.reportItems().size(), 2);
    // The same matrix again (a redraw builds it anew) replaces itself.
    state.addToReport(*correlationMatrixItem(state.dataset(), {"mpg", "hp", "wt"}));
    EXPECT_EQ(state.reportItems().size(), 2);
    // A correlation needs two variables, so a single name gives no item; callers have to test the
    // result before using it.
    EXPECT_FALSE(correlationMatrixItem(state.dataset(), {"mpg"}));
}

// ---- The Relationships workspace screen ----

TEST(RelationshipsWorkspace, SeedingFillsOnlyEmptyFields) {
    RelationshipsFields fields;
    seedRelationshipsFields(fields, {"A", "B"});
    // The outcome takes the last name, the predictor the first, and the pair the first two. The
    // control stays empty because it is optional.
    EXPECT_EQ(fields, (RelationshipsFields{"B", {"A"}, "A", "B", ""}));
    // B is already the first variable of the pair, so the empty second one gets A, the first name
    // not yet used there, rather than B again. The chosen control C is left alone.
    RelationshipsFields chosen{"A", {"B"}, "B", "", "C"};
    seedRelationshipsFields(chosen, {"A", "B", "C"});
    EXPECT_EQ(chosen, (RelationshipsFields{"A", {"B"}, "B", "A", "C"}));
    RelationshipsFields none;
    // One variable cannot fill two different roles, so seeding leaves every field as it was
    // instead of filling some of them.
    seedRelationshipsFields(none, {"A"});
    EXPECT_EQ(none, RelationshipsFields{});
}

TEST(RelationshipsWorkspace, StarsAndWordsShareOneThreshold) {
    // The stars are decided on the unrounded p with strict limits at .001, .01 and .05. That is
    // why 0.0099 and 0.01 both print as .010 but carry two stars and one, and why exactly 0.05
    // gets none. A p that is not a number prints as "--" without stars.
    const std::vector<std::pair<double, const char*>> cases{
        {0.0009, "< .001***"}, {0.001, ".001**"}, {0.0099, ".010**"}, {0.01, ".010*"},
        {0.049, ".049*"},      {0.05, ".050"},    {0.2, ".200"},      {0.9996, "1.000"}, {std::nan(""), "--"}};
    for (const auto& [p, text] : cases) EXPECT_EQ(starredP(p), text) << p;
    MultipleRegressionResult r;
    r.rSquared = 0.4123;
    r.adjustedRSquared = 0.3981;
    r.fStatistic = 34.117;
    r.dfModel = 2;
    r.dfResidual = 97;
    r.pValue = 0.05;
    r.coefficients.resize(3);
    const char* names[] = {"Intercept", "age", "income"};
    // The values sit around the limit: income at .049 counts as significant and age at exactly .05
    // does not. The intercept has the smallest p of all but is never named as a predictor.
    const double ps[] = {0.0001, 0.05, 0.049};
    for (std::size_t i = 0; i < 3; ++i) {
        r.coefficients[i].name = names[i];
        r.coefficients[i].pValue = ps[i];
    }
    EXPECT_EQ(relationshipsModelSentence(r),
              "The model explained R² = .412 (adjusted .398) of the variance, F(2, 97) = 34.12, p = .050. "
              "Significant predictor(s): income.");
    r.pValue = 0.0001;
    // With income at .5 no predictor is left below .05. The intercept's .0001 must not prevent the
    // closing sentence from saying so.
    r.coefficients[2].pValue = 0.5;
    EXPECT_EQ(relationshipsModelSentence(r),
              "The model explained R² = .412 (adjusted .398) of the variance, F(2, 97) = 34.12, p < .001***. "
              "No individual predictor reached p < .05.");
}

TEST(RelationshipsWorkspace, LiveModelOnMtcars) {
    const ImportedDataset data = mtcars();
    // In order, the fields are the outcome, its predictors, the two variables of the pair and the
    // control. The outcome is also ticked as a predictor on purpose.
    RelationshipsFields fields{"mpg", {"wt", "hp", "mpg"}, "mpg", "hp", "wt"};
    const RelationshipsScreenModel model = presentRelationships(data, mtcarsNumeric(), fields);
    EXPECT_EQ(model.area, RelationshipsScreenModel::Area::result);
    // The outcome ticked as a predictor still counts in the pill but not in the model.
    EXPECT_EQ(model.pills[0].text, "Outcome: mpg");
    EXPECT_EQ(model.pills[1].text, "3 predictor(s)");
    EXPECT_EQ(model.pills[2], (RelationshipsPill{"Ready", LineTint::green, "checkmark.seal"}));
    EXPECT_EQ(model.tiles[0], (TileText{"R squared", ".827", "Adjusted .815", "r.square"}));
    EXPECT_EQ(model.tiles[2], (TileText{"p-value", "< .001***", "Overall model", "p.circle"}));
    EXPECT_EQ(model.tiles[3], (TileText{"Cases used", "32", "Residual SE 2.59", "person.3"}));  // R: sigma 2.593
    ASSERT_EQ(model.coefficientRows.size(), 3);
    EXPECT_EQ(model.coefficientRows[0][0], "Intercept");
    EXPECT_EQ(model.coefficientRows[0][6], "--");
    // The interval is B plus and minus about 2.045 standard errors: 2.045 × 0.633 is 1.29, which
    // takes -3.878 to -5.17 and -2.58.
    EXPECT_EQ(model.coefficientRows[2].mid(0, 6), (QStringList{"wt", "-3.878", "0.633", "-6.13", "< .001***", "[-5.17, -2.58]"}));
    EXPECT_EQ(model.reportLines[0].title, "Statistically significant model");
    EXPECT_EQ(model.reportLines[0].detail,
              "The model explained R² = .827 (adjusted .815) of the variance, F(2, 29) = 69.21, p < .001***. "
              "Significant predictor(s): hp, wt.");
    EXPECT_EQ(model.correlationRows[0], (CorrelationRowText{"Pearson r", "-.776", "< .001***", "32"}));
    EXPECT_EQ(model.correlationRows[3], (CorrelationRowText{"Partial r (control: wt)", "-.547", ".001**", "32"}));
    // Of the 11 numeric variables, the two in the pair cannot be controls, which leaves 9.
    EXPECT_EQ(model.controlOptions.size(), mtcarsNumeric().size() - 2);

    // The control chosen as first variable: the row stays, with "--" cells.
    fields.corrXName = "wt";
    const RelationshipsScreenModel stale = presentRelationships(data, mtcarsNumeric(), fields);
    EXPECT_EQ(stale.correlationRows[3], (CorrelationRowText{"Partial r (control: wt)", "--", "--", "--"}));
    // Too few complete cases for the coefficients: no model, "Pick predictors".
    const ImportedDataset small = zentra::testing::datasetOf({{"a", {"1", "2", "3"}}, {"b", {"2", "1", "5"}}, {"y", {"1", "4", "2"}}});
    // Three rows for three coefficients leave no residual degrees of freedom, so the screen falls
    // back to asking for predictors although two are ticked. The pair is a with a, which sets
    // sameField independently of the model.
    const RelationshipsScreenModel none = presentRelationships(small, {"a", "b", "y"}, {"y", {"a", "b"}, "a", "a", ""});
    EXPECT_EQ(none.area, RelationshipsScreenModel::Area::addPredictor);
    EXPECT_EQ(none.pills[2].text, "Pick predictors");
    EXPECT_TRUE(none.sameField);
}

}  // namespace relationships_presenter_test
