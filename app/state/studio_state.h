#pragma once

// The one state object of a main window: the working data set, navigation, every screen's
// setup fields, the kept results, the busy state of long fits, the one-level undo snapshot, the
// outcome messages of file and data operations, the open project's file and the staged report.
//
// Fields are public Published<T> members, read with field() and written with field.set(v);
// every write is announced through its change signal below (one per concern, one per record of
// choices, which a screen follows for its own record), also when the value
// does not change. Operations are grouped by concern in separate source files:
//   studio_state.cpp        creation, the analysis reset, the report clear
//   dataset_adoption.cpp    adopting a data set, the blank grid and its edits, variable roles
//   variable_selection.cpp  candidate lists, scale-item seeding, lookups, preselection, re-validation
//   setup_defaults.cpp      the family default fillers and the nonparametric column pulls
//   method_record.cpp       the variables a screen uses (method record, researcher notes)
//
// Everything runs on the GUI thread; nothing here needs a display.

#include "app/state/autosave_slot.h"
#include "app/state/autosave_writer.h"
#include "app/state/background_run.h"
#include "app/state/data_ops.h"
#include "app/state/kept_result.h"
#include "app/state/published.h"
#include "app/report/report_documents.h"
#include "app/report/report_item.h"
#include "app/state/screen_choices.h"
#include "app/state/services.h"
#include "app/state/setup_choices.h"
#include "app/state/studio_screen.h"
#include "app/state/survival_event_coding.h"
#include "core/model/imported_dataset.h"
#include "core/model/scale_item_classifier.h"
#include "core/model/uuid.h"
#include "core/model/pooled_records.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

// Declares a published field: its name, its change signal and its initial value.
#define ZENTRA_PUBLISHED(Type, field, change, ...) \
    Published<Type> field { this, #field, StateChange::change, Type{__VA_ARGS__} }

// Offers one field of a record of choices under its own name (published.h, RecordField).
#define ZENTRA_CHOICE(Record, record, field) \
    RecordField<Record, decltype(Record::field), &Record::field> field { this, #field, record }

namespace zentra {

// Named in declarations and kept results only; the code that makes or reads them includes
// their headers.
struct CmWeightedFit;
struct CmWeightedKey;
struct NpChiSquareFit;
struct NpChiSquareKey;
struct NpRaoScottFit;
struct NpRaoScottKey;
struct WtDesignKey;
struct ANCOVAResult;
struct AssumptionFinding;
struct CmFit;
struct CmFitKey;
struct CoxResult;
struct FactorMixtureResult;
struct DrFit;
struct DrFitKey;
struct KaplanMeierResult;
struct LatentClassResult;
enum class LatentMixtureMode;
struct MeasurementInvarianceResult;
struct MediationResult;
struct MultilevelResult;
struct OrdinalMixedResult;
struct MethodFile;
struct ModerationResult;
struct MultipleImputationResult;
struct MvFit;
struct MvFitKey;
struct NamedNumericGroup;
struct PooledEstimate;
struct RMANOVAResult;
struct SEMResult;
struct SvFit;
struct SvFitKey;
struct WcDesign;
struct WcorrFit;
struct WcorrFitKey;
struct WdFit;
struct WdFitKey;
struct WregFit;
struct WregFitKey;

// Every record of choices: its type and its member name. The window state holds one published
// value of each and sends `<name>Changed()` when it is written (the signal is declared by hand in
// StudioState, the rest follows from this list).
#define ZENTRA_CHOICE_RECORDS(X)                                                                       \
    X(ScalesChoices, scales) X(DescriptivesChoices, descriptives) X(CompareMeansChoices, compareMeans)  \
    X(CorrelationChoices, correlation) X(DemographicsChoices, demographics)                            \
    X(RegressionChoices, regression) X(DataReductionChoices, dataReduction)                            \
    X(MultivariateChoices, multivariate) X(SurveyChoices, survey) X(ComputeChoices, compute)           \
    X(ManageVariableChoices, manageVariable) X(RecodeChoices, recode) X(CleaningChoices, cleaning)     \
    X(ImputationChoices, imputation) X(SemChoices, sem) X(MultilevelChoices, multilevel)               \
    X(LatentClassChoices, latentClass) X(MediationChoices, mediation) X(InvarianceChoices, invariance) \
    X(SurvivalChoices, survival) X(NonparametricChoices, nonparametric)

// The change signals of the window state, one bit each in a batch: one per concern, then one
// per record of choices (a record's kept results speak through its signal too).
#define ZENTRA_RECORD_CHANGE(Type, record) record,
enum class StateChange : std::uint8_t {
    dataset, selection, report, busy, messages, inspector, dataGrid,
    ZENTRA_CHOICE_RECORDS(ZENTRA_RECORD_CHANGE)
    count
};
#undef ZENTRA_RECORD_CHANGE
static_assert(static_cast<unsigned>(StateChange::count) <= 64, "one bit per change signal in a batch");

// Researcher notes keyed by screen raw value.
using NoteMap = QMap<QString, QString>;

// Fit summary of one class count of a latent class sweep.
struct LatentSweepRow {
    std::int64_t k = 0;
    double logLik = 0;
    double aic = 0;
    double bic = 0;
    double entropy = 0;
    bool converged = false;

    friend bool operator==(const LatentSweepRow&, const LatentSweepRow&) = default;
};

// The item sets as they were before the last undoable change that altered them.
struct DataChangeUndoFlags {
    QString label;
    QSet<QString> reverseCoded;
    QSet<QString> unreliable;

    friend bool operator==(const DataChangeUndoFlags&, const DataChangeUndoFlags&) = default;
};

// Names of the numeric columns of a selection with their values, in data set order.
struct NamedNumericColumns {
    QStringList names;
    std::vector<std::vector<std::optional<double>>> columns;
};

// One distinct text of a column with the number of cells holding it.
struct CategoryCount {
    QString value;
    std::int64_t n = 0;

    friend bool operator==(const CategoryCount&, const CategoryCount&) = default;
};

template <class T>
struct PairedLists {
    std::vector<T> before;
    std::vector<T> after;
};

class StudioState final : public QObject, public PublishedOwner {
    Q_OBJECT

public:
    explicit StudioState(StudioServices services = {}, QObject* parent = nullptr);
    ~StudioState() override;

    const StudioServices& services() const { return services_; }

    // The data set that stands for "nothing loaded": named "No dataset", no columns, no rows.
    static ImportedDataset emptyDataset();

    // ---- The choices of each screen and analysis (screen_choices.h) ----
    // One published record per screen; its fields are offered under their own names below.
#define ZENTRA_RECORD_MEMBER(Type, record) \
    Published<Type> record{this, #record, StateChange::record, Type{}, Published<Type>::unlisted};
    ZENTRA_CHOICE_RECORDS(ZENTRA_RECORD_MEMBER)
#undef ZENTRA_RECORD_MEMBER
    // The signal a change kind is sent through (StateChange order).
    using ChangeSignal = void (StudioState::*)();
    static ChangeSignal signalOf(StateChange change);
    // Calls `slot` (in `context`) after a write of any record of choices: for the views that
    // describe whichever screen is selected (its method record, the technical appendix).
    template <class Slot>
    void onAnyChoiceChange(const QObject* context, Slot slot) {
        for (auto kind = static_cast<unsigned>(StateChange::scales); kind < static_cast<unsigned>(StateChange::count); ++kind)
            connect(this, signalOf(static_cast<StateChange>(kind)), context, slot);
    }
    // Calls visit(record) with each published record of choices.
    template <class F>
    void forEachChoiceRecord(F&& visit) {
        visitChoiceRecords(*this, visit);
    }
    template <class F>
    void forEachChoiceRecord(F&& visit) const {
        visitChoiceRecords(*this, visit);
    }

    // ---- Navigation and inspector ----
    ZENTRA_PUBLISHED(StudioScreen, selection, selection, StudioScreen::overview);
    ZENTRA_PUBLISHED(InspectorTab, inspectorTab, inspector, InspectorTab::whyNative);
    ZENTRA_PUBLISHED(InspectorPane, inspectorPane, inspector, InspectorPane::setup);
    // Free-text note per screen, keyed by the screen's raw value.
    ZENTRA_PUBLISHED(NoteMap, researcherNotes, inspector);

    // ---- Working data set and blank-grid draft ----
    ZENTRA_PUBLISHED(ImportedDataset, dataset, dataset, emptyDataset());
    ZENTRA_PUBLISHED(std::optional<QString>, importError, messages);
    ZENTRA_PUBLISHED(bool, isDatasetEditable, dataset, false);
    ZENTRA_PUBLISHED(std::optional<std::int64_t>, selectedDatasetRow, dataGrid);
    ZENTRA_PUBLISHED(std::optional<std::int64_t>, selectedDatasetColumn, dataGrid);
    ZENTRA_PUBLISHED(QString, datasetDraftName, dataGrid, QStringLiteral("My dataset"));
    ZENTRA_PUBLISHED(std::int64_t, datasetDraftRows, dataGrid, 20);
    ZENTRA_PUBLISHED(std::int64_t, datasetDraftColumns, dataGrid, 10);
    ZENTRA_PUBLISHED(QStringList, datasetDraftHeaders, dataGrid, numberedHeaders(QStringLiteral("Var"), 1, 10));

    // ---- Scales, reliability, derived variables and screen selections ----
    ZENTRA_CHOICE(ScalesChoices, scales, constructName);
    ZENTRA_CHOICE(ScalesChoices, scales, scaleScoreMethod);
    ZENTRA_CHOICE(ScalesChoices, scales, reliabilityMissingDataRule);
    ZENTRA_CHOICE(ScalesChoices, scales, minimumItemCompletion);
    ZENTRA_PUBLISHED(std::vector<ScaleItemClassification>, scaleClassifications, dataset);
    ZENTRA_PUBLISHED(QSet<QString>, reverseCodedItemNames, dataset);
    ZENTRA_PUBLISHED(QSet<QString>, unreliableItemNames, dataset);
    ZENTRA_PUBLISHED(QStringList, transformationLog, dataset);
    ZENTRA_CHOICE(ScalesChoices, scales, computedVariableName);
    ZENTRA_CHOICE(ScalesChoices, scales, computedVariableMethod);
    ZENTRA_CHOICE(ScalesChoices, scales, computedVariableMinimumCompletion);
    ZENTRA_CHOICE(ScalesChoices, scales, selectedComputedVariableIDs);
    ZENTRA_PUBLISHED(std::optional<QString>, computedVariableMessage, messages);
    ZENTRA_PUBLISHED(std::optional<DataOpOutcome>, computedVariableOutcome, messages);
    ZENTRA_CHOICE(ScalesChoices, scales, selectedBinningVariableName);
    ZENTRA_CHOICE(ScalesChoices, scales, binnedVariableName);
    ZENTRA_CHOICE(ScalesChoices, scales, binningMethod);
    ZENTRA_CHOICE(ScalesChoices, scales, binningBinCount);
    ZENTRA_PUBLISHED(std::optional<QString>, binningMessage, messages);
    ZENTRA_PUBLISHED(std::optional<DataOpOutcome>, binningOutcome, messages);
    ZENTRA_CHOICE(DescriptivesChoices, descriptives, selectedDescriptiveVariableName);
    ZENTRA_CHOICE(DescriptivesChoices, descriptives, selectedDescriptiveGroupName);
    ZENTRA_CHOICE(DescriptivesChoices, descriptives, selectedANOVAOutcomeName);
    ZENTRA_CHOICE(DescriptivesChoices, descriptives, selectedANOVAGroupName);
    ZENTRA_CHOICE(ScalesChoices, scales, scaleScoreVariableName);
    ZENTRA_PUBLISHED(std::optional<QString>, scaleScoreCreationMessage, messages);
    ZENTRA_PUBLISHED(std::optional<DataOpOutcome>, scaleScoreCreationOutcome, messages);

    // ---- Compare means (cm, rm) ----
    // cmAssumptionFindings joins with the assumption audit of the regression engine.
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmTest);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, rmColumns);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmOutcome);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmGrouping);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmGroup1);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmGroup2);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmTestType);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmConfidence);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmHasRun);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmResultTab);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmAssumptionsExpanded);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmPairBefore);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmPairAfter);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmAncovaOutcome);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmAncovaGroup);
    ZENTRA_CHOICE(CompareMeansChoices, compareMeans, cmAncovaCovariates);
    // The last check of the setup's "Check assumptions"; nothing until one ran, and again after
    // a change of the test or of a variable or group choice.
    ZENTRA_PUBLISHED(KeptResult<std::vector<AssumptionFinding>>, cmAssumptionFindings, compareMeans);
    // The last result computed for the screen (see cmRefreshFit); it may belong to earlier choices.
    ZENTRA_PUBLISHED(std::shared_ptr<const CmFit>, cmFit, compareMeans);

    // ---- Correlation, demographics, regression, data reduction (corr, demo, reg, dr) ----
    // regAssumptionFindings and drLinkage join with their engines.
    ZENTRA_CHOICE(CorrelationChoices, correlation, corrX);
    ZENTRA_CHOICE(CorrelationChoices, correlation, corrY);
    ZENTRA_CHOICE(CorrelationChoices, correlation, corrControl);
    ZENTRA_CHOICE(CorrelationChoices, correlation, corrMatrixVars);
    ZENTRA_CHOICE(DemographicsChoices, demographics, demoVars);
    ZENTRA_CHOICE(DemographicsChoices, demographics, demoGroup);
    ZENTRA_CHOICE(RegressionChoices, regression, regModel);
    ZENTRA_CHOICE(RegressionChoices, regression, regOutcome);
    ZENTRA_CHOICE(RegressionChoices, regression, regPredictors);
    ZENTRA_CHOICE(RegressionChoices, regression, regHasRun);
    ZENTRA_CHOICE(RegressionChoices, regression, regAssumptionsExpanded);
    // The last assumption check of the regression setup; nothing until one ran, and again after
    // any change of model, outcome or predictors.
    ZENTRA_PUBLISHED(KeptResult<std::vector<AssumptionFinding>>, regAssumptionFindings, regression);
    // Setters of the regression setup (studio_state_regression.cpp): a real change of model,
    // outcome or predictors sends the results back to the set-up card and drops the findings.
    void setRegModel(RegressionModel model);
    void setRegOutcome(const QString& name);
    void toggleRegPredictor(const QString& name);
    void runRegression() { regHasRun.set(true); }
    // The assumption audit of the linear model on the current selection; large data sets are
    // audited on the thread pool behind the computing overlay.
    void checkRegressionAssumptions();
    ZENTRA_CHOICE(DataReductionChoices, dataReduction, drMethod);
    ZENTRA_CHOICE(DataReductionChoices, dataReduction, drItems);
    ZENTRA_CHOICE(DataReductionChoices, dataReduction, drK);
    ZENTRA_CHOICE(DataReductionChoices, dataReduction, drStandardize);
    ZENTRA_CHOICE(DataReductionChoices, dataReduction, drHasRun);
    ZENTRA_CHOICE(DataReductionChoices, dataReduction, drFactorCount);
    ZENTRA_CHOICE(DataReductionChoices, dataReduction, drLinkage);
    // ---- Data reduction results (studio_state_data_reduction.cpp) ----
    // The last result computed for the screen (see drRefreshFit); it may belong to earlier choices.
    ZENTRA_PUBLISHED(std::shared_ptr<const DrFit>, drFit, dataReduction);
    // The numeric variables whose names are ticked, in data set order.
    QStringList drChosen() const;
    // The key of the current choices; nothing with fewer than two chosen variables.
    std::optional<DrFitKey> drFitKey() const;
    // Run was pressed, the data set has two numeric variables and two of them are chosen.
    bool drFitWanted() const;
    // The stored result when it belongs to the current choices and data; else nothing.
    const DrFit* drShownFit() const;
    bool drFitRunning() const { return isScreenRunning(kDataReductionScreen); }
    // Applies a change of the setup; a change that alters the choices lowers drHasRun, so a
    // result on screen always belongs to the choices on the panel.
    void drEdit(const std::function<void(DataReductionChoices&)>& change);
    // Raises drHasRun and brings the result up to date.
    void runDataReduction();
    // Makes drFit follow the current choices while the screen wants a result: nothing happens
    // when it already does or a computation is under way. Light fits are computed at once; from
    // drBackgroundCost (DataReductionFits::cost) the work runs on the thread pool behind the
    // computing overlay with Cancel, which stops the engine at its next stop point.
    void drRefreshFit();
    std::int64_t drBackgroundCost = 250'000;
    // What the hierarchical tree may hold; nothing: what the computer can give at the time.
    std::optional<std::uint64_t> drAvailableBytes;
    static inline const QString kDataReductionScreen = QStringLiteral("dataReduction");

    // ---- Multivariate tests (mv); the three stored results join with their engines ----
    ZENTRA_CHOICE(MultivariateChoices, multivariate, mvTest);
    ZENTRA_CHOICE(MultivariateChoices, multivariate, mvVars);
    ZENTRA_CHOICE(MultivariateChoices, multivariate, mvGroup);
    ZENTRA_CHOICE(MultivariateChoices, multivariate, mvSetX);
    ZENTRA_CHOICE(MultivariateChoices, multivariate, mvSetY);
    ZENTRA_CHOICE(MultivariateChoices, multivariate, mvHasRun);
    // The last result computed for the screen (studio_state_multivariate.cpp); it is shown only
    // while mvHasRun is set and it belongs to the current choices and data.
    ZENTRA_PUBLISHED(std::shared_ptr<const MvFit>, mvFit, multivariate);
    // Fills the empty choices: the first grouping candidate; the first two numeric variables
    // other than the group factor as outcomes and predictors; the first two numeric variables as
    // set X and the next two as set Y.
    void mvSeed();
    // The numeric variables the outcome and predictor list offers: all but the group factor.
    std::vector<DataVariable> mvVariableOptions() const;
    // The setup's edits. Each real change sends the screen back to "Ready to run"; choosing a
    // group factor takes it out of the outcomes, and ticking a variable in one canonical set takes
    // it out of the other.
    void mvChooseTest(MVTest test);
    void mvChooseGroup(const QString& name);
    enum class MvList { vars, setX, setY };
    void mvToggle(MvList list, const QString& name);
    void mvInvalidate();
    // The key of the current choices: the chosen names that are numeric variables now, in data
    // set order, without the group factor and with the sets made disjoint.
    MvFitKey mvFitKey() const;
    // The kept result when it belongs to the current choices and data and a Run asked for it.
    const MvFit* mvShownFit() const;
    bool mvFitRunning() const { return isScreenRunning(kMultivariateFitScreen); }
    // Run: shows the kept result when it fits the choices, else computes it; from
    // mvBackgroundCells cells (rows times the columns read) on the thread pool behind the
    // computing overlay, whose Cancel returns the screen to "Ready to run".
    void runMV();
    std::int64_t mvBackgroundCells = 250'000;
    static inline const QString kMultivariateFitScreen = QStringLiteral("multivariate");

    // ---- Busy state and one-level undo ----
    // isComputing is true while any background run is active; the label and the Cancel offer are
    // those of the latest active run.
    ZENTRA_PUBLISHED(bool, isComputing, busy, false);
    ZENTRA_PUBLISHED(QString, computingLabel, busy);
    ZENTRA_PUBLISHED(bool, computingCancellable, busy, false);
    ZENTRA_PUBLISHED(std::optional<ImportedDataset>, dataChangeUndo, dataset);
    ZENTRA_PUBLISHED(QString, dataChangeUndoLabel, dataset);
    // Not published: writing it redraws nothing.
    std::optional<DataChangeUndoFlags> dataChangeUndoFlags;
    // While the latest run can be cancelled: stops every cancellable run, closes the busy state
    // and lets each run say that nothing changed. Otherwise nothing happens.
    void cancelComputing();

    // ---- Background runs (background_runs.cpp) ----
    // Imports, project opens, long summaries and long fits. The caller copies the inputs into
    // `work` on the GUI thread; the work runs on the task runner (inline without one) and its
    // write-back is applied on the GUI thread only while the run is still wanted (see
    // background_run.h). Returns the run's token, or 0 when the run is refused because a run of
    // the same screen is still active (nothing is started and nothing changes).
    std::uint64_t startBackgroundRun(BackgroundRun run, RunWork work);
    // Whether the run of that token is still active (neither ended, cancelled nor replaced).
    bool isRunActive(std::uint64_t token) const;
    // Whether a run of that kind is active.
    bool isRunning(RunKind kind) const;
    // Whether a run of that screen key is active.
    bool isScreenRunning(const QString& screen) const;
    // How many runs are active; isComputing is true exactly while this is above 0.
    int activeRunCount() const { return static_cast<int>(activeRuns_.size()); }
    // Stops every active run, cancellable or not, without their cancel notices: the window is
    // closing or the application quits. Their results are dropped and the busy state ends.
    void cancelAllRuns();
    // Stops the active runs of one screen key without their cancel notices: the screen's choices
    // changed, so what they would write describes choices that are gone.
    void cancelScreenRuns(const QString& screen);
    // How far the latest active run got, when it says.
    std::optional<double> computingProgress() const;

    // ---- Survey design (sv) ----
    ZENTRA_CHOICE(SurveyChoices, survey, svWeight);
    ZENTRA_CHOICE(SurveyChoices, survey, svStrata);
    ZENTRA_CHOICE(SurveyChoices, survey, svCluster);
    ZENTRA_CHOICE(SurveyChoices, survey, svVar);
    ZENTRA_CHOICE(SurveyChoices, survey, svEstimand);  // "mean", "total", "proportion"
    ZENTRA_CHOICE(SurveyChoices, survey, svHasRun);
    ZENTRA_CHOICE(SurveyChoices, survey, surveyWeightsActive);
    // The last estimate computed for the screen (studio_state_survey.cpp); it is shown only while
    // svHasRun is set and it belongs to the current choices and data.
    ZENTRA_PUBLISHED(std::shared_ptr<const SvFit>, svFit, survey);
    // Fills an empty weight (a name holding "weight" or "wt", else the first numeric variable)
    // and an empty variable (the first other numeric variable); strata and cluster stay none.
    void svSeed();
    // The strata and cluster candidates: every column with at least two distinct values.
    std::vector<DataVariable> svDesignVariables() const;
    enum class SvField { weight, strata, cluster, variable, estimand };
    // Writes one design choice; a change asks for a new Run.
    void svChoose(SvField field, const QString& value);
    SvFitKey svFitKey() const;
    // The kept estimate when a Run asked for it and it belongs to the current choices and data.
    const SvFit* svShownFit() const;
    bool svFitRunning() const { return isScreenRunning(kSurveyFitScreen); }
    // Sets the has-run flag and computes the estimate unless it is kept: at once below
    // svBackgroundCells cells, else on the thread pool behind the busy overlay.
    void runSurvey();
    std::int64_t svBackgroundCells = 250'000;
    static inline const QString kSurveyFitScreen = QStringLiteral("survey");

    // ---- Weighted cards of Descriptives, Correlation and Regression (wd, wcorr, wreg) ----
    // Shown while the weights switch is on and a weight column is chosen; each is computed once
    // per choices and data revision (studio_state_weighted.cpp) and kept here, so a redraw only
    // formats it. A screen asks for the result of its current choices as it draws.
    bool weightedCardsOn() const { return surveyWeightsActive() && !svWeight().isEmpty(); }
    WcDesign wcDesign() const;
    ZENTRA_PUBLISHED(std::shared_ptr<const WdFit>, wdFit, descriptives);
    ZENTRA_PUBLISHED(std::shared_ptr<const WcorrFit>, wcorrFit, correlation);
    ZENTRA_PUBLISHED(std::shared_ptr<const WregFit>, wregFit, regression);
    WdFitKey wdFitKey(const QString& variable) const;
    WcorrFitKey wcorrFitKey() const;
    WregFitKey wregFitKey(const QStringList& predictors) const;
    // The kept result when it belongs to `key`, else null.
    const WdFit* wdShownFit(const WdFitKey& key) const;
    const WcorrFit* wcorrShownFit(const WcorrFitKey& key) const;
    const WregFit* wregShownFit(const WregFitKey& key) const;
    // Computes the result of `key` unless it is kept or on its way: at once below
    // wcBackgroundCells cells, else on the thread pool behind the busy overlay.
    void requestWeightedDescriptives(const WdFitKey& key);
    void requestWeightedCorrelation(const WcorrFitKey& key);
    void requestWeightedRegression(const WregFitKey& key);
    bool wdFitRunning() const { return isScreenRunning(kWdFitScreen); }
    bool wcorrFitRunning() const { return isScreenRunning(kWcorrFitScreen); }
    bool wregFitRunning() const { return isScreenRunning(kWregFitScreen); }
    std::int64_t wcBackgroundCells = 250'000;
    static inline const QString kWdFitScreen = QStringLiteral("weightedDescriptives");
    static inline const QString kWcorrFitScreen = QStringLiteral("weightedCorrelation");
    static inline const QString kWregFitScreen = QStringLiteral("weightedRegression");

    // ---- Compute, manage and recode variables (cv, dv, rc) ----
    // Each card's outcome field is written and cleared with its message (data_ops.h).
    ZENTRA_CHOICE(ComputeChoices, compute, cvName);
    ZENTRA_CHOICE(ComputeChoices, compute, cvKind);  // "aggregate", "pair"
    ZENTRA_CHOICE(ComputeChoices, compute, cvSources);
    ZENTRA_CHOICE(ComputeChoices, compute, cvMinCompletion);
    ZENTRA_CHOICE(ComputeChoices, compute, cvVarA);
    ZENTRA_CHOICE(ComputeChoices, compute, cvVarB);
    ZENTRA_CHOICE(ComputeChoices, compute, cvAggOp);
    ZENTRA_CHOICE(ComputeChoices, compute, cvPairOp);
    ZENTRA_PUBLISHED(std::optional<QString>, cvMessage, messages);
    ZENTRA_PUBLISHED(std::optional<DataOpOutcome>, cvOutcome, messages);
    ZENTRA_CHOICE(ManageVariableChoices, manageVariable, dvName);
    ZENTRA_CHOICE(ManageVariableChoices, manageVariable, dvNewName);
    ZENTRA_PUBLISHED(std::optional<QString>, dvMessage, messages);
    ZENTRA_PUBLISHED(std::optional<DataOpOutcome>, dvOutcome, messages);
    // Set with dvOutcome: which change an applied outcome made; nothing for the others.
    ZENTRA_PUBLISHED(std::optional<VariableChange>, dvChange, messages);
    ZENTRA_CHOICE(RecodeChoices, recode, rcSource);
    ZENTRA_CHOICE(RecodeChoices, recode, rcName);
    ZENTRA_CHOICE(RecodeChoices, recode, rcReplace);
    ZENTRA_CHOICE(RecodeChoices, recode, rcMode);  // "value", "range", "reverse"
    ZENTRA_CHOICE(RecodeChoices, recode, rcCopyUnmatched);
    ZENTRA_CHOICE(RecodeChoices, recode, rcReverseMin);
    ZENTRA_CHOICE(RecodeChoices, recode, rcReverseMax);
    ZENTRA_CHOICE(RecodeChoices, recode, rcValueRules);
    ZENTRA_CHOICE(RecodeChoices, recode, rcRangeRules);
    ZENTRA_PUBLISHED(std::optional<QString>, rcMessage, messages);
    ZENTRA_PUBLISHED(std::optional<DataOpOutcome>, rcOutcome, messages);

    // ---- Cleaning (cl) ----
    ZENTRA_CHOICE(CleaningChoices, cleaning, clVar);
    ZENTRA_CHOICE(CleaningChoices, cleaning, clLower);
    ZENTRA_CHOICE(CleaningChoices, cleaning, clUpper);
    ZENTRA_CHOICE(CleaningChoices, cleaning, clOutlierMethod);
    ZENTRA_PUBLISHED(std::optional<QString>, clMessage, messages);
    ZENTRA_PUBLISHED(std::optional<DataOpOutcome>, clOutcome, messages);

    // ---- Project messages and the open project's file ----
    ZENTRA_PUBLISHED(std::optional<QString>, projectMessage, messages);
    ZENTRA_PUBLISHED(std::optional<QString>, projectError, messages);
    ZENTRA_PUBLISHED(std::optional<QString>, saveStatusMessage, messages);
    // The outcome of the last packet export, shown on the export screen's tablet card (not in the
    // footer: it is about that card's file, not the project's).
    ZENTRA_PUBLISHED(std::optional<QString>, packetExportMessage, messages);
    // Absolute path of the open project's file; absent for a project never saved. Every
    // adoption of another data set clears it, so Save cannot overwrite a project with
    // unrelated data.
    ZENTRA_PUBLISHED(std::optional<QString>, currentProjectURL, dataset);

    // ---- Imputation (imp); the result and pooled estimates join with their engines ----
    ZENTRA_CHOICE(ImputationChoices, imputation, impMethod);  // "mice", "mean", "median", "regression"
    ZENTRA_CHOICE(ImputationChoices, imputation, impM);
    ZENTRA_CHOICE(ImputationChoices, imputation, impTargets);
    ZENTRA_CHOICE(ImputationChoices, imputation, impPredictors);
    ZENTRA_CHOICE(ImputationChoices, imputation, impAnalysis);  // "regression", "mean", "correlation"
    ZENTRA_CHOICE(ImputationChoices, imputation, impTarget);
    ZENTRA_CHOICE(ImputationChoices, imputation, impRegOutcome);
    ZENTRA_CHOICE(ImputationChoices, imputation, impRegPredictors);
    ZENTRA_CHOICE(ImputationChoices, imputation, impCorrX);
    ZENTRA_CHOICE(ImputationChoices, imputation, impCorrY);
    ZENTRA_PUBLISHED(std::optional<QString>, impMessage, messages);
    // The last successful chained-equation run, shared read-only: the m completed copies can run
    // to hundreds of megabytes, and readers (the pooled analysis, screens) share them uncopied.
    ZENTRA_PUBLISHED(std::shared_ptr<const MultipleImputationResult>, impResult, imputation);
    ZENTRA_PUBLISHED(KeptResult<PooledEstimate>, impPooled, imputation);
    ZENTRA_PUBLISHED(std::vector<PooledCoefficient>, impPooledCoefs, imputation);
    ZENTRA_PUBLISHED(std::optional<PooledCorrelation>, impPooledCorr, imputation);

    // ---- Structural equation model (sem); semResult joins with its engine ----
    ZENTRA_CHOICE(SemChoices, sem, semModel);
    ZENTRA_CHOICE(SemChoices, sem, semHasRun);
    // The last fit of the current model text; nothing before a fit, while it runs, after an edit
    // and when the engine could not fit the text.
    ZENTRA_PUBLISHED(KeptResult<SEMResult>, semResult, sem);
    // Why the last field or template could not go into the syntax; cleared by the next edit.
    ZENTRA_PUBLISHED(std::optional<QString>, semMessage, messages);
    // The setup panel's operations (studio_state_sem.cpp). Each edit drops the fitted result and
    // stops a fit of the old text still running, so its result can never land on the new text.
    void semSeed();
    void semInsert(const QString& name);
    void semApplyTemplate(const QString& key);
    void setSemModel(const QString& text);
    void semInvalidate();
    // Fits the model text as it stands over every numeric variable, off the GUI thread, with
    // Cancel on the overlay; refused while a fit of this screen runs.
    void runSEM();
    bool semFitRunning() const;

    // ---- Multilevel models (ml); family, df method, estimator and results join with their engine ----
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlStructure);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlOutcome);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlCluster);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlCluster2);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlTime);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlPredictors);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlRandomSlope);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlCorrelateRandom);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlHasRun);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlFamily);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlEstimator);
    ZENTRA_CHOICE(MultilevelChoices, multilevel, mlDFMethod);
    // The answer of a Gaussian, binomial or Poisson fit; of an ordinal fit. Never both.
    ZENTRA_PUBLISHED(KeptResult<MultilevelResult>, mlResult, multilevel);
    ZENTRA_PUBLISHED(KeptResult<OrdinalMixedResult>, mlOrdinalResult, multilevel);
    // Fills empty choices with first candidates and tidies the predictors and the slope; never
    // clears results.
    void mlSeed();
    // Fits the chosen model off the GUI thread (Cancel on the overlay stops the engine); unmet
    // essentials start nothing and change nothing.
    void runMultilevel();
    // The setup changed: the screen is not run and both results are gone.
    void mlInvalidate();
    // Stores the choices the panel's reaction to an edit worked out, then invalidates, as one
    // change.
    void mlApplyEdit(MultilevelChoices choices);
    // Counts invalidations: a fit's result lands only while no edit came after its start.
    // Seeding does not count, so a screen appearing during a fit keeps its result. Not published.
    std::uint64_t mlEditGeneration = 0;
    // The outcome's preceding value in its cluster in time order, one entry per row; none for
    // the first time point of a cluster and for rows without cluster, time or outcome.
    static std::vector<std::optional<double>> lagWithinCluster(std::span<const std::optional<double>> outcome,
                                                               std::span<const std::string> cluster,
                                                               std::span<const std::optional<double>> time);
    // The inner level of a three-level row as one label that names the pair (outer, inner):
    // "A:1" for outer A and inner 1, with ":" and "\\" inside either label escaped so that two
    // different pairs never share a label. Empty (the row is left out) when the inner label is
    // blank or a missing-value marker, or the outer one is blank.
    static std::string mlThreeLevelPairKey(std::string_view outer, std::string_view inner);

    // ---- Latent class, profile and factor mixture (lc, fm); lcMode and results join with their engine ----
    ZENTRA_CHOICE(LatentClassChoices, latentClass, lcItems);
    ZENTRA_CHOICE(LatentClassChoices, latentClass, lcClassCount);
    ZENTRA_CHOICE(LatentClassChoices, latentClass, lcHasRun);
    ZENTRA_CHOICE(LatentClassChoices, latentClass, lcKind);
    ZENTRA_PUBLISHED(std::optional<std::vector<LatentSweepRow>>, lcSweepRows, latentClass);
    ZENTRA_CHOICE(LatentClassChoices, latentClass, fmHasRun);
    ZENTRA_CHOICE(LatentClassChoices, latentClass, fmDisplayNames);
    ZENTRA_PUBLISHED(KeptResult<LatentClassResult>, lcResult, latentClass);
    ZENTRA_PUBLISHED(KeptResult<FactorMixtureResult>, fmResult, latentClass);

    // ---- Mediation and moderation (med, mod); results join with their engine ----
    ZENTRA_CHOICE(MediationChoices, mediation, medMode);
    ZENTRA_CHOICE(MediationChoices, mediation, medX);
    ZENTRA_CHOICE(MediationChoices, mediation, medM);
    ZENTRA_CHOICE(MediationChoices, mediation, medW);
    ZENTRA_CHOICE(MediationChoices, mediation, medY);
    ZENTRA_CHOICE(MediationChoices, mediation, medCovariates);
    ZENTRA_CHOICE(MediationChoices, mediation, medHasRun);
    ZENTRA_PUBLISHED(KeptResult<MediationResult>, medResult, mediation);
    ZENTRA_PUBLISHED(KeptResult<ModerationResult>, modResult, mediation);

    // ---- Measurement invariance (inv); the result joins with its engine ----
    ZENTRA_CHOICE(InvarianceChoices, invariance, invItems);
    ZENTRA_CHOICE(InvarianceChoices, invariance, invGroup);
    ZENTRA_CHOICE(InvarianceChoices, invariance, invHasRun);
    ZENTRA_PUBLISHED(KeptResult<MeasurementInvarianceResult>, invResult, invariance);

    // ---- Survival (surv); the results join with their engine ----
    ZENTRA_CHOICE(SurvivalChoices, survival, survMode);
    ZENTRA_CHOICE(SurvivalChoices, survival, survTime);
    ZENTRA_CHOICE(SurvivalChoices, survival, survEvent);
    ZENTRA_CHOICE(SurvivalChoices, survival, survGroup);
    ZENTRA_CHOICE(SurvivalChoices, survival, survPredictors);
    ZENTRA_CHOICE(SurvivalChoices, survival, survHasRun);
    ZENTRA_PUBLISHED(KeptResult<KaplanMeierResult>, survKMResult, survival);
    ZENTRA_PUBLISHED(KeptResult<CoxResult>, survCoxResult, survival);
    // How the run behind the stored result read its event column.
    ZENTRA_PUBLISHED(std::optional<SurvivalEventCoding>, survEventCoding, survival);

    // ---- Report; the editor controller and the importer join with their issues ----
    ZENTRA_PUBLISHED(QList<ReportItem>, reportItems, report);
    ZENTRA_PUBLISHED(std::optional<QByteArray>, reportRTFData, report);
    // True while the report document holds something a fresh assembly would not give back: an
    // edit, or a document that came from a draft or a project. Replacing it then asks first.
    ZENTRA_PUBLISHED(bool, reportEdited, report, false);

    // ---- Design-weighted tests (studio_state_weighted_tests.cpp) ----
    // While survey weights are on and a weight column is named, the chi-square test of
    // independence is joined by the Rao-Scott test and the two-group t-test gives way to the
    // weighted comparison. Their results are kept by choices and data revision like the fits:
    // small data are computed at once, from wtBackgroundCells cells on the thread pool behind the
    // computing overlay; a result whose choices or data moved on meanwhile is dropped.
    ZENTRA_PUBLISHED(KeptResult<NpRaoScottFit>, npRaoScottFit, nonparametric);
    ZENTRA_PUBLISHED(KeptResult<CmWeightedFit>, cmWeightedFit, compareMeans);
    bool surveyWeightsApply() const { return surveyWeightsActive() && !svWeight().isEmpty(); }
    WtDesignKey wtDesignKey() const;
    // The key of the Rao-Scott test the screen asks for now: the chi-square test has run on two
    // different fields and survey weights apply; else nothing.
    std::optional<NpRaoScottKey> npRaoScottKey() const;
    // The kept Rao-Scott result of the current key; nothing while it is computed.
    const NpRaoScottFit* npShownRaoScott() const;
    bool npRaoScottRunning() const { return isScreenRunning(kRaoScottScreen); }
    void npRefreshRaoScott();
    // The same for the weighted comparison of the t-test's two groups (run, two different groups).
    std::optional<CmWeightedKey> cmWeightedKey() const;
    const CmWeightedFit* cmShownWeighted() const;
    bool cmWeightedRunning() const { return isScreenRunning(kCmWeightedScreen); }
    void cmRefreshWeighted();
    // The unweighted chi-square test of independence, kept the same way so that a redraw of the
    // nonparametric screen (the Rao-Scott result landing, a switch of the weights) computes
    // nothing: the key once the test has run on two different fields.
    ZENTRA_PUBLISHED(KeptResult<NpChiSquareFit>, npChiSquareFit, nonparametric);
    std::optional<NpChiSquareKey> npChiSquareKey() const;
    const NpChiSquareFit* npShownChiSquare() const;
    bool npChiSquareRunning() const { return isScreenRunning(kChiSquareScreen); }
    void npRefreshChiSquare();
    std::int64_t wtBackgroundCells = 250'000;
    static inline const QString kChiSquareScreen = QStringLiteral("nonparametricChiSquare");
    static inline const QString kRaoScottScreen = QStringLiteral("nonparametricRaoScott");
    static inline const QString kCmWeightedScreen = QStringLiteral("compareMeansWeighted");

    // ---- Nonparametric and categorical tests (np) ----
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npTest);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npOutcome);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npGroup);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npG1);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npG2);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npBefore);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npAfter);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npRowCat);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npColCat);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npGoFVar);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npFriedmanItems);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npHasRun);
    ZENTRA_CHOICE(NonparametricChoices, nonparametric, npResultTab);

    // ---- Data set generation ----
    // Counts adoptions of another data set. A long fit remembers the generation it started on
    // and drops its result when the window has moved to other data meanwhile.
    std::uint64_t datasetGeneration() const { return datasetGeneration_; }
    // Counts every assignment of the data set, edits included: a result remembers it to tell
    // whether it still describes the data.
    std::uint64_t dataRevision() const { return dataRevision_; }
    bool isCurrentDatasetGeneration(std::uint64_t generation) const { return generation == datasetGeneration_; }

    // ---- Unsaved work (studio_state.cpp) ----
    // True when the data, its roles and flags, or the staged report changed since the data set
    // was adopted, opened from a project or saved: replacing it now would lose that work.
    bool hasUnsavedWork() const { return workRevision_ != savedWorkRevision_; }
    void markWorkSaved() {
        savedWorkRevision_ = workRevision_;
        if (currentProjectURL()) projectRevision_ = autosaveRevision_;
    }

    // ---- Reset and report (studio_state.cpp) ----
    // Returns every result, has-run flag and variable choice computed from the old data to its
    // initial value; method and display choices, the data set, the report and the project's
    // file are left to the callers.
    void resetAnalysisState();
    // Empties the staged findings and the report document.
    void clearReport();

    // ---- Adoption and the editable grid (dataset_adoption.cpp) ----
    // Makes a data set the working one: the only door for imports, pasted data and blank grids.
    // `classified` is the data set's scale-item classification when the caller worked it out
    // already (off the GUI thread); otherwise it is worked out here.
    void adoptDataset(ImportedDataset newDataset, const QString& logMessage, StudioScreen screen, bool editable,
                      std::optional<std::vector<ScaleItemClassification>> classified = std::nullopt);
    // Stores another data set as the working one and forgets the open project's file; the first
    // step of every adoption and of opening a project (which sets the file again afterwards).
    void replaceWorkingDataset(ImportedDataset newDataset, bool editable);
    void createBlankDataset(const QString& name, std::int64_t rows, std::int64_t columns,
                            const std::optional<QStringList>& headers = std::nullopt);
    void syncDatasetDraftHeaders();
    void updateDatasetHeader(std::int64_t column, const QString& name);
    // The grid header field reads this and writes through updateDatasetHeader.
    QString datasetHeader(std::int64_t column) const;
    void deleteDatasetColumn(std::int64_t index, bool snapshot);
    // prefix + k for the smallest k from (header count + 1) that no header equals.
    QString uniqueHeaderNameWithPrefix(const QString& prefix) const;
    void assignVariable(const Uuid& variableId, VariableKind kind);

    // ---- Candidate lists and selections (variable_selection.cpp) ----
    std::vector<DataVariable> numericVariables() const;
    std::vector<DataVariable> descriptiveNumericVariables() const;
    std::vector<DataVariable> anovaOutcomeVariables() const;
    std::vector<DataVariable> anovaGroupingVariables() const;
    std::vector<DataVariable> reliabilityVariables() const;
    std::vector<DataVariable> computedSourceVariables() const;
    std::vector<DataVariable> selectedComputedVariables() const;
    std::optional<DataVariable> selectedDescriptiveVariable() const;
    std::optional<DataVariable> selectedDescriptiveGroupingVariable() const;
    std::optional<DataVariable> selectedANOVAOutcomeVariable() const;
    std::optional<DataVariable> selectedANOVAGroupingVariable() const;
    std::optional<ScaleItemClassification> classification(const QString& columnName) const;
    NamedNumericColumns numericColumns(const QSet<QString>& names) const;
    // The name when it is not empty and some variable of the list has exactly that name.
    static std::optional<QString> firstExistingName(const QString& name, const std::vector<DataVariable>& variables);

    void classifyAndSeedScaleItems(bool seedSelection,
                                   std::optional<std::vector<ScaleItemClassification>> classified = std::nullopt);
    // The scale-item classification of a data set's columns (their labels as question texts).
    // Pure: runs on any thread.
    static std::vector<ScaleItemClassification> scaleClassificationsOf(const ImportedDataset& data);
    void setDescriptivesIncluded(bool included, const Uuid& variableId);
    // A variable that cannot join reliability is switched off (and loses its reverse coding);
    // others take the value: switched on it is no longer marked unreliable, switched off no
    // longer reverse-coded.
    void setReliabilityIncluded(bool included, const Uuid& variableId);
    void selectLikertCandidateItemsForReliability();
    std::optional<DataVariable> preferredOutcomeVariable() const;
    std::optional<DataVariable> preferredGroupingVariable() const;
    void refreshAnalysisDefaults();

    // ---- Family default fillers and nonparametric pulls (setup_defaults.cpp) ----
    void corrSeed();
    void regSeed();
    void drSeed();
    void npSeed();
    // Distinct non-blank cells of a column with their counts, largest count first.
    std::vector<CategoryCount> npCategories(const QString& variable) const;
    std::vector<double> npGroupValues(const QString& label) const;
    PairedLists<double> npPaired() const;
    PairedLists<QString> npPairedStrings() const;
    std::vector<std::vector<double>> npFriedmanRows() const;

    // ---- Method record and researcher notes (method_record.cpp) ----
    QStringList activeVariablesUsed() const;
    // How the current screen's analysis treats missing values, in words: the reliability rule on
    // the reliability screen, available cases per variable (with that variable's n) on
    // Descriptives, and none on screens that run no analysis.
    QString missingDataHandling() const;
    // A new record on every call: a fresh id, the screen's method and variables, the reliability
    // settings and the screen's selections, stamped with the clock's time.
    MethodFile activeMethodFile() const;
    // Puts the screen's trimmed note into the staged report under "Researcher Notes: <title>",
    // updating an item of that title in place. Blank notes stage nothing.
    void stageResearcherNote(StudioScreen screen);
    bool researcherNoteIsStaged(StudioScreen screen) const;

    // ---- Mediation and moderation runs (studio_state_mediation.cpp) ----
    // Fills empty or stale choices from the numeric variables (M and W may end up the same).
    void medSeed();
    // X, the third role (M or W by mode) and Y are set and all different.
    bool medSelectionValid() const;
    // Seeds, then fits mediation (seeded 5,000-resample bootstrap) or moderation off the GUI
    // thread; an invalid selection starts nothing.
    void runMediationScreen();
    // The setup changed: the stored results no longer describe it.
    void medInvalidate();

    // ---- Survival runs (studio_state_survival.cpp) ----
    // The columns the survival screen offers for time, event and covariates: the numeric
    // variables and also the administrative ones, because the classifier takes a column named
    // "time" (the usual name of follow-up time) for an administrative field. Excluded columns
    // stay out.
    std::vector<DataVariable> survNumericVariables() const;
    void survSeed();
    // Why the chosen time and event cannot be fitted (the same variable twice, an event column
    // that is neither 0/1 nor two-level), or nothing.
    std::optional<QString> survSetupProblem() const;
    // How the chosen event column will be read: 0/1 as it is, two other levels as lower =
    // censored, higher = event. Nothing when it is neither.
    std::optional<SurvivalEventCoding> survEventCodingOf(const QString& event) const;
    // Kaplan-Meier or Cox off the GUI thread; does nothing without time and event, or while
    // survSetupProblem() has something to say.
    void runSurvival();
    void survInvalidate();

    // ---- Invariance, latent class, profile and factor mixture runs (studio_state_latent.cpp) ----
    // Screen keys of the two screens' background fits (one fit of each screen at a time).
    static inline const QString invRunScreen = QStringLiteral("invariance");
    static inline const QString lcRunScreen = QStringLiteral("latentClass");
    // Keeps the numeric items, and a grouping variable that still exists; else picks the first
    // variable of 2 to 8 distinct values, a non-numeric one first.
    void invSeed();
    // The items handed to the fit: the chosen numeric items in column order, never the grouping
    // variable (a name chosen as the group while it was an item stays out of the indicators).
    QStringList invRunItems() const;
    // Seeds, then fits the configural, metric and scalar models off the GUI thread; fewer than
    // three items or no grouping variable starts nothing.
    void runInvariance();
    // A setup change: clears the result and drops a fit still running for the old choices.
    void invInvalidate();
    // The engine mode of the latent screen's kind: categories for classes, numbers otherwise.
    LatentMixtureMode lcMode() const;
    // The indicator candidates of the current mode, in column order.
    QStringList lcCandidates() const;
    // Keeps the chosen indicators that are candidates; with fewer than two left adds the first
    // four candidates in code-point order; clamps the class count to 2..6.
    void lcSeed();
    // Profile or class fit with lcClassCount classes (seeds first).
    void runLatentClass();
    // One-factor mixture on at least three numeric indicators (does not seed).
    void runFactorMixture();
    // Profiles or classes for K = 2..6, one after another in one background run (seeds first).
    void runLatentSweep();
    // A setup change: clears both kinds' results and the sweep, and drops a fit still running.
    void lcInvalidate();

    // ---- Report staging (studio_state_report.cpp) ----
    // Replaces the staged finding with the same id, else the first with the same title and APA
    // summary, in place; otherwise appends it (the installation's first append sends the
    // first-analysis ping).
    void addToReport(const ReportItem& item);
    // Builds the report document from the staged findings, replacing any edited one.
    void assembleReport();
    // Stores the editor's document after an edit (its stored bytes; nothing or empty = none).
    void updateReportDocument(const std::optional<QByteArray>& bytes);
    // Moves the staged finding at `from` to `to` (indexes into reportItems; out of range does
    // nothing). The report document is left as it is until it is assembled again.
    void moveReportItem(qsizetype from, qsizetype to);
    // Takes the staged finding at `index` out of the report list.
    void removeReportItem(qsizetype index);
    // The report editor on screen, if any; the state does not own it.
    void attachReportEditor(std::weak_ptr<ReportEditorLink> editor) { reportEditor_ = std::move(editor); }
    // The editor stores its edits coalesced: everything that reads the stored report (or asks
    // whether it was edited) calls this first so that it finds the latest text. The state's own
    // readers (saves, the autosave, assembly, opening a draft) do so themselves.
    void flushReportEdits();

    // ---- Projects, files, imports and autosave (studio_state_project.cpp) ----
    QMap<QString, QString> projectSettings() const;
    void restoreProjectSettings(const QMap<QString, QString>& settings);
    // Never throws; on bad bytes reports that the named file is damaged or incomplete and changes
    // nothing else.
    void loadArchive(const QByteArray& bytes, const std::optional<QString>& path);
    // A project file read and decoded, its variables classified: built off the GUI thread.
    struct LoadedProject;
    // Throws the decoder's error on damaged bytes; stops early (nothing) when `control` is
    // cancelled. Touches no window state.
    static std::optional<LoadedProject> decodeProject(const QByteArray& bytes, RunControl* control);
    // Makes a decoded project the window's work.
    void adoptProject(LoadedProject project, const std::optional<QString>& path);
    void saveProject(bool saveAs);
    // The written file, or nothing (importError then says why).
    std::optional<QString> exportDatasetCSV();
    void openProject();
    void openProject(const QString& path);
    void importData(const QString& path);
    void importPastedData(const QString& text);
    void beginBlankDataset();
    void resetToSample();
    void openReport();
    void saveReport();
    // This window's autosave file; creates its owner-only folder. Nothing without a data folder.
    std::optional<QString> autosaveURL();
    bool hasAutosave();
    // Brings the autosave file up to date at once (the shell calls it when the application stops
    // being the active one and when a window closes): writes the work when it changed since the
    // last write; removes the file when a saved project holds all of the work, so the next start
    // offers to resume only what no project holds. Nothing happens while no data set is loaded.
    void autosave();
    // From now on the autosave also follows each change of the work (data, roles, flags, log,
    // report, notes) once the window has been left alone for `idle`: the snapshot is taken on
    // this thread, encoded and written on the task runner (here when there is none).
    void autosaveAfterChanges(std::chrono::milliseconds idle);
    void discardAutosave();
    // Loads this window's autosave file. True, with "Restored your last session.", only when it
    // was actually loaded; otherwise projectError says what went wrong.
    bool resumeAutosave();
    // Paths of the recent projects that exist now, newest first.
    QStringList recentProjects() const;
    ImportedDataset loadBundledSample() const;

    // ---- Grid editing and undo (studio_state_grid.cpp) ----
    void updateDatasetName(const QString& name);
    void updateDatasetCell(std::int64_t row, std::int64_t column, const QString& value);
    void addDatasetRow();
    void addDatasetColumn(const std::optional<QString>& name = std::nullopt);
    void setDatasetRowCount(std::int64_t count);
    void setDatasetColumnCount(std::int64_t count);
    void finalizeDatasetHeaders();
    // Puts back the data set of the last undoable change. The item sets and the variables' roles
    // as they stand now are kept (mapped back across a rename), and the log loses the lines of
    // the change it reverts. Nothing to undo: nothingToDo, and nothing is written.
    DataOpResult undoLastDataChange();
    // A change of the data that takes no snapshot of its own makes the older snapshot unsafe to
    // restore (it would silently drop the change): the snapshot is forgotten.
    void invalidateDataChangeUndo();

    // ---- Multiple and single imputation (studio_state_imputation.cpp) ----
    // The screen key of the chained-equation run: one at a time per window.
    static inline const QString imputationRunScreen = QStringLiteral("imputation");
    // Checks the targets, then either fills them at once by a single-imputation method or starts
    // the chained-equation run in the background (cancellable; "Running multiple imputation…").
    // The outcome is in impMessage. A start while a chained-equation run is active is refused.
    void runImputation();
    // Recomputes the pooled analysis chosen by impAnalysis from impResult: cleared at once, then
    // filled by a background run of the imputation screen (refused while one runs).
    void runPooledAnalysis();
    // The cell means of the m completed copies as new columns, one per target of the last run;
    // refused with "Run MICE first." when there is no run, or when the data set's rows or the
    // data set itself changed since that run. The columns are made by a background run of the
    // imputation screen on a copy of the data set and swapped in when it lands.
    void addExploratoryCompletedColumns();
    // Fills the imputation card's empty choices.
    void impSeed();

    // ---- Compare means (studio_state_compare.cpp) ----
    void cmSeedDefaults();
    void cmPairedSeed();
    void cmAncovaSeed();
    // The ANCOVA form's outcome choice: the new outcome leaves the covariates (a variable is
    // never its own covariate) and nothing takes its place, so Run waits for a covariate.
    void cmChooseAncovaOutcome(const QString& name);
    std::vector<CategoryCount> cmCategories() const;
    // The present cmOutcome numbers of the rows whose cmGrouping cell is exactly `label`.
    std::vector<double> cmOutcomeValues(const QString& label) const;
    PairedLists<double> cmPairedValues() const;
    std::vector<DataVariable> cmAncovaCovariateCandidates() const;
    // The one-way groups of the selected ANOVA outcome and grouping, in order of first
    // appearance, each with at least two numbers.
    std::vector<NamedNumericGroup> anovaAuditGroups() const;
    std::optional<ANCOVAResult> cmAncovaResult() const;

    // ---- Compare means results and checks (studio_state_compare_fits.cpp) ----
    // The key of the current choices of the chosen test; nothing while a choice it needs is empty.
    std::optional<CmFitKey> cmFitKey() const;
    // Whether the screen asks for a result now: the one-way ANOVA always, the others once run.
    bool cmFitWanted() const;
    // The stored result when it belongs to the current choices, or, while the next one is being
    // computed, the previous result of the same test; else nothing.
    const CmFit* cmShownFit() const;
    bool cmFitRunning() const { return isScreenRunning(kCompareFitScreen); }
    // Makes cmFit follow the current choices when the screen wants a result: nothing happens when
    // it already does or its computation is under way. Small data are computed at once; from
    // cmBackgroundCells cells (rows times the columns read) the work runs on the thread pool
    // behind the computing overlay, and a result whose choices or data changed meanwhile is
    // dropped and the current choices computed instead.
    void cmRefreshFit();
    std::int64_t cmBackgroundCells = 250'000;
    static inline const QString kCompareFitScreen = QStringLiteral("compareMeans");
    // Stores the findings and opens the assumption panel when any check did not pass.
    void cmSetAssumptionFindings(std::vector<AssumptionFinding> findings);
    // The setup's assumption check of the chosen test: the two groups of the t-test, the groups
    // of the one-way ANOVA, or the paired differences. Large data are checked in the background.
    void cmCheckAssumptions();
    std::optional<RMANOVAResult> rmResult() const;

    // ---- Data operations of the preparation cards (studio_state_data_ops.cpp) ----
    // Each one that changes the data takes the undo snapshot first, so Undo reverts exactly that
    // change; each writes its card's message and outcome and returns them. A source variable is
    // taken only when it is a numeric variable now (numericVariables): a stale name is refused.
    // Cleaning: the two reports for the results card, and the cleaned copy.
    std::optional<OutOfRangeReport> clOutOfRangeReport() const;
    std::optional<OutlierReport> clOutlierReport() const;
    DataOpResult clApplyClampToMissing();
    void clSeed();
    // The compute card (aggregate or pair).
    void cvSeed();
    DataOpResult runCompute();
    // The recode card (value rules, range rules, reverse coding; new column or in place).
    // Choosing a source (by hand or by the seed) also sets the reverse-coding bounds to its
    // scale range when it has a whole-numbered one the steppers can show: an item answered 1 to 6
    // reversed on the default 1 to 5 would lose every 6.
    void rcSeed();
    void setRcSource(const QString& name);
    DataOpResult runRecode();
    // The manage-variable card.
    DataOpResult renameVariable(const QString& from, const QString& to);
    DataOpResult deleteVariable(const QString& name);
    // The computed-score card.
    void setComputedSourceIncluded(bool included, const Uuid& variableId);
    void useReliabilityItemsForComputedVariable();
    void selectLikertCandidatesForComputedVariable();
    DataOpResult createComputedVariable();
    // The grouped-bands card.
    DataOpResult createBinnedVariable();
    // Scale scores from the reliability items, and the item flags they read.
    DataOpResult createScaleScoreVariable();
    void setReverseCoded(bool on, const QString& name);
    // The scale items (item roles) left out of reliability, in data set order: what "Flag removed
    // items as unreliable" offers and flags. Variables that are no items (a group, a background
    // field, a computed score) were never in the scale, so they are not "removed items".
    QStringList removedScaleItemNames() const;
    void flagExcludedItemsAsUnreliable();
    QString defaultScaleScoreVariableName() const;
    // The trimmed proposal ("Score" when blank), or it followed by " 2", " 3", ... until no header
    // has the name: what a derived variable will be called.
    QString uniqueHeaderName(const QString& proposal) const;
    // The names and columns of numericVariables, in data set order.
    NamedNumericColumns numericNamesAndColumns() const;

signals:
    void datasetChanged();
    void selectionChanged();
    void reportChanged();
    void busyChanged();
    void messagesChanged();
    void inspectorChanged();
    // The blank grid's draft and the grid's selected cell.
    void dataGridChanged();
    // One per record of choices (ZENTRA_CHOICE_RECORDS), with the results kept for its screen.
    void scalesChanged();
    void descriptivesChanged();
    void compareMeansChanged();
    void correlationChanged();
    void demographicsChanged();
    void regressionChanged();
    void dataReductionChanged();
    void multivariateChanged();
    void surveyChanged();
    void computeChanged();
    void manageVariableChanged();
    void recodeChanged();
    void cleaningChanged();
    void imputationChanged();
    void semChanged();
    void multilevelChanged();
    void latentClassChanged();
    void mediationChanged();
    void invarianceChanged();
    void survivalChanged();
    void nonparametricChanged();
    // A command for this window's shell ("showInspector", …).
    void actionRequested(const QString& action);

private:
    template <class Self, class F>
    static void visitChoiceRecords(Self& self, F& visit) {
#define ZENTRA_VISIT_RECORD(Type, record) visit(self.record);
        ZENTRA_CHOICE_RECORDS(ZENTRA_VISIT_RECORD)
#undef ZENTRA_VISIT_RECORD
    }
    static QStringList numberedHeaders(const QString& prefix, int first, int last);
    static QString researcherNoteTitle(StudioScreen screen);
    void announce(const PublishedBase& property) override;
    void emitChange(StateChange change);

    // Holds back the change signals while a step writes many fields (adopting a data set writes
    // dozens): each signal that was due is sent once when the outermost batch ends, so the window
    // and its screens refresh once per step rather than once per field. Callers still find
    // everything refreshed when the step returns.
    class AnnouncementBatch {
    public:
        explicit AnnouncementBatch(StudioState& state);
        ~AnnouncementBatch();
        AnnouncementBatch(const AnnouncementBatch&) = delete;
        AnnouncementBatch& operator=(const AnnouncementBatch&) = delete;

    private:
        StudioState& state_;
    };

    void rememberRecentProject(const QString& path);

    // Bookkeeping of the data operations (studio_state_data_ops.cpp).
    using CardMessage = Published<std::optional<QString>>;
    using CardOutcome = Published<std::optional<DataOpOutcome>>;
    DataOpResult reportDataOp(CardMessage& message, CardOutcome& outcome, DataOpOutcome kind, const QString& sentence);
    // Stores the data set as the one-level undo snapshot under `label`; a rename or deletion
    // (`variableChange`) also keeps the item sets and speaks through the manage-variable card.
    void takeDataChangeUndo(const QString& label, bool variableChange);
    // Appends a line to the transformation log; while the change holds the undo snapshot, the
    // line is the change's own and leaves the log again when the change is undone.
    void logDataChange(const QString& line);
    void appendDerivedVariable(const QString& name, const std::vector<std::string>& values, VariableKind kind,
                               const QString& warning);
    // What appendDerivedVariable does to the data set, on any copy of one (safe on a worker).
    static void appendDerivedColumn(ImportedDataset& data, const QString& name, const std::vector<std::string>& values,
                                    VariableKind kind, const QString& warning);
    // False (and nothing changed) when no column and variable have the name.
    bool replaceColumnValues(const QString& name, const std::vector<std::string>& values, const QString& warning);
    DataOpResult finishCompute(const std::vector<std::optional<double>>& values, const QString& detail);
    std::vector<std::vector<std::optional<double>>> rowMatrix(const std::vector<DataVariable>& variables,
                                                              bool reflectReverseCoded) const;
    // The remove half of deleting a grid column (callers have dealt with the undo snapshot).
    void removeGridColumn(std::int64_t index);
    // Where the log stood when the snapshot was taken and the lines its change wrote since.
    // Valid only while the snapshot is the one takeDataChangeUndo stored: any other write of
    // dataChangeUndo forgets it (see announce).
    bool undoRecordValid_ = false;
    bool takingDataChangeUndo_ = false;
    qsizetype undoLogFrom_ = 0;
    QStringList undoLogLines_;
    bool undoIsVariableChange_ = false;
    std::vector<ScaleItemClassification> undoClassifications_;
    enum class AutosaveStep { none, write, discard };
    AutosaveStep nextAutosaveStep() const;
    void autosaveInBackground();
    // Re-derives the grid's variable records after an edit, keeping what the user set on
    // columns whose header did not change. Only the records are kept from before the edit: a
    // copy of every cell per keystroke would make typing into a large grid crawl.
    void refreshGridMetadata(ImportedDataset& data, const std::vector<DataVariable>& before) const;

    // Imputation bookkeeping (studio_state_imputation.cpp).
    // The model's variables in data set order, and how many missing cells their records count.
    struct ImputationModel {
        std::vector<std::string> names;
        std::int64_t recordedMissing = 0;
    };
    ImputationModel impModelNamesColumns(const QSet<QString>& targets) const;
    void runSingleImputation(const ImputationModel& model, const QSet<QString>& targets);
    // The data set the last chained-equation result was made for.
    std::int64_t impResultRows_ = 0;
    std::uint64_t impResultGeneration_ = 0;
    // Lets go of an imputation result on a worker: the m completed copies of a large data set
    // are millions of blocks, whose release would stall the window.
    void releaseImputationResult(std::shared_ptr<const MultipleImputationResult> result);
    // The exploratory completed columns made in the background, and their write-back.
    struct ExploratoryColumns;
    void landExploratoryColumns(const MultipleImputationResult& result, ExploratoryColumns& made, std::uint64_t revision);

    struct ActiveRun {
        std::uint64_t token = 0;
        std::uint64_t generation = 0;  // the data set generation it started on
        BackgroundRun run;
        std::shared_ptr<RunControl> control;
    };
    void finishBackgroundRun(std::uint64_t token, RunWriteBack writeBack);
    // Stops the runs that started on an older data set: their results would describe other data.
    void abandonStaleRuns();
    void refreshBusyState();

    StudioServices services_;
    std::vector<ActiveRun> activeRuns_;
    std::uint64_t lastRunToken_ = 0;
    // Completions queued to the GUI thread check it, so a window closed meanwhile is left alone.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::weak_ptr<ReportEditorLink> reportEditor_;
    AutosaveSlot autosaveSlot_;
    std::shared_ptr<AutosaveWriter> autosaveWriter_ = std::make_shared<AutosaveWriter>();
    QTimer* autosaveTimer_ = nullptr;  // restarted by each change of the work once turned on
    std::uint64_t autosaveRevision_ = 0;   // counts changes of what the autosave file keeps
    std::uint64_t autosavedRevision_ = 0;  // the revision last written or discarded
    bool autosaveDiscarded_ = false;       // … and which of the two
    std::uint64_t projectRevision_ = 0;    // the revision a project file holds (saved or opened)
    bool autosaveRunning_ = false;         // a background write has not finished yet
    bool autosaveAgain_ = false;           // the timer fired meanwhile
    std::uint64_t datasetGeneration_ = 0;
    std::uint64_t dataRevision_ = 0;
    // The cleaning card asks for its two reports at every redraw: kept for the column's numbers
    // (shared while the column is unchanged, whatever else changes) and the choices they were
    // made from (the outlier fences sort the whole column).
    struct CleaningReportKey {
        std::shared_ptr<const ColumnNumbers> numbers;
        QString variable, lower, upper;
        OutlierMethod method = OutlierMethod::iqr;
        bool operator==(const CleaningReportKey&) const = default;
    };
    mutable std::optional<std::pair<CleaningReportKey, std::optional<OutOfRangeReport>>> clRangeCache_;
    mutable std::optional<std::pair<CleaningReportKey, std::optional<OutlierReport>>> clOutlierCache_;
    std::uint64_t workRevision_ = 0;
    std::uint64_t savedWorkRevision_ = 0;
    int batchDepth_ = 0;
    std::uint64_t heldChanges_ = 0;  // one bit per StateChange
};

}  // namespace zentra

#undef ZENTRA_PUBLISHED
#undef ZENTRA_CHOICE
