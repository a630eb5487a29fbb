/*
 * Pins how the window state publishes its fields: the value each starts with, the signal a write
 * sends, and what the analysis reset clears or leaves. One table gives every field an initial
 * value, a different value and a reset flag, wrapped in closures so that fields of unrelated types
 * run through the same loops. The first test holds the table against publishedProperties(), which
 * keeps the others complete when a field is added. The signal tests attach one spy per StateChange
 * value, write, and count; spies go on after any preparing writes, or those would be counted too.
 */
#include "app/state/studio_state.h"

#include "app/state/compare_means_fit.h"
#include "app/state/multivariate_fit.h"
#include "app/state/survey_fit.h"
#include "app/state/weighted_tests_fit.h"
#include "app/state/weighted_cards_fit.h"
#include "app/state/data_reduction_fit.h"

#include "core/latent/structural_equation_model.h"
#include "core/model/missing_value.h"
#include "core/prep/multiple_imputation.h"
#include "core/regression/assumption_audit.h"
#include "core/regression/mediation_analysis.h"
#include "core/survival/survival_analysis.h"
#include "core/latent/factor_mixture_model.h"
#include "core/multilevel/ordinal_mixed_model.h"
#include "core/multilevel/multilevel_result.h"
#include "core/latent/latent_class_analysis.h"
#include "core/latent/measurement_invariance.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

using namespace zentra;

namespace {

using S = StudioState;

// One published field: its initial value, another value, and whether the analysis reset
// returns it to the initial value (true) or leaves it alone (false).
struct FieldCase {
    // Has to match the name the property reports, letter for letter: the coverage test compares
    // the two lists, and propertyNamed uses this text to find the property behind a row.
    const char* name;
    // Takes the state as const, so asking for the value can't itself write a field and disturb the
    // signal counts.
    std::function<bool(const S&)> hasInitialValue;
    // The value written must differ from the initial one. If they were equal, the reset test could
    // not tell a field that was returned from one that was left alone; the assignment test checks
    // this for each row.
    std::function<void(S&)> writeOtherValue;
    // Used on a fresh state to assign a value equal to the one already held, which must still be
    // announced.
    std::function<void(S&)> writeInitialValue;
    // Both answers are tested: a field marked false fails the reset test if it comes back with its
    // initial value, just as one marked true fails if it does not.
    bool reset;
};

// T is deduced from the member pointer alone, because type_identity_t keeps the two value
// parameters out of deduction. That lets a row pass "", nullopt or nullptr and have it converted
// to the field's type. With plain T parameters, a literal such as "" would deduce const char*
// against the QString of the member, and the call would not compile.
template <class T>
FieldCase field(const char* name, Published<T> S::*member, std::type_identity_t<T> initial,
                std::type_identity_t<T> other, bool reset) {
    // The closures hold copies of the values, since the parameters are gone once the row is
    // returned. They keep a member pointer and no state, so one row can be applied to a fresh
    // state in every test. For the fits held by shared_ptr, the comparison is of addresses:
    // nullptr against an allocated object.
    return {name,
            [member, initial](const S& state) { return (state.*member)() == initial; },
            [member, other](S& state) { (state.*member).set(other); },
            [member, initial](S& state) { (state.*member).set(initial); },
            reset};
}

// A field of a record of choices, read and written under its own name.
template <class Record, class T, T Record::*Member>
FieldCase field(const char* name, RecordField<Record, T, Member> S::*member, std::type_identity_t<T> initial,
                std::type_identity_t<T> other, bool reset) {
    // The same closures as for a Published field, in a second overload because RecordField is a
    // different template that also carries the record type and the member inside it. The type of
    // the member pointer decides which overload fits, so table rows look alike whether a field
    // stands alone or lives in a record.
    return {name,
            [member, initial](const S& state) { return (state.*member)() == initial; },
            [member, other](S& state) { (state.*member).set(other); },
            [member, initial](S& state) { (state.*member).set(initial); },
            reset};
}

// Names for the last column of the table, so that a row reads as reset or keep and not as a bare
// true or false.
constexpr bool reset = true;
constexpr bool keep = false;
const QString x = QStringLiteral("x");
const QSet<QString> xs{QStringLiteral("x")};
// Already typed as an optional, so it can be handed straight to the message fields, whose initial
// value is nullopt.
const std::optional<QString> message = QStringLiteral("Something happened.");

// Differs from the empty data set in its name and in one header, with no rows added. That is
// enough to compare unequal, and it serves both the dataset field and the undo copy.
ImportedDataset otherDataset() {
    ImportedDataset data = S::emptyDataset();
    data.name = "Other";
    data.headers = {"a"};
    return data;
}

// Every published field in declaration order.
std::vector<FieldCase> fieldTable() {
    using std::nullopt;
    // The rows must stay in declaration order, because the coverage test compares whole lists. The
    // last column can't be guessed from the kind of field: the choice of method in cmTest survives
    // a reset, while mlFamily, mlEstimator and lcKind go back to their initial values. Result rows
    // need no real analysis, as an optional holding a default-built result or an empty vector
    // already differs from nullopt.
    return {
        field("selection", &S::selection, StudioScreen::overview, StudioScreen::sem, keep),
        field("inspectorTab", &S::inspectorTab, InspectorTab::whyNative, InspectorTab::coach, keep),
        field("inspectorPane", &S::inspectorPane, InspectorPane::setup, InspectorPane::notes, keep),
        field("researcherNotes", &S::researcherNotes, {}, {{"sem", "note"}}, keep),
        field("dataset", &S::dataset, S::emptyDataset(), otherDataset(), keep),
        field("importError", &S::importError, nullopt, message, keep),
        field("isDatasetEditable", &S::isDatasetEditable, false, true, keep),
        field("selectedDatasetRow", &S::selectedDatasetRow, nullopt, 3, keep),
        field("selectedDatasetColumn", &S::selectedDatasetColumn, nullopt, 2, keep),
        field("datasetDraftName", &S::datasetDraftName, "My dataset", x, keep),
        field("datasetDraftRows", &S::datasetDraftRows, 20, 7, keep),
        field("datasetDraftColumns", &S::datasetDraftColumns, 10, 4, keep),
        field("datasetDraftHeaders", &S::datasetDraftHeaders,
              {"Var1", "Var2", "Var3", "Var4", "Var5", "Var6", "Var7", "Var8", "Var9", "Var10"}, {"A"}, keep),
        field("constructName", &S::constructName, "", x, keep),
        field("scaleScoreMethod", &S::scaleScoreMethod, ScaleScoreMethod::mean, ScaleScoreMethod::sum, keep),
        field("reliabilityMissingDataRule", &S::reliabilityMissingDataRule, ReliabilityMissingDataRule::listwiseDeletion,
              ReliabilityMissingDataRule::availableItemMean, keep),
        field("minimumItemCompletion", &S::minimumItemCompletion, 0.8, 0.5, keep),
        field("scaleClassifications", &S::scaleClassifications, {}, {ScaleItemClassification{.columnName = "q1"}}, keep),
        field("reverseCodedItemNames", &S::reverseCodedItemNames, {}, xs, keep),
        field("unreliableItemNames", &S::unreliableItemNames, {}, xs, keep),
        field("transformationLog", &S::transformationLog, {}, {"Did something."}, keep),
        field("computedVariableName", &S::computedVariableName, "Total Test Score", x, keep),
        field("computedVariableMethod", &S::computedVariableMethod, ComputedVariableMethod::sum,
              ComputedVariableMethod::validCount, keep),
        field("computedVariableMinimumCompletion", &S::computedVariableMinimumCompletion, 0.8, 0.6, keep),
        field("selectedComputedVariableIDs", &S::selectedComputedVariableIDs, {}, {Uuid::random()}, reset),
        field("computedVariableMessage", &S::computedVariableMessage, nullopt, message, keep),
        field("computedVariableOutcome", &S::computedVariableOutcome, nullopt, DataOpOutcome::applied, keep),
        field("selectedBinningVariableName", &S::selectedBinningVariableName, "", x, keep),
        field("binnedVariableName", &S::binnedVariableName, "Age Group", x, keep),
        field("binningMethod", &S::binningMethod, BinningMethod::quantile, BinningMethod::equalWidth, keep),
        field("binningBinCount", &S::binningBinCount, 4, 5, keep),
        field("binningMessage", &S::binningMessage, nullopt, message, keep),
        field("binningOutcome", &S::binningOutcome, nullopt, DataOpOutcome::refused, keep),
        field("selectedDescriptiveVariableName", &S::selectedDescriptiveVariableName, "", x, keep),
        field("selectedDescriptiveGroupName", &S::selectedDescriptiveGroupName, "", x, keep),
        field("selectedANOVAOutcomeName", &S::selectedANOVAOutcomeName, "", x, keep),
        field("selectedANOVAGroupName", &S::selectedANOVAGroupName, "", x, keep),
        field("scaleScoreVariableName", &S::scaleScoreVariableName, "Scale score", x, keep),
        field("scaleScoreCreationMessage", &S::scaleScoreCreationMessage, nullopt, message, keep),
        field("scaleScoreCreationOutcome", &S::scaleScoreCreationOutcome, nullopt, DataOpOutcome::applied, keep),
        field("cmTest", &S::cmTest, InferentialTest::tTest, InferentialTest::ancova, keep),
        field("rmColumns", &S::rmColumns, {}, xs, reset),
        field("cmOutcome", &S::cmOutcome, "", x, reset),
        field("cmGrouping", &S::cmGrouping, "", x, reset),
        field("cmGroup1", &S::cmGroup1, "", x, reset),
        field("cmGroup2", &S::cmGroup2, "", x, reset),
        field("cmTestType", &S::cmTestType, TTestType::automatic, TTestType::welch, keep),
        field("cmConfidence", &S::cmConfidence, 95, 99, keep),
        field("cmHasRun", &S::cmHasRun, false, true, reset),
        field("cmResultTab", &S::cmResultTab, "result", "diag", keep),
        field("cmAssumptionsExpanded", &S::cmAssumptionsExpanded, true, false, keep),
        field("cmPairBefore", &S::cmPairBefore, "", x, reset),
        field("cmPairAfter", &S::cmPairAfter, "", x, reset),
        field("cmAncovaOutcome", &S::cmAncovaOutcome, "", x, reset),
        field("cmAncovaGroup", &S::cmAncovaGroup, "", x, reset),
        field("cmAncovaCovariates", &S::cmAncovaCovariates, {}, xs, reset),
        field("cmAssumptionFindings", &S::cmAssumptionFindings, nullopt, std::vector<AssumptionFinding>{}, reset),
        field("cmFit", &S::cmFit, nullptr, std::make_shared<const CmFit>(), reset),
        field("corrX", &S::corrX, "", x, reset),
        field("corrY", &S::corrY, "", x, reset),
        field("corrControl", &S::corrControl, "", x, reset),
        field("corrMatrixVars", &S::corrMatrixVars, {}, xs, reset),
        field("demoVars", &S::demoVars, {}, xs, reset),
        field("demoGroup", &S::demoGroup, "", x, reset),
        field("regModel", &S::regModel, RegressionModel::linear, RegressionModel::logistic, keep),
        field("regOutcome", &S::regOutcome, "", x, reset),
        field("regPredictors", &S::regPredictors, {}, xs, reset),
        field("regHasRun", &S::regHasRun, false, true, reset),
        field("regAssumptionsExpanded", &S::regAssumptionsExpanded, true, false, keep),
        field("regAssumptionFindings", &S::regAssumptionFindings, nullopt, std::vector<AssumptionFinding>{}, reset),
        field("drMethod", &S::drMethod, DataReductionMethod::pca, DataReductionMethod::kmeans, keep),
        field("drItems", &S::drItems, {}, xs, reset),
        field("drK", &S::drK, 3, 4, keep),
        field("drStandardize", &S::drStandardize, true, false, keep),
        field("drHasRun", &S::drHasRun, false, true, reset),
        field("drFactorCount", &S::drFactorCount, 2, 3, keep),
        field("drLinkage", &S::drLinkage, HierarchicalLinkage::ward, HierarchicalLinkage::average, keep),
        field("drFit", &S::drFit, nullptr, std::make_shared<const DrFit>(), reset),
        field("mvTest", &S::mvTest, MVTest::manova, MVTest::canonical, keep),
        field("mvVars", &S::mvVars, {}, xs, reset),
        field("mvGroup", &S::mvGroup, "", x, reset),
        field("mvSetX", &S::mvSetX, {}, xs, reset),
        field("mvSetY", &S::mvSetY, {}, xs, reset),
        field("mvHasRun", &S::mvHasRun, false, true, reset),
        field("mvFit", &S::mvFit, nullptr, std::make_shared<const MvFit>(), reset),
        field("isComputing", &S::isComputing, false, true, reset),
        field("computingLabel", &S::computingLabel, "", QStringLiteral("Fitting…"), keep),
        field("computingCancellable", &S::computingCancellable, false, true, keep),
        field("dataChangeUndo", &S::dataChangeUndo, nullopt, otherDataset(), reset),
        field("dataChangeUndoLabel", &S::dataChangeUndoLabel, "", x, reset),
        field("svWeight", &S::svWeight, "", x, reset),
        field("svStrata", &S::svStrata, "", x, reset),
        field("svCluster", &S::svCluster, "", x, reset),
        field("svVar", &S::svVar, "", x, reset),
        field("svEstimand", &S::svEstimand, "mean", "total", keep),
        field("svHasRun", &S::svHasRun, false, true, reset),
        field("surveyWeightsActive", &S::surveyWeightsActive, false, true, reset),
        field("svFit", &S::svFit, nullptr, std::make_shared<const SvFit>(), reset),
        field("wdFit", &S::wdFit, nullptr, std::make_shared<const WdFit>(), reset),
        field("wcorrFit", &S::wcorrFit, nullptr, std::make_shared<const WcorrFit>(), reset),
        field("wregFit", &S::wregFit, nullptr, std::make_shared<const WregFit>(), reset),
        field("cvName", &S::cvName, "Computed", x, keep),
        field("cvKind", &S::cvKind, "aggregate", "pair", keep),
        field("cvSources", &S::cvSources, {}, xs, reset),
        field("cvMinCompletion", &S::cvMinCompletion, 0.0, 0.5, keep),
        field("cvVarA", &S::cvVarA, "", x, reset),
        field("cvVarB", &S::cvVarB, "", x, reset),
        field("cvAggOp", &S::cvAggOp, AggregateOp::mean, AggregateOp::count, keep),
        field("cvPairOp", &S::cvPairOp, PairOp::difference, PairOp::ratio, keep),
        field("cvMessage", &S::cvMessage, nullopt, message, reset),
        field("cvOutcome", &S::cvOutcome, nullopt, DataOpOutcome::applied, reset),
        field("dvName", &S::dvName, "", x, keep),
        field("dvNewName", &S::dvNewName, "", x, keep),
        field("dvMessage", &S::dvMessage, nullopt, message, keep),
        field("dvOutcome", &S::dvOutcome, nullopt, DataOpOutcome::refused, keep),
        field("dvChange", &S::dvChange, nullopt, VariableChange::deleted, keep),
        field("rcSource", &S::rcSource, "", x, reset),
        field("rcName", &S::rcName, "Recoded", x, keep),
        field("rcReplace", &S::rcReplace, false, true, keep),
        field("rcMode", &S::rcMode, "value", "reverse", keep),
        field("rcCopyUnmatched", &S::rcCopyUnmatched, true, false, keep),
        field("rcReverseMin", &S::rcReverseMin, 1.0, 0.0, keep),
        field("rcReverseMax", &S::rcReverseMax, 5.0, 7.0, keep),
        field("rcValueRules", &S::rcValueRules, {}, {ValueRecodeRule{}}, keep),
        field("rcRangeRules", &S::rcRangeRules, {}, {RangeRecodeRule{}}, keep),
        field("rcMessage", &S::rcMessage, nullopt, message, reset),
        field("rcOutcome", &S::rcOutcome, nullopt, DataOpOutcome::nothingToDo, reset),
        field("clVar", &S::clVar, "", x, reset),
        field("clLower", &S::clLower, "", x, reset),
        field("clUpper", &S::clUpper, "", x, reset),
        field("clOutlierMethod", &S::clOutlierMethod, OutlierMethod::iqr, OutlierMethod::zScore, keep),
        field("clMessage", &S::clMessage, nullopt, message, reset),
        field("clOutcome", &S::clOutcome, nullopt, DataOpOutcome::refused, reset),
        field("projectMessage", &S::projectMessage, nullopt, message, reset),
        field("projectError", &S::projectError, nullopt, message, reset),
        field("saveStatusMessage", &S::saveStatusMessage, nullopt, message, keep),
        field("packetExportMessage", &S::packetExportMessage, nullopt, message, keep),
        field("currentProjectURL", &S::currentProjectURL, nullopt, QStringLiteral("/tmp/a.vtq"), keep),
        field("impMethod", &S::impMethod, "mice", "median", keep),
        field("impM", &S::impM, 5, 10, keep),
        field("impTargets", &S::impTargets, {}, xs, reset),
        field("impPredictors", &S::impPredictors, {}, xs, reset),
        field("impAnalysis", &S::impAnalysis, "regression", "mean", keep),
        field("impTarget", &S::impTarget, "", x, reset),
        field("impRegOutcome", &S::impRegOutcome, "", x, reset),
        field("impRegPredictors", &S::impRegPredictors, {}, xs, reset),
        field("impCorrX", &S::impCorrX, "", x, reset),
        field("impCorrY", &S::impCorrY, "", x, reset),
        field("impMessage", &S::impMessage, nullopt, message, reset),
        field("impResult", &S::impResult, nullptr, std::make_shared<const MultipleImputationResult>(), reset),
        field("impPooled", &S::impPooled, nullopt, PooledEstimate{}, reset),
        field("impPooledCoefs", &S::impPooledCoefs, {}, {PooledCoefficient{}}, reset),
        field("impPooledCorr", &S::impPooledCorr, nullopt, PooledCorrelation{}, reset),
        field("semModel", &S::semModel, "", QStringLiteral("f =~ a + b"), reset),
        field("semHasRun", &S::semHasRun, false, true, reset),
        field("semResult", &S::semResult, nullopt, SEMResult{}, reset),
        field("semMessage", &S::semMessage, nullopt, message, reset),
        field("mlStructure", &S::mlStructure, MultilevelStructureKind::nested, MultilevelStructureKind::growth, reset),
        field("mlOutcome", &S::mlOutcome, "", x, reset),
        field("mlCluster", &S::mlCluster, "", x, reset),
        field("mlCluster2", &S::mlCluster2, "", x, reset),
        field("mlTime", &S::mlTime, "", x, reset),
        field("mlPredictors", &S::mlPredictors, {}, xs, reset),
        field("mlRandomSlope", &S::mlRandomSlope, "", x, reset),
        field("mlCorrelateRandom", &S::mlCorrelateRandom, true, false, reset),
        field("mlHasRun", &S::mlHasRun, false, true, reset),
        field("mlFamily", &S::mlFamily, MultilevelFamily::gaussian, MultilevelFamily::ordinal, reset),
        field("mlEstimator", &S::mlEstimator, MultilevelEstimator::reml, MultilevelEstimator::ml, reset),
        field("mlDFMethod", &S::mlDFMethod, MultilevelDFMethod::wald, MultilevelDFMethod::kenwardRoger, reset),
        field("mlResult", &S::mlResult, nullopt, MultilevelResult{}, reset),
        field("mlOrdinalResult", &S::mlOrdinalResult, nullopt, OrdinalMixedResult{}, reset),
        field("lcItems", &S::lcItems, {}, xs, reset),
        field("lcClassCount", &S::lcClassCount, 2, 4, reset),
        field("lcHasRun", &S::lcHasRun, false, true, reset),
        field("lcKind", &S::lcKind, LatentScreenKind::profile, LatentScreenKind::factorMixture, reset),
        field("lcSweepRows", &S::lcSweepRows, nullopt, std::vector<LatentSweepRow>{}, reset),
        field("fmHasRun", &S::fmHasRun, false, true, reset),
        field("fmDisplayNames", &S::fmDisplayNames, {}, {"v1"}, reset),
        field("lcResult", &S::lcResult, nullopt, LatentClassResult{}, reset),
        field("fmResult", &S::fmResult, nullopt, FactorMixtureResult{}, reset),
        field("medMode", &S::medMode, MediationScreenMode::mediation, MediationScreenMode::moderation, reset),
        field("medX", &S::medX, "", x, reset),
        field("medM", &S::medM, "", x, reset),
        field("medW", &S::medW, "", x, reset),
        field("medY", &S::medY, "", x, reset),
        field("medCovariates", &S::medCovariates, {}, xs, reset),
        field("medHasRun", &S::medHasRun, false, true, reset),
        field("medResult", &S::medResult, nullopt, MediationResult{}, reset),
        field("modResult", &S::modResult, nullopt, ModerationResult{}, reset),
        field("invItems", &S::invItems, {}, xs, reset),
        field("invGroup", &S::invGroup, "", x, reset),
        field("invHasRun", &S::invHasRun, false, true, reset),
        field("invResult", &S::invResult, nullopt, MeasurementInvarianceResult{}, reset),
        field("survMode", &S::survMode, SurvivalAnalysisMode::kaplanMeier, SurvivalAnalysisMode::cox, reset),
        field("survTime", &S::survTime, "", x, reset),
        field("survEvent", &S::survEvent, "", x, reset),
        field("survGroup", &S::survGroup, "", x, reset),
        field("survPredictors", &S::survPredictors, {}, xs, reset),
        field("survHasRun", &S::survHasRun, false, true, reset),
        field("survKMResult", &S::survKMResult, nullopt, KaplanMeierResult{}, reset),
        field("survCoxResult", &S::survCoxResult, nullopt, CoxResult{}, reset),
        field("survEventCoding", &S::survEventCoding, nullopt, SurvivalEventCoding{1, 2, true}, reset),
        field("reportItems", &S::reportItems, {}, {ReportItem{}}, keep),
        field("reportRTFData", &S::reportRTFData, nullopt, QByteArray("{\\rtf1}"), keep),
        field("reportEdited", &S::reportEdited, false, true, keep),
        field("npRaoScottFit", &S::npRaoScottFit, nullopt, NpRaoScottFit{}, reset),
        field("cmWeightedFit", &S::cmWeightedFit, nullopt, CmWeightedFit{}, reset),
        field("npChiSquareFit", &S::npChiSquareFit, nullopt, NpChiSquareFit{}, reset),
        field("npTest", &S::npTest, NPTest::mannWhitney, NPTest::fisher, keep),
        field("npOutcome", &S::npOutcome, "", x, reset),
        field("npGroup", &S::npGroup, "", x, reset),
        field("npG1", &S::npG1, "", x, reset),
        field("npG2", &S::npG2, "", x, reset),
        field("npBefore", &S::npBefore, "", x, reset),
        field("npAfter", &S::npAfter, "", x, reset),
        field("npRowCat", &S::npRowCat, "", x, reset),
        field("npColCat", &S::npColCat, "", x, reset),
        field("npGoFVar", &S::npGoFVar, "", x, reset),
        field("npFriedmanItems", &S::npFriedmanItems, {}, xs, reset),
        field("npHasRun", &S::npHasRun, false, true, reset),
        field("npResultTab", &S::npResultTab, "result", "effect", keep),
    };
}

// Adds up the emissions over all the spies, so a write that sends its own signal plus an unrelated
// one gives 2 and fails a test that expects 1.
int totalSignals(const std::vector<std::unique_ptr<QSignalSpy>>& spies) {
    int total = 0;
    for (const auto& spy : spies) total += static_cast<int>(spy->count());
    return total;
}

// One spy per change signal, in StateChange order.
std::vector<std::unique_ptr<QSignalSpy>> spyOnAll(S& state) {
    // Held by pointer because a QSignalSpy can't be copied or moved, which a growing vector would
    // require. Callers declare the state before this list, so the spies are destroyed first.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Relies on StateChange running from 0 without gaps, with count as its end marker. The index
    // of a spy is then the numeric value of its change, and the tests below use property->change()
    // as an index into the list.
    for (unsigned kind = 0; kind < static_cast<unsigned>(StateChange::count); ++kind) {
        spies.push_back(std::make_unique<QSignalSpy>(&state, S::signalOf(static_cast<StateChange>(kind))));
    }
    return spies;
}

// Taking the name as std::string makes the comparison one of text and not of pointers to
// characters.
const PublishedBase* propertyNamed(const S& state, const std::string& name) {
    for (const auto* property : state.publishedProperties())
        if (name == property->name()) return property;
    // An unknown name gives null, which the record test reports as a failure with the name of the
    // row.
    return nullptr;
}

}  // namespace

// Comparing the two lists whole catches a field without a row, a row without a field, a misspelt
// name and a wrong order. A new published field therefore needs a row at the matching place, and
// from then on the loops below test it as well.
TEST(StudioStateFields, TheTableCoversEveryPublishedFieldInDeclarationOrder) {
    S state;
    std::vector<std::string> declared;
    // Copies the name into a string, so that the comparison further down is by content.
    for (const auto* property : state.publishedProperties()) declared.emplace_back(property->name());
    std::vector<std::string> tabled;
    for (const auto& row : fieldTable()) tabled.emplace_back(row.name);
    EXPECT_EQ(declared, tabled);
}

TEST(StudioStateFields, ANewStateHoldsEveryInitialValue) {
    S state;
    for (const auto& row : fieldTable()) EXPECT_TRUE(row.hasInitialValue(state)) << row.name;
    // The undo flags are a plain optional and not a published field, so the table can't hold them
    // and they are checked apart.
    EXPECT_FALSE(state.dataChangeUndoFlags.has_value());
}

TEST(StudioStateFields, TheInitialDataSetStandsForNothingLoaded) {
    S state;
    const auto& data = state.dataset();
    EXPECT_EQ(data.name, "No dataset");
    EXPECT_TRUE(data.headers.empty());
    EXPECT_EQ(data.rowCount(), 0);
    EXPECT_TRUE(data.variables.empty());
    EXPECT_EQ(data.importMetadata.sourceKind, ImportSourceKind::unknown);
    EXPECT_FALSE(data.importMetadata.worksheetName.has_value());
    EXPECT_EQ(data.importMetadata.rowCount, 0);
    EXPECT_EQ(data.importMetadata.totalCellCount, 0);
    // The markers are compared with the list MissingValue supplies, and not with an empty list as
    // the headers, variables and issues are.
    EXPECT_EQ(data.importMetadata.missingValueMarkers, MissingValue::displayMarkers());
    EXPECT_TRUE(data.importMetadata.issues.empty());
    // The draft's column count and its header list are separate fields that have to agree from the
    // start: 10 columns and the ten names Var1 to Var10.
    EXPECT_EQ(state.datasetDraftHeaders().size(), state.datasetDraftColumns());
}

TEST(StudioStateFields, EveryAssignmentIsAnnouncedEvenWhenTheValueIsUnchanged) {
    for (const auto& row : fieldTable()) {
        // A new state for each row, so that the counts below belong to that row alone and its
        // first write really is an equal assignment.
        S state;
        auto spies = spyOnAll(state);
        row.writeInitialValue(state);
        EXPECT_EQ(totalSignals(spies), 1) << row.name << ": equal assignment";
        row.writeOtherValue(state);
        // Guards the table and not the state: a row whose two values were the same would make the
        // reset test meaningless for its field.
        EXPECT_FALSE(row.hasInitialValue(state)) << row.name << ": the other value must differ";
        row.writeOtherValue(state);
        // Three writes, three signals: the initial value over itself, the other value, and the
        // other value over itself. Suppressing a signal for an unchanged value would leave 1 here,
        // and listeners that count on hearing each assignment would miss two.
        EXPECT_EQ(totalSignals(spies), 3) << row.name;
    }
}

TEST(StudioStateFields, EachFieldSpeaksThroughItsOwnSignal) {
    S state;
    // Each of the seven signals gets exactly one write below. A signal sent by the wrong field
    // would show up as a 2 on one spy, and usually as a 0 on another.
    QSignalSpy data(&state, &S::datasetChanged), selection(&state, &S::selectionChanged),
        busy(&state, &S::busyChanged), messages(&state, &S::messagesChanged),
        inspector(&state, &S::inspectorChanged), screen(&state, &S::correlationChanged),
        report(&state, &S::reportChanged);
    state.selection.set(StudioScreen::findings);
    state.inspectorTab.set(InspectorTab::notes);
    state.isComputing.set(true);
    // An error text goes out through the shared messages signal and not through one that belongs
    // to importing.
    state.importError.set(QStringLiteral("No."));
    state.reportRTFData.set(QByteArray("x"));
    // The log travels with the data set's signal. The empty value equals the one it already holds,
    // and the write still has to count, as does the one to corrX after it.
    state.transformationLog.set({});
    state.corrX.set({});
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(inspector.count(), 1);
    EXPECT_EQ(busy.count(), 1);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(report.count(), 1);
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(screen.count(), 1);
}

TEST(StudioStateFields, AWriteOfOneRecordSendsThatRecordsSignalAndNoOther) {
    // Every field of every record of choices, and the results kept with a record: a screen that
    // follows its own record hears its writes and nothing of the other screens'.
    int recordFields = 0;
    // Each row starts from its own state and spies, so one write can be held against every signal
    // there is.
    for (const auto& row : fieldTable()) {
        S state;
        const PublishedBase* property = propertyNamed(state, row.name);
        // Stops the test here because the next line dereferences the property.
        ASSERT_NE(property, nullptr) << row.name;
        const auto kind = static_cast<unsigned>(property->change());
        // Depends on the order of StateChange: the values before scales are concerns shared by
        // unrelated fields, and those from scales up to count belong to records. A new record
        // signal therefore has to be declared after scales, or its fields would be skipped here.
        if (kind < static_cast<unsigned>(StateChange::scales)) continue;  // a concern's field
        // Adds 1 for a field that lies inside a record and 0 for a result merely kept with one,
        // whose record() is null. Both kinds still go through the signal check below.
        recordFields += property->record() != nullptr;
        auto spies = spyOnAll(state);
        row.writeOtherValue(state);
        for (unsigned other = 0; other < spies.size(); ++other)
            EXPECT_EQ(spies[other]->count(), other == kind ? 1 : 0) << row.name << ", signal " << other;
    }
    // Guards against an empty pass: if the filter above skipped nearly every row, the loop would
    // succeed without checking anything. It is a lower bound, so adding fields to records does not
    // break it.
    EXPECT_GT(recordFields, 130);

    // A record written as a whole speaks the same way, also inside a batch of other records.
    S state;
    QSignalSpy sem(&state, &S::semChanged), survival(&state, &S::survivalChanged),
        descriptives(&state, &S::descriptivesChanged);
    // Two choices change, but the record is assigned once, so one signal is due and not two.
    // Members of SemChoices that are not named here take their defaults, which means a
    // whole-record write replaces the fields it leaves out too.
    state.sem.set(SemChoices{.semModel = QStringLiteral("f =~ a + b"), .semHasRun = true});
    EXPECT_EQ(sem.count(), 1);
    // Counts can't be negative, so a sum of 0 means that neither of the other records spoke.
    EXPECT_EQ(survival.count() + descriptives.count(), 0);
}

TEST(StudioStateFields, UnpublishedUndoFlagsAnnounceNothing) {
    S state;
    auto spies = spyOnAll(state);
    // A plain assignment without set(), which is why no signal can come of it. Code that shows
    // these flags has to be told of a change through some published field.
    state.dataChangeUndoFlags = DataChangeUndoFlags{QStringLiteral("recode"), {}, {}};
    EXPECT_EQ(totalSignals(spies), 0);
}

TEST(AnalysisReset, ReturnsExactlyTheListedFieldsAndKeepsTheSurvivors) {
    S state;
    const auto table = fieldTable();
    // Moves every field off its initial value first. On a fresh state a reset that did nothing
    // would pass for the fields marked reset.
    for (const auto& row : table) row.writeOtherValue(state);
    state.dataChangeUndoFlags = DataChangeUndoFlags{QStringLiteral("recode"), {}, {}};

    // Attached after the writes above, so that the spies hear the reset alone.
    auto spies = spyOnAll(state);
    state.resetAnalysisState();

    int ownFieldsReset = 0;
    for (const auto& row : table) {
        if (row.reset) {
            // Counts the reset fields that are not part of a record, since each of those is
            // assigned by itself. Fields inside a record are left out because a single write of
            // the record returns them together.
            ownFieldsReset += propertyNamed(state, row.name)->record() == nullptr;
            EXPECT_TRUE(row.hasInitialValue(state)) << row.name << " should be reset";
        } else {
            // Tells something only because the other value was written beforehand and is known to
            // differ from the initial one.
            EXPECT_FALSE(row.hasInitialValue(state)) << row.name << " should survive the reset";
        }
    }
    // One announcement per assignment, each separately: one per record of choices (each forgets
    // its data choices in one write) and one per field of its own.
    int records = 0;
    // The callback is a generic lambda because the records have different types; it ignores the
    // record and just counts the calls.
    state.forEachChoiceRecord([&](const auto&) { ++records; });
    // A fixed number, so adding a record of choices means changing it here and giving thought to
    // what the new record should forget on a reset.
    EXPECT_EQ(records, 21);
    // At least one and not exactly one: a result kept outside its record shares that record's
    // signal, so resetting it adds a second emission to the same spy.
    for (unsigned kind = static_cast<unsigned>(StateChange::scales); kind < spies.size(); ++kind)
        EXPECT_GE(spies[kind]->count(), 1) << "record signal " << kind;
    // An exact total, so it fails both when a reset field is assigned silently and when a field or
    // record is written twice. If 40 fields of their own were reset, for example, the 21 records
    // would bring the total to 61.
    EXPECT_EQ(totalSignals(spies), records + ownFieldsReset);
    // The flags outlive the reset, although dataChangeUndo and dataChangeUndoLabel are both
    // returned to their initial values by it.
    EXPECT_TRUE(state.dataChangeUndoFlags.has_value());
}

// The three busy fields do not move together. After a reset the label and the cancellable flag can
// still hold the values of a fit while isComputing is false, so a reader has to look at
// isComputing before showing the other two.
TEST(AnalysisReset, LeavesTheBusyLabelOfARunningFitButClearsTheBusyFlag) {
    S state;
    state.isComputing.set(true);
    state.computingLabel.set(QStringLiteral("Fitting the model…"));
    state.computingCancellable.set(true);
    // Called with the three fields set as they would be during a fit, and with everything else
    // still at its initial value.
    state.resetAnalysisState();
    EXPECT_FALSE(state.isComputing());
    EXPECT_EQ(state.computingLabel(), QStringLiteral("Fitting the model…"));
    EXPECT_TRUE(state.computingCancellable());
}
