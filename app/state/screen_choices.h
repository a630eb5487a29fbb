#pragma once

// The choices of each screen and analysis, one value record apiece. The window state holds each
// record as one published value and offers every field under its own name (studio_state.h). forEachVariable visits the fields that name variables of the data set,
// so a rename, a deletion or the analysis reset reaches every screen without a list of its own.
// A record of an analysis still to come keeps what its screen will fill.

#include "app/state/setup_choices.h"
#include "core/describe/scale_scores.h"
#include "core/multilevel/multilevel_result.h"
#include "core/latent/hierarchical_clustering.h"
#include "core/model/uuid.h"
#include "core/prep/data_cleaning.h"
#include "core/prep/transform_rules.h"
#include "core/prep/derived_variables.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zentra {

namespace choices_detail {
template <class F, class... Fields>
void visitEach(F& visit, Fields&... fields) {
    (visit(fields), ...);
}
}  // namespace choices_detail

// Declares forEachVariable(visit) over the named fields, for a record and for a const one; the
// visitor is called with each field (a QString or a QSet<QString>).
#define ZENTRA_VARIABLE_FIELDS(...)                                                       \
    template <class F>                                                                    \
    void forEachVariable(F&& visit) {                                                     \
        choices_detail::visitEach(visit __VA_OPT__(, ) __VA_ARGS__);                      \
    }                                                                                     \
    template <class F>                                                                    \
    void forEachVariable(F&& visit) const {                                               \
        choices_detail::visitEach(visit __VA_OPT__(, ) __VA_ARGS__);                      \
    }

// Declares forgetData(), which the analysis reset calls when other data arrive: it returns the
// named fields (what was chosen on the old data or describes a run on it: its variables, group
// labels, bounds, has-run flags) to the record's initial values and keeps the rest (method and
// display choices, and variable choices the seeding re-validates against the new data).
#define ZENTRA_RESET_FIELDS(...)                                                          \
    auto resetFieldsOf() const { return std::tie(__VA_ARGS__); }                          \
    void forgetData() {                                                                   \
        const std::remove_cvref_t<decltype(*this)> initial{};                             \
        std::tie(__VA_ARGS__) = initial.resetFieldsOf();                                  \
    }

// forgetData() of a record whose every choice belongs to the data it was made on.
#define ZENTRA_RESET_WHOLE_RECORD \
    void forgetData() { *this = {}; }

// A record of choices that a project file keeps declares
//     template <class Self, class Io> static void forEachSetting(Self& self, Io&& io)
// calling io(key, self.field) for each kept field (a QString, or a bool kept as "1"/"0"); the keys are
// the file's and never change. Saving writes every such field, opening reads each key back (a
// key the file lacks reads as the record's initial value) and leaves the other fields alone.

// Scales, reliability, computed scores and grouped bands.
struct ScalesChoices {
    QString constructName{};
    ScaleScoreMethod scaleScoreMethod{ScaleScoreMethod::mean};
    ReliabilityMissingDataRule reliabilityMissingDataRule{ReliabilityMissingDataRule::listwiseDeletion};
    double minimumItemCompletion{0.8};
    QString computedVariableName{QStringLiteral("Total Test Score")};
    ComputedVariableMethod computedVariableMethod{ComputedVariableMethod::sum};
    double computedVariableMinimumCompletion{0.8};
    std::set<Uuid> selectedComputedVariableIDs{};
    QString selectedBinningVariableName{};
    QString binnedVariableName{QStringLiteral("Age Group")};
    BinningMethod binningMethod{BinningMethod::quantile};
    std::int64_t binningBinCount{4};
    QString scaleScoreVariableName{QStringLiteral("Scale score")};

    ZENTRA_VARIABLE_FIELDS(selectedBinningVariableName)
    // The selected sources are variables of the old data by id; the binning variable is
    // re-validated by the seeding.
    ZENTRA_RESET_FIELDS(selectedComputedVariableIDs)
    friend bool operator==(const ScalesChoices&, const ScalesChoices&) = default;
};

// Descriptives and the one-way audit of the descriptives screen.
struct DescriptivesChoices {
    QString selectedDescriptiveVariableName{};
    QString selectedDescriptiveGroupName{};
    QString selectedANOVAOutcomeName{};
    QString selectedANOVAGroupName{};

    ZENTRA_VARIABLE_FIELDS(selectedDescriptiveVariableName, selectedDescriptiveGroupName, selectedANOVAOutcomeName, selectedANOVAGroupName)
    ZENTRA_RESET_FIELDS()
    friend bool operator==(const DescriptivesChoices&, const DescriptivesChoices&) = default;
};

// Compare means (t-tests, ANOVA, paired, repeated measures, ANCOVA).
struct CompareMeansChoices {
    InferentialTest cmTest{InferentialTest::tTest};
    QSet<QString> rmColumns{};
    QString cmOutcome{};
    QString cmGrouping{};
    QString cmGroup1{};
    QString cmGroup2{};
    TTestType cmTestType{TTestType::automatic};
    std::int64_t cmConfidence{95};
    bool cmHasRun{false};
    QString cmResultTab{QStringLiteral("result")};
    bool cmAssumptionsExpanded{true};
    QString cmPairBefore{};
    QString cmPairAfter{};
    QString cmAncovaOutcome{};
    QString cmAncovaGroup{};
    QSet<QString> cmAncovaCovariates{};

    ZENTRA_VARIABLE_FIELDS(rmColumns, cmOutcome, cmGrouping, cmPairBefore, cmPairAfter, cmAncovaOutcome, cmAncovaGroup, cmAncovaCovariates)
    ZENTRA_RESET_FIELDS(rmColumns, cmOutcome, cmGrouping, cmGroup1, cmGroup2, cmHasRun, cmPairBefore, cmPairAfter, cmAncovaOutcome, cmAncovaGroup, cmAncovaCovariates)
    friend bool operator==(const CompareMeansChoices&, const CompareMeansChoices&) = default;
};

// Correlation.
struct CorrelationChoices {
    QString corrX{};
    QString corrY{};
    QString corrControl{};
    QSet<QString> corrMatrixVars{};

    ZENTRA_VARIABLE_FIELDS(corrX, corrY, corrControl, corrMatrixVars)
    ZENTRA_RESET_WHOLE_RECORD
    friend bool operator==(const CorrelationChoices&, const CorrelationChoices&) = default;
};

// Demographics.
struct DemographicsChoices {
    QSet<QString> demoVars{};
    QString demoGroup{};

    ZENTRA_VARIABLE_FIELDS(demoVars, demoGroup)
    ZENTRA_RESET_WHOLE_RECORD
    friend bool operator==(const DemographicsChoices&, const DemographicsChoices&) = default;
};

// Regression.
// The predictor names a model uses: the numeric variables other than the outcome, in column
// order, that are ticked. A ticked name that is now the outcome or no longer numeric drops out.
QStringList selectedPredictorNames(const QStringList& numericNames, const QString& outcome,
                                   const QSet<QString>& ticked);

struct RegressionChoices {
    RegressionModel regModel{RegressionModel::linear};
    QString regOutcome{};
    QSet<QString> regPredictors{};
    bool regHasRun{false};
    bool regAssumptionsExpanded{true};

    ZENTRA_VARIABLE_FIELDS(regOutcome, regPredictors)
    ZENTRA_RESET_FIELDS(regOutcome, regPredictors, regHasRun)
    friend bool operator==(const RegressionChoices&, const RegressionChoices&) = default;
};

// Data reduction: components, factors, omega and clusters of the ticked numeric variables.
struct DataReductionChoices {
    DataReductionMethod drMethod{DataReductionMethod::pca};
    QSet<QString> drItems{};
    std::int64_t drK{3};
    bool drStandardize{true};
    bool drHasRun{false};
    std::int64_t drFactorCount{2};
    HierarchicalLinkage drLinkage{HierarchicalLinkage::ward};

    ZENTRA_VARIABLE_FIELDS(drItems)
    ZENTRA_RESET_FIELDS(drItems, drHasRun)
    friend bool operator==(const DataReductionChoices&, const DataReductionChoices&) = default;
};

// Multivariate tests (to come).
struct MultivariateChoices {
    MVTest mvTest{MVTest::manova};
    QSet<QString> mvVars{};
    QString mvGroup{};
    QSet<QString> mvSetX{};
    QSet<QString> mvSetY{};
    bool mvHasRun{false};

    ZENTRA_VARIABLE_FIELDS(mvVars, mvGroup, mvSetX, mvSetY)
    ZENTRA_RESET_FIELDS(mvVars, mvGroup, mvSetX, mvSetY, mvHasRun)
    friend bool operator==(const MultivariateChoices&, const MultivariateChoices&) = default;
};

// Survey design (to come); the design is kept in project files (forEachSetting).
struct SurveyChoices {
    QString svWeight{};
    QString svStrata{};
    QString svCluster{};
    QString svVar{};
    QString svEstimand{QStringLiteral("mean")};
    bool svHasRun{false};
    bool surveyWeightsActive{false};

    ZENTRA_VARIABLE_FIELDS(svWeight, svStrata, svCluster, svVar)
    ZENTRA_RESET_FIELDS(svWeight, svStrata, svCluster, svVar, svHasRun, surveyWeightsActive)
    template <class Self, class Io>
    static void forEachSetting(Self& self, Io&& io) {
        io("sv_weight", self.svWeight);
        io("sv_strata", self.svStrata);
        io("sv_cluster", self.svCluster);
        io("sv_estimand", self.svEstimand);
        io("sv_active", self.surveyWeightsActive);
    }
    friend bool operator==(const SurveyChoices&, const SurveyChoices&) = default;
};

// The compute card (aggregate or pair).
struct ComputeChoices {
    QString cvName{QStringLiteral("Computed")};
    QString cvKind{QStringLiteral("aggregate")};
    QSet<QString> cvSources{};
    double cvMinCompletion{0.0};
    QString cvVarA{};
    QString cvVarB{};
    AggregateOp cvAggOp{AggregateOp::mean};
    PairOp cvPairOp{PairOp::difference};

    ZENTRA_VARIABLE_FIELDS(cvSources, cvVarA, cvVarB)
    ZENTRA_RESET_FIELDS(cvSources, cvVarA, cvVarB)
    friend bool operator==(const ComputeChoices&, const ComputeChoices&) = default;
};

// The manage-variable card.
struct ManageVariableChoices {
    QString dvName{};
    QString dvNewName{};

    ZENTRA_VARIABLE_FIELDS(dvName)
    ZENTRA_RESET_FIELDS()
    friend bool operator==(const ManageVariableChoices&, const ManageVariableChoices&) = default;
};

// The recode card.
struct RecodeChoices {
    QString rcSource{};
    QString rcName{QStringLiteral("Recoded")};
    bool rcReplace{false};
    QString rcMode{QStringLiteral("value")};
    bool rcCopyUnmatched{true};
    double rcReverseMin{1.0};
    double rcReverseMax{5.0};
    std::vector<ValueRecodeRule> rcValueRules{};
    std::vector<RangeRecodeRule> rcRangeRules{};

    ZENTRA_VARIABLE_FIELDS(rcSource)
    ZENTRA_RESET_FIELDS(rcSource)
    friend bool operator==(const RecodeChoices&, const RecodeChoices&) = default;
};

// The cleaning card.
struct CleaningChoices {
    QString clVar{};
    QString clLower{};
    QString clUpper{};
    OutlierMethod clOutlierMethod{OutlierMethod::iqr};

    ZENTRA_VARIABLE_FIELDS(clVar)
    ZENTRA_RESET_FIELDS(clVar, clLower, clUpper)
    friend bool operator==(const CleaningChoices&, const CleaningChoices&) = default;
};

// Imputation.
struct ImputationChoices {
    QString impMethod{QStringLiteral("mice")};
    std::int64_t impM{5};
    QSet<QString> impTargets{};
    QSet<QString> impPredictors{};
    QString impAnalysis{QStringLiteral("regression")};
    QString impTarget{};
    QString impRegOutcome{};
    QSet<QString> impRegPredictors{};
    QString impCorrX{};
    QString impCorrY{};

    ZENTRA_VARIABLE_FIELDS(impTargets, impPredictors, impTarget, impRegOutcome, impRegPredictors, impCorrX, impCorrY)
    ZENTRA_RESET_FIELDS(impTargets, impPredictors, impTarget, impRegOutcome, impRegPredictors, impCorrX, impCorrY)
    friend bool operator==(const ImputationChoices&, const ImputationChoices&) = default;
};

// SEM & CFA: the model text is free syntax, no variable choice. A project keeps the text under
// "sem_model" when it holds one (studio_state_project.cpp), so a project without a model saves
// back exactly the settings it was opened with.
struct SemChoices {
    QString semModel{};
    bool semHasRun{false};

    ZENTRA_VARIABLE_FIELDS()
    ZENTRA_RESET_WHOLE_RECORD
    friend bool operator==(const SemChoices&, const SemChoices&) = default;
};

// Multilevel models. The family, estimator and df method are kept for a later return to them
// while a family or structure hides their pickers.
struct MultilevelChoices {
    MultilevelStructureKind mlStructure{MultilevelStructureKind::nested};
    MultilevelFamily mlFamily{MultilevelFamily::gaussian};
    MultilevelEstimator mlEstimator{MultilevelEstimator::reml};
    MultilevelDFMethod mlDFMethod{MultilevelDFMethod::wald};
    QString mlOutcome{};
    QString mlCluster{};
    QString mlCluster2{};
    QString mlTime{};
    QSet<QString> mlPredictors{};
    QString mlRandomSlope{};
    bool mlCorrelateRandom{true};
    bool mlHasRun{false};

    ZENTRA_VARIABLE_FIELDS(mlOutcome, mlCluster, mlCluster2, mlTime, mlPredictors, mlRandomSlope)
    ZENTRA_RESET_WHOLE_RECORD
    friend bool operator==(const MultilevelChoices&, const MultilevelChoices&) = default;
};

// Latent class, profile and factor mixture (to come).
struct LatentClassChoices {
    QSet<QString> lcItems{};
    std::int64_t lcClassCount{2};
    bool lcHasRun{false};
    LatentScreenKind lcKind{LatentScreenKind::profile};
    bool fmHasRun{false};
    QStringList fmDisplayNames{};

    ZENTRA_VARIABLE_FIELDS(lcItems)
    ZENTRA_RESET_WHOLE_RECORD
    friend bool operator==(const LatentClassChoices&, const LatentClassChoices&) = default;
};

// Mediation and moderation.
struct MediationChoices {
    MediationScreenMode medMode{MediationScreenMode::mediation};
    QString medX{};
    QString medM{};
    QString medW{};
    QString medY{};
    QSet<QString> medCovariates{};
    bool medHasRun{false};

    ZENTRA_VARIABLE_FIELDS(medX, medM, medW, medY, medCovariates)
    ZENTRA_RESET_WHOLE_RECORD
    friend bool operator==(const MediationChoices&, const MediationChoices&) = default;
};

// Measurement invariance (to come).
struct InvarianceChoices {
    QSet<QString> invItems{};
    QString invGroup{};
    bool invHasRun{false};

    ZENTRA_VARIABLE_FIELDS(invItems, invGroup)
    ZENTRA_RESET_WHOLE_RECORD
    friend bool operator==(const InvarianceChoices&, const InvarianceChoices&) = default;
};

// Survival.
struct SurvivalChoices {
    SurvivalAnalysisMode survMode{SurvivalAnalysisMode::kaplanMeier};
    QString survTime{};
    QString survEvent{};
    QString survGroup{};
    QSet<QString> survPredictors{};
    bool survHasRun{false};

    ZENTRA_VARIABLE_FIELDS(survTime, survEvent, survGroup, survPredictors)
    ZENTRA_RESET_WHOLE_RECORD
    friend bool operator==(const SurvivalChoices&, const SurvivalChoices&) = default;
};

// Nonparametric and categorical tests.
struct NonparametricChoices {
    NPTest npTest{NPTest::mannWhitney};
    QString npOutcome{};
    QString npGroup{};
    QString npG1{};
    QString npG2{};
    QString npBefore{};
    QString npAfter{};
    QString npRowCat{};
    QString npColCat{};
    QString npGoFVar{};
    QSet<QString> npFriedmanItems{};
    bool npHasRun{false};
    QString npResultTab{QStringLiteral("result")};

    ZENTRA_VARIABLE_FIELDS(npOutcome, npGroup, npBefore, npAfter, npRowCat, npColCat, npGoFVar, npFriedmanItems)
    ZENTRA_RESET_FIELDS(npOutcome, npGroup, npG1, npG2, npBefore, npAfter, npRowCat, npColCat, npGoFVar, npFriedmanItems, npHasRun)
    friend bool operator==(const NonparametricChoices&, const NonparametricChoices&) = default;
};

}  // namespace zentra
