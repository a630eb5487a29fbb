/*
 * Shows a summary of the dataset and the report: a header, a row of tiles and, when there is one,
 * the latest finding. The page keeps no model of its own; each dataset or report change presents
 * the state afresh and rebuilds the whole content.
 */
#include "app/screens/overview/overview_view.h"

#include "app/kit/cards.h"
#include "app/state/screens/overview_presenter.h"
#include "app/state/studio_state.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zentra {

OverviewView::OverviewView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    connect(&state_, &StudioState::datasetChanged, this, &OverviewView::rebuild);
    connect(&state_, &StudioState::reportChanged, this, &OverviewView::rebuild);
    // The signals report later changes only, so the first drawing has to be asked for here.
    rebuild();
}

void OverviewView::rebuild() {
    const OverviewModel model = overviewModel(state_.dataset(), state_.reportItems());
    // New widgets go between beginContent and finishContent, with the column's parent widget as
    // their owner.
    QVBoxLayout* column = beginContent(18);
    QWidget* content = column->parentWidget();
    column->addWidget(new WorkspaceHeader(model.eyebrow, model.title, model.subtitle, content));
    column->addLayout(tileRow(model.tiles, content));
    if (model.latestFinding) {
        auto* card = new StudioCard(QStringLiteral("Latest finding"), QStringLiteral("Report"), content);
        card->setObjectName(QStringLiteral("latestFindingCard"));
        auto* title = new QLabel(model.latestFinding->title, card);
        // QLabel guesses the format by default, so a title containing markup would be rendered as
        // rich text; plain text shows it literally.
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setFont(kitFont(15, QFont::DemiBold));
        title->setObjectName(QStringLiteral("latestFindingTitle"));
        auto* summary = new QLabel(model.latestFinding->apaSummary, card);
        summary->setTextFormat(Qt::PlainText);
        summary->setWordWrap(true);
        summary->setFont(kitFont(13));
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        summary->setObjectName(QStringLiteral("latestFindingSummary"));
        setSecondaryText(summary);
        card->bodyLayout()->setSpacing(6);
        card->bodyLayout()->addWidget(title);
        card->bodyLayout()->addWidget(summary);
        column->addWidget(card);
    }
    // The stretch takes the spare height and keeps the cards at the top.
    column->addStretch(1);
    finishContent();
}

}  // namespace zentra
