#pragma once

// Draws an EvidenceScreenModel (reliability, categorical tests, group patterns, the
// nonparametric family) with the view kit: header, head tiles, then each card's blocks in order
// and its action bar when it carries a finding. Keeps no state of its own; the owner hands it a
// fresh model whenever the window's data or choices change and carries out its requests.

#include "app/state/screens/evidence_screen_model.h"

#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace zentra {

class ResultActions;

class EvidenceScreenView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& screen)> navigate;
        std::function<bool(const QString& title, const QString& apaSummary)> isInReport;
        std::function<void(const ReportItem& item)> addToReport;
        std::function<void(const ReportTable& table, const QString& caption)> copyTable;
        // A test picked in a chooser block (its title).
        std::function<void(const QString& option)> choose;
        // An option picked in a pickers block: the picker's key and the option.
        std::function<void(const QString& key, const QString& option)> pick;
        std::function<void()> shown;
    };

    EvidenceScreenView(QString accessibleName, Actions actions, QWidget* parent = nullptr);

    void setModel(const EvidenceScreenModel& model);
    const EvidenceScreenModel& model() const { return model_; }
    // The action bars on screen, in card order.
    const std::vector<ResultActions*>& resultActions() const { return resultActions_; }
    void refreshStaging();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fitContent();
    QWidget* block(const EvidenceBlock& block, QWidget* parent);

    Actions actions_;
    EvidenceScreenModel model_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    std::vector<ResultActions*> resultActions_;
};

}  // namespace zentra
