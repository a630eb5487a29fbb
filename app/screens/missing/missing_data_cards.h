#pragma once

// The data quality screen's missing-data diagnostics, imputation results and cleaning results
// cards. Each is a thin view over the window state: it rebuilds its card from its presenter's
// model whenever the state it reads changes, and holds no choice of its own.

#include <QWidget>

#include "app/state/screens/missing_data_cards_presenter.h"

class QPushButton;
class QVBoxLayout;

namespace zentra {

class StudioCard;
class StudioState;

class MissingDataCard final : public QWidget {
    Q_OBJECT
  public:
    explicit MissingDataCard(StudioState& state, QWidget* parent = nullptr);
    const MissingDataCardModel& model() const { return model_; }
    void refresh();

  private:
    StudioState& state_;
    MissingDataCardModel model_;
    QVBoxLayout* layout_ = nullptr;
    StudioCard* card_ = nullptr;
};

class ImputationResultsCard final : public QWidget {
    Q_OBJECT
  public:
    explicit ImputationResultsCard(StudioState& state, QWidget* parent = nullptr);
    const ImputationCardModel& model() const { return model_; }
    // Null while there is no single imputation to undo.
    QPushButton* undoButton() const { return undo_; }
    void refresh();

  private:
    StudioState& state_;
    ImputationCardModel model_;
    QVBoxLayout* layout_ = nullptr;
    StudioCard* card_ = nullptr;
    QPushButton* undo_ = nullptr;
};

class DataCleaningResultsCard final : public QWidget {
    Q_OBJECT
  public:
    explicit DataCleaningResultsCard(StudioState& state, QWidget* parent = nullptr);
    const CleaningCardModel& model() const { return model_; }
    void refresh();

  private:
    StudioState& state_;
    CleaningCardModel model_;
    QVBoxLayout* layout_ = nullptr;
    StudioCard* card_ = nullptr;
};

}  // namespace zentra
