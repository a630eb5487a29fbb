#pragma once

// The inspector panel of Descriptives & Explore: the variable and group-by pickers, "Best guess"
// and "Edit roles". Choices are reported as signals; nothing is written back while refilling.

#include "app/kit/setup_form.h"
#include "app/state/screens/descriptives_setup_presenter.h"

class QComboBox;
class QPushButton;

namespace zentra {

class DescriptivesSetup final : public SetupPanel {
    Q_OBJECT
public:
    explicit DescriptivesSetup(QWidget* parent = nullptr);

    void setModel(const DescriptivesSetupModel& model);
    QComboBox* variablePicker() const { return variable_; }
    QComboBox* groupPicker() const { return group_; }

signals:
    void variableChosen(const QString& name);
    void groupChosen(const QString& name);  // empty: no grouping

    void bestGuessRequested();
    void editRolesRequested();

private:
    QWidget* warning_ = nullptr;
    QWidget* controls_ = nullptr;
    VariablePicker* variable_ = nullptr;
    VariablePicker* group_ = nullptr;
    QPushButton* bestGuess_ = nullptr;
    QPushButton* editRoles_ = nullptr;
};

}  // namespace zentra
