/*
 * Binds the invariance setup panel and results page to StudioState in a one-way loop. A control in
 * the panel calls a hook, the hook writes the state, and invarianceChanged brings a freshly
 * presented model back through setModel(), which rebuilds the panel's body. The panel never
 * touches the state itself. The hooks set in makeInvarianceSetup() hold a reference to the state,
 * so it must outlive the panel and the view.
 */
#include "app/screens/invariance/invariance_screens.h"

#include "app/screens/shared/fit_screen.h"
#include "app/screens/shared/latent_setup_widgets.h"
#include "app/state/studio_state.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

namespace widgets = LatentSetupWidgets;

InvarianceSetupPanel::InvarianceSetupPanel(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Measurement invariance setup"));
    column_ = widgets::column(this, QStringLiteral("Measurement invariance"));
}

void InvarianceSetupPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Calling an empty std::function throws, so the panel tests each hook first and can be built
    // with only some of them set.
    if (hooks_.shown) hooks_.shown();
}

// Looks the button up by object name, "item_Q1" for an item named Q1, so no pointer is kept that a
// rebuild would leave stale. Null before the first model arrives or for an unknown item.
QPushButton* InvarianceSetupPanel::itemButton(const QString& name) const {
    return body_ ? body_->findChild<QPushButton*>(QStringLiteral("item_") + name) : nullptr;
}

// An equal model leaves the present widgets in place. The model is stored before rebuild(), which
// dereferences model_ without a check.
void InvarianceSetupPanel::setModel(const InvarianceSetupModel& model) {
    if (model_ && *model_ == model) return;
    model_ = model;
    rebuild();
}

void InvarianceSetupPanel::rebuild() {
    const InvarianceSetupModel& m = *model_;
    QVBoxLayout* layout = nullptr;
    QWidget* body = widgets::newBody(column_->parentWidget(), layout);
    // Entry 0 stands for no group. A group missing from the choices gives -1 from indexOf, which
    // the max below turns into 0 as well.
    const qsizetype index = m.group.isEmpty() ? 0 : m.groupChoices.indexOf(m.group);
    group_ = widgets::picker(m.groupChoices, static_cast<int>(std::max<qsizetype>(index, 0)), QStringLiteral("Grouping variable"), body);
    // activated fires only on a user's choice, so filling the picker during a rebuild cannot write
    // back to the state.
    connect(group_, &QComboBox::activated, this, [this](int chosen) {
        if (!model_ || !hooks_.chooseGroup) return;
        hooks_.chooseGroup(chosen <= 0 ? QString() : model_->groupChoices.value(chosen));
    });
    layout->addWidget(widgets::field(QStringLiteral("GROUPING VARIABLE"), group_, body));

    auto* rows = new QWidget(body);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    for (const auto& item : m.items) {
        QPushButton* button = nullptr;
        rowsLayout->addWidget(widgets::tickRow(item.name, item.checked, QString(), button, rows));
        // The click handler outlives this loop and needs its own copy of the name, since item is a
        // reference into model_, which the next setModel() overwrites.
        const QString name = item.name;
        connect(button, &QPushButton::clicked, this, [this, name] {
            if (hooks_.toggleItem) hooks_.toggleItem(name);
        });
    }
    layout->addWidget(widgets::field(QStringLiteral("SCALE ITEMS (ONE CONSTRUCT)"), rows, body));
    layout->addWidget(widgets::note(QStringLiteral("Items should measure one construct. Each group needs at least items + 5 complete "
                                                   "cases; invariance tests are low-powered under ~100 per group."),
                                    body));
    run_ = widgets::runButton(QStringLiteral("Run invariance ladder"), m.runEnabled, body);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    layout->addWidget(run_);  // full width, as every setup panel's Run button: it wraps in a narrow inspector
    widgets::replaceBody(column_, body_, body);
}

QWidget* makeInvarianceScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    auto* view = new FitResultView(QStringLiteral("Measurement invariance"),
                                   fitActions(context, [&state] { state.invSeed(); }));
    followFitState(state, &StudioState::invarianceChanged, view, [&state, view] { view->setPage(InvariancePresenter::present(InvariancePresenter::snapshot(state))); });
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

QWidget* makeInvarianceSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    InvarianceSetupPanel::Hooks hooks;
    hooks.chooseGroup = [&state](const QString& name) {
        if (name == state.invGroup()) return;
        state.invGroup.set(name);
        state.invInvalidate();
    };
    hooks.toggleItem = [&state](const QString& name) {
        // remove() reports whether the name was there, so one call both tests and unticks: {a, b}
        // toggled with b gives {a}, and toggled again gives {a, b}.
        QSet<QString> items = state.invItems();
        if (!items.remove(name)) items.insert(name);
        state.invItems.set(items);
        state.invInvalidate();
    };
    hooks.run = [&state] { state.runInvariance(); };
    hooks.shown = [&state] { state.invSeed(); };
    auto* panel = new InvarianceSetupPanel(std::move(hooks));
    followFitState(state, &StudioState::invarianceChanged, panel, [&state, panel] { panel->setModel(InvariancePresenter::presentSetup(state)); });
    return panel;
}

void registerInvarianceScreens(ScreenRegistry& registry) {
    registry.add(StudioScreen::invariance, {makeInvarianceScreen, makeInvarianceSetup, {}});
}

}  // namespace zentra
