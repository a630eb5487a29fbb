#include "app/screens/data_reduction/data_reduction_setup_panel.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zentra {

namespace {

const DataReductionMethod kDrMethods[] = {DataReductionMethod::pca, DataReductionMethod::efa, DataReductionMethod::omega,
                                          DataReductionMethod::kmeans, DataReductionMethod::hierarchical};

QLabel* drSetupCaption(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(pixelSize, QFont::Bold));
    setTertiaryText(label);
    return label;
}

// A caption over a control, 5 points apart.
QWidget* drSetupSection(const QString& caption, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    if (!caption.isEmpty()) layout->addWidget(drSetupCaption(caption, 12, box));
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

// A variable row: a flat button with a tick box symbol, brand blue while ticked.
QPushButton* drVariableRow(const QString& name, bool checked, QWidget* parent) {
    const QColor tint = checked ? Palette::veritraceBlue() : QColor(128, 128, 128);
    auto* button = new QPushButton(symbolIcon(checked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), tint),
                                   name, parent);
    button->setObjectName(QStringLiteral("variable_") + name);
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(checked);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; color: %1; }")
                              .arg(tint.name()));
    return button;
}

QSpinBox* drStepper(std::int64_t minimum, std::int64_t maximum, std::int64_t value, const QString& name, QWidget* parent) {
    auto* stepper = new QSpinBox(parent);
    stepper->setAccessibleName(name);
    const QSignalBlocker blocker(stepper);
    stepper->setRange(static_cast<int>(minimum), static_cast<int>(std::max(minimum, maximum)));
    // A stored value outside the range shows clamped and stays stored until the user steps.
    stepper->setValue(static_cast<int>(value));
    stepper->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return stepper;
}

}  // namespace

DataReductionSetupPanel::DataReductionSetupPanel(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Data reduction setup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(16);
    column_->addWidget(drSetupCaption(QStringLiteral("SETUP"), 13, content));
    heading_ = new QLabel(content);
    heading_->setObjectName(QStringLiteral("setupTitle"));
    heading_->setFont(kitFont(14, QFont::DemiBold));
    heading_->setWordWrap(true);
    column_->addWidget(heading_);
    column_->addStretch();
    scroll->setWidget(content);
}

void DataReductionSetupPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hooks_.shown) hooks_.shown();
}

QPushButton* DataReductionSetupPanel::variableButton(const QString& name) const {
    return body_ ? body_->findChild<QPushButton*>(QStringLiteral("variable_") + name) : nullptr;
}

void DataReductionSetupPanel::setModel(const DataReductionSetupModel& model) {
    if (model_ && *model_ == model) return;
    model_ = model;
    rebuild();
}

void DataReductionSetupPanel::rebuild() {
    const DataReductionSetupModel& m = *model_;
    heading_->setText(m.title);
    // The old body may hold the control whose signal led here: it goes later.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    method_ = nullptr;
    factors_ = clusters_ = nullptr;
    linkage_ = nullptr;
    standardize_ = nullptr;
    run_ = nullptr;
    body_ = new QWidget(column_->parentWidget());
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    column_->insertWidget(2, body_);

    if (!m.enoughVariables) {
        layout->addWidget(new EvidenceLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Need numeric variables"),
                                           QStringLiteral("Confirm them in Variable Roles."), fixedColor(Palette::cautionOrange()),
                                           std::nullopt, body_));
        return;
    }

    method_ = new QComboBox(body_);
    method_->setAccessibleName(QStringLiteral("Method"));
    method_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    method_->setMinimumContentsLength(10);
    {
        const QSignalBlocker blocker(method_);
        for (const DataReductionMethod method : kDrMethods) {
            method_->addItem(DataReductionPresenter::methodTitle(method));
            if (method == m.method) method_->setCurrentIndex(method_->count() - 1);
        }
    }
    connect(method_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < 5 && hooks_.chooseMethod) hooks_.chooseMethod(kDrMethods[index]);
    });
    layout->addWidget(drSetupSection(QStringLiteral("METHOD"), method_, body_));

    auto* rows = new QWidget(body_);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    for (const DataReductionSetupModel::Row& row : m.variables) {
        auto* button = drVariableRow(row.name, row.checked, rows);
        const QString name = row.name;
        connect(button, &QPushButton::clicked, this, [this, name] {
            if (hooks_.toggleVariable) hooks_.toggleVariable(name);
        });
        rowsLayout->addWidget(button);
    }
    layout->addWidget(drSetupSection(QStringLiteral("VARIABLES"), rows, body_));

    if (m.showFactors) {
        factors_ = drStepper(1, m.factorMaximum, m.factorCount, QStringLiteral("Factors"), body_);
        connect(factors_, &QSpinBox::valueChanged, this, [this](int value) {
            if (hooks_.setFactorCount) hooks_.setFactorCount(value);
        });
        layout->addWidget(drSetupSection(QStringLiteral("FACTORS"), factors_, body_));
    }
    if (m.showClusters) {
        clusters_ = drStepper(2, 10, m.k, QStringLiteral("Clusters"), body_);
        connect(clusters_, &QSpinBox::valueChanged, this, [this](int value) {
            if (hooks_.setK) hooks_.setK(value);
        });
        layout->addWidget(drSetupSection(QStringLiteral("CLUSTERS (k)"), clusters_, body_));
    }
    if (m.showLinkage) {
        linkage_ = new QComboBox(body_);
        linkage_->setAccessibleName(QStringLiteral("Linkage"));
        {
            const QSignalBlocker blocker(linkage_);
            for (const HierarchicalLinkage linkage : allHierarchicalLinkages) {
                linkage_->addItem(DataReductionPresenter::linkageTitle(linkage));
                if (linkage == m.linkage) linkage_->setCurrentIndex(linkage_->count() - 1);
            }
        }
        connect(linkage_, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && index < static_cast<int>(allHierarchicalLinkages.size()) && hooks_.chooseLinkage)
                hooks_.chooseLinkage(allHierarchicalLinkages[static_cast<std::size_t>(index)]);
        });
        layout->addWidget(drSetupSection(QStringLiteral("LINKAGE"), linkage_, body_));
    }
    if (m.showStandardize) {
        standardize_ = new QCheckBox(QStringLiteral("Standardize variables"), body_);
        {
            const QSignalBlocker blocker(standardize_);
            standardize_->setChecked(m.standardize);
        }
        connect(standardize_, &QCheckBox::toggled, this, [this](bool on) {
            if (hooks_.setStandardize) hooks_.setStandardize(on);
        });
        layout->addWidget(standardize_);
    }
    run_ = prominentButton(m.runLabel, QStringLiteral("play.fill"), body_);
    run_->setObjectName(QStringLiteral("runButton"));
    run_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    layout->addWidget(run_);
}

}  // namespace zentra
