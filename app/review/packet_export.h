#pragma once

// Takes the presentation packet out of the window: saves it as a ".zpk" file, keeps the packet
// the live link serves, and after a save runs the plain-language pass, which asks the drafting
// backend for one explanation per finding and writes the file again with them.
//
// Outcomes reach the user through the state's projectMessage, packetExportMessage (the export
// screen's tablet card) and importError; a failure also clears the footer's saveStatusMessage.

#include "app/review/review_packet.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zentra {

class DraftingBackend;
class StudioState;

// What the save panel is asked for.
struct PacketSaveRequest {
    QString title;
    QString message;
    QString proposedName;  // the data set's name + ".zpk"
    QString startFolder;   // the last export's folder; empty for the panel's own default
};

class ReviewPacketExporter final : public QObject {
    Q_OBJECT
public:
    // The chosen file, or nothing when the panel was cancelled.
    using FileChooser = std::function<std::optional<QString>(const PacketSaveRequest&)>;

    ReviewPacketExporter(StudioState& state, std::shared_ptr<DraftingBackend> drafting, FileChooser chooser,
                         QObject* parent = nullptr);
    ~ReviewPacketExporter() override;

    // Saves the packet, stores its live form and starts the plain-language pass. Messages as above.
    void exportToTablet(bool includeDataPreview = true);
    // A fresh packet for starting the live link: its live form, or nothing when the window is empty
    // (the state then says so) or the packet cannot be encoded. Stored as the latest payload too.
    std::optional<QByteArray> packetForPresenting();
    // Rebuilds the packet the live link serves; a packet that cannot be encoded keeps the old one.
    void publishLive();
    // For the running link, on every change of the report: rebuilds the served packet only when
    // the staged findings differ from those of the newest packet (a renamed finding too), on a
    // worker from a copy of the state. Changes that come while a build runs are folded into one
    // build after it, so typing in the report document costs the GUI thread a comparison.
    void followStagedFindings();
    // True while such a build runs or waits to start.
    bool isRebuildingLive() const { return liveBuildRunning_ || liveBuildQueued_; }

    // The latest live form, or nothing before the first packet.
    const std::optional<QByteArray>& latestPayload() const { return latest_; }
    // Clears the live payload (the link stopped).
    void clearLatestPayload();
    // True while a plain-language pass runs.
    bool isFinishing() const { return passesRunning_ > 0; }

    // The empty-window messages.
    static QString nothingToExportMessage();
    static QString nothingToPresentMessage();
    // The settings key of the last export's folder.
    static QString lastFolderKey();
    // The plain-language pass over a packet's hints, on the calling thread: one request per hint
    // whose finding is found, in order; a failed or empty answer leaves the hint as it was.
    static std::optional<std::vector<ReviewFindingHintPayload>> enrichPlainLanguage(
        std::optional<std::vector<ReviewFindingHintPayload>> hints, const QList<ReportItem>& findings,
        DraftingBackend& backend, const std::function<bool()>& cancelled);

signals:
    void latestPayloadChanged();
    // A plain-language pass ended and set the final message.
    void plainLanguageFinished();

private:
    bool windowIsEmpty() const;
    void reportEmpty(const QString& message);
    // Stores a live form when its packet is newer than the stored one's.
    void offerLatest(const QByteArray& bytes, std::uint64_t generation);
    void finishPass(ReviewBundlePayload packet, QString path, std::uint64_t generation);
    void startLiveBuild();

    StudioState& state_;
    std::shared_ptr<DraftingBackend> drafting_;
    FileChooser chooser_;
    std::optional<QByteArray> latest_;
    std::uint64_t latestGeneration_ = 0;
    std::uint64_t nextGeneration_ = 1;
    int passesRunning_ = 0;
    // The staged findings of the newest live packet built or being built.
    std::optional<QList<ReportItem>> liveFindings_;
    bool liveBuildQueued_ = false;
    bool liveBuildRunning_ = false;
    bool liveBuildAgain_ = false;
    // Set when the window goes: a pass still asking the model stops at its next finding.
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace zentra
