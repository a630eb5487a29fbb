#pragma once

// The inspector panel of the multivariate tests screen: the group factor, the ticked variable
// lists of the current test, Run and "Edit roles". It draws its presenter's model and reports
// the user's choices through its hooks; nothing is written back while a model is drawn.

#include "app/state/screens/multivariate_presenter.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QScrollArea;

namespace zentra {

class MultivariateSetupPanel final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString& name)> chooseGroup;
        // The list's key ("vars", "setX", "setY") and the row's variable.
        std::function<void(const QString& list, const QString& name)> toggle;
        std::function<void()> run;
        std::function<void()> editRoles;
        std::function<void()> shown;
    };
    explicit MultivariateSetupPanel(Hooks hooks, QWidget* parent = nullptr);

    void setModel(const MultivariateSetupModel& model);
    const std::optional<MultivariateSetupModel>& model() const { return model_; }
    QComboBox* groupPicker() const { return group_; }
    // The row of a variable in a list ("vars", "setX", "setY"), or null.
    QPushButton* rowButton(const QString& list, const QString& name) const;
    QPushButton* runButton() const { return run_; }
    QPushButton* editRolesButton() const { return editRoles_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    Hooks hooks_;
    std::optional<MultivariateSetupModel> model_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QComboBox* group_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* editRoles_ = nullptr;
};

}  // namespace zentra
