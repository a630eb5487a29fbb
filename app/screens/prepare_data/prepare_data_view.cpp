/*
 * Lays out the five variable cards above a transformation history and keeps them in step with one
 * shared state. Changes travel in one direction: the state emits a signal, and the page passes it
 * on to the cards, which read the state again. A data set change also rebuilds the history, while
 * the other signals only sync the cards. Seeding of empty choices happens when the page is shown,
 * or when a data change leaves a visible page with numeric variables but no chosen source. The
 * seeding_ flag keeps the two from nesting.
 */
#include "app/screens/prepare_data/prepare_data_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/tab_order.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/studio_state.h"

#include <QVBoxLayout>

namespace zentra {

PrepareDataView::PrepareDataView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    setObjectName(QStringLiteral("prepareDataView"));
    // Its cards rebuild parts of themselves (a variable list inside a card, too): Tab order is
    // kept for the whole page.
    TabOrder::markPage(this);
    QVBoxLayout* page = beginContent(18);
    // The cards are created inside the widget that carries the page layout, not directly in this
    // view.
    QWidget* content = page->parentWidget();
    page->addWidget(new WorkspaceHeader(PrepareDataPresenter::headerEyebrow(), PrepareDataPresenter::headerTitle(), PrepareDataPresenter::headerSubtitle(), content));
    compute_ = new ComputeVariableCard(state_, content);
    page->addWidget(compute_);
    manage_ = new ManageVariableCard(state_, content);
    page->addWidget(manage_);
    recode_ = new RecodeVariableCard(state_, content);
    page->addWidget(recode_);
    score_ = new ComputedScoreCard(state_, content);
    page->addWidget(score_);
    grouped_ = new GroupedVariableCard(state_, content);
    page->addWidget(grouped_);
    // The zero in the tag is a placeholder until rebuildHistory() sets the real count.
    history_ = prepWrapTitle(new StudioCard(QStringLiteral("Transformation history"), PrepareDataPresenter::historyTag(0), content));
    history_->setObjectName(QStringLiteral("historyCard"));
    historyBody_ = new QWidget(history_);
    prepColumn(historyBody_, 10);
    history_->bodyLayout()->addWidget(historyBody_);
    page->addWidget(history_);
    page->addStretch(1);
    finishContent();
    // No signal announces the log that already exists, so the first fill is done directly.
    rebuildHistory();

    // Connected last, because the handlers use every card pointer without a null check.
    connect(&state_, &StudioState::datasetChanged, this, &PrepareDataView::dataChanged);
    connect(&state_, &StudioState::messagesChanged, this, &PrepareDataView::sync);
    for (auto record : {&StudioState::scalesChanged, &StudioState::computeChanged, &StudioState::manageVariableChanged,
                        &StudioState::recodeChanged})
        connect(&state_, record, this, &PrepareDataView::sync);
}

void PrepareDataView::showEvent(QShowEvent* event) {
    DataScreenPage::showEvent(event);
    seed();
}

void PrepareDataView::seed() {
    // The state calls below may emit signals that lead back here or to dataChanged(), so a nested
    // run ends at once.
    if (seeding_) return;
    seeding_ = true;
    // The compute and recode seeds need a numeric variable; the analysis defaults are refreshed
    // either way.
    if (!state_.numericVariables().empty()) {
        state_.cvSeed();
        state_.rcSeed();
    }
    state_.refreshAnalysisDefaults();
    seeding_ = false;
}

void PrepareDataView::dataChanged() {
    compute_->dataChanged();
    recode_->dataChanged();
    score_->dataChanged();
    grouped_->dataChanged();
    manage_->sync();
    rebuildHistory();
    // A data set that gains its first numeric variable while the screen is shown seeds the cards.
    if (isVisible() && !seeding_ && !state_.numericVariables().empty() &&
        (state_.rcSource().isEmpty() || state_.cvVarA().isEmpty())) {
        // Raised around the seeds so that a data change emitted by them does not start another
        // round.
        seeding_ = true;
        state_.cvSeed();
        state_.rcSeed();
        seeding_ = false;
    }
}

void PrepareDataView::sync() {
    compute_->sync();
    manage_->sync();
    recode_->sync();
    score_->sync();
    grouped_->sync();
}

void PrepareDataView::rebuildHistory() {
    steps_ = PrepareDataPresenter::history(state_.transformationLog());
    history_->setTag(PrepareDataPresenter::historyTag(steps_.size()));
    // The cast holds because the constructor gave historyBody_ its layout through prepColumn().
    auto* layout = static_cast<QVBoxLayout*>(historyBody_->layout());
    prepClearRows(layout);
    if (steps_.empty()) {
        const LineText empty = PrepareDataPresenter::historyEmptyState();
        auto* view = new EmptyStateView(empty.symbol, empty.title, empty.detail, fixedColor(Palette::veritraceBlue()), historyBody_);
        view->setObjectName(QStringLiteral("historyEmpty"));
        layout->addWidget(view);
        return;
    }
    for (const PrepareDataPresenter::HistoryStep& step : steps_) {
        // The newest step gets the brand color and older ones the muted tint, which is passed as a
        // function and not as a fixed color.
        auto* line = new EvidenceLine(step.symbol, step.title, step.detail,
                                      step.newest ? fixedColor(Palette::veritraceBlue()) : ColorSource(prepSecondaryTint),
                                      std::nullopt, historyBody_);
        line->setObjectName(QStringLiteral("historyStep"));
        layout->addWidget(line);
    }
}

}  // namespace zentra
