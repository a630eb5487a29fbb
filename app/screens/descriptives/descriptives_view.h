#pragma once

// The Descriptives & Explore screen: draws what DescriptivesPresenter worked out, with the view
// kit's cards, tiles, lines, charts and action bar. It keeps no state of its own; its owner hands
// it a fresh model whenever the window's data or choices change and carries out its requests
// (navigation, staging, copying) through the callbacks it was built with.

#include "app/report/report_item.h"
#include "app/state/screens/descriptives_presenter.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace zentra {

class PageScroll;

class DescriptivesSummaryRows;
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
    ResultActions* resultActions() const;
    // Re-reads whether the finding is staged (after the report changed elsewhere).
    void refreshStaging();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The page's parts in their order on the page; each is built from its own slice of the
    // model and built again only when that slice changed.
    enum Section {
        variableCard, tilesGrid, weightedCard, readoutCard, distributionCard, normalityCard, stemCard, groupedCard, actionBar,
        listCard, sectionCount
    };

    // Brings the page from what `shown` described to what model_ describes.
    void update(const DescriptivesScreenModel* shown);
    // The section's widget built from model_, or null when the model has none.
    QWidget* build(Section section);
    // Puts `widget` in the section's place on the page, dropping the widget that was there.
    void place(Section section, QWidget* widget);
    // The action bar staging `finding` through the owner's callbacks.
    ResultActions* findingBar(const ReportItem& finding, QWidget* parent);
    // Updates the included-fields card in place; false when it has to be built anew.
    bool updateList(const DescriptivesScreenModel& shown);

    Actions actions_;
    DescriptivesScreenModel model_;
    PageScroll* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::array<QWidget*, sectionCount> sections_{};
    // Parts of the included-fields card while it lists rows (null while it shows its empty state).
    DescriptivesSummaryRows* listRows_ = nullptr;
    QLabel* listNotice_ = nullptr;
};

// The colour of a presenter's tint, resolved for the widget's appearance.
QColor descriptivesTintColor(EvidenceTint tint);

}  // namespace zentra
