/*
 * Shows the current dataset as one card of tiles, action buttons and outcome lines, all drawn from
 * a model computed afresh from the state. A button click goes through trigger, which either calls
 * the state or emits a signal for the window. Results are not written into the widgets by the
 * click: the page follows the state's datasetChanged and messagesChanged signals, each of which
 * rebuilds it.
 */
#include "app/screens/import_data/import_data_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/wrap_row.h"
#include "app/state/studio_state.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

// Gives each action a stable name for its button's object name, for example action_importFile,
// independent of the label on show. The return after the switch is reached only by a value outside
// the enumeration.
QString actionName(ImportAction action) {
    switch (action) {
    case ImportAction::createDataset: return QStringLiteral("createDataset");
    case ImportAction::importFile: return QStringLiteral("importFile");
    case ImportAction::reloadSample: return QStringLiteral("reloadSample");
    case ImportAction::previewRows: return QStringLiteral("previewRows");
    case ImportAction::exportCSV: return QStringLiteral("exportCSV");
    case ImportAction::saveProject: return QStringLiteral("saveProject");
    }
    return {};
}

}  // namespace

// messagesChanged matters as much as datasetChanged here, because the save status and the import
// error are inputs of the model; without it a failed export would leave the page as it was.
ImportDataView::ImportDataView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    connect(&state_, &StudioState::datasetChanged, this, &ImportDataView::rebuild);
    connect(&state_, &StudioState::messagesChanged, this, &ImportDataView::rebuild);
    rebuild();
}

// Creating and importing are passed on as signals, while the other four actions take effect on the
// state at once. A new enumerator needs a case here as well as in actionName.
void ImportDataView::trigger(ImportAction action) {
    switch (action) {
    case ImportAction::createDataset: emit createDatasetRequested(); return;
    case ImportAction::importFile: emit importFileRequested(); return;
    case ImportAction::reloadSample: state_.resetToSample(); return;
    case ImportAction::previewRows: state_.selection.set(StudioScreen::dataPreview); return;
    // A failed or cancelled export leaves its reason in importError, shown in red here.
    case ImportAction::exportCSV: state_.exportDatasetCSV(); return;
    case ImportAction::saveProject: state_.saveProject(false); return;
    }
}

void ImportDataView::rebuild() {
    // The model is local to this call, so whatever a widget needs later has to be copied out of
    // it.
    const ImportDataModel model = importDataModel(state_.dataset(), state_.saveStatusMessage(), state_.importError());
    QVBoxLayout* column = beginContent(18);
    QWidget* content = column->parentWidget();
    column->addWidget(new WorkspaceHeader(model.eyebrow, model.title, model.subtitle, content));

    auto* card = new StudioCard(model.cardTitle, model.cardTag, content);
    card->setObjectName(QStringLiteral("currentDatasetCard"));
    QVBoxLayout* body = card->bodyLayout();
    body->setSpacing(14);
    // Four tiles side by side where the card is wide enough, two over two beside the sidebar and
    // the inspector of a narrow window.
    auto* tiles = new ReflowGrid(150, 4, 12, card);
    for (const TileText& tile : model.tiles) {
        auto* widget = new MetricTile(tile.title, tile.value, tile.detail, tile.symbol, tiles);
        widget->setObjectName(QStringLiteral("tile_") + tile.title);
        tiles->addItem(widget);
    }
    body->addWidget(tiles);

    // The actions take as many lines as the card's width needs.
    auto* buttons = new WrapRow(8, card);
    buttons->setObjectName(QStringLiteral("importActions"));
    for (const ImportButtonText& b : model.buttons) {
        QPushButton* button = actionButton(b.label, b.symbol, b.prominent, buttons);
        button->setObjectName(QStringLiteral("action_") + actionName(b.action));
        // Copied by itself, because b refers into the local model, which is gone by the time the
        // button is clicked.
        const ImportAction action = b.action;
        // An action may rebuild this page; the old content is deleted later, never under the click.
        connect(button, &QPushButton::clicked, this, [this, action] { trigger(action); });
        buttons->add(button);
    }
    body->addWidget(buttons);

    // The save line stands apart from the choice below, so it can appear together with either an
    // error or the readiness lines.
    if (model.savedLine) {
        auto* saved = evidenceLine(*model.savedLine, card);
        saved->setObjectName(QStringLiteral("savedLine"));
        body->addWidget(saved);
    }
    // A pending error takes the place of the readiness lines: the verdict and the warnings are
    // left out until the error text is gone from the state.
    if (model.errorText) {
        auto* error = new QLabel(*model.errorText, card);
        error->setObjectName(QStringLiteral("importErrorText"));
        // Plain text keeps a message that happens to contain angle brackets from being read as
        // markup.
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        error->setFont(kitFont(13, QFont::DemiBold));
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPalette palette = error->palette();
        palette.setColor(QPalette::WindowText, Palette::violationRed());
        error->setPalette(palette);
        body->addWidget(error);
    } else {
        auto* readiness = new QVBoxLayout();
        readiness->setSpacing(10);
        // The verdict is optional and the warnings may be empty, so this group can end up with no
        // lines at all.
        if (model.verdict) {
            auto* verdict = evidenceLine(*model.verdict, card);
            verdict->setObjectName(QStringLiteral("verdictLine"));
            readiness->addWidget(verdict);
        }
        for (const LineText& warning : model.warnings) {
            auto* line = evidenceLine(warning, card);
            line->setObjectName(QStringLiteral("warningLine"));
            readiness->addWidget(line);
        }
        body->addLayout(readiness);
    }
    column->addWidget(card);
    column->addStretch(1);
    finishContent();
}

}  // namespace zentra
