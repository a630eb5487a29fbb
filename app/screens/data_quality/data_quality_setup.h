#pragma once

// The inspector panel beside the data quality screen: the imputation method, m, targets and
// predictors with "Run imputation"; the pooled analysis of a chained-equation result; the
// cleaning variable, bounds and outlier rule. Every control writes one field of the window
// state and every button calls one state operation; the panel keeps no choice of its own.

#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace zentra {

class FilterableCheckList;
class StudioState;

class DataQualitySetup final : public QWidget {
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

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // What decides which controls exist; the rest is synchronised in place so a field being
    // typed in keeps its focus.
    QString structureKey() const;
    void onStateChanged();
    void rebuild();
    void sync();

    StudioState& state_;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    QString key_;
    QComboBox* method_ = nullptr;
    QSpinBox* m_ = nullptr;
    FilterableCheckList* targets_ = nullptr;
    FilterableCheckList* predictors_ = nullptr;
    QPushButton* run_ = nullptr;
    QComboBox* analysis_ = nullptr;
    QComboBox* target_ = nullptr;
    QComboBox* corrX_ = nullptr;
    QComboBox* corrY_ = nullptr;
    QComboBox* outcome_ = nullptr;
    FilterableCheckList* regPredictors_ = nullptr;
    QPushButton* pool_ = nullptr;
    QPushButton* exploratory_ = nullptr;
    QComboBox* clVar_ = nullptr;
    QLineEdit* lower_ = nullptr;
    QLineEdit* upper_ = nullptr;
    QPushButton* clamp_ = nullptr;
    QComboBox* outlier_ = nullptr;
};

}  // namespace zentra
