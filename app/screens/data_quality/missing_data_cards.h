#pragma once

// The data quality screen's missing-data diagnostics, imputation results and cleaning results
// cards. Each is a thin view over the window state: it rebuilds its card from its presenter's
// model whenever the state it reads changes, and holds no choice of its own.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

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
    // Redraws when the numbers the card reads changed; the diagnostics of a large data set are
    // worked out in the background and drawn when they land.
    void refresh();
    // refresh() once the event loop next turns (the state's signals ask for this).
    void scheduleRefresh();

  private:
    void showModel(MissingDataCardModel model, MissingDataCardPresenter::MissingDataCardInput input);

    StudioState& state_;
    bool refreshPosted_ = false;
    MissingDataCardModel model_;
    std::optional<MissingDataCardPresenter::MissingDataCardInput> shown_;  // what model_ was made from
    std::uint64_t runToken_ = 0;  // the background run working out the diagnostics, if any
    bool refreshAgain_ = false;   // the numbers changed while that run worked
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
    // refresh() once the event loop next turns (the state's signals ask for this).
    void scheduleRefresh();

  private:
    StudioState& state_;
    bool refreshPosted_ = false;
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
    // Redraws at once; the duplicate rows are looked for again only when the cells changed, and
    // in the background for a large data set (the line follows when they are found).
    void refresh();
    // refresh() once the event loop next turns (the state's signals ask for this).
    void scheduleRefresh();

  private:
    void findDuplicates();

    StudioState& state_;
    bool refreshPosted_ = false;
    CleaningCardModel model_;
    // The cells the duplicate report was made for (a copy sharing the columns) and the report.
    std::shared_ptr<const ImportedDataset> duplicatesOf_;
    std::optional<DuplicateReport> duplicates_;
    std::uint64_t runToken_ = 0;  // the background run looking for duplicates, if any
    bool findAgain_ = false;      // the cells changed while that run worked
    QVBoxLayout* layout_ = nullptr;
    StudioCard* card_ = nullptr;
};

}  // namespace zentra
