#pragma once

// The inspector panel of the data-reduction screen: the method, the variable rows, the factor
// and cluster steppers, the linkage, scaling and Run. It draws its presenter's model and reports
// the user's changes through its hooks; nothing is written back while a model is being drawn.

#include "app/kit/setup_form.h"
#include "app/state/screens/data_reduction_presenter.h"

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace zentra {

class DataReductionSetupPanel final : public SetupPanel {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(DataReductionMethod)> chooseMethod;
        std::function<void(const QString& name)> toggleVariable;
        std::function<void(std::int64_t)> setFactorCount;
        std::function<void(std::int64_t)> setK;
        std::function<void(HierarchicalLinkage)> chooseLinkage;
        std::function<void(bool)> setStandardize;
        std::function<void()> run;
        std::function<void()> shown;
    };
    explicit DataReductionSetupPanel(Hooks hooks, QWidget* parent = nullptr);

    void setModel(const DataReductionSetupModel& model);
    const std::optional<DataReductionSetupModel>& model() const { return model_; }

    VariablePicker* methodPicker() const { return method_; }
    QPushButton* variableButton(const QString& name) const;
    QSpinBox* factorStepper() const { return factors_; }
    QSpinBox* clusterStepper() const { return clusters_; }
    VariablePicker* linkagePicker() const { return linkage_; }
    QCheckBox* standardizeToggle() const { return standardize_; }
    RunButton* runButton() const { return run_; }

private:
    void rebuild();

    Hooks hooks_;
    std::optional<DataReductionSetupModel> model_;
    VariablePicker* method_ = nullptr;
    QSpinBox* factors_ = nullptr;
    QSpinBox* clusters_ = nullptr;
    VariablePicker* linkage_ = nullptr;
    QCheckBox* standardize_ = nullptr;
    RunButton* run_ = nullptr;
};

}  // namespace zentra
