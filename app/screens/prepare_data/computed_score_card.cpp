#include "app/screens/prepare_data/computed_score_card.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/ruled_row.h"
#include "app/kit/wrap_row.h"
#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/studio_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

namespace {

// A source row: its checkbox and texts, with a hairline along its bottom edge.
class PrepSourceRowWidget final : public RuledRowWidget {
public:
    PrepSourceRowWidget(const PrepareDataPresenter::SourceRow& row, QWidget* parent) : RuledRowWidget(parent) {
        setObjectName(QStringLiteral("source_") + row.name);
        setAutoFillBackground(false);
        auto* cells = new QHBoxLayout(this);
        cells->setContentsMargins(10, 8, 10, 8);
        cells->setSpacing(10);
        tick_ = new QCheckBox(this);
        tick_->setAccessibleName(row.name);
        cells->addWidget(tick_);
        auto* names = new QWidget(this);
        names->setFixedWidth(230);
        auto* nameStack = prepColumn(names, 2);
        auto* name = new QLabel(names);
        name->setFont(kitFont(13, QFont::DemiBold));
        showElidedName(name, row.name, 230);
        nameStack->addWidget(name);
        auto* samples = new QLabel(row.samples, names);
        samples->setFont(kitFont(12));
        samples->setMinimumHeight(samples->fontMetrics().height());
        setSecondaryText(samples);
        nameStack->addWidget(samples);
        cells->addWidget(names);
        pillBox_ = new QWidget(this);
        pillBox_->setFixedWidth(roleColumnWidth);
        auto* pillRow = new QHBoxLayout(pillBox_);
        pillRow->setContentsMargins(0, 0, 0, 0);
        const bool item = row.itemRole;
        pill_ = new StatusPill(row.roleText,
                               item ? fixedColor(Palette::veritraceBlue()) : ColorSource(prepSecondaryTint),
                               QStringLiteral("tag"), pillBox_);
        pill_->ensurePolished();
        pillRow->addWidget(pill_);
        pillRow->addStretch(1);
        cells->addWidget(pillBox_);
        auto* missing = new QLabel(row.missingText, this);
        missing->setFont(kitFont(13));
        missing->setFixedWidth(92);
        setSecondaryText(missing);
        cells->addWidget(missing);
        auto* scale = new QLabel(row.scaleText, this);
        scale->setFont(kitFont(13));
        setSecondaryText(scale);
        cells->addWidget(scale);
        cells->addStretch(1);
    }
    QCheckBox* tick() const { return tick_; }
    // The width the role pill needs (a long role such as "Demographic/background" needs more
    // than the column's usual width).
    int roleWidthNeeded() const { return pill_->sizeHint().width(); }
    // Every row of a list gets the same role column, so the columns after it line up.
    void setRoleColumnWidth(int width) { pillBox_->setFixedWidth(width); }

    static constexpr int roleColumnWidth = 170;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter(this).fillRect(rect(), Palette::studioCard(this));
        RuledRowWidget::paintEvent(event);
    }

private:
    QCheckBox* tick_ = nullptr;
    QWidget* pillBox_ = nullptr;
    StatusPill* pill_ = nullptr;
};

}  // namespace

ComputedScoreCard::ComputedScoreCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("computedScoreCard"));
    auto* outer = prepColumn(this, 0);
    card_ = prepWrapTitle(new StudioCard(QStringLiteral("Create computed score variable"), PrepareDataPresenter::computedScoreTag(0), this));
    outer->addWidget(card_);

    auto* empty = new EmptyStateView(
        QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric source variables"),
        QStringLiteral("Import a file with numeric item or score columns before creating a total score, mean score, or "
                       "valid-response count."),
        fixedColor(Palette::cautionOrange()), card_);
    auto* import = prepProminent(QStringLiteral("Import data"), QStringLiteral("square.and.arrow.down"), empty);
    import->setObjectName(QStringLiteral("importData"));
    connect(import, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::importData); });
    empty->actionsLayout()->addWidget(import);
    empty->actionsLayout()->addStretch(1);
    empty_ = empty;
    card_->bodyLayout()->addWidget(empty_);

    editor_ = prepFace(card_);
    auto* stack = prepColumn(editor_, 14);
    auto* first = new WrapRow(12, editor_);
    name_ = prepTextField(QStringLiteral("New variable name"), 220, first);
    name_->setObjectName(QStringLiteral("computedVariableName"));
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.computedVariableName.set(text); });
    first->add(name_);
    method_ = prepPicker(first);
    method_->setObjectName(QStringLiteral("computedVariableMethod"));
    method_->setFixedWidth(210);
    method_->setAccessibleName(QStringLiteral("Method"));
    for (const ComputedVariableMethod m : allComputedVariableMethods) method_->addItem(prepFromView(displayName(m)));
    connect(method_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(allComputedVariableMethods.size())) {
            state_.computedVariableMethod.set(allComputedVariableMethods[static_cast<std::size_t>(i)]);
        }
    });
    first->add(method_);
    create_ = prepProminent(QStringLiteral("Create variable"), QStringLiteral("plus.square.on.square"), first);
    create_->setObjectName(QStringLiteral("createComputedVariable"));
    connect(create_, &QPushButton::clicked, this, [this] { state_.createComputedVariable(); });
    first->add(create_);
    stack->addWidget(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    auto* completionLabel = new QLabel(QStringLiteral("Minimum completion"), editor_);
    completionLabel->setFont(kitFont(13, QFont::DemiBold));
    setSecondaryText(completionLabel);
    second->addWidget(completionLabel);
    completion_ = new QSlider(Qt::Horizontal, editor_);
    completion_->setObjectName(QStringLiteral("computedVariableMinimumCompletion"));
    completion_->setRange(10, 20);  // 0.5 to 1.0 in steps of 0.05
    completion_->setMinimumWidth(120);
    connect(completion_, &QSlider::valueChanged, this,
            [this](int position) { state_.computedVariableMinimumCompletion.set(prepSliderShare(position)); });
    second->addWidget(completion_, 1);
    completionText_ = new QLabel(editor_);
    completionText_->setObjectName(QStringLiteral("completionText"));
    completionText_->setFont(kitFont(13));
    completionText_->setFixedWidth(72);
    completionText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    second->addWidget(completionText_);
    stack->addLayout(second);

    auto* third = new WrapRow(10, editor_);
    auto* cronbach = prepBordered(QStringLiteral("Use Cronbach items"), QStringLiteral("diamond.lefthalf.filled"), third);
    cronbach->setObjectName(QStringLiteral("useCronbachItems"));
    connect(cronbach, &QPushButton::clicked, this, [this] { state_.useReliabilityItemsForComputedVariable(); });
    third->add(cronbach);
    auto* likert = prepBordered(QStringLiteral("Find Likert-like items"), QStringLiteral("wand.and.sparkles"), third);
    likert->setObjectName(QStringLiteral("findLikertItems"));
    connect(likert, &QPushButton::clicked, this, [this] { state_.selectLikertCandidatesForComputedVariable(); });
    third->add(likert);
    stack->addWidget(third);
    stack->addWidget(prepParagraph(QStringLiteral("For a total test score, choose the survey items and use Sum score. For a "
                                              "scale score, use Mean score."),
                               13, editor_));

    sourceScroll_ = new QScrollArea(editor_);
    sourceScroll_->setObjectName(QStringLiteral("sourceList"));
    sourceScroll_->setWidgetResizable(true);
    sourceScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sourceScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sourceScroll_->setStyleSheet(QStringLiteral("QScrollArea#sourceList { border: 1px solid %1; border-radius: 8px; }")
                                     .arg(Palette::studioLine(Palette::appearanceOf(parent)).name(QColor::HexArgb)));
    stack->addWidget(sourceScroll_);
    limitNote_ = prepParagraph(QString(), 12, editor_);
    limitNote_->setObjectName(QStringLiteral("limitNote"));
    stack->addWidget(limitNote_);
    verdict_ = new LineSlot(editor_);
    stack->addWidget(verdict_);
    card_->bodyLayout()->addWidget(editor_);
    dataChanged();
}

void ComputedScoreCard::dataChanged() {
    model_ = PrepareDataPresenter::computedScoreCard(state_);
    ticks_.clear();
    sourceRows_ = new QWidget;
    sourceRows_->setObjectName(QStringLiteral("sourceRows"));
    auto* rows = prepColumn(sourceRows_, 0);
    std::vector<PrepSourceRowWidget*> widgets;
    int roleWidth = PrepSourceRowWidget::roleColumnWidth;
    for (const PrepareDataPresenter::SourceRow& row : model_.rows) {
        auto* widget = new PrepSourceRowWidget(row, sourceRows_);
        QCheckBox* tick = widget->tick();
        const Uuid id = row.id;
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { state_.setComputedSourceIncluded(on, id); });
        ticks_.push_back(tick);
        rows->addWidget(widget);
        widgets.push_back(widget);
        roleWidth = std::max(roleWidth, widget->roleWidthNeeded());
    }
    for (PrepSourceRowWidget* widget : widgets) widget->setRoleColumnWidth(roleWidth);
    rows->addStretch(1);
    sourceRows_->setMinimumWidth(sourceRows_->sizeHint().width());
    // At most 300 high; shorter lists take only their height.
    const int wanted = sourceRows_->sizeHint().height() + 2;
    sourceScroll_->setFixedHeight(std::min(300, std::max(wanted, 40)));
    sourceScroll_->setWidget(sourceRows_);  // deletes the old rows
    sync();
}

void ComputedScoreCard::sync() {
    model_ = PrepareDataPresenter::computedScoreCard(state_);
    card_->setTag(PrepareDataPresenter::computedScoreTag(model_.selectedCount));
    empty_->setVisible(model_.empty);
    editor_->setVisible(!model_.empty);
    if (model_.empty) return;
    prepSetTextKeepingCursor(name_, state_.computedVariableName());
    {
        const QSignalBlocker blocker(method_);
        method_->setCurrentIndex(static_cast<int>(
            std::find(allComputedVariableMethods.begin(), allComputedVariableMethods.end(), state_.computedVariableMethod()) -
            allComputedVariableMethods.begin()));
    }
    create_->setEnabled(model_.createEnabled);
    {
        const QSignalBlocker blocker(completion_);
        completion_->setValue(prepSliderPosition(state_.computedVariableMinimumCompletion()));
    }
    completion_->setEnabled(model_.sliderEnabled);
    completionText_->setText(model_.completionText);
    for (std::size_t i = 0; i < ticks_.size() && i < model_.rows.size(); ++i) {
        const QSignalBlocker blocker(ticks_[i]);
        ticks_[i]->setChecked(model_.rows[i].ticked);
    }
    limitNote_->setText(model_.limitNote);
    limitNote_->setVisible(model_.showsLimitNote);
    verdict_->setLine(model_.verdict);
}

}  // namespace zentra
