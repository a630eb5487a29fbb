/*
 * Declares a setup panel that is driven from outside: setModel pushes values into its controls,
 * and the hooks carry the user's actions back out. The two factories create the page and the panel
 * for a screen context, and registerSurveyScreens enters both under the survey screen.
 */
#pragma once

// The survey estimate screen: its results page and its design setup panel in the inspector.

#include "app/kit/setup_form.h"
#include "app/screens/screen_registry.h"
#include "app/state/screens/survey_presenter.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

namespace zentra {

class SurveySetupPanel final : public SetupPanel {
    Q_OBJECT
public:
    // Each hook may be left empty; the panel checks it before calling, so the panel also works
    // with only some of them set.
    struct Hooks {
        // "weight", "strata", "cluster", "variable" or "estimand", and the chosen value.
        std::function<void(const QString& field, const QString& value)> choose;
        std::function<void(bool on)> setWeightsActive;
        std::function<void()> run;
        std::function<void()> shown;
    };
    explicit SurveySetupPanel(Hooks hooks, QWidget* parent = nullptr);

    // May be called on every state change, as a model equal to the last one is ignored.
    void setModel(const SurveySetupModel& model);
    VariablePicker* weightPicker() const { return weight_; }
    VariablePicker* strataPicker() const { return strata_; }
    VariablePicker* clusterPicker() const { return cluster_; }
    VariablePicker* variablePicker() const { return variable_; }
    SegmentedChoice* estimandChoice() const { return estimand_; }
    QCheckBox* weightsSwitch() const { return weightsActive_; }
    QLabel* proportionNote() const { return proportionNote_; }
    RunButton* runButton() const { return run_; }

private:
    Hooks hooks_;
    // The last model applied, empty until the first setModel call.
    std::optional<SurveySetupModel> model_;
    VariablePicker* weight_ = nullptr;
    VariablePicker* strata_ = nullptr;
    VariablePicker* cluster_ = nullptr;
    VariablePicker* variable_ = nullptr;
    SegmentedChoice* estimand_ = nullptr;
    QCheckBox* weightsActive_ = nullptr;
    QLabel* proportionNote_ = nullptr;
    RunButton* run_ = nullptr;
};

QWidget* makeSurveyScreen(const ScreenContext& context);
QWidget* makeSurveySetup(const ScreenContext& context);
void registerSurveyScreens(ScreenRegistry& registry);

}  // namespace zentra
