#pragma once

// The report section's other two screens: the technical appendix (the method record of the
// selected screen) and "Share & export" (which file to use, the data and project saves, and
// the report document's exports).

#include "app/state/screens/export_presenter.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/screens/technical_appendix_presenter.h"

#include <QLabel>
#include <QPointer>

#include <optional>

namespace zentra {

class StudioState;

class TechnicalAppendixView final : public DataScreenPage {
    Q_OBJECT
public:
    explicit TechnicalAppendixView(StudioState& state, QWidget* parent = nullptr);

private:
    void rebuild();
    StudioState& state_;
    // What the page shows now: every record's change asks again, and the page is only rebuilt
    // when the selected screen's record actually reads differently.
    std::optional<TechnicalAppendixModel> shown_;
};

class ExportView final : public DataScreenPage {
    Q_OBJECT
public:
    explicit ExportView(StudioState& state, QWidget* parent = nullptr);

    const ExportModel& model() const { return model_; }

signals:
    void navigateRequested(StudioScreen screen);
    // "Export to Tablet…": the window's packet exporter saves the packet and reports the outcome.
    void exportToTabletRequested();

private:
    void rebuild();
    void showPacketMessage();
    StudioState& state_;
    ExportModel model_;
    QPointer<QLabel> packetMessage_;
};

}  // namespace zentra
