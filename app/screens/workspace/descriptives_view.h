#pragma once

// The Descriptives & Explore screen: draws what DescriptivesPresenter worked out. It keeps no
// state of its own; the owner hands it a fresh model whenever the window's data or choices change
// and acts on its requests (navigation, staging, copying).

#include "app/state/screens/descriptives_presenter.h"

#include <QWidget>

class QVBoxLayout;
class QScrollArea;

namespace zentra {

class DescriptivesView final : public QWidget {
    Q_OBJECT
public:
    explicit DescriptivesView(QWidget* parent = nullptr);

    void setModel(const DescriptivesScreenModel& model);

signals:
    // The raw value of the screen an empty-state button opens ("importData", "instrumentMap").
    void navigateRequested(const QString& screen);
    void addToReportRequested(const DescriptivesFinding& finding);
    void copyTableRequested(const DescriptivesFinding& finding);
    void copyApaTextRequested(const DescriptivesFinding& finding);
    // Emitted each time the screen comes on screen, so stale selections can be re-seeded.
    void variableCardShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    DescriptivesScreenModel model_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace zentra
