#pragma once

// The Scale & Reliability screen worked out from the window's state: the item matrix handed to
// the engine (reverse-coded items reflected within their range), the tiles, the three statistics
// tables, the readout and the finding. QtCore only.

#include "app/state/screens/evidence_screen_model.h"
#include "core/describe/reliability_analyzer.h"

#include <optional>
#include <span>
#include <vector>

namespace zentra {

class StudioState;

namespace ReliabilityPresenter {

// The engine's result for the state's items, or nothing with fewer than two items.
std::optional<ReliabilityResult> analysis(const StudioState& state);
// The case-by-item matrix: one row per data set row, reverse-coded items with a complete range
// turned into minimum + maximum - x.
ReliabilityAnalyzer::ResponseMatrix itemMatrix(const StudioState& state);

EvidenceScreenModel present(const StudioState& state);
EvidenceScreenModel present(const std::optional<ReliabilityResult>& result);

// Mean, minimum, maximum, range, max/min and variance with four decimals ("--" for max/min over
// a zero minimum; six "--" for no values). Values bounded by 1 (correlations) show their mean,
// minimum and maximum without the zero before the point.
QStringList summaryStats(std::span<const double> values, bool bounded = false);
std::optional<double> scaleMeanIfDeleted(const ReliabilityResult& result, size_t item);
std::optional<double> scaleVarianceIfDeleted(const ReliabilityResult& result, size_t item);
// "excellent" from .9, "good", "acceptable", "questionable", "poor" from .5, else "unacceptable".
QString reliabilityBand(double alpha);
QString reportSentence(const ReliabilityResult& result);
ReportItem reportItem(const ReliabilityResult& result);

}  // namespace ReliabilityPresenter
}  // namespace zentra
