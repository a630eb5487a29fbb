#include "app/state/studio_state.h"

#include "app/state/weighted_tests_fit.h"
#include "core/model/missing_value.h"

#include <cstddef>
#include <iterator>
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
        heldChanges_ |= std::uint64_t{1} << static_cast<unsigned>(property.change());
        return;
    }
    emitChange(property.change());
}

StudioState::ChangeSignal StudioState::signalOf(StateChange change) {
#define ZENTRA_RECORD_SIGNAL(Type, record) &StudioState::record##Changed,
    static constexpr ChangeSignal table[] = {
        &StudioState::datasetChanged,  &StudioState::selectionChanged, &StudioState::reportChanged,
        &StudioState::busyChanged,     &StudioState::messagesChanged,  &StudioState::inspectorChanged,
        &StudioState::dataGridChanged, ZENTRA_CHOICE_RECORDS(ZENTRA_RECORD_SIGNAL)};
#undef ZENTRA_RECORD_SIGNAL
    static_assert(std::size(table) == static_cast<std::size_t>(StateChange::count));
    return table[static_cast<std::size_t>(change)];
}

void StudioState::emitChange(StateChange change) { (this->*signalOf(change))(); }

StudioState::AnnouncementBatch::AnnouncementBatch(StudioState& state) : state_(state) { ++state_.batchDepth_; }

StudioState::AnnouncementBatch::~AnnouncementBatch() {
    if (--state_.batchDepth_ > 0) return;
    // In the order of the change kinds, each once; a listener that writes the state again is
    // heard at once.
    const std::uint64_t held = std::exchange(state_.heldChanges_, 0u);
    for (unsigned kind = 0; kind < static_cast<unsigned>(StateChange::count); ++kind) {
        if (held & (std::uint64_t{1} << kind)) state_.emitChange(static_cast<StateChange>(kind));
    }
}

void StudioState::resetAnalysisState() {
    // Each record of choices forgets what it chose on the old data (screen_choices.h): one
    // announced write per record.
    forEachChoiceRecord([](auto& record) { record.edit([](auto& choices) { choices.forgetData(); }); });

    // The results kept for the screens describe the old data.
    npRaoScottFit.set(std::nullopt);
    npChiSquareFit.set(std::nullopt);
    cmWeightedFit.set(std::nullopt);
    cmAssumptionFindings.set(std::nullopt);
    cmFit.set(nullptr);
    regAssumptionFindings.set(std::nullopt);
    mvFit.set(nullptr);
    svFit.set(nullptr);
    wdFit.set(nullptr);
    wcorrFit.set(nullptr);
    wregFit.set(nullptr);
    mlResult.set(std::nullopt);
    mlOrdinalResult.set(std::nullopt);
    drFit.set(nullptr);
    lcSweepRows.set(std::nullopt);
    medResult.set(std::nullopt);
    modResult.set(std::nullopt);
    lcResult.set(std::nullopt);
    fmResult.set(std::nullopt);
    invResult.set(std::nullopt);
    semResult.set(std::nullopt);
    semMessage.set(std::nullopt);
    survKMResult.set(std::nullopt);
    survCoxResult.set(std::nullopt);
    survEventCoding.set(std::nullopt);
    impResult.set(nullptr);
    impPooled.set(std::nullopt);
    impPooledCoefs.set({});
    impPooledCorr.set(std::nullopt);

    // Runs that started on older data are stopped (their results would describe that data), so
    // the window is usable at once; a run on the current data keeps the busy state.
    abandonStaleRuns();

    dataChangeUndo.set(std::nullopt);
    dataChangeUndoLabel.set({});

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
    // An edit still on its way is stored before it is cleared, so it never lands after the clear.
    flushReportEdits();
    reportItems.set({});
    reportRTFData.set(std::nullopt);
    reportEdited.set(false);
    if (const auto editor = reportEditor_.lock()) editor->showDocument(std::nullopt);
}

}  // namespace zentra
