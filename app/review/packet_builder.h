#pragma once

// Builds the presentation packet from a window's state. Reads the state and never changes it;
// every call copies what it needs, classifies every staged finding again and reruns the
// reliability analysis of every scale, so two calls with unchanged state give equal records
// except for the moment they were built.

#include "app/review/review_packet.h"

#include <optional>
#include <vector>

namespace zentra {

class StudioState;

namespace ReviewPacketBuilder {

// The number of data rows the packet's preview carries at most.
inline constexpr int previewRowLimit = 24;
// What the export panel and the live-link sheet say about it.
inline QString previewSentence() { return QStringLiteral("The packet holds up to 24 rows of the data."); }

ReviewBundlePayload build(const StudioState& state, bool includeDataPreview);
std::vector<ReviewFindingHintPayload> buildHints(const QList<ReportItem>& items);
// One entry per reliability scale of two or more items; nothing (not an empty list) without one.
std::optional<std::vector<ReliabilityScalePayload>> buildReliability(const StudioState& state);
QString reliabilityQualityLabel(std::optional<double> alpha);

}  // namespace ReviewPacketBuilder

}  // namespace zentra
