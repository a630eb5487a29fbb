#include "app/screens/shared/weighted_card_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/screens/shared/data_screen_widgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zentra {

QWidget* weightedCardWidget(const WeightedCardModel& model, const WeightedCardActions& actions, QWidget* parent) {
    auto* card = new StudioCard(model.title, model.tag, parent);
    card->setObjectName(model.objectName);
    QVBoxLayout* body = card->bodyLayout();
    body->setSpacing(12);
    if (!model.tiles.empty()) {
        // The descriptives' eleven tiles hold seven-digit totals: wider columns, fewer per row in
        // a narrow window. Four short tiles stay on one row.
        const int columnWidth = model.tiles.size() > 4 ? 185 : 140;
        auto* grid = new ReflowGrid(columnWidth, 4, 12, card);
        grid->setObjectName(model.objectName + QStringLiteral("Tiles"));
        for (const TileText& t : model.tiles) {
            auto* tile = new MetricTile(t.title, t.value, t.detail, t.symbol, grid);
            // A long interval wraps inside its tile instead of widening its column.
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // An interval of two negative bounds ("-0.346–-0.134") has no break opportunity of
            // its own: one after the dash lets it wrap there in a narrow tile.
            if (auto* value = tile->findChild<QLabel*>(QStringLiteral("tileValue")))
                value->setText(QString(t.value).replace(QChar(0x2013), QString(QChar(0x2013)) + QChar(0x200B)));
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
