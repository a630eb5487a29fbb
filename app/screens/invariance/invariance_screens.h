#pragma once

// The measurement-invariance screen in the window: its results page and its setup panel (the
// grouping variable, the scale items of one construct and the Run button), bound to the
// window's state.

#include "app/screens/screen_registry.h"
#include "app/state/screens/invariance_presenter.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace zentra {

class InvarianceSetupPanel final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString& name)> chooseGroup;  // "" for none
        std::function<void(const QString& name)> toggleItem;
        std::function<void()> run;
        std::function<void()> shown;
    };
    explicit InvarianceSetupPanel(Hooks hooks, QWidget* parent = nullptr);

    void setModel(const InvarianceSetupModel& model);
    const std::optional<InvarianceSetupModel>& model() const { return model_; }
    QComboBox* groupPicker() const { return group_; }
    QPushButton* itemButton(const QString& name) const;
    QPushButton* runButton() const { return run_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    Hooks hooks_;
    std::optional<InvarianceSetupModel> model_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QComboBox* group_ = nullptr;
    QPushButton* run_ = nullptr;
};

QWidget* makeInvarianceScreen(const ScreenContext& context);
QWidget* makeInvarianceSetup(const ScreenContext& context);

void registerInvarianceScreens(ScreenRegistry& registry);

}  // namespace zentra
