#include "app/screens/shared/fit_setup_panels.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/screens/shared/fit_result_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zentra {

namespace {

QLabel* setupCaption(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(pixelSize, QFont::Bold));
    setTertiaryText(label);
    return label;
}

// A caption over a control, 5 points apart.
QWidget* setupField(const QString& captionText, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(setupCaption(captionText, 12, box));
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

// Two checkable buttons side by side: a segmented picker.
QWidget* segmented(const QString& left, const QString& right, bool rightChosen, QPushButton* buttons[2], QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(row);
    const QString texts[2] = {left, right};
    for (int i = 0; i < 2; ++i) {
        buttons[i] = new QPushButton(texts[i], row);
        buttons[i]->setCheckable(true);
        buttons[i]->setChecked((i == 1) == rightChosen);
        buttons[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The chosen segment in the brand blue, so it reads at a glance in both appearances.
        buttons[i]->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: white; border: 1px solid %1; "
                                                 "border-radius: 4px; padding: 3px 8px; }")
                                      .arg(Palette::veritraceBlue().name()));
        group->addButton(buttons[i], i);
        layout->addWidget(buttons[i]);
    }
    return row;
}

QComboBox* namePicker(const QStringList& entries, int index, const QString& accessibleName, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->setAccessibleName(accessibleName);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(8);
    const QSignalBlocker blocker(picker);
    picker->addItems(entries);
    picker->setCurrentIndex(index);
    return picker;
}

// A covariate row: a flat button with a tick box symbol, brand blue while ticked.
QPushButton* covariateRow(const QString& name, bool checked, QWidget* parent) {
    const QColor tint = checked ? Palette::veritraceBlue() : QColor(128, 128, 128);
    auto* button = new QPushButton(symbolIcon(checked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), tint),
                                   name, parent);
    button->setObjectName(QStringLiteral("covariate_") + name);
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(checked);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; color: %1; }")
                              .arg(tint.name()));
    return button;
}

QPushButton* runButtonFor(const QString& label, bool enabled, QWidget* parent) {
    auto* button = prominentButton(label, QStringLiteral("play.fill"), parent);
    button->setObjectName(QStringLiteral("runButton"));
    button->setEnabled(enabled);
    return button;
}

QLabel* setupNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(kitFont(13));
    setSecondaryText(label);
    return label;
}

QVBoxLayout* scrollingColumn(QWidget* panel, const QString& title) {
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(setupCaption(QStringLiteral("SETUP"), 13, content));
    auto* heading = new QLabel(title, content);
    heading->setFont(kitFont(14, QFont::DemiBold));
    column->addWidget(heading);
    scroll->setWidget(content);
    return column;
}

// Swaps the body under the titles; the old one may hold the control whose signal led here.
void replaceBody(QVBoxLayout* column, QWidget*& body, QWidget* next) {
    if (body) {
        body->hide();
        body->deleteLater();
    }
    body = next;
    column->insertWidget(2, body);
}

QWidget* newBody(QWidget* parent, QVBoxLayout*& layout) {
    auto* body = new QWidget(parent);
    layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return body;
}

}  // namespace

// ---- Mediation and moderation ----

MediationSetupPanel::MediationSetupPanel(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Mediation & moderation setup"));
    column_ = scrollingColumn(this, QStringLiteral("Mediation & moderation"));
    column_->addStretch();
}

void MediationSetupPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hooks_.shown) hooks_.shown();
}

QComboBox* MediationSetupPanel::picker(MediationRole role) const { return pickers_[static_cast<int>(role)]; }

QPushButton* MediationSetupPanel::modeButton(MediationScreenMode mode) const {
    return modes_[mode == MediationScreenMode::mediation ? 0 : 1];
}

QPushButton* MediationSetupPanel::covariateButton(const QString& name) const {
    return body_ ? body_->findChild<QPushButton*>(QStringLiteral("covariate_") + name) : nullptr;
}

void MediationSetupPanel::setModel(const MediationSetupModel& model) {
    if (model_ && *model_ == model) return;
    model_ = model;
    rebuild();
}

void MediationSetupPanel::rebuild() {
    const MediationSetupModel& m = *model_;
    QVBoxLayout* layout = nullptr;
    QWidget* body = newBody(column_->parentWidget(), layout);
    const bool moderation = m.mode == MediationScreenMode::moderation;
    layout->addWidget(setupField(QStringLiteral("MODE"),
                                 segmented(QStringLiteral("Mediation"), QStringLiteral("Moderation"), moderation, modes_, body), body));
    for (int i = 0; i < 2; ++i) {
        const MediationScreenMode mode = i == 0 ? MediationScreenMode::mediation : MediationScreenMode::moderation;
        connect(modes_[i], &QPushButton::clicked, this, [this, mode] {
            if (hooks_.chooseMode) hooks_.chooseMode(mode);
        });
    }
    const QString values[3] = {m.x, m.third, m.y};
    const QString captions[3] = {QStringLiteral("PREDICTOR (X)"), m.thirdCaption, QStringLiteral("OUTCOME (Y)")};
    for (int r = 0; r < 3; ++r) {
        const int index = values[r].isEmpty() ? 0 : static_cast<int>(m.choices.indexOf(values[r]));
        pickers_[r] = namePicker(m.choices, index, captions[r], body);
        const auto role = static_cast<MediationRole>(r);
        connect(pickers_[r], &QComboBox::activated, this, [this, role](int chosen) {
            if (!model_ || !hooks_.chooseRole) return;
            hooks_.chooseRole(role, chosen <= 0 ? QString() : model_->choices.value(chosen));
        });
        layout->addWidget(setupField(captions[r], pickers_[r], body));
    }
    auto* rows = new QWidget(body);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    for (const auto& covariate : m.covariates) {
        auto* row = covariateRow(covariate.name, covariate.checked, rows);
        const QString name = covariate.name;
        connect(row, &QPushButton::clicked, this, [this, name] {
            if (hooks_.toggleCovariate) hooks_.toggleCovariate(name);
        });
        rowsLayout->addWidget(row);
    }
    layout->addWidget(setupField(QStringLiteral("COVARIATES (OPTIONAL)"), rows, body));
    layout->addWidget(setupNote(m.caption, body));
    run_ = runButtonFor(m.runLabel, m.runEnabled, body);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    layout->addWidget(run_, 0, Qt::AlignLeft);
    replaceBody(column_, body_, body);
}

// ---- Survival ----

SurvivalSetupPanel::SurvivalSetupPanel(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Survival setup"));
    column_ = scrollingColumn(this, QStringLiteral("Survival"));
    column_->addStretch();
}

void SurvivalSetupPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hooks_.shown) hooks_.shown();
}

QPushButton* SurvivalSetupPanel::modeButton(SurvivalAnalysisMode mode) const {
    return modes_[mode == SurvivalAnalysisMode::kaplanMeier ? 0 : 1];
}

QPushButton* SurvivalSetupPanel::covariateButton(const QString& name) const {
    return body_ ? body_->findChild<QPushButton*>(QStringLiteral("covariate_") + name) : nullptr;
}

void SurvivalSetupPanel::setModel(const SurvivalSetupModel& model) {
    if (model_ && *model_ == model) return;
    model_ = model;
    rebuild();
}

void SurvivalSetupPanel::rebuild() {
    const SurvivalSetupModel& m = *model_;
    QVBoxLayout* layout = nullptr;
    QWidget* body = newBody(column_->parentWidget(), layout);
    time_ = event_ = group_ = nullptr;
    modes_[0] = modes_[1] = nullptr;
    run_ = nullptr;
    if (m.needFields) {
        layout->addWidget(new EvidenceLine(m.needFields->symbol, m.needFields->title, m.needFields->detail,
                                           fixedColor(fitLineColor(m.needFields->tint)), std::nullopt, body));
        replaceBody(column_, body_, body);
        return;
    }
    const bool km = m.mode == SurvivalAnalysisMode::kaplanMeier;
    layout->addWidget(setupField(QStringLiteral("METHOD"),
                                 segmented(QStringLiteral("Kaplan–Meier"), QStringLiteral("Cox PH"), !km, modes_, body), body));
    for (int i = 0; i < 2; ++i) {
        const SurvivalAnalysisMode mode = i == 0 ? SurvivalAnalysisMode::kaplanMeier : SurvivalAnalysisMode::cox;
        connect(modes_[i], &QPushButton::clicked, this, [this, mode] {
            if (hooks_.chooseMode) hooks_.chooseMode(mode);
        });
    }
    time_ = namePicker(m.timeChoices, static_cast<int>(m.timeChoices.indexOf(m.time)), QStringLiteral("Time"), body);
    connect(time_, &QComboBox::activated, this, [this](int chosen) {
        if (model_ && hooks_.chooseTime) hooks_.chooseTime(model_->timeChoices.value(chosen));
    });
    layout->addWidget(setupField(QStringLiteral("TIME"), time_, body));
    event_ = namePicker(m.eventChoices, static_cast<int>(m.eventChoices.indexOf(m.event)), QStringLiteral("Event"), body);
    connect(event_, &QComboBox::activated, this, [this](int chosen) {
        if (model_ && hooks_.chooseEvent) hooks_.chooseEvent(model_->eventChoices.value(chosen));
    });
    layout->addWidget(setupField(QStringLiteral("EVENT (0 = censored)"), event_, body));
    if (km) {
        group_ = namePicker(m.groupChoices, m.groupIndex, QStringLiteral("Group"), body);
        connect(group_, &QComboBox::activated, this, [this](int chosen) {
            if (model_ && hooks_.chooseGroup) hooks_.chooseGroup(chosen <= 0 ? QString() : model_->groupChoices.value(chosen));
        });
        layout->addWidget(setupField(QStringLiteral("GROUP (OPTIONAL)"), group_, body));
    } else {
        auto* rows = new QWidget(body);
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(6);
        for (const auto& covariate : m.covariates) {
            auto* row = covariateRow(covariate.name, covariate.checked, rows);
            const QString name = covariate.name;
            connect(row, &QPushButton::clicked, this, [this, name] {
                if (hooks_.toggleCovariate) hooks_.toggleCovariate(name);
            });
            rowsLayout->addWidget(row);
        }
        layout->addWidget(setupField(QStringLiteral("COVARIATES"), rows, body));
    }
    if (m.codingLine) {
        auto* line = new EvidenceLine(m.codingLine->symbol, m.codingLine->title, m.codingLine->detail,
                                      fixedColor(fitLineColor(m.codingLine->tint)), std::nullopt, body);
        line->setObjectName(QStringLiteral("codingLine"));
        layout->addWidget(line);
    }
    layout->addWidget(setupNote(m.note, body));
    run_ = runButtonFor(m.runLabel, m.runEnabled, body);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    layout->addWidget(run_, 0, Qt::AlignLeft);
    replaceBody(column_, body_, body);
}

}  // namespace zentra
