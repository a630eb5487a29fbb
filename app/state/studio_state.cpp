#include "app/state/studio_state.h"

#include "core/model/missing_value.h"

#include <utility>

namespace zentra {

StudioState::StudioState(StudioServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

StudioState::~StudioState() {
    // Work still running for this window stops at its next stop point; its completion finds the
    // window gone and writes nothing.
    for (const ActiveRun& active : activeRuns_) active.control->cancel();
}

ImportedDataset StudioState::emptyDataset() {
    ImportedDataset empty;
    empty.name = "No dataset";
    empty.importMetadata.sourceKind = ImportSourceKind::unknown;
    empty.importMetadata.missingValueMarkers = MissingValue::displayMarkers();
    return empty;
}

QStringList StudioState::numberedHeaders(const QString& prefix, int first, int last) {
    QStringList headers;
    for (int k = first; k <= last; ++k) headers.append(prefix + QString::number(k));
    return headers;
}

void StudioState::announce(const PublishedBase& property) {
    // A snapshot stored other than by takeDataChangeUndo (or cleared) has no record of its change.
    if (&property == &dataChangeUndo && !takingDataChangeUndo_) undoRecordValid_ = false;
    // The fields a project file keeps of the user's work; anything else is recomputed or a choice.
    const bool work = &property == &dataset || &property == &reverseCodedItemNames ||
                      &property == &unreliableItemNames || &property == &transformationLog ||
                      &property == &reportItems || &property == &reportRTFData;
    if (work) ++workRevision_;
    if (&property == &dataset) ++dataRevision_;
    if (work || &property == &researcherNotes) {
        ++autosaveRevision_;
        // Restarted by every change: the write waits until the user pauses.
        if (autosaveTimer_) autosaveTimer_->start();
    }
    if (batchDepth_ > 0) {
        heldChanges_ |= 1u << static_cast<unsigned>(property.change());
        return;
    }
    emitChange(property.change());
}

void StudioState::emitChange(StateChange change) {
    switch (change) {
    case StateChange::dataset: emit datasetChanged(); break;
    case StateChange::selection: emit selectionChanged(); break;
    case StateChange::report: emit reportChanged(); break;
    case StateChange::busy: emit busyChanged(); break;
    case StateChange::messages: emit messagesChanged(); break;
    case StateChange::inspector: emit inspectorChanged(); break;
    case StateChange::screenState: emit screenStateChanged(); break;
    }
}

StudioState::AnnouncementBatch::AnnouncementBatch(StudioState& state) : state_(state) { ++state_.batchDepth_; }

StudioState::AnnouncementBatch::~AnnouncementBatch() {
    if (--state_.batchDepth_ > 0) return;
    // In the order of the change kinds; a listener that writes the state again is heard at once.
    const std::uint32_t held = std::exchange(state_.heldChanges_, 0u);
    for (StateChange change : {StateChange::dataset, StateChange::selection, StateChange::report, StateChange::busy,
                               StateChange::messages, StateChange::inspector, StateChange::screenState}) {
        if (held & (1u << static_cast<unsigned>(change))) state_.emitChange(change);
    }
}

void StudioState::resetAnalysisState() {
    // Has-run flags and kept results.
    cmHasRun.set(false);
    cmAssumptionFindings.set(std::nullopt);
    cmFit.set(nullptr);
    regHasRun.set(false);
    regAssumptionFindings.set(std::nullopt);
    drHasRun.set(false);
    mvHasRun.set(false);
    svHasRun.set(false);
    npHasRun.set(false);
    semHasRun.set(false);
    semResult.set(std::nullopt);
    semMessage.set(std::nullopt);

    // Multilevel.
    mlHasRun.set(false);
    mlOutcome.set({});
    mlCluster.set({});
    mlCluster2.set({});
    mlTime.set({});
    mlPredictors.set({});
    mlRandomSlope.set({});
    mlCorrelateRandom.set(true);
    mlStructure.set(MultilevelStructureKind::nested);

    // Latent class, profile and factor mixture.
    lcHasRun.set(false);
    lcItems.set({});
    lcClassCount.set(2);
    lcKind.set(LatentScreenKind::profile);
    lcSweepRows.set(std::nullopt);
    fmHasRun.set(false);
    fmDisplayNames.set({});

    // Mediation and moderation.
    medMode.set(MediationScreenMode::mediation);
    medX.set({});
    medM.set({});
    medW.set({});
    medY.set({});
    medCovariates.set({});
    medHasRun.set(false);
    medResult.set(std::nullopt);
    modResult.set(std::nullopt);

    // Invariance.
    invItems.set({});
    invGroup.set({});
    invHasRun.set(false);

    // Survival.
    survHasRun.set(false);
    survKMResult.set(std::nullopt);
    survCoxResult.set(std::nullopt);
    survEventCoding.set(std::nullopt);
    survTime.set({});
    survEvent.set({});
    survGroup.set({});
    survPredictors.set({});
    survMode.set(SurvivalAnalysisMode::kaplanMeier);

    // Compare-means choices.
    cmOutcome.set({});
    cmGrouping.set({});
    cmGroup1.set({});
    cmGroup2.set({});
    cmPairBefore.set({});
    cmPairAfter.set({});
    cmAncovaOutcome.set({});
    cmAncovaGroup.set({});
    cmAncovaCovariates.set({});
    rmColumns.set({});

    // Correlation, demographics, regression, data-reduction and multivariate choices.
    corrX.set({});
    corrY.set({});
    corrControl.set({});
    corrMatrixVars.set({});
    demoVars.set({});
    demoGroup.set({});
    regOutcome.set({});
    regPredictors.set({});
    drItems.set({});
    mvVars.set({});
    mvGroup.set({});
    mvSetX.set({});
    mvSetY.set({});

    // Runs that started on older data are stopped (their results would describe that data), so
    // the window is usable at once; a run on the current data keeps the busy state.
    abandonStaleRuns();

    dataChangeUndo.set(std::nullopt);
    dataChangeUndoLabel.set({});

    // The survey design is switched off; the estimand is a method choice and stays.
    svWeight.set({});
    svStrata.set({});
    svCluster.set({});
    svVar.set({});
    surveyWeightsActive.set(false);

    // Nonparametric choices.
    npOutcome.set({});
    npGroup.set({});
    npG1.set({});
    npG2.set({});
    npBefore.set({});
    npAfter.set({});
    npRowCat.set({});
    npColCat.set({});
    npGoFVar.set({});
    npFriedmanItems.set({});

    // Imputation choices.
    impTargets.set({});
    impPredictors.set({});
    impRegOutcome.set({});
    impRegPredictors.set({});
    impCorrX.set({});
    impCorrY.set({});
    impTarget.set({});
    // Imputation results describe the old data.
    impResult.set(nullptr);
    impPooled.set(std::nullopt);
    impPooledCoefs.set({});
    impPooledCorr.set(std::nullopt);

    // Cleaning, compute, recode and SEM inputs.
    clVar.set({});
    clLower.set({});
    clUpper.set({});
    cvSources.set({});
    cvVarA.set({});
    cvVarB.set({});
    rcSource.set({});
    semModel.set({});

    // Outcome messages.
    cvMessage.set(std::nullopt);
    cvOutcome.set(std::nullopt);
    rcMessage.set(std::nullopt);
    rcOutcome.set(std::nullopt);
    clMessage.set(std::nullopt);
    clOutcome.set(std::nullopt);
    impMessage.set(std::nullopt);
    projectMessage.set(std::nullopt);
    projectError.set(std::nullopt);
}

void StudioState::clearReport() {
    reportItems.set({});
    reportRTFData.set(std::nullopt);
    reportEdited.set(false);
    if (const auto editor = reportEditor_.lock()) editor->showDocument(std::nullopt);
}

}  // namespace zentra
