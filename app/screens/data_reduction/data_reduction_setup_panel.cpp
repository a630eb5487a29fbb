/*
 * Builds the setup form from a model and reports what the user does through hooks, without
 * changing the model itself. A choice returns to the panel as a new model, and any difference
 * rebuilds the whole body, so a pointer to a control is good only until the next rebuild. Controls
 * get their values before their signals are connected, which keeps a rebuild from calling the
 * hooks. A hook left empty is skipped.
 */
#include "app/screens/data_reduction/data_reduction_setup_panel.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zentra {

namespace {

// The order here is the order in the method picker, and a method missing from this list cannot be
// picked.
const DataReductionMethod kDrMethods[] = {DataReductionMethod::pca, DataReductionMethod::efa, DataReductionMethod::omega,
                                          DataReductionMethod::kmeans, DataReductionMethod::hierarchical};

// A variable row: a flat button with a tick box symbol, brand blue while ticked.
QPushButton* drVariableRow(const QString& name, bool checked, QWidget* parent) {
    const QColor tint = Palette::tickText(checked, parent);
    auto* button = new ElidedNameButton(tickBoxIcon(checked, parent), name, parent);
    // variableButton() finds a row by this name, so the prefix has to be the same in both places.
    button->setObjectName(QStringLiteral("variable_") + name);
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(checked);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; color: %1; }")
                              .arg(tint.name()));
    return button;
}

QSpinBox* drStepper(std::int64_t minimum, std::int64_t maximum, std::int64_t value, const QString& name) {
    auto* stepper = new QSpinBox;
    stepper->setAccessibleName(name);
    const QSignalBlocker blocker(stepper);
    // The range comes before the value, because a new spin box stops at 99 and would cut a larger
    // one. A maximum below the minimum is raised to it, so a factor maximum of 0 gives a box fixed
    // at 1.
    stepper->setRange(static_cast<int>(minimum), static_cast<int>(std::max(minimum, maximum)));
    // A stored value outside the range shows clamped and stays stored until the user steps.
    stepper->setValue(static_cast<int>(value));
    SetupForm::fitToPanel(stepper);
    return stepper;
}

}  // namespace

DataReductionSetupPanel::DataReductionSetupPanel(Hooks hooks, QWidget* parent)
    : SetupPanel(QString(), parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Data reduction setup"));
    connect(this, &SetupPanel::shown, this, [this] {
        if (hooks_.shown) hooks_.shown();
    });
}

QPushButton* DataReductionSetupPanel::variableButton(const QString& name) const {
    // The result is null before there is a body and also when the current body has no row for the
    // name, as when there are too few variables.
    QWidget* body = bodyWidget();
    return body ? body->findChild<QPushButton*>(QStringLiteral("variable_") + name) : nullptr;
}

void DataReductionSetupPanel::setModel(const DataReductionSetupModel& model) {
    // An equal model keeps the existing controls, along with the focus of the one in use. As
    // model_ starts empty, the first call builds the form whatever the model holds.
    if (model_ && *model_ == model) return;
    model_ = model;
    rebuild();
}

void DataReductionSetupPanel::rebuild() {
    const DataReductionSetupModel& m = *model_;
    setTitle(m.title);
    // Not every control is made again below. If the last model showed clusters and this one does
    // not, clusters_ has to be null rather than point to the old box.
    method_ = nullptr;
    factors_ = clusters_ = nullptr;
    linkage_ = nullptr;
    standardize_ = nullptr;
    run_ = nullptr;
    beginBody();
    // This path shows a notice in place of the form, so the control pointers stay null, the run
    // button's among them. It still has to close the body it began.
    if (!m.enoughVariables) {
        body()->addWidget(new EvidenceLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Need numeric variables"),
                                           QStringLiteral("Confirm them in Variable Roles."), fixedColor(Palette::cautionOrange()),
                                           std::nullopt, bodyWidget()));
        endBody();
        return;
    }

    method_ = addPicker(QStringLiteral("METHOD"), QStringLiteral("Method"));
    QStringList titles;
    for (const DataReductionMethod method : kDrMethods) titles << DataReductionPresenter::methodTitle(method);
    method_->setNames(titles, DataReductionPresenter::methodTitle(m.method));
    connect(method_, &VariablePicker::chosen, this, [this](const QString& title) {
        // The picker reports a title, which is turned back into a method; a title that matches
        // none is ignored.
        const auto method = DataReductionPresenter::methodFromTitle(title);
        if (method && hooks_.chooseMethod) hooks_.chooseMethod(*method);
    });

    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    for (const DataReductionSetupModel::Row& row : m.variables) {
        auto* button = drVariableRow(row.name, row.checked, rows);
        // The handler keeps its own copy of the name, because row belongs to model_, which the
        // next setModel() overwrites.
        const QString name = row.name;
        connect(button, &QPushButton::clicked, this, [this, name] {
            if (hooks_.toggleVariable) hooks_.toggleVariable(name);
        });
        rowsLayout->addWidget(button);
    }
    addField(QStringLiteral("VARIABLES"), rows);

    if (m.showFactors) {
        factors_ = addField(QStringLiteral("FACTORS"), drStepper(1, m.factorMaximum, m.factorCount, QStringLiteral("Factors")));
        // Connected after the stepper has its value, so clamping is not reported as a choice. A
        // stored count of 7 with a maximum of 4 shows as 4, and the hook hears nothing until the
        // user steps.
        connect(factors_, &QSpinBox::valueChanged, this, [this](int value) {
            if (hooks_.setFactorCount) hooks_.setFactorCount(value);
        });
    }
    if (m.showClusters) {
        // The limits are fixed at 2 and 10 whatever the data, so a stored k of 12 shows as 10.
        clusters_ = addField(QStringLiteral("CLUSTERS (k)"), drStepper(2, 10, m.k, QStringLiteral("Clusters")));
        connect(clusters_, &QSpinBox::valueChanged, this, [this](int value) {
            if (hooks_.setK) hooks_.setK(value);
        });
    }
    if (m.showLinkage) {
        linkage_ = addPicker(QStringLiteral("LINKAGE"), QStringLiteral("Linkage"));
        QStringList linkages;
        for (const HierarchicalLinkage linkage : allHierarchicalLinkages) linkages << DataReductionPresenter::linkageTitle(linkage);
        linkage_->setNames(linkages, DataReductionPresenter::linkageTitle(m.linkage));
        connect(linkage_, &VariablePicker::chosen, this, [this](const QString& title) {
            // Finds the linkage by comparing titles. The loop does not stop at a match, so the
            // titles must differ or one choice would call the hook more than once.
            for (const HierarchicalLinkage linkage : allHierarchicalLinkages) {
                if (DataReductionPresenter::linkageTitle(linkage) == title && hooks_.chooseLinkage) hooks_.chooseLinkage(linkage);
            }
        });
    }
    if (m.showStandardize) {
        standardize_ = new QCheckBox(QStringLiteral("Standardize variables"), bodyWidget());
        {
            const QSignalBlocker blocker(standardize_);
            standardize_->setChecked(m.standardize);
        }
        connect(standardize_, &QCheckBox::toggled, this, [this](bool on) {
            if (hooks_.setStandardize) hooks_.setStandardize(on);
        });
        body()->addWidget(standardize_);
    }
    // Added last so that it stands below whichever controls the model asked for.
    run_ = addRunButton(m.runLabel);
    run_->setObjectName(QStringLiteral("runButton"));
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    endBody();
}

}  // namespace zentra
