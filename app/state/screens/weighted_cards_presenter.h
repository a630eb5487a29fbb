#pragma once

// The weighted cards shown while survey weights are on: the Descriptives screen's "Weighted
// estimates", the Correlation screen's weighted Pearson r and the Regression screen's weighted
// model, as view data built from the kept results. QtCore only.
//
// The wording follows the variance method: only a Taylor-linearised or replicate variance is
// called design-based; a naive weighted variance (weights without strata or clusters) says it
// is weighted and assumes simple random sampling. Each card lists the engine's readiness
// cautions, and a card that cannot be computed says so in one line.

#include "app/report/report_item.h"
#include "app/state/screens/regression_presenter.h"
#include "app/state/screens/screen_blocks.h"
#include "app/state/weighted_cards_fit.h"

#include <QString>

#include <optional>
#include <vector>

namespace zentra {

struct WeightedCardModel {
    QString objectName;  // for tests and the accessibility tree
    QString title;
    QString tag;
    std::vector<TileText> tiles;
    // Under the tiles: the evidence line and the readiness cautions, or the one line saying why
    // nothing could be computed.
    std::vector<LineText> lines;
    // None while computing and for a card that cannot be computed.
    std::optional<ReportItem> item;
    bool operator==(const WeightedCardModel&) const = default;
};

namespace WeightedCardsPresenter {

// The names and choices the cards print besides the kept result.
struct Design {
    QString weight;
    QString strata;
    QString cluster;
};

// The card of a result still on its way.
WeightedCardModel computingCard(const QString& title, const QString& objectName);

// Descriptives: the kept fit of the selected variable (null while it is being computed).
WeightedCardModel descriptivesCard(const WdFit* fit, const QString& variable, const Design& design);

// Correlation: the kept fit of the pair (null while it is being computed).
WeightedCardModel correlationCard(const WcorrFit* fit, const QString& x, const QString& y, const Design& design);

// Regression: the whole result block of the weighted model, or its blocked card.
RegressionResultBlock regressionBlock(RegressionModel model, const QString& outcome, const QStringList& names,
                                      const Design& design, const WregResult& result);

// The p text of the tiles and report cells: famP with every "= " removed.
QString bareP(double p);

}  // namespace WeightedCardsPresenter

}  // namespace zentra
