#pragma once

// A weighted card as the Descriptives and Correlation screens draw it: a studio card with its
// tiles (four to a row where they fit), its lines and, when it has a finding, the action bar the
// screen builds for it.

#include "app/state/screens/weighted_cards_presenter.h"

#include <functional>

class QWidget;

namespace zentra {

using WeightedCardActions = std::function<QWidget*(const ReportItem& item, QWidget* parent)>;

QWidget* weightedCardWidget(const WeightedCardModel& card, const WeightedCardActions& actions, QWidget* parent);

}  // namespace zentra
