/*
 * Draws the multivariate setup form from a model and passes the user's actions to hooks. setModel
 * keeps a copy of the model and, when it differs from the last one, rebuild makes a whole new
 * content widget and swaps it into the scroll area that the constructor prepared. Controls are
 * never updated in place, so pointers got from the accessors go stale at the next rebuild. A hook
 * may lead straight back into setModel, which is why the old content is deleted late.
 */
#include "app/screens/multivariate/multivariate_setup_panel.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zentra {

namespace {

QLabel* mvSetupCaption(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(pixelSize, QFont::Bold));
    setTertiaryText(label);
    return label;
}

// A ticked row: a flat button with a tick box symbol, brand blue while ticked.
QPushButton* mvRow(const QString& list, const MultivariateSetupModel::Row& row, QWidget* parent) {
    const QColor tint = Palette::tickText(row.checked, parent);
    auto* button = new ElidedNameButton(tickBoxIcon(row.checked, parent), row.name, parent);
    // The list key is part of the name because one variable can stand in several lists: age in
    // setX becomes setX_age. rowButton looks for exactly this form, so the two must change
    // together.
    button->setObjectName(list + QLatin1Char('_') + row.name);
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(row.checked);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; color: %1; }").arg(tint.name()));
    return button;
}

// The panel is narrow: a control takes its width rather than widening the panel past its edge
// (a long Run label wraps, a long name is cut).
void mvFitToPanel(QWidget* widget) {
    // Ignored makes the layout disregard the width hint, so long text cannot push the panel wider.
    // The vertical policy is kept as the widget had it.
    widget->setSizePolicy(QSizePolicy::Ignored, widget->sizePolicy().verticalPolicy());
    widget->setMinimumWidth(0);
}

}  // namespace

// Sets up the empty scroll area and nothing else. The form appears with the first setModel; until
// then the control accessors return null.
MultivariateSetupPanel::MultivariateSetupPanel(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Multivariate setup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, whatever is wider than the viewport would be out of reach, so the
    // controls are passed through mvFitToPanel.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);
}

// The shown hook runs at every show event, not just the first, so what it calls must bear
// repeating.
void MultivariateSetupPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hooks_.shown) hooks_.shown();
}

// Searches the current content and not the whole panel, so a replaced row that still awaits
// deletion is not found. Gives null before the first model and for an unknown row.
QPushButton* MultivariateSetupPanel::rowButton(const QString& list, const QString& name) const {
    return content_ ? content_->findChild<QPushButton*>(list + QLatin1Char('_') + name) : nullptr;
}

void MultivariateSetupPanel::setModel(const MultivariateSetupModel& model) {
    // An equal model leaves the widgets alone, which keeps focus and scroll position and ends a
    // round of state changes that alter nothing here.
    if (model_ && *model_ == model) return;
    model_ = model;
    rebuild();
}

void MultivariateSetupPanel::rebuild() {
    // Needs a stored model: setModel fills model_ just before calling, and an empty optional must
    // not be dereferenced.
    const MultivariateSetupModel& m = *model_;
    // Read before the swap, because the bar's range and value follow the content. The first build
    // starts at the top.
    const int scrollPosition = content_ ? scroll_->verticalScrollBar()->value() : 0;
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    column->addWidget(mvSetupCaption(QStringLiteral("SETUP"), 13, content));
    auto* heading = new QLabel(m.title, content);
    heading->setFont(kitFont(17, QFont::DemiBold));
    heading->setWordWrap(true);
    column->addWidget(heading);

    // Cleared first, since the picker of the last build goes away with its content. A test without
    // a group factor then reports null instead of a dangling pointer.
    group_ = nullptr;
    if (m.showsGroup) {
        auto* section = new QWidget(content);
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(mvSetupCaption(QStringLiteral("GROUP FACTOR"), 12, section));
        group_ = new NameComboBox(section);
        group_->setAccessibleName(QStringLiteral("Group factor"));
        group_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        group_->setMinimumContentsLength(8);
        mvFitToPanel(group_);
        {
            // Adding items to an empty combo box makes the first one current. The blocker hides
            // that passing choice from listeners until the model's index is set, where -1 means no
            // choice.
            const QSignalBlocker blocker(group_);
            group_->addItems(m.groupChoices);
            // A stored name that is not offered shows as no choice and is not rewritten.
            group_->setCurrentIndex(m.groupIndex);
        }
        // The activated signal comes from a user's pick and not from setCurrentIndex, so drawing a
        // model never calls the hook.
        connect(group_, &QComboBox::activated, this, [this](int index) {
            // The index is checked against the model held at the time of the pick: with three
            // choices, 0 to 2 pass and -1 or 3 is ignored.
            if (!model_ || !hooks_.chooseGroup || index < 0 || index >= model_->groupChoices.size()) return;
            hooks_.chooseGroup(model_->groupChoices.at(index));
        });
        layout->addWidget(group_);
        column->addWidget(section);
    }
    for (const MultivariateSetupModel::List& list : m.lists) {
        auto* section = new QWidget(content);
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(mvSetupCaption(list.caption, 12, section));
        auto* rows = new QWidget(section);
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(5);
        for (const MultivariateSetupModel::Row& row : list.rows) {
            QPushButton* button = mvRow(list.key, row, rows);
            mvFitToPanel(button);
            // Copied for the lambda, because list and row refer into model_, which the next
            // setModel overwrites.
            const QString key = list.key;
            const QString name = row.name;
            connect(button, &QPushButton::clicked, this, [this, key, name] {
                if (hooks_.toggle) hooks_.toggle(key, name);
            });
            rowsLayout->addWidget(button);
        }
        layout->addWidget(rows);
        column->addWidget(section);
    }
    run_ = prominentButton(m.runLabel, QStringLiteral("play.fill"), content);
    run_->setObjectName(QStringLiteral("runButton"));
    mvFitToPanel(run_);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    column->addWidget(run_);
    editRoles_ = borderedButton(QStringLiteral("Edit roles"), QStringLiteral("map"), content);
    editRoles_->setObjectName(QStringLiteral("editRolesButton"));
    mvFitToPanel(editRoles_);
    connect(editRoles_, &QPushButton::clicked, this, [this] {
        if (hooks_.editRoles) hooks_.editRoles();
    });
    column->addWidget(editRoles_);
    column->addStretch();

    // The old content may hold the control whose signal led here: it goes after this event.
    if (QWidget* old = scroll_->takeWidget()) {
        // takeWidget has handed over ownership, so the old content must be deleted here. Leaving
        // it to setWidget would delete it at once, perhaps while one of its buttons is still
        // emitting. On the first build there is nothing to take.
        old->hide();
        old->deleteLater();
    }
    content_ = content;
    scroll_->setWidget(content_);
    // Set after the new content is in place, since the bar clamps the value to its range. If the
    // form has become shorter, the view ends up at its bottom.
    scroll_->verticalScrollBar()->setValue(scrollPosition);
}

}  // namespace zentra
