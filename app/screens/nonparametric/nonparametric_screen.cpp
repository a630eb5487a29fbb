#include "app/screens/nonparametric/nonparametric_screen.h"

#include "app/screens/shared/evidence_screen_view.h"
#include "app/state/screens/evidence_setup_presenter.h"
#include "app/state/screens/nonparametric_presenter.h"
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/tab_order.h"
#include "app/screens/shared/evidence_screens.h"
#include "app/state/command_bus.h"
#include "app/state/studio_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zentra {

namespace {

// ---- Nonparametric setup ----

class NonparametricSetupPanel final : public QWidget {
public:
    NonparametricSetupPanel(StudioState& state, QPointer<CommandBus> bus) : state_(state), bus_(std::move(bus)) {
        setObjectName(QStringLiteral("nonparametricSetup"));
        column_ = setupColumn(this, 18);
        connect(&state_, &StudioState::datasetChanged, this, [this] { refresh(); });
        connect(&state_, &StudioState::screenStateChanged, this, [this] { refresh(); });
        refresh();
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        NonparametricSetupPresenter::seedOnShow(state_);
    }

private:
    void refresh() {
        const auto model = NonparametricSetupPresenter::present(state_);
        if (built_ && model == shown_) return;
        shown_ = model;
        built_ = true;
        if (body_) {
            body_->hide();
            body_->deleteLater();
        }
        body_ = new QWidget(column_->parentWidget());
        auto* column = new QVBoxLayout(body_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(18);
        column->addWidget(setupHeader(model.title, body_));
        for (const auto& control : model.controls) {
            auto* box = new QWidget(body_);
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            layout->addWidget(setupCaption(control.caption, box));
            if (control.field == NonparametricSetupPresenter::Field::friedmanItems) {
                auto* checks = new QVBoxLayout;
                checks->setSpacing(5);
                for (const auto& name : control.options) {
                    auto* check = new QCheckBox(name, box);
                    check->setFont(kitFont(13));
                    check->setChecked(control.checked.contains(name));
                    connect(check, &QCheckBox::toggled, this,
                            [this, name](bool on) { NonparametricSetupPresenter::setFriedmanItem(state_, name, on); });
                    checks->addWidget(check);
                }
                layout->addLayout(checks);
            } else {
                auto* combo = new QComboBox(box);
                combo->setAccessibleName(control.caption);
                refillCombo(combo, control.labels, control.options, control.value);
                const auto field = control.field;
                const bool reseed = control.reseed;
                connect(combo, &QComboBox::activated, this, [this, combo, field, reseed](int i) {
                    NonparametricSetupPresenter::choose(state_, field, combo->itemData(i).toString(), reseed);
                });
                layout->addWidget(combo);
            }
            if (!control.note.isEmpty()) {
                auto* note = new QLabel(control.note, box);
                note->setWordWrap(true);
                setSecondaryText(note);
                layout->addWidget(note);
            }
            column->addWidget(box);
        }
        auto* run = prominentButton(model.runLabel, QStringLiteral("play.fill"), body_);
        fitToPanel(run);
        run->setObjectName(QStringLiteral("runTest"));
        connect(run, &QPushButton::clicked, this, [this] { state_.npHasRun.set(true); });
        column->addWidget(run);
        auto* roles = borderedButton(QStringLiteral("Edit roles"), QStringLiteral("map"), body_);
        fitToPanel(roles);
        connect(roles, &QPushButton::clicked, this, [this] {
            if (bus_) bus_->navigate(rawValue(StudioScreen::instrumentMap));
        });
        column->addWidget(roles);
        column_->insertWidget(0, body_);
        if (column_->count() == 1) column_->addStretch();
    }

    StudioState& state_;
    QPointer<CommandBus> bus_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    NonparametricSetupPresenter::Model shown_;
    bool built_ = false;
};

}  // namespace

QWidget* makeNonparametricScreen(const ScreenContext& context) {
    return makeEvidenceScreen(context, QStringLiteral("Nonparametric & Categorical"),
                              [](const StudioState& s) { return NonparametricPresenter::present(s); });
}

QWidget* makeNonparametricSetup(const ScreenContext& context) {
    return new NonparametricSetupPanel(context.state, QPointer<CommandBus>(&context.bus));
}

void registerNonparametricScreen(ScreenRegistry& registry) {
    registry.add(StudioScreen::nonparametric, {makeNonparametricScreen, makeNonparametricSetup, {}});
}

}  // namespace zentra
