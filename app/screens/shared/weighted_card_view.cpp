#include "app/screens/shared/weighted_card_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/screens/shared/data_screen_widgets.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

QWidget* weightedCardWidget(const WeightedCardModel& model, const WeightedCardActions& actions, QWidget* parent) {
    auto* card = new StudioCard(model.title, model.tag, parent);
    card->setObjectName(model.objectName);
    QVBoxLayout* body = card->bodyLayout();
    body->setSpacing(12);
    if (!model.tiles.empty()) {
        // The descriptives' eleven tiles hold seven-digit totals: wider columns, fewer per row in
        // a narrow window. Four short tiles stay on one row.
        int columnWidth = model.tiles.size() > 4 ? 185 : 140;
        QList<MetricTile*> tiles;
        for (const TileText& t : model.tiles) {
            auto* tile = new MetricTile(t.title, t.value, t.detail, t.symbol);
            // Every value is one number or one interval: it is drawn smaller in a narrow tile,
            // never broken inside a number ("-.852–" over "-.757").
            tile->keepValueOnOneLine(17);
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // A value too long even at its smallest size widens the columns (fewer to a row).
            columnWidth = std::max(columnWidth, tile->oneLineMinimumWidth());
            tiles << tile;
        }
        auto* grid = new ReflowGrid(columnWidth, 4, 12, card);
        grid->setObjectName(model.objectName + QStringLiteral("Tiles"));
        for (MetricTile* tile : tiles) {
            tile->setParent(grid);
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
