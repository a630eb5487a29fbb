/*
 * Turns the window's state into presentation packets and delivers them as a file the user picks
 * and as the bytes the live link serves. An export writes its file at once, then a worker asks the
 * drafting backend for explanations and finishPass writes the same path again. Every build takes a
 * number from nextGeneration_, and offerLatest uses it so that results finishing out of order
 * cannot replace newer bytes. liveFindings_ holds the findings behind the last live build, which
 * lets followStagedFindings skip changes that leave them as they were. Workers get copies and
 * report back through watchers, so state_ itself is never read off the GUI thread.
 */
#include "app/review/packet_export.h"

#include "app/report/drafting_service.h"
#include "app/review/packet_builder.h"
#include "app/state/atomic_file.h"
#include "app/state/drafting_card.h"
#include "app/state/studio_state.h"
#include "app/state/suggested_file_name.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace zentra {

namespace {

// Opens with the same sentences as the finishing message in exportToTablet, so when the pass ends
// only the "Finishing" tail disappears from the screen. Keep the two wordings in step.
QString finalMessage(const QString& fileName) {
    return QStringLiteral("Exported to ") + fileName + QStringLiteral(". Open in Podium Studio on your tablet.");
}

}  // namespace

// Both drafting and chooser may be empty: without a backend each export takes the one current at
// that moment, and without a chooser an export ends as if the panel had been cancelled.
ReviewPacketExporter::ReviewPacketExporter(StudioState& state, std::shared_ptr<DraftingBackend> drafting, FileChooser chooser,
                                           QObject* parent)
    : QObject(parent), state_(state), drafting_(std::move(drafting)), chooser_(std::move(chooser)) {
}

// Raises the flag without waiting for the worker, which owns its copies of the hints and findings
// and shares ownership of the backend and of the flag itself.
ReviewPacketExporter::~ReviewPacketExporter() { closing_->store(true); }

QString ReviewPacketExporter::nothingToExportMessage() {
    return QStringLiteral("Nothing to export yet. Import data or stage at least one finding.");
}

QString ReviewPacketExporter::nothingToPresentMessage() {
    return QStringLiteral("Nothing to present yet. Import data or stage findings in the report builder.");
}

// Stored in the user's settings, so changing this text forgets the remembered folder.
QString ReviewPacketExporter::lastFolderKey() { return QStringLiteral("zentra.lastZPKExportDirectory"); }

// Looks at columns, not rows: a data set with headers and no rows still counts as something to
// export.
bool ReviewPacketExporter::windowIsEmpty() const {
    return state_.dataset().headers.empty() && state_.reportItems().isEmpty();
}

// Clears both success messages as well, so an earlier "Exported to" cannot stand beside the error.
void ReviewPacketExporter::reportEmpty(const QString& message) {
    state_.projectMessage.set(message);
    state_.saveStatusMessage.set(std::nullopt);
    state_.packetExportMessage.set(std::nullopt);
    state_.importError.set(message);
}

void ReviewPacketExporter::offerLatest(const QByteArray& bytes, std::uint64_t generation) {
    // A slow plain-language pass must not put back an older packet over one built since.
    if (latest_ && generation < latestGeneration_) return;
    // An equal generation gets through on purpose: the explained packet carries the number of the
    // export it came from and must replace that export's first live form.
    latest_ = bytes;
    latestGeneration_ = generation;
    emit latestPayloadChanged();
}

void ReviewPacketExporter::clearLatestPayload() {
    latest_.reset();
    // Forgetting the findings makes the next followStagedFindings build again even when nothing
    // was staged or changed since.
    liveFindings_.reset();
    emit latestPayloadChanged();
}

void ReviewPacketExporter::exportToTablet(bool includeDataPreview) {
    if (windowIsEmpty()) {
        reportEmpty(nothingToExportMessage());
        return;
    }
    // Built before the panel opens, so the file holds the state as it was when the export was
    // asked for. The number is taken here too; a cancelled panel merely leaves a gap, as only the
    // order of generations counts.
    ReviewBundlePayload packet = ReviewPacketBuilder::build(state_, includeDataPreview);
    const std::uint64_t generation = nextGeneration_++;

    QSettings settings;
    PacketSaveRequest request;
    request.title = QStringLiteral("Export to Tablet");
    request.message = QStringLiteral(
        "Presentation packet for Podium Studio on your tablet. Choose a name and folder: the desktop, a synced folder, or "
        "anywhere you like. ") + ReviewPacketBuilder::previewSentence();
    const QString name = safeSuggestedFileName(packet.datasetName);
    request.proposedName = (name.isEmpty() ? QStringLiteral("Presentation") : name) + QStringLiteral(".zpk");
    request.startFolder = settings.value(lastFolderKey()).toString();
    const std::optional<QString> chosen = chooser_ ? chooser_(request) : std::nullopt;
    if (!chosen || chosen->isEmpty()) return;
    const QString path = *chosen;
    // Remembered before the write, so the next panel opens in this folder even if the export
    // fails.
    settings.setValue(lastFolderKey(), QFileInfo(path).absolutePath());

    const std::optional<QByteArray> file = ReviewPacketJson::fileForm(packet);
    if (!file) {
        const QString message = QStringLiteral("Could not build the presentation packet.");
        state_.projectMessage.set(message);
        state_.importError.set(message);
        state_.saveStatusMessage.set(std::nullopt);
        state_.packetExportMessage.set(std::nullopt);
        return;
    }
    // A returned value is the reason for the failure; nothing means the file was written.
    if (const std::optional<QString> failure = AtomicFile::write(path, *file)) {
        const QString message = QStringLiteral("Export failed: ") + *failure;
        state_.projectMessage.set(message);
        state_.importError.set(message);
        state_.saveStatusMessage.set(std::nullopt);
        state_.packetExportMessage.set(std::nullopt);
        return;
    }
    const QString fileName = QFileInfo(path).fileName();
    const QString finishing = QStringLiteral("Exported to ") + fileName +
                              QStringLiteral(". Open in Podium Studio on your tablet. Finishing plain-language…");
    // The footer keeps speaking of the project: the packet's outcome is the tablet card's.
    state_.projectMessage.set(finishing);
    state_.packetExportMessage.set(finishing);
    // Offered before the pass starts, so the link need not wait for the model to get this packet.
    if (const auto live = ReviewPacketJson::liveForm(packet)) offerLatest(*live, generation);

    // The pass asks the model off the GUI thread, one finding at a time, on copies.
    ++passesRunning_;
    // Hints and findings are copied out here because the packet itself is moved into the finished
    // handler below, before the worker starts.
    auto hints = packet.reviewFindings;
    const QList<ReportItem> findings = packet.findings;
    // The backend set up in Settings at the moment of the export, unless one was given.
    std::shared_ptr<DraftingBackend> backend = drafting_ ? drafting_ : currentDraftingBackend();
    // The worker holds this shared flag rather than the exporter, which may be gone while a
    // request is still running.
    std::shared_ptr<std::atomic<bool>> closing = closing_;
    auto* watcher = new QFutureWatcher<std::optional<std::vector<ReviewFindingHintPayload>>>(this);
    // Connected before setFuture so that a pass that ends at once is not missed. With the exporter
    // as context the handler runs on its thread, and not at all once it is destroyed.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, packet = std::move(packet), path, generation]() mutable {
                packet.reviewFindings = watcher->result();
                watcher->deleteLater();
                finishPass(std::move(packet), path, generation);
            });
    watcher->setFuture(QtConcurrent::run([hints = std::move(hints), findings, backend, closing]() mutable {
        return enrichPlainLanguage(std::move(hints), findings, *backend, [closing] { return closing->load(); });
    }));
}

// Last step of an export, back on the GUI thread. The final message is set whether or not the
// rewrite succeeds, since the first write had already succeeded before the pass began.
void ReviewPacketExporter::finishPass(ReviewBundlePayload packet, QString path, std::uint64_t generation) {
    --passesRunning_;
    if (const auto file = ReviewPacketJson::fileForm(packet)) {
        // A failed rewrite leaves the first file on disk, which is still a whole packet.
        (void)AtomicFile::write(path, *file);
        if (const auto live = ReviewPacketJson::liveForm(packet)) offerLatest(*live, generation);
    }
    const QString message = finalMessage(QFileInfo(path).fileName());
    state_.projectMessage.set(message);
    state_.packetExportMessage.set(message);
    emit plainLanguageFinished();
}

std::optional<QByteArray> ReviewPacketExporter::packetForPresenting() {
    if (windowIsEmpty()) {
        reportEmpty(nothingToPresentMessage());
        return std::nullopt;
    }
    const ReviewBundlePayload packet = ReviewPacketBuilder::build(state_, true);
    const std::uint64_t generation = nextGeneration_++;
    // Recorded so that the next followStagedFindings does not rebuild what was just built.
    liveFindings_ = state_.reportItems();
    auto live = ReviewPacketJson::liveForm(packet);
    if (live) offerLatest(*live, generation);
    return live;
}

// Compares nothing first, so it also serves changes followStagedFindings ignores, such as new data
// with the same findings. An empty window is built like any other.
void ReviewPacketExporter::publishLive() {
    const ReviewBundlePayload packet = ReviewPacketBuilder::build(state_, true);
    const std::uint64_t generation = nextGeneration_++;
    liveFindings_ = state_.reportItems();
    if (const auto live = ReviewPacketJson::liveForm(packet)) offerLatest(*live, generation);
}

void ReviewPacketExporter::followStagedFindings() {
    if (liveFindings_ && *liveFindings_ == state_.reportItems()) return;
    if (liveBuildRunning_) {
        // Only a flag, however many changes arrive. If the findings return to those being built,
        // the comparison at the end of the build finds them equal and starts nothing.
        liveBuildAgain_ = true;
        return;
    }
    if (liveBuildQueued_) return;
    // Several changes in one pass of the event loop (a staged finding that also replaces the
    // document) make one build.
    liveBuildQueued_ = true;
    QTimer::singleShot(0, this, &ReviewPacketExporter::startLiveBuild);
}

void ReviewPacketExporter::startLiveBuild() {
    liveBuildQueued_ = false;
    // Compared again because packetForPresenting or publishLive may have built these findings
    // between the queueing and this call.
    if (liveFindings_ && *liveFindings_ == state_.reportItems()) return;
    // Set before the worker starts, in the same step that copies the state, so the record and the
    // packet describe the same findings.
    liveFindings_ = state_.reportItems();
    liveBuildRunning_ = true;
    const std::uint64_t generation = nextGeneration_++;
    auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        const std::optional<QByteArray> live = watcher->result();
        watcher->deleteLater();
        // Must be cleared before followStagedFindings is called below; otherwise that call would
        // see a running build, set the flag again and never start the next one.
        liveBuildRunning_ = false;
        if (live) offerLatest(*live, generation);
        if (std::exchange(liveBuildAgain_, false)) followStagedFindings();
    });
    // The capture copies the state here, on the calling thread; the worker sees only that copy.
    watcher->setFuture(QtConcurrent::run([source = ReviewPacketBuilder::PacketSource(state_)] {
        return ReviewPacketJson::liveForm(ReviewPacketBuilder::build(source, true));
    }));
}

// Hints that were absent stay absent, and an empty list or an unavailable backend returns them
// unchanged without a request.
std::optional<std::vector<ReviewFindingHintPayload>> ReviewPacketExporter::enrichPlainLanguage(
    std::optional<std::vector<ReviewFindingHintPayload>> hints, const QList<ReportItem>& findings, DraftingBackend& backend,
    const std::function<bool()>& cancelled) {
    if (!hints) return std::nullopt;
    if (hints->empty() || !backend.unavailableReason().isEmpty()) return hints;
    // Points into findings, which must therefore stay alive and unchanged for the whole call. Of
    // two findings with one id the first is used.
    QHash<QString, const ReportItem*> byId;
    for (const ReportItem& item : findings) {
        const QString id = ReportItemJson::uuidText(item.id);
        if (!byId.contains(id)) byId.insert(id, &item);
    }
    for (ReviewFindingHintPayload& hint : *hints) {
        // Stopping early keeps the explanations already received and returns the remaining hints
        // as they came.
        if (cancelled && cancelled()) break;
        const auto found = byId.constFind(hint.id);
        if (found == byId.constEnd()) continue;
        const DraftingRequest request{DraftingService::explanationInstructions(), (*found)->apaSummary};
        const DraftingOutcome outcome = backend.respond(request, {}, cancelled);
        if (outcome.error || outcome.cancelled) continue;
        const QString text = DraftingService::sanitized(outcome.text);
        // Trimming only decides whether there is an answer; the text is stored as sanitized
        // returned it.
        if (!text.trimmed().isEmpty()) hint.plainLanguage = text;
    }
    return hints;
}

}  // namespace zentra
