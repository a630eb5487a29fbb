#pragma once

// The multilevel screen in the window: its results page (the shared fit results view) and its
// setup panel, bound to the window's state.

#include "app/screens/screen_registry.h"
#include "app/state/screens/multilevel_presenter.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace zentra {

// The inspector panel: draws MultilevelSetupModel and reports each edit through its hooks;
// nothing is written back while a model is being drawn.
class MultilevelSetupPanel final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(MultilevelStructureKind)> chooseStructure;
        std::function<void(MultilevelFamily)> chooseFamily;
        std::function<void(const QString&)> chooseOutcome;
        std::function<void(const QString&)> chooseCluster;
        std::function<void(const QString&)> chooseCluster2;
        std::function<void(const QString&)> chooseTime;
        std::function<void(const QString&)> pressPredictor;
        std::function<void(bool slope)> chooseRandomStructure;
        std::function<void(const QString&)> chooseSlope;
        std::function<void(bool)> chooseCorrelate;
        std::function<void(MultilevelEstimator)> chooseEstimator;
        std::function<void(MultilevelDFMethod)> chooseDFMethod;
        std::function<void()> run;
        std::function<void()> shown;
    };
    explicit MultilevelSetupPanel(Hooks hooks, QWidget* parent = nullptr);

    void setModel(const MultilevelSetupModel& model);
    const std::optional<MultilevelSetupModel>& model() const { return model_; }

    // The controls on screen, for tests and the walk; null when the model shows none.
    QComboBox* structurePicker() const { return structure_; }
    QComboBox* familyPicker() const { return family_; }
    QComboBox* outcomePicker() const { return outcome_; }
    QComboBox* clusterPicker() const { return cluster_; }
    QComboBox* cluster2Picker() const { return cluster2_; }
    QComboBox* timePicker() const { return time_; }
    QComboBox* slopePicker() const { return slope_; }
    QComboBox* dfPicker() const { return df_; }
    QPushButton* randomStructureButton(bool slope) const { return randomStructure_[slope ? 1 : 0]; }
    QPushButton* estimatorButton(MultilevelEstimator estimator) const {
        return estimators_[estimator == MultilevelEstimator::ml ? 1 : 0];
    }
    QCheckBox* correlateToggle() const { return correlate_; }
    QPushButton* predictorButton(const QString& name) const;
    QPushButton* runButton() const { return run_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    Hooks hooks_;
    std::optional<MultilevelSetupModel> model_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QComboBox* structure_ = nullptr;
    QComboBox* family_ = nullptr;
    QComboBox* outcome_ = nullptr;
    QComboBox* cluster_ = nullptr;
    QComboBox* cluster2_ = nullptr;
    QComboBox* time_ = nullptr;
    QComboBox* slope_ = nullptr;
    QComboBox* df_ = nullptr;
    QPushButton* randomStructure_[2] = {};
    QPushButton* estimators_[2] = {};
    QCheckBox* correlate_ = nullptr;
    QPushButton* run_ = nullptr;
};

QWidget* makeMultilevelScreen(const ScreenContext& context);
QWidget* makeMultilevelSetup(const ScreenContext& context);

void registerMultilevelScreens(ScreenRegistry& registry);

}  // namespace zentra
