#pragma once

// The Descriptives & Explore screen: draws what DescriptivesPresenter worked out, with the view
// kit's cards, tiles, lines, charts and action bar. It keeps no state of its own; its owner hands
// it a fresh model whenever the window's data or choices change and carries out its requests
// (navigation, staging, copying) through the callbacks it was built with.

#include "app/state/report_item.h"
#include "app/state/screens/descriptives_presenter.h"

#include <QWidget>

#include <functional>

class QScrollArea;

namespace zentra {

class ResultActions;

class DescriptivesView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // The raw value of the screen an empty-state button opens ("importData", "instrumentMap").
        std::function<void(const QString& screen)> navigate;
        std::function<bool(const QString& title, const QString& apaSummary)> isInReport;
        std::function<void(const ReportItem& item)> addToReport;
        std::function<void(const ReportTable& table, const QString& caption)> copyTable;
        // Each time the screen comes on screen, so stale choices can be re-seeded.
        std::function<void()> shown;
        // The card that closes the screen (the demographics table), built anew with the content.
        std::function<QWidget*(QWidget* parent)> closingCard;
    };

    explicit DescriptivesView(Actions actions, QWidget* parent = nullptr);

    void setModel(const DescriptivesScreenModel& model);
    const DescriptivesScreenModel& model() const { return model_; }
    // The action bar under the variable's results, or null while there is none.
    ResultActions* resultActions() const { return resultActions_; }
    // Re-reads whether the finding is staged (after the report changed elsewhere).
    void refreshStaging();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    Actions actions_;
    DescriptivesScreenModel model_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    ResultActions* resultActions_ = nullptr;
};

// The colour of a presenter's tint, resolved for the widget's appearance.
QColor descriptivesTintColor(EvidenceTint tint);

}  // namespace zentra
