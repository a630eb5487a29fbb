#pragma once

// Builds the presentation packet from a window's state. Reads the state and never changes it;
// every call copies what it needs, classifies every staged finding again and reruns the
// reliability analysis of every scale, so two calls with unchanged state give equal records
// except for the moment they were built.

#include "app/review/review_packet.h"
#include "core/describe/scale_scores.h"
#include "core/model/imported_dataset.h"

#include <QSet>

#include <optional>
#include <vector>

namespace zentra {

class StudioState;

namespace ReviewPacketBuilder {

// The number of data rows the packet's preview carries at most.
inline constexpr int previewRowLimit = 24;
// What the export panel and the live-link sheet say about it.
inline QString previewSentence() { return QStringLiteral("The packet holds up to 24 rows of the data."); }

// Everything a packet is built from, copied from the window's state on the GUI thread (cheaply:
// the data set's cells and Qt's containers are shared until one side changes them), so the build
// itself can run on a worker while the window goes on. It reads like the state it came from.
class PacketSource {
public:
    explicit PacketSource(const StudioState& state);

    const ImportedDataset& dataset() const { return dataset_; }
    const QString& constructName() const { return constructName_; }
    const QSet<QString>& reverseCodedItemNames() const { return reverseCoded_; }
    ReliabilityMissingDataRule reliabilityMissingDataRule() const { return missingDataRule_; }
    ScaleScoreMethod scaleScoreMethod() const { return scoreMethod_; }
    double minimumItemCompletion() const { return minimumItemCompletion_; }
    bool surveyWeightsActive() const { return weightsActive_; }
    const QString& svWeight() const { return svWeight_; }
    const QString& svStrata() const { return svStrata_; }
    const QString& svCluster() const { return svCluster_; }
    const QString& svEstimand() const { return svEstimand_; }
    const QList<ReportItem>& reportItems() const { return reportItems_; }
    const QStringList& transformationLog() const { return transformationLog_; }

private:
    ImportedDataset dataset_;
    QString constructName_;
    QSet<QString> reverseCoded_;
    ReliabilityMissingDataRule missingDataRule_;
    ScaleScoreMethod scoreMethod_;
    double minimumItemCompletion_;
    bool weightsActive_;
    QString svWeight_, svStrata_, svCluster_, svEstimand_;
    QList<ReportItem> reportItems_;
    QStringList transformationLog_;
};

// Safe on any thread for a source copied beforehand.
ReviewBundlePayload build(const PacketSource& state, bool includeDataPreview);
// The same for the state as it stands (GUI thread).
ReviewBundlePayload build(const StudioState& state, bool includeDataPreview);
std::vector<ReviewFindingHintPayload> buildHints(const QList<ReportItem>& items);
// One entry per reliability scale of two or more items; nothing (not an empty list) without one.
std::optional<std::vector<ReliabilityScalePayload>> buildReliability(const PacketSource& state);
QString reliabilityQualityLabel(std::optional<double> alpha);

}  // namespace ReviewPacketBuilder

}  // namespace zentra
