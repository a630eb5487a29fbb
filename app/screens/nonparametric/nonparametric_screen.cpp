/*
 * Provides the setup panel and the results page of the nonparametric screen, both driven by
 * StudioState. In the panel, edits go through NonparametricSetupPresenter into the state, whose
 * signals call refresh, which presents a new model and rebuilds the body if it differs. The page
 * is drawn by a callback that first brings the kept test results up to date and then presents
 * them. Panel and page meet in the state alone.
 */
#include "app/screens/nonparametric/nonparametric_screen.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/setup_form.h"
#include "app/screens/shared/evidence_screen_view.h"
#include "app/screens/shared/evidence_screens.h"
#include "app/state/command_bus.h"
#include "app/state/screens/evidence_setup_presenter.h"
#include "app/state/screens/nonparametric_presenter.h"
#include "app/state/studio_state.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

// ---- Nonparametric setup ----

class NonparametricSetupPanel final : public SetupPanel {
public:
    NonparametricSetupPanel(StudioState& state, QPointer<CommandBus> bus)
        : SetupPanel(QString()), state_(state), bus_(std::move(bus)) {
        setObjectName(QStringLiteral("nonparametricSetup"));
        // Both signals may arrive for a single edit; refresh compares models, so the second one
        // costs a presentation but no rebuild.
        connect(&state_, &StudioState::datasetChanged, this, [this] { refresh(); });
        connect(&state_, &StudioState::nonparametricChanged, this, [this] { refresh(); });
        // Seeding waits until the panel is shown, so creating the panel does not itself seed the
        // state.
        connect(this, &SetupPanel::shown, this, [this] { NonparametricSetupPresenter::seedOnShow(state_); });
        refresh();
    }

    void refresh() override {
        const auto model = NonparametricSetupPresenter::present(state_);
        // The built_ flag covers the first call: a model equal to the default-constructed shown_
        // would otherwise return here and leave the panel without a body.
        if (built_ && model == shown_) return;
        shown_ = model;
        built_ = true;
        setTitle(model.title);
        beginBody();
        for (const auto& control : model.controls) {
            // The Friedman items allow several choices at once, so they get one check box per
            // option; each other field gets a picker with a single value.
            if (control.field == NonparametricSetupPresenter::Field::friedmanItems) {
                auto* checks = new QWidget(bodyWidget());
                auto* checkColumn = new QVBoxLayout(checks);
                checkColumn->setContentsMargins(0, 0, 0, 0);
                checkColumn->setSpacing(5);
                for (const auto& name : control.options) {
                    auto* check = new ElidedNameCheckBox(name, checks);
                    check->setFont(kitFont(13));
                    // Set before the connection below, because toggled also fires for changes made
                    // by code. In the other order, drawing a ticked item would write it back to
                    // the state.
                    check->setChecked(control.checked.contains(name));
                    connect(check, &QCheckBox::toggled, this,
                            [this, name](bool on) { NonparametricSetupPresenter::setFriedmanItem(state_, name, on); });
                    checkColumn->addWidget(check);
                }
                addField(control.caption, checks);
            } else {
                VariablePicker* picker = addPicker(control.caption, control.caption);
                picker->setEntries(control.labels, control.options, control.value);
                // Copied out because control refers into the local model, which is gone when
                // refresh returns, while the connection lives on with the picker.
                const auto field = control.field;
                const bool reseed = control.reseed;
                connect(picker, &VariablePicker::chosen, this, [this, field, reseed](const QString& value) {
                    NonparametricSetupPresenter::choose(state_, field, value, reseed);
                });
            }
            if (!control.note.isEmpty()) addNote(control.note);
        }
        RunButton* run = addRunButton(model.runLabel);
        run->setObjectName(QStringLiteral("runTest"));
        // Pressing Run computes nothing here: it sets a flag in the state, and setting it again
        // while it is true asks for nothing new.
        connect(run, &QPushButton::clicked, this, [this] { state_.npHasRun.set(true); });
        auto* roles = borderedButton(QStringLiteral("Edit roles"), QStringLiteral("map"), bodyWidget());
        SetupForm::fitToPanel(roles);
        connect(roles, &QPushButton::clicked, this, [this] {
            // The QPointer turns null when the bus is destroyed, so a late press does nothing.
            if (bus_) bus_->navigate(rawValue(StudioScreen::instrumentMap));
        });
        body()->addWidget(roles);
        endBody();
    }

private:
    // Held by reference, unlike the bus, so the state must outlive the panel.
    StudioState& state_;
    QPointer<CommandBus> bus_;
    NonparametricSetupPresenter::Model shown_;
    bool built_ = false;
};

}  // namespace

QWidget* makeNonparametricScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    // The Rao-Scott card follows the survey design and its switch. Before drawing, the state is
    // asked for the chi-square tests of the current choices, which are kept: a redraw with the
    // same choices computes nothing, and large data are computed in the background.
    return makeEvidenceScreen(context, QStringLiteral("Nonparametric & Categorical"),
                              {&StudioState::nonparametricChanged, &StudioState::surveyChanged}, [&state](const StudioState& s) {
                                  // The callback is handed a const state, so the refreshes go
                                  // through the captured reference. Both must come before present,
                                  // which reads from the same state.
                                  state.npRefreshChiSquare();
                                  state.npRefreshRaoScott();
                                  return NonparametricPresenter::present(s);
                              });
}

QWidget* makeNonparametricSetup(const ScreenContext& context) {
    // The panel takes the state and the bus out of the context and does not keep the context
    // itself.
    return new NonparametricSetupPanel(context.state, QPointer<CommandBus>(&context.bus));
}

void registerNonparametricScreen(ScreenRegistry& registry) {
    registry.add(StudioScreen::nonparametric, {makeNonparametricScreen, makeNonparametricSetup, {}});
}

}  // namespace zentra
