#pragma once

// The inspector panel beside the data quality screen: the imputation method, m, targets and
// predictors with "Run imputation"; the pooled analysis of a chained-equation result; the
// cleaning variable, bounds and outlier rule. Every control writes one field of the window
// state and every button calls one state operation; the panel keeps no choice of its own.

#include "app/kit/setup_form.h"
#include "app/state/screens/missing_data_cards_presenter.h"

#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zentra {

class FilterableCheckList;
class StudioState;

class DataQualitySetup final : public SetupPanel {
    Q_OBJECT
  public:
    explicit DataQualitySetup(StudioState& state, QWidget* parent = nullptr);

    // Controls for tests and the user walk; null while their section is hidden.
    QComboBox* methodPicker() const { return method_; }
    QSpinBox* mStepper() const { return m_; }
    QPushButton* runButton() const { return run_; }
    QComboBox* analysisPicker() const { return analysis_; }
    QPushButton* poolButton() const { return pool_; }
    QPushButton* exploratoryButton() const { return exploratory_; }
    QComboBox* cleaningVariablePicker() const { return clVar_; }
    QLineEdit* lowerField() const { return lower_; }
    QLineEdit* upperField() const { return upper_; }
    QPushButton* clampButton() const { return clamp_; }
    QComboBox* outlierPicker() const { return outlier_; }

  private:
    // What decides which controls exist; the rest is synchronised in place so a field being
    // typed in keeps its focus.
    QString structureKey() const;
    void onStateChanged();
    void rebuild();
    void sync();
    VariablePicker* addEntryPicker(const QString& caption, const QString& accessibleName,
                                   const std::vector<PickerEntry>& entries);
    VariablePicker* addNamePicker(const QString& caption, const QString& accessibleName, const QStringList& names);

    StudioState& state_;
    QString key_;
    VariablePicker* method_ = nullptr;
    QSpinBox* m_ = nullptr;
    FilterableCheckList* targets_ = nullptr;
    FilterableCheckList* predictors_ = nullptr;
    RunButton* run_ = nullptr;
    VariablePicker* analysis_ = nullptr;
    VariablePicker* target_ = nullptr;
    VariablePicker* corrX_ = nullptr;
    VariablePicker* corrY_ = nullptr;
    VariablePicker* outcome_ = nullptr;
    FilterableCheckList* regPredictors_ = nullptr;
    RunButton* pool_ = nullptr;
    QPushButton* exploratory_ = nullptr;
    VariablePicker* clVar_ = nullptr;
    QLineEdit* lower_ = nullptr;
    QLineEdit* upper_ = nullptr;
    QPushButton* clamp_ = nullptr;
    VariablePicker* outlier_ = nullptr;
};

}  // namespace zentra
