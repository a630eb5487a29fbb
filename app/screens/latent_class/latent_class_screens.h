#pragma once

// The latent class screen in the window (latent profiles, latent classes and the factor
// mixture): its results page, with the 2–6 class comparison and its "Use K" buttons, and its
// setup panel (kind, number of classes, indicators, Run and the comparison), bound to the
// window's state.

#include "app/screens/screen_registry.h"
#include "app/state/screens/latent_class_presenter.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace zentra {

class LatentClassSetupPanel final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(LatentScreenKind)> chooseKind;
        std::function<void(std::int64_t)> chooseClassCount;
        std::function<void(const QString& name)> toggleItem;
        std::function<void()> run;
        std::function<void()> sweep;
        std::function<void()> shown;
    };
    explicit LatentClassSetupPanel(Hooks hooks, QWidget* parent = nullptr);

    void setModel(const LatentClassSetupModel& model);
    const std::optional<LatentClassSetupModel>& model() const { return model_; }
    QPushButton* kindButton(LatentScreenKind kind) const;
    QComboBox* classCountPicker() const { return classCount_; }
    QPushButton* itemButton(const QString& name) const;
    QPushButton* runButton() const { return run_; }
    QPushButton* sweepButton() const { return sweep_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    Hooks hooks_;
    std::optional<LatentClassSetupModel> model_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    std::vector<QPushButton*> kinds_;
    QComboBox* classCount_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* sweep_ = nullptr;
};

QWidget* makeLatentClassScreen(const ScreenContext& context);
QWidget* makeLatentClassSetup(const ScreenContext& context);

void registerLatentClassScreens(ScreenRegistry& registry);

}  // namespace zentra
