/*
 * Builds the results page and the setup panel for multilevel models and registers both. The panel
 * keeps no choices of its own: a control calls a hook, the hook derives the next choices from the
 * state through the presenter and passes them to mlApplyEdit(). followFitState() links
 * multilevelChanged back to the panel, whose setModel() ignores an equal model, switches the Run
 * button alone when nothing else differs, and otherwise rebuilds the controls. The results page
 * follows the same signal with a snapshot of the state.
 */
#include "app/screens/multilevel/multilevel_screens.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/setup_form.h"
#include "app/kit/symbol_icons.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/screens/shared/fit_screen.h"
#include "app/state/studio_state.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zentra {

namespace {

namespace P = MultilevelPresenter;

// ---- Panel pieces ----

QLabel* mlCaption(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(pixelSize, QFont::Bold));
    setTertiaryText(label);
    return label;
}

// A caption over a control, 5 points apart.
QWidget* mlSection(const QString& caption, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(mlCaption(caption, 12, box));
    // Callers make the control as a child of the panel's body; from here on it belongs to the box.
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

// Two checkable buttons side by side: a segmented picker.
QWidget* mlSegmented(const QString& left, const QString& right, bool rightChosen, QPushButton* buttons[2], QWidget* parent) {
    // Fills the caller's `buttons` with left at 0 and right at 1, so the caller can connect them
    // afterwards. The row owns them.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A button group is exclusive by default, so checking one segment clears the other.
    auto* group = new QButtonGroup(row);
    const QString texts[2] = {left, right};
    for (int i = 0; i < 2; ++i) {
        // A long label wraps onto a second line in a narrow inspector; the two share the height.
        buttons[i] = new WrappingButton(texts[i], row);
        buttons[i]->setCheckable(true);
        // With rightChosen false, i = 0 compares false with false and is checked, while i = 1
        // compares true with false and is not. With rightChosen true it is the other way round.
        buttons[i]->setChecked((i == 1) == rightChosen);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        buttons[i]->setSizePolicy(policy);
        buttons[i]->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: white; border: 1px solid %1; "
                                                 "border-radius: 4px; padding: 3px 8px; }")
                                      .arg(Palette::veritraceBlue().name()));
        group->addButton(buttons[i], i);
        layout->addWidget(buttons[i]);
    }
    return row;
}

// A pop-up picker stretched to the panel's width; no entry is chosen when the stored name is
// not offered.
QComboBox* mlPopup(const MultilevelPicker& model, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->setAccessibleName(model.caption);
    // The width hint comes from the eight characters set below and not from the longest entry, so
    // a long variable name cannot widen the panel.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(8);
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QSignalBlocker blocker(picker);
    // The entries go in before the index, since an index set on an empty box is lost. Adding them
    // selects the first one, and setCurrentIndex() then puts the model's choice in its place, with
    // -1 for none.
    picker->addItems(model.options);
    picker->setCurrentIndex(model.index);
    picker->setEnabled(model.enabled);
    return picker;
}

// The tick is an icon chosen when the row is built, so a click changes the picture once a new
// model has rebuilt the row.
QPushButton* mlPredictorRow(const QString& name, bool checked, QWidget* parent) {
    const QColor tint = Palette::tickText(checked, parent);
    auto* button = new QPushButton(tickBoxIcon(checked, parent),
                                   name, parent);
    // predictorButton() finds the row by this name; the prefix has to be the same in both places.
    button->setObjectName(QStringLiteral("predictor_") + name);
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(checked);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; color: %1; }").arg(tint.name()));
    return button;
}

QLabel* mlNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(kitFont(13));
    setSecondaryText(label);
    return label;
}

}  // namespace

// The fixed part of the column is the caption at position 0, the heading at 1 and a stretch at 2.
// rebuild() inserts the body at 2, between heading and stretch, so an item added above it means
// changing that number. Until the first setModel() the panel shows the heading alone.
MultilevelSetupPanel::MultilevelSetupPanel(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Multilevel setup"));
    PageScroll* page = PageScroll::filling(this);
    QWidget* content = page->newContent(column_);
    column_->addWidget(mlCaption(QStringLiteral("SETUP"), 13, content));
    auto* heading = new QLabel(QStringLiteral("Multilevel (LMM)"), content);
    heading->setFont(kitFont(14, QFont::DemiBold));
    column_->addWidget(heading);
    column_->addStretch();
    page->replaceContent(content);
}

// Runs whenever the panel is shown, so the hook has to bear repeated calls.
void MultilevelSetupPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hooks_.shown) hooks_.shown();
}

// Searches the current body and not the whole panel, where a replaced body waiting for deletion
// could still hold a row of the same name. Returns null before the first model and for a name that
// is not offered.
QPushButton* MultilevelSetupPanel::predictorButton(const QString& name) const {
    return body_ ? body_->findChild<QPushButton*>(QStringLiteral("predictor_") + name) : nullptr;
}

void MultilevelSetupPanel::setModel(const MultilevelSetupModel& model) {
    if (model_ && *model_ == model) return;
    // A fit starting or ending changes only the Run button: the rest of the panel stays, rather
    // than every control being rebuilt on the GUI thread as the result lands.
    if (model_ && run_) {
        // Gives the new model the old runEnabled and compares: if they are now equal, that field
        // was the one difference. When a change in runEnabled comes with another outcome, the
        // models still differ and the panel is rebuilt.
        MultilevelSetupModel sameRun = model;
        sameRun.runEnabled = model_->runEnabled;
        if (sameRun == *model_) {
            model_ = model;
            run_->setEnabled(model.runEnabled);
            return;
        }
    }
    model_ = model;
    rebuild();
}

// Needs model_ to be set, which setModel() does just before. The new body is filled while the old
// one is still in place, and swapIn() exchanges them at the end.
void MultilevelSetupPanel::rebuild() {
    const MultilevelSetupModel& m = *model_;
    auto* body = new QWidget(column_->parentWidget());
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // These point into the body about to be replaced. Controls the model leaves out, such as the
    // second cluster or the slope, stay null after the rebuild.
    structure_ = family_ = outcome_ = cluster_ = cluster2_ = time_ = slope_ = df_ = nullptr;
    randomStructure_[0] = randomStructure_[1] = estimators_[0] = estimators_[1] = nullptr;
    correlate_ = nullptr;
    run_ = nullptr;

    auto swapIn = [this, body] {
        // The old body may hold the control whose signal led here: it goes after this event.
        if (body_) {
            body_->hide();
            body_->deleteLater();
        }
        body_ = body;
        // The old body is hidden and takes no room, so it does not matter that it stays in the
        // layout until it is deleted.
        column_->insertWidget(2, body_);
    };
    // run_ stays null on this path, so the next different model takes the full rebuild in
    // setModel().
    if (m.needFields) {
        layout->addWidget(new EvidenceLine(m.needFields->symbol, m.needFields->title, m.needFields->detail,
                                           fixedColor(fitLineColor(m.needFields->tint)), std::nullopt, body));
        swapIn();
        return;
    }

    auto popup = [&](const MultilevelPicker& model, auto&& onChosen) {
        QComboBox* picker = mlPopup(model, body);
        // activated is sent when the user picks an entry and not when code sets the index, so
        // filling a picker does not write back to the state. The handler is copied and outlives
        // rebuild(); it must not refer to its locals.
        connect(picker, &QComboBox::activated, this, [onChosen](int index) { onChosen(index); });
        layout->addWidget(mlSection(model.caption, picker, body));
        return picker;
    };
    // A variable picker hands the chosen name to its hook.
    auto namePopup = [&](const MultilevelPicker& model, std::function<void(const QString&)> Hooks::*hook) {
        // The names are copied because `model` refers into model_, which a later setModel()
        // overwrites. With options "school" and "class", picking index 1 passes "class" to the
        // hook.
        const QStringList names = model.options;
        return popup(model, [this, names, hook](int index) {
            if (index >= 0 && index < names.size() && hooks_.*hook) (hooks_.*hook)(names[index]);
        });
    };

    structure_ = popup(m.structure, [this](int index) {
        // The index is cast straight to the enum, so the presenter must list the structures in the
        // order of the enum's values, starting at 0.
        if (index >= 0 && hooks_.chooseStructure) hooks_.chooseStructure(static_cast<MultilevelStructureKind>(index));
    });
    family_ = popup(m.family, [this](int index) {
        // Here the index goes through allMultilevelFamilies, so the options have to follow the
        // order of that table.
        if (index >= 0 && index < static_cast<int>(allMultilevelFamilies.size()) && hooks_.chooseFamily)
            hooks_.chooseFamily(allMultilevelFamilies[static_cast<std::size_t>(index)]);
    });
    outcome_ = namePopup(m.outcome, &Hooks::chooseOutcome);
    cluster_ = namePopup(m.cluster, &Hooks::chooseCluster);
    if (m.cluster2) cluster2_ = namePopup(*m.cluster2, &Hooks::chooseCluster2);
    if (m.time) time_ = namePopup(*m.time, &Hooks::chooseTime);

    // An absent list leaves the section out altogether; a list that is present but empty shows the
    // note in place of rows.
    if (m.predictors) {
        auto* rows = new QWidget(body);
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(6);
        if (m.predictors->empty()) rowsLayout->addWidget(mlNote(QStringLiteral("Optional for intercept-only models."), rows));
        for (const auto& predictor : *m.predictors) {
            auto* row = mlPredictorRow(predictor.name, predictor.checked, rows);
            const QString name = predictor.name;
            connect(row, &QPushButton::clicked, this, [this, name] {
                if (hooks_.pressPredictor) hooks_.pressPredictor(name);
            });
            rowsLayout->addWidget(row);
        }
        layout->addWidget(mlSection(QStringLiteral("FIXED PREDICTORS"), rows, body));
    }

    if (m.randomSlope) {
        layout->addWidget(mlSection(QStringLiteral("RANDOM STRUCTURE"),
                                    mlSegmented(QStringLiteral("Intercept only"), QStringLiteral("Intercept + slope"), *m.randomSlope,
                                                randomStructure_, body),
                                    body));
        // A click on the segment already chosen is reported too, so the hook may receive the value
        // the state already has.
        for (int i = 0; i < 2; ++i) {
            connect(randomStructure_[i], &QPushButton::clicked, this, [this, i] {
                if (hooks_.chooseRandomStructure) hooks_.chooseRandomStructure(i == 1);
            });
        }
        if (m.slope) slope_ = namePopup(*m.slope, &Hooks::chooseSlope);
    }
    if (m.correlate) {
        // A doubled ampersand shows as one; a single one would mark a keyboard shortcut.
        correlate_ = new QCheckBox(QStringLiteral("Correlate intercept && slope"), body);
        correlate_->setChecked(*m.correlate);
        connect(correlate_, &QCheckBox::clicked, this, [this](bool on) {
            if (hooks_.chooseCorrelate) hooks_.chooseCorrelate(on);
        });
        layout->addWidget(correlate_);
    }

    if (m.familyNote) {
        auto* note = mlNote(*m.familyNote, body);
        note->setObjectName(QStringLiteral("familyNote"));
        layout->addWidget(note);
    }
    if (m.estimator) {
        // value() gives an empty label when an option is missing, where an index would be out of
        // range. The first option must stand for REML and the second for ML, as the handlers below
        // go by position.
        layout->addWidget(mlSection(m.estimator->caption,
                                    mlSegmented(m.estimator->options.value(0), m.estimator->options.value(1), m.estimator->index == 1,
                                                estimators_, body),
                                    body));
        for (int i = 0; i < 2; ++i) {
            connect(estimators_[i], &QPushButton::clicked, this, [this, i] {
                if (hooks_.chooseEstimator) hooks_.chooseEstimator(i == 1 ? MultilevelEstimator::ml : MultilevelEstimator::reml);
            });
        }
    }
    if (m.dfMethod) {
        df_ = popup(*m.dfMethod, [this](int index) {
            // The picker's entries have to follow dfPickerOrder(), which turns the position back
            // into a method.
            const auto& order = P::dfPickerOrder();
            if (index >= 0 && index < static_cast<int>(order.size()) && hooks_.chooseDFMethod)
                hooks_.chooseDFMethod(order[static_cast<std::size_t>(index)]);
        });
    }

    auto* caption = mlNote(m.structureCaption, body);
    caption->setObjectName(QStringLiteral("structureCaption"));
    layout->addWidget(caption);
    run_ = prominentButton(QStringLiteral("Run multilevel model"), QStringLiteral("play.fill"), body);
    run_->setSizePolicy(QSizePolicy::Preferred, run_->sizePolicy().verticalPolicy());  // wraps rather than widening the panel
    run_->setObjectName(QStringLiteral("runButton"));
    run_->setEnabled(m.runEnabled);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    layout->addWidget(run_);  // full width, as every setup panel's Run button: it wraps in a narrow inspector
    swapIn();
}

QWidget* makeMultilevelScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    auto* view = new FitResultView(QStringLiteral("Multilevel models"), fitActions(context, [&state] { state.mlSeed(); }));
    view->setObjectName(QStringLiteral("multilevelView"));
    followFitState(state, &StudioState::multilevelChanged, view, [&state, view] { view->setPage(P::present(P::snapshot(state))); });
    // A change in the report refreshes the staging alone and leaves the page as it is. With `view`
    // as context, the connection ends when the view is deleted.
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

// The hooks hold the state by reference, so it has to outlive the panel. They read the choices at
// the moment of the click, so an edit builds on the latest ones and not on those the panel was
// drawn with.
QWidget* makeMultilevelSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    MultilevelSetupPanel::Hooks hooks;
    // Evaluated when the random structure is changed, so it reflects the numeric variables and the
    // outcome of that moment.
    auto offered = [&state] {
        QStringList names;
        for (const DataVariable& v : state.numericVariables()) names << QString::fromStdString(v.name);
        return P::predictorChoices(names, state.mlOutcome());
    };
    hooks.chooseStructure = [&state](MultilevelStructureKind kind) { state.mlApplyEdit(P::afterStructure(state.multilevel(), kind)); };
    hooks.chooseFamily = [&state](MultilevelFamily family) { state.mlApplyEdit(P::afterFamily(state.multilevel(), family)); };
    // Makes a hook for a name that is simply stored: the member pointer says which field of the
    // copied choices to set. The time, predictor and slope hooks go through presenter functions of
    // their own instead.
    auto plain = [&state](QString MultilevelChoices::*field) {
        return [&state, field](const QString& name) {
            MultilevelChoices next = state.multilevel();
            next.*field = name;
            state.mlApplyEdit(P::afterPlainEdit(std::move(next)));
        };
    };
    hooks.chooseOutcome = plain(&MultilevelChoices::mlOutcome);
    hooks.chooseCluster = plain(&MultilevelChoices::mlCluster);
    hooks.chooseCluster2 = plain(&MultilevelChoices::mlCluster2);
    hooks.chooseTime = [&state](const QString& name) { state.mlApplyEdit(P::afterTime(state.multilevel(), name)); };
    hooks.pressPredictor = [&state](const QString& name) { state.mlApplyEdit(P::afterPredictorPressed(state.multilevel(), name)); };
    hooks.chooseRandomStructure = [&state, offered](bool slope) {
        state.mlApplyEdit(P::afterRandomStructure(state.multilevel(), slope, offered()));
    };
    hooks.chooseSlope = [&state](const QString& name) { state.mlApplyEdit(P::afterRandomSlope(state.multilevel(), name)); };
    hooks.chooseCorrelate = [&state](bool on) {
        MultilevelChoices next = state.multilevel();
        next.mlCorrelateRandom = on;
        state.mlApplyEdit(P::afterPlainEdit(std::move(next)));
    };
    hooks.chooseEstimator = [&state](MultilevelEstimator estimator) {
        MultilevelChoices next = state.multilevel();
        next.mlEstimator = estimator;
        state.mlApplyEdit(P::afterPlainEdit(std::move(next)));
    };
    hooks.chooseDFMethod = [&state](MultilevelDFMethod method) {
        MultilevelChoices next = state.multilevel();
        next.mlDFMethod = method;
        state.mlApplyEdit(P::afterPlainEdit(std::move(next)));
    };
    hooks.run = [&state] { state.runMultilevel(); };
    hooks.shown = [&state] { state.mlSeed(); };
    // Made without a parent, so whoever receives the panel has to place it in a widget that will
    // own it.
    auto* panel = new MultilevelSetupPanel(std::move(hooks));
    followFitState(state, &StudioState::multilevelChanged, panel, [&state, panel] { panel->setModel(P::presentSetup(state)); });
    return panel;
}

void registerMultilevelScreens(ScreenRegistry& registry) {
    registry.add(StudioScreen::multilevel, {makeMultilevelScreen, makeMultilevelSetup, {}});
}

}  // namespace zentra
