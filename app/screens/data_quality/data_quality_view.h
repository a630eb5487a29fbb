#pragma once

// The data quality screen: nonresponse across groups, the sample against population benchmarks,
// missing values per variable and the variables that carry warnings. The two comparison cards
// keep their choices and results while the screen is shown (results are snapshots, taken when
// the user asks); the chart and the flags follow every change of the data.

#include "app/kit/chart_view.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/screens/data_quality_presenter.h"

#include <QMap>

#include <cstdint>
#include <optional>

class QComboBox;
class QPushButton;

namespace zentra {

class StudioCard;
class StudioState;

// One bar per variable: its missing count, on the brand gradient.
class MissingBarsChart final : public ChartView {
    Q_OBJECT
public:
    explicit MissingBarsChart(QWidget* parent = nullptr);
    void setBars(std::vector<MissingBar> bars);
    const std::vector<MissingBar>& bars() const { return bars_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<MissingBar> bars_;
};

class MissingnessByGroupCard final : public QWidget {
    Q_OBJECT
public:
    MissingnessByGroupCard(StudioState& state, QWidget* parent = nullptr);
    // Chooses a grouping variable as the picker does, and computes.
    void chooseGroup(const QString& name);
    const MissingnessCardModel& model() const { return model_; }
    QComboBox* picker() const { return picker_; }
    // The picker's choices follow the data; the result stays as it was.
    void refreshChoices();

private:
    void render();

    StudioState& state_;
    QString groupName_;
    std::optional<SubgroupMissingnessResult> result_;
    MissingnessCardModel model_;
    StudioCard* card_ = nullptr;
    QComboBox* picker_ = nullptr;
    QWidget* body_ = nullptr;
};

class CompositionBenchmarkCard final : public QWidget {
    Q_OBJECT
public:
    CompositionBenchmarkCard(StudioState& state, QWidget* parent = nullptr);
    void chooseVariable(const QString& name);
    // Types a population percentage, as the category's field does.
    void setBenchmark(const QString& label, const QString& text);
    void runCheck();
    const CompositionCardModel& model() const { return model_; }
    QPushButton* checkButton() const { return check_; }
    // The category rows follow the data (their fields keep what was typed).
    void refreshFromData();

private:
    void renderRows();
    void renderResult();

    StudioState& state_;
    QString variable_;
    QMap<QString, QString> benchmarkText_;
    std::optional<CompositionResult> result_;
    CompositionCardModel model_;
    StudioCard* card_ = nullptr;
    QComboBox* picker_ = nullptr;
    QWidget* intro_ = nullptr;
    QWidget* rows_ = nullptr;
    QPushButton* check_ = nullptr;
    QWidget* resultArea_ = nullptr;
};

class DataQualityView final : public DataScreenPage {
    Q_OBJECT
public:
    explicit DataQualityView(StudioState& state, QWidget* parent = nullptr);

    MissingnessByGroupCard* missingnessCard() const { return missingness_; }
    CompositionBenchmarkCard* compositionCard() const { return composition_; }
    MissingBarsChart* chart() const { return chart_; }
    const DataQualityModel& model() const { return model_; }

private:
    void refresh();
    void showFlags(const std::vector<LineText>& shown, const std::vector<LineText>& flags);

    StudioState& state_;
    DataQualityModel model_;
    std::optional<std::uint64_t> shownRevision_;  // the data set revision model_ was made from
    MissingnessByGroupCard* missingness_ = nullptr;
    CompositionBenchmarkCard* composition_ = nullptr;
    MissingBarsChart* chart_ = nullptr;
    QWidget* chartNote_ = nullptr;
    StudioCard* flagsCard_ = nullptr;
    QWidget* flags_ = nullptr;
};

}  // namespace zentra
