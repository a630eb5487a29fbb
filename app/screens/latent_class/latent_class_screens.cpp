/*
 * Builds the latent mixture setup panel and the results page with its class comparison, both
 * driven by StudioState. Panel clicks go through hooks that write the state, and
 * latentClassChanged leads back to a new model or page, so no hook updates a widget directly.
 * There are two ways to change the class count: the panel's picker invalidates the setup, while a
 * row button in the comparison sets the count and runs the fit at once. The state is held by
 * reference and must outlive both widgets.
 */
#include "app/screens/latent_class/latent_class_screens.h"

#include "app/kit/cards.h"
#include "app/screens/shared/fit_screen.h"
#include "app/screens/shared/latent_setup_widgets.h"
#include "app/state/studio_state.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

namespace widgets = LatentSetupWidgets;

namespace {

// Indexed by segment position, so the order must match the labels Profiles, Classes, Factor
// mixture given to segmented() in rebuild(). The selected segment and kindButton() cast the enum
// value to an index, so the enum has to number its kinds in this same order.
constexpr LatentScreenKind latentKinds[3] = {LatentScreenKind::profile, LatentScreenKind::classes, LatentScreenKind::factorMixture};

}  // namespace

LatentClassSetupPanel::LatentClassSetupPanel(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Latent mixture setup"));
    column_ = widgets::column(this, QStringLiteral("Latent mixture"));
}

void LatentClassSetupPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hooks_.shown) hooks_.shown();
}

// Null until the first rebuild has filled kinds_, and for a kind whose value lies beyond the last
// segment.
QPushButton* LatentClassSetupPanel::kindButton(LatentScreenKind kind) const {
    const auto index = static_cast<size_t>(kind);
    return index < kinds_.size() ? kinds_[index] : nullptr;
}

QPushButton* LatentClassSetupPanel::itemButton(const QString& name) const {
    return body_ ? body_->findChild<QPushButton*>(QStringLiteral("item_") + name) : nullptr;
}

// The comparison with the stored model keeps the widgets alive when a state change does not alter
// what the panel shows.
void LatentClassSetupPanel::setModel(const LatentClassSetupModel& model) {
    if (model_ && *model_ == model) return;
    model_ = model;
    rebuild();
}

void LatentClassSetupPanel::rebuild() {
    const LatentClassSetupModel& m = *model_;
    QVBoxLayout* layout = nullptr;
    QWidget* body = widgets::newBody(column_->parentWidget(), layout);
    layout->addWidget(widgets::field(
        QStringLiteral("MODE"),
        widgets::segmented({QStringLiteral("Profiles"), QStringLiteral("Classes"), QStringLiteral("Factor mixture")},
                           static_cast<int>(m.kind), kinds_, body),
        body));
    for (size_t i = 0; i < kinds_.size(); ++i) {
        const LatentScreenKind kind = latentKinds[i];
        connect(kinds_[i], &QPushButton::clicked, this, [this, kind] {
            if (hooks_.chooseKind) hooks_.chooseKind(kind);
        });
    }
    // Maps a count of 2 to 6 onto picker entries 0 to 4: 4 classes select entry 2, and an
    // out-of-range 9 is clamped to 6 and selects entry 4. The clamp affects only what is
    // displayed, not the count in the state.
    classCount_ = widgets::picker({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")},
                                  static_cast<int>(std::clamp<std::int64_t>(m.classCount, 2, 6) - 2), QStringLiteral("Number of classes"),
                                  body);
    // The inverse of the mapping above: entry 2 reports 4 classes.
    connect(classCount_, &QComboBox::activated, this, [this](int chosen) {
        if (hooks_.chooseClassCount) hooks_.chooseClassCount(chosen + 2);
    });
    layout->addWidget(widgets::field(QStringLiteral("NUMBER OF CLASSES"), classCount_, body));

    auto* rows = new QWidget(body);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    for (const auto& indicator : m.indicators) {
        QPushButton* button = nullptr;
        rowsLayout->addWidget(
            widgets::tickRow(indicator.name, indicator.checked, QString::number(indicator.levels) + QStringLiteral(" levels"), button, rows));
        // Copied for the handler, because indicator refers into model_ and does not survive the
        // next setModel().
        const QString name = indicator.name;
        connect(button, &QPushButton::clicked, this, [this, name] {
            if (hooks_.toggleItem) hooks_.toggleItem(name);
        });
    }
    layout->addWidget(widgets::field(QStringLiteral("INDICATORS"), rows, body));
    layout->addWidget(widgets::note(m.note, body));
    run_ = widgets::runButton(m.runLabel, m.runEnabled, body);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    layout->addWidget(run_);  // full width, as every setup panel's Run button: it wraps in a narrow inspector
    // The old pointer belongs to the body being replaced. Clearing it first makes sweepButton()
    // return null whenever the model shows no comparison button.
    sweep_ = nullptr;
    if (m.showsSweep) {
        sweep_ = borderedButton(QStringLiteral("Compare 2–6 classes"), QStringLiteral("chart.bar.doc.horizontal"), body);
        sweep_->setObjectName(QStringLiteral("sweepButton"));
        // Preferred lets the button become narrower than its size hint, so its long label does not
        // set a minimum width for the panel. The vertical policy stays as it was.
        sweep_->setSizePolicy(QSizePolicy::Preferred, sweep_->sizePolicy().verticalPolicy());
        sweep_->setEnabled(m.sweepEnabled);
        connect(sweep_, &QPushButton::clicked, this, [this] {
            if (hooks_.sweep) hooks_.sweep();
        });
        layout->addWidget(sweep_);
    }
    // The swap comes last, once the new body is complete; until here body_ still refers to the
    // previous one.
    widgets::replaceBody(column_, body_, body);
}

QWidget* makeLatentClassScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    FitResultView::Actions actions = fitActions(context, [&state] { state.lcSeed(); });
    // Handles a row's button in the comparison card. Clicks from other cards, during a computation
    // or without comparison results are ignored.
    actions.rowButton = [&state](const QString& card, int row) {
        if (card != LatentClassPresenter::sweepCardName || state.isComputing() || !state.lcSweepRows()) return;
        // The row number counts the listed rows, not the raw results, so the same listing is
        // derived again before indexing. With five rows listed, row 4 is the last one accepted.
        const std::vector<LatentSweepRow> listed = LatentClassPresenter::listedSweepRows(*state.lcSweepRows());
        if (row < 0 || static_cast<size_t>(row) >= listed.size()) return;
        // Picking K from the comparison keeps the comparison: the class count changes without
        // the setup change that would clear it, and the fit lands under it.
        state.lcClassCount.set(listed[static_cast<size_t>(row)].k);
        state.runLatentClass();
    };
    auto* view = new FitResultView(QStringLiteral("Latent class"), std::move(actions));
    followFitState(state, &StudioState::latentClassChanged, view, [&state, view] { view->setPage(LatentClassPresenter::present(LatentClassPresenter::snapshot(state))); });
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

QWidget* makeLatentClassSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    LatentClassSetupPanel::Hooks hooks;
    hooks.chooseKind = [&state](LatentScreenKind kind) {
        if (kind == state.lcKind()) return;
        state.lcKind.set(kind);
        state.lcInvalidate();
        // The new kind offers other indicators: start its selection afresh.
        state.lcItems.set({});
        // Must follow both the new kind and the emptied selection, so that seeding starts from
        // those and not from the previous kind's items.
        state.lcSeed();
    };
    // Unlike the comparison's row button, this goes through lcInvalidate(), so picking a count
    // here also drops the comparison. Picking the current count again changes nothing.
    hooks.chooseClassCount = [&state](std::int64_t k) {
        if (k == state.lcClassCount()) return;
        state.lcClassCount.set(k);
        state.lcInvalidate();
    };
    hooks.toggleItem = [&state](const QString& name) {
        QSet<QString> items = state.lcItems();
        if (!items.remove(name)) items.insert(name);
        state.lcItems.set(items);
        state.lcInvalidate();
    };
    hooks.run = [&state] {
        // The kind is read at the click, not when the panel is built. Profiles and classes share
        // one run call; only the factor mixture has its own.
        if (state.lcKind() == LatentScreenKind::factorMixture) state.runFactorMixture();
        else state.runLatentClass();
    };
    hooks.sweep = [&state] { state.runLatentSweep(); };
    hooks.shown = [&state] { state.lcSeed(); };
    auto* panel = new LatentClassSetupPanel(std::move(hooks));
    followFitState(state, &StudioState::latentClassChanged, panel, [&state, panel] { panel->setModel(LatentClassPresenter::presentSetup(state)); });
    return panel;
}

void registerLatentClassScreens(ScreenRegistry& registry) {
    registry.add(StudioScreen::latentClass, {makeLatentClassScreen, makeLatentClassSetup, {}});
}

}  // namespace zentra
