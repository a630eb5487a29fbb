#pragma once

// The inspector panel of Descriptives & Explore: the variable and group-by pickers, "Best guess"
// and "Edit roles". Choices are reported as signals; nothing is written back while refilling.

#include "app/state/screens/descriptives_setup_presenter.h"

#include <QWidget>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace zentra {

class DescriptivesSetup final : public QWidget {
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
    // Each time the panel comes on screen, so stale choices can be re-seeded.
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* warning_ = nullptr;
    QWidget* controls_ = nullptr;
    QComboBox* variable_ = nullptr;
    QComboBox* group_ = nullptr;
    QPushButton* bestGuess_ = nullptr;
    QPushButton* editRoles_ = nullptr;
};

}  // namespace zentra
