/*
 * Draws the setup panel for scale reliability and registers it, together with the result screen,
 * under one StudioScreen key. Edits go from the widgets into StudioState; the panel listens to the
 * state's dataset, scales and messages signals and answers each with refresh(), which copies the
 * state back into the widgets. A presenter turns the state into a model of item rows, and
 * refresh() compares it with the model last drawn to choose between leaving the rows alone,
 * updating them in place and rebuilding them. Values set by refresh() must not be written back as
 * if the user had made them.
 */
#include "app/screens/scales_reliability/reliability_screen.h"

#include "app/screens/shared/evidence_screen_view.h"
#include "app/state/screens/evidence_setup_presenter.h"
#include "app/state/screens/reliability_presenter.h"
#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/setup_form.h"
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

// ---- Reliability setup ----

class ReliabilitySetupPanel final : public SetupPanel {
public:
    // Builds the fixed fields once, then lets refresh() fill them. The item rows are not built
    // here, because they depend on the dataset and are made by rebuildItems().
    ReliabilitySetupPanel(StudioState& state, QPointer<CommandBus> bus)
        : SetupPanel(QStringLiteral("Scale & Reliability")), state_(state), bus_(std::move(bus)) {
        setObjectName(QStringLiteral("reliabilitySetup"));
        QVBoxLayout* column = body();
        QWidget* content = bodyWidget();

        name_ = new QLineEdit(content);
        SetupForm::fitToPanel(name_);
        name_->setPlaceholderText(QStringLiteral("e.g. Job Satisfaction"));
        name_->setAccessibleName(QStringLiteral("Scale name"));
        // textEdited fires for typing but not for setText(), so the setText() in refresh() does
        // not write to the state.
        connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.constructName.set(t); });
        addField(QStringLiteral("SCALE NAME"), name_);

        method_ = new QComboBox(content);
        SetupForm::fitToPanel(method_);
        // Entries are added in array order, so a combo index is also an index into
        // allScaleScoreMethods; the handler below and refresh() both rely on that. The size is
        // passed along with the data, so the name needs no terminating zero.
        for (auto m : allScaleScoreMethods) method_->addItem(QString::fromUtf8(displayName(m).data(), displayName(m).size()));
        connect(method_, &QComboBox::activated, this,
                [this](int i) { state_.scaleScoreMethod.set(allScaleScoreMethods[static_cast<size_t>(i)]); });
        addField(QStringLiteral("SCORE METHOD"), method_);

        rule_ = new QComboBox(content);
        SetupForm::fitToPanel(rule_);
        for (auto r : allReliabilityMissingDataRules) rule_->addItem(QString::fromUtf8(displayName(r).data(), displayName(r).size()));
        connect(rule_, &QComboBox::activated, this,
                [this](int i) { state_.reliabilityMissingDataRule.set(allReliabilityMissingDataRules[static_cast<size_t>(i)]); });
        addField(QStringLiteral("MISSING DATA"), rule_);

        auto* sliderRow = new QWidget(content);
        auto* sliderLayout = new QHBoxLayout(sliderRow);
        sliderLayout->setContentsMargins(0, 0, 0, 0);
        sliderLayout->setSpacing(10);
        completion_ = new QSlider(Qt::Horizontal, sliderRow);
        // The slider holds whole numbers, so the completion share is stored as a count of 0.05
        // steps: position 16 stands for 16 * 0.05 = 0.8.
        completion_->setRange(10, 20);  // steps of 0.05 from 0.5 to 1.0
        completion_->setAccessibleName(QStringLiteral("Minimum item completion"));
        percent_ = new QLabel(sliderRow);
        percent_->setFixedWidth(40);
        percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        percent_->setFont(kitFont(13));
        sliderLayout->addWidget(completion_, 1);
        sliderLayout->addWidget(percent_);
        // valueChanged also fires when code moves the slider, unlike the signals used for the
        // fields above, so refresh() has to block it.
        connect(completion_, &QSlider::valueChanged, this, [this](int v) { state_.minimumItemCompletion.set(v * 0.05); });
        addField(QStringLiteral("MINIMUM ITEM COMPLETION"), sliderRow);

        // A lasting holder for the item rows. rebuildItems() replaces only the body inside it, so
        // the list keeps its place between the fields above and the score section below.
        items_ = new QWidget(content);
        itemsLayout_ = new QVBoxLayout(items_);
        itemsLayout_->setContentsMargins(0, 0, 0, 0);
        itemsLayout_->setSpacing(8);
        column->addWidget(items_);

        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);

        auto* create = new QWidget(content);
        auto* createLayout = new QVBoxLayout(create);
        createLayout->setContentsMargins(0, 0, 0, 0);
        createLayout->setSpacing(12);
        createLayout->addWidget(SetupForm::caption(QStringLiteral("CREATE SCALE SCORE"), create));
        createLayout->addWidget(SetupForm::note(QStringLiteral("Optional. Adds one new column that combines the selected items "
                                                               "into a single score (the score method above: sum or mean)."),
                                                create));
        scoreName_ = new QLineEdit(create);
        SetupForm::fitToPanel(scoreName_);
        scoreName_->setPlaceholderText(QStringLiteral("New score column name"));
        connect(scoreName_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.scaleScoreVariableName.set(t); });
        createLayout->addWidget(scoreName_);
        createButton_ = borderedButton(QStringLiteral("Add scale score column"), QStringLiteral("plus.square.on.square"), create);
        SetupForm::fitToPanel(createButton_);
        // The click carries no arguments: name, method and items are already in the state by then.
        // refresh() enables the button only while the presenter's canCreateScore holds.
        connect(createButton_, &QPushButton::clicked, this, [this] { state_.createScaleScoreVariable(); });
        createLayout->addWidget(createButton_);
        message_ = new QLabel(create);
        message_->setWordWrap(true);
        message_->setFont(kitFont(13));
        message_->setObjectName(QStringLiteral("scaleScoreMessage"));
        createLayout->addWidget(message_);
        column->addWidget(create);

        connect(&state_, &StudioState::datasetChanged, this, [this] { refresh(); });
        connect(&state_, &StudioState::scalesChanged, this, [this] { refresh(); });
        connect(&state_, &StudioState::messagesChanged, this, [this] { refresh(); });
        // Must come last, since refresh() dereferences the widgets created above. This first call
        // also builds the item rows.
        refresh();
    }

    // Copies the state into every widget. It can run while the user is typing or clicking in this
    // panel, so each step avoids disturbing what already matches.
    void refresh() override {
        // setText() moves the cursor to the end, so it is skipped when the text already matches.
        // Otherwise a refresh during typing in the middle of a name would make the cursor jump.
        if (name_->text() != state_.constructName()) name_->setText(state_.constructName());
        if (scoreName_->text() != state_.scaleScoreVariableName()) scoreName_->setText(state_.scaleScoreVariableName());
        {
            // Blocked for this scope only. Without the blocker on the slider, setValue() would
            // send a rounded step back to the state as though the user had dragged it.
            const QSignalBlocker a(method_);
            const QSignalBlocker b(rule_);
            const QSignalBlocker c(completion_);
            for (size_t i = 0; i < allScaleScoreMethods.size(); ++i)
                if (allScaleScoreMethods[i] == state_.scaleScoreMethod()) method_->setCurrentIndex(static_cast<int>(i));
            for (size_t i = 0; i < allReliabilityMissingDataRules.size(); ++i)
                if (allReliabilityMissingDataRules[i] == state_.reliabilityMissingDataRule()) rule_->setCurrentIndex(static_cast<int>(i));
            // Turns the share back into a step, for example 0.7 / 0.05 = 14. The division can land
            // just below the whole number, and lround keeps a plain cast from cutting it to 13.
            completion_->setValue(static_cast<int>(std::lround(state_.minimumItemCompletion() / 0.05)));
        }
        // The label is set from the state here because the slider's signal is blocked above and
        // its handler does not touch the label.
        percent_->setText(ReliabilitySetupPresenter::percentLabel(state_.minimumItemCompletion()));
        const auto model = ReliabilitySetupPresenter::present(state_);
        createButton_->setEnabled(model.canCreateScore);
        if (const auto& m = state_.scaleScoreCreationMessage()) {
            const bool ok = ReliabilitySetupPresenter::messageIsSuccess(*m);
            message_->setText((ok ? QStringLiteral("✓ ") : QStringLiteral("⚠ ")) + *m);
            // Starts from the label's current palette, so only the text colour changes. It is set
            // on each pass because the same label shows successes and warnings in turn.
            QPalette palette = message_->palette();
            palette.setColor(QPalette::WindowText, ok ? Palette::veritraceBlueText(message_) : Palette::cautionText(message_));
            message_->setPalette(palette);
            message_->show();
        } else {
            message_->hide();
        }
        // itemsBuilt_ matters on the first pass: a model without rows could equal the default
        // shownItems_, and the body would then never be built.
        if (model == shownItems_ && itemsBuilt_) return;
        // The same candidates: the rows are updated in place, so focus and scrolling stay put.
        const bool sameRows = itemsBuilt_ && rowWidgets_.size() == model.rows.size() &&
                              std::equal(model.rows.begin(), model.rows.end(), shownItems_.rows.begin(),
                                         [](const auto& a, const auto& b) { return a.name == b.name && a.id == b.id; });
        // Stored only after the comparison above, which needs the previous rows. Ticking an item
        // leaves names and ids equal, so the rows are updated; a new column changes the row count,
        // so they are rebuilt.
        shownItems_ = model;
        itemsBuilt_ = true;
        if (sameRows) updateItems(model);
        else rebuildItems(model);
    }

private:
    // Writes the model into the existing rows. It needs a body built by rebuildItems() for the
    // same list of rows, because count_ and rowWidgets_ are used unchecked.
    void updateItems(const ReliabilitySetupPresenter::Model& model) {
        count_->setText(model.countText);
        // With no rows there is no flag link, and flag_ is null.
        if (flag_) {
            flag_->setVisible(model.flagButton.has_value());
            flag_->setText(linkText(model.flagButton.value_or(QString())));
        }
        // Rows and widgets are matched by position, so rowWidgets_ must be as long as model.rows
        // and in the same order.
        for (size_t i = 0; i < model.rows.size(); ++i) {
            const auto& row = model.rows[i];
            auto [check, rev] = rowWidgets_[i];
            // Both buttons write to the state on toggled, which setChecked() also emits. Blocking
            // keeps a redraw from being taken for the user's choice.
            const QSignalBlocker a(check);
            const QSignalBlocker b(rev);
            check->setChecked(row.included);
            // The warning sign goes into the shown text only. The row comparison in refresh() uses
            // the model's name, so flagging an item does not force a rebuild.
            check->setText(row.flagged ? QStringLiteral("⚠ ") + row.name : row.name);
            check->setToolTip(row.flagged ? QStringLiteral("Flagged as unreliable. Re-check to include and clear the flag.")
                                          : QString());
            if (row.flagged) {
                QPalette palette = check->palette();
                palette.setColor(QPalette::WindowText, Palette::cautionText(check));
                check->setPalette(palette);
            } else {
                check->setPalette(QPalette());  // the inherited colours of the appearance
            }
            rev->setVisible(row.showReverse);
            rev->setChecked(row.reversed);
        }
    }

    void rebuildItems(const ReliabilitySetupPresenter::Model& model) {
        // The rebuild may have been started by a signal from a widget inside the old body, so that
        // body is deleted later from the event loop and not in the middle of the signal. Hiding it
        // keeps it from showing beside the new one until then.
        if (QWidget* old = itemsBody_) {
            old->hide();
            old->deleteLater();
        }
        itemsBody_ = new QWidget(items_);
        auto* column = new QVBoxLayout(itemsBody_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->addWidget(SetupForm::caption(QStringLiteral("ITEMS"), itemsBody_));
        header->addStretch();
        count_ = new QLabel(model.countText, itemsBody_);
        count_->setFont(kitFont(13));
        setSecondaryText(count_);
        header->addWidget(count_);
        // These pointers lead into the old body, so they are dropped before the new rows are
        // added. flag_ stays null if the list turns out to be empty.
        rowWidgets_.clear();
        flag_ = nullptr;
        column->addLayout(header);
        if (model.rows.empty()) {
            auto* none = new QLabel(QStringLiteral("No numeric item columns. Import a dataset, or set a column numeric in "
                                                   "Variable Types."),
                                    itemsBody_);
            none->setWordWrap(true);
            setSecondaryText(none);
            column->addWidget(none);
        } else {
            auto* rows = new QVBoxLayout;
            rows->setSpacing(0);
            for (const auto& row : model.rows) {
                auto* line = new QWidget(itemsBody_);
                auto* layout = new QHBoxLayout(line);
                layout->setContentsMargins(0, 5, 0, 5);
                layout->setSpacing(8);
                auto* check = new ElidedNameCheckBox(row.name, line);
                check->setFont(kitFont(13));
                // Copied into the handler because the model belongs to the refresh() call and is
                // gone by the time the user clicks.
                const Uuid id = row.id;
                connect(check, &QCheckBox::toggled, this, [this, id](bool on) { state_.setReliabilityIncluded(on, id); });
                layout->addWidget(check);
                layout->addStretch();
                auto* rev = new QToolButton(line);
                rev->setText(QStringLiteral("Rev"));
                rev->setCheckable(true);
                rev->setToolTip(QStringLiteral("Reverse-coded item"));
                rev->setAccessibleName(QStringLiteral("Rev ") + row.name);
                const QString name = row.name;
                // Reverse coding is set in the state by item name, whereas inclusion above goes by
                // id. This is why refresh() compares both when it decides whether rows can be
                // kept.
                connect(rev, &QToolButton::toggled, this, [this, name](bool on) { state_.setReverseCoded(on, name); });
                layout->addWidget(rev);
                // Added in model order, which is the order updateItems() counts on.
                rowWidgets_.emplace_back(check, rev);
                rows->addWidget(line);
            }
            column->addLayout(rows);
            // Created without text; the updateItems() call below sets its wording and hides it
            // when the model offers no flagButton.
            flag_ = linkButton(Palette::cautionText(itemsBody_), itemsBody_);
            flag_->setObjectName(QStringLiteral("flagRemovedItems"));
            connect(flag_, &QLabel::linkActivated, this, [this] { state_.flagExcludedItemsAsUnreliable(); });
            column->addWidget(flag_);
            auto* edit = linkButton(Palette::veritraceBlueText(itemsBody_), itemsBody_);
            edit->setText(linkText(QStringLiteral("Edit items in Instrument Map")));
            connect(edit, &QLabel::linkActivated, this, [this] {
                // The bus is held by a QPointer, which turns null if the bus is destroyed first;
                // the link then does nothing.
                if (bus_) bus_->navigate(rawValue(StudioScreen::instrumentMap));
            });
            column->addWidget(edit);
        }
        itemsLayout_->addWidget(itemsBody_);
        // Sets the ticks, marks, colours and visibility, so a new row and a kept row get their
        // look from the same code.
        updateItems(model);
        // The fresh item rows would otherwise be reached last by Tab, after the score fields.
        TabOrder::follow(this);
    }

    // Held by reference, so the state must outlive the panel.
    StudioState& state_;
    QPointer<CommandBus> bus_;
    QLineEdit* name_ = nullptr;
    QComboBox* method_ = nullptr;
    QComboBox* rule_ = nullptr;
    QSlider* completion_ = nullptr;
    QLabel* percent_ = nullptr;
    QWidget* items_ = nullptr;
    QVBoxLayout* itemsLayout_ = nullptr;
    // The current list body, replaced as a whole by rebuildItems(); count_, flag_ and rowWidgets_
    // point into it.
    QWidget* itemsBody_ = nullptr;
    QLineEdit* scoreName_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* flag_ = nullptr;
    std::vector<std::pair<QCheckBox*, QToolButton*>> rowWidgets_;
    // The model last drawn, kept to tell whether the rows need any work.
    ReliabilitySetupPresenter::Model shownItems_;
    bool itemsBuilt_ = false;
};

}  // namespace

QWidget* makeReliabilityScreen(const ScreenContext& context) {
    // The screen's content comes from the presenter function alone, and scalesChanged is the one
    // signal named for it here.
    return makeEvidenceScreen(context, QStringLiteral("Scales & Reliability"), {&StudioState::scalesChanged},
                              [](const StudioState& s) { return ReliabilityPresenter::present(s); });
}

QWidget* makeReliabilitySetup(const ScreenContext& context) {
    // The context holds the bus by reference; the panel gets a guarded pointer to it and checks
    // that before navigating.
    return new ReliabilitySetupPanel(context.state, QPointer<CommandBus>(&context.bus));
}

void registerReliabilityScreen(ScreenRegistry& registry) {
    // One entry carries both the content and the setup factory. The third member is left empty.
    registry.add(StudioScreen::scalesReliability, {makeReliabilityScreen, makeReliabilitySetup, {}});
}

}  // namespace zentra
