#include "app/screens/shared/weighted_card_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/screens/shared/data_screen_widgets.h"

#include <QVBoxLayout>

namespace zentra {

QWidget* weightedCardWidget(const WeightedCardModel& model, const WeightedCardActions& actions, QWidget* parent) {
    auto* card = new StudioCard(model.title, model.tag, parent);
    card->setObjectName(model.objectName);
    QVBoxLayout* body = card->bodyLayout();
    body->setSpacing(12);
    if (!model.tiles.empty()) {
        auto* grid = new ReflowGrid(150, 4, 12, card);
        grid->setObjectName(model.objectName + QStringLiteral("Tiles"));
        for (const TileText& t : model.tiles) {
            auto* tile = new MetricTile(t.title, t.value, t.detail, t.symbol, grid);
            // A long interval wraps inside its tile instead of widening its column.
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            grid->addItem(tile);
        }
        body->addWidget(grid);
    }
    for (const LineText& line : model.lines) body->addWidget(evidenceLine(line, card));
    if (model.item && actions) {
        if (QWidget* bar = actions(*model.item, card)) body->addWidget(bar);
    }
    return card;
}

}  // namespace zentra
