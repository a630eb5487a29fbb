/*
 * Turns the dataset's variables into a model of tiles and guide lines, and that model into two
 * cards. The constructor builds the page once and subscribes to datasetChanged; each signal runs
 * the same rebuild, which renews the model and then creates the widgets between beginContent and
 * finishContent.
 */
#include "app/screens/variable_types/variable_types_view.h"

#include "app/kit/cards.h"
#include "app/kit/reflow_grid.h"
#include "app/state/studio_state.h"

#include <QVBoxLayout>

namespace zentra {

VariableTypesView::VariableTypesView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    setObjectName(QStringLiteral("variableTypesView"));
    // The state is kept by reference and must outlive the view; Qt drops the connection itself
    // when either object is destroyed.
    connect(&state_, &StudioState::datasetChanged, this, &VariableTypesView::rebuild);
    rebuild();
}

void VariableTypesView::rebuild() {
    model_ = VariableTypesPresenter::present(state_.dataset().variables);
    QVBoxLayout* column = beginContent(18);
    QWidget* content = column->parentWidget();
    column->addWidget(new WorkspaceHeader(
        QStringLiteral("Instrument"), QStringLiteral("Variable roles"),
        QStringLiteral("Veritrace only needs enough role information to prevent invalid analyses: outcome, "
                       "independent/group, scale item, open-ended text, or do-not-analyze."),
        content));

    auto* assigned = new StudioCard(QStringLiteral("Assigned roles"), QStringLiteral("Editable in Instrument Map"), content);
    auto* tiles = new ReflowGrid(170, 3, 12, assigned);
    for (const TileText& t : model_.tiles) {
        auto* tile = new MetricTile(t.title, t.value, t.detail, t.symbol, tiles);
        tile->setObjectName(QStringLiteral("tile_") + t.title);
        // Ignoring the tile's own width hint leaves the column width to the grid, so a long value
        // cannot widen the page.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tiles->addItem(tile);
    }
    assigned->bodyLayout()->addWidget(tiles);
    column->addWidget(assigned);

    auto* why = new StudioCard(QStringLiteral("Why these roles matter"), QStringLiteral("Plain English"), content);
    why->bodyLayout()->setSpacing(12);
    for (const LineText& line : model_.guide) why->bodyLayout()->addWidget(evidenceLine(line, why));
    column->addWidget(why);
    column->addStretch(1);
    finishContent();
}

}  // namespace zentra
