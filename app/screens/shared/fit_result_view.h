#pragma once

// The results page of the mediation and moderation screen and of the survival screen: draws a
// FitResultPage with the view kit's header, tiles, cards, fixed-width tables, survival chart and
// action bar. It keeps no state of its own; its owner hands it a fresh page whenever the state
// changes and carries out its requests through the callbacks it was built with.

#include "app/state/screens/fit_result_page.h"

#include <QWidget>

#include <functional>


namespace zentra {

class PageScroll;

class ResultActions;

class FitResultView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<bool(const QString& title, const QString& apaSummary)> isInReport;
        std::function<void(const ReportItem& item)> addToReport;
        std::function<void(const ReportTable& table, const QString& caption)> copyTable;
        // The "Set up on the right" card came on screen: seed the choices.
        std::function<void()> seed;
        // The window's empty-data card, for a page without data.
        std::function<QWidget*(const QString& title, QWidget* parent)> emptyData;
    };

    FitResultView(QString accessibleName, Actions actions, QWidget* parent = nullptr);

    void setPage(FitResultPage page);
    const FitResultPage& page() const { return page_; }
    ResultActions* resultActions() const { return resultActions_; }
    void refreshStaging();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    Actions actions_;
    FitResultPage page_;
    PageScroll* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    ResultActions* resultActions_ = nullptr;
};

// The colour of a line tint.
QColor fitLineColor(LineTint tint);

}  // namespace zentra
