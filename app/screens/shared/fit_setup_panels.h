/*
 * Declares two inspector panels built to one pattern: a caller passes callbacks to the
 * constructor, hands a presenter model in through setModel, and reaches the current model and the
 * controls through accessors. The model and the control pointers start out empty, so code that
 * reaches in must allow for a panel that has not been filled yet. The mediation panel reports its
 * three role pickers through one callback with a role argument, while the survival panel has a
 * separate callback for each of its pickers.
 */
#pragma once

// The inspector panels of the mediation and moderation screen and of the survival screen. Each
// draws its presenter's model and reports the user's choices through its hooks; nothing is
// written back while a model is being drawn.

#include "app/kit/setup_form.h"
#include "app/state/screens/mediation_presenter.h"
#include "app/state/screens/survival_presenter.h"

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

namespace zentra {

// pickers_ in MediationSetupPanel has three slots, as many as there are roles, so adding a role
// means enlarging that array too.
enum class MediationRole { x, third, y };

class MediationSetupPanel final : public SetupPanel {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(MediationScreenMode)> chooseMode;
        std::function<void(MediationRole, const QString& name)> chooseRole;  // "" for none
        std::function<void(const QString& name)> toggleCovariate;
        std::function<void()> run;
        std::function<void()> shown;
    };
    explicit MediationSetupPanel(Hooks hooks, QWidget* parent = nullptr);

    void setModel(const MediationSetupModel& model);
    // Empty until a model has been stored, so test it before dereferencing. The reference points
    // into the panel and must not outlive it.
    const std::optional<MediationSetupModel>& model() const { return model_; }
    QComboBox* picker(MediationRole role) const;
    QPushButton* modeButton(MediationScreenMode mode) const;
    QPushButton* covariateButton(const QString& name) const;
    QPushButton* runButton() const { return run_; }

private:
    void rebuild();

    Hooks hooks_;
    std::optional<MediationSetupModel> model_;
    VariablePicker* pickers_[3] = {};
    SegmentedChoice* modes_ = nullptr;
    RunButton* run_ = nullptr;
};

class SurvivalSetupPanel final : public SetupPanel {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(SurvivalAnalysisMode)> chooseMode;
        std::function<void(const QString& name)> chooseTime;
        std::function<void(const QString& name)> chooseEvent;
        std::function<void(const QString& name)> chooseGroup;  // "" for no grouping
        std::function<void(const QString& name)> toggleCovariate;
        std::function<void()> run;
        std::function<void()> shown;
    };
    explicit SurvivalSetupPanel(Hooks hooks, QWidget* parent = nullptr);

    void setModel(const SurvivalSetupModel& model);
    const std::optional<SurvivalSetupModel>& model() const { return model_; }
    // Returning a VariablePicker as a QComboBox inline needs its full definition, so setup_form.h
    // has to stay included; a forward declaration would not compile.
    QComboBox* timePicker() const { return time_; }
    QComboBox* eventPicker() const { return event_; }
    QComboBox* groupPicker() const { return group_; }
    QPushButton* modeButton(SurvivalAnalysisMode mode) const;
    QPushButton* covariateButton(const QString& name) const;
    QPushButton* runButton() const { return run_; }

private:
    void rebuild();

    Hooks hooks_;
    std::optional<SurvivalSetupModel> model_;
    VariablePicker* time_ = nullptr;
    VariablePicker* event_ = nullptr;
    VariablePicker* group_ = nullptr;
    SegmentedChoice* modes_ = nullptr;
    RunButton* run_ = nullptr;
};

}  // namespace zentra
