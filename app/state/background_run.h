#pragma once

// What one background run of a window shares between the GUI thread and the thread pool, and
// how a caller describes a run to StudioState::startBackgroundRun.
//
// The work runs off the GUI thread on copies (or immutable shared snapshots) of its inputs and
// returns the write-back, a function the state calls on the GUI thread when the run ends, and
// only when the run is still wanted: not cancelled, not replaced by a later run of its kind, and
// the window still holds the data set the run started on. A write-back that is not wanted is
// never called, so nothing it would write (results, messages, log lines) reaches the window.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zentra {

// The stop flag and progress of one run: the GUI thread asks it to stop and reads its progress,
// the work polls the flag at its own stop points and reports how far it got.
class RunControl {
public:
    bool isCancelled() const { return cancelled_->load(std::memory_order_relaxed); }
    void cancel() { cancelled_->store(true, std::memory_order_relaxed); }
    // The same flag in the form the engines' fits poll it, so a cancel reaches a running fit.
    std::shared_ptr<const std::atomic<bool>> cancelFlag() const { return cancelled_; }

    // A fraction from 0 to 1 (clamped); until the first call the run's progress is unknown.
    void setProgress(double fraction) {
        const double clamped = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
        permille_.store(static_cast<int>(clamped * 1000 + 0.5), std::memory_order_relaxed);
    }
    std::optional<double> progress() const {
        const int permille = permille_.load(std::memory_order_relaxed);
        if (permille < 0) return std::nullopt;
        return permille / 1000.0;
    }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> permille_{-1};
};

// The kinds of run. Runs without a screen key: a window has at most one run of each kind at a
// time, and starting one replaces (and stops) the earlier run of its kind. Runs with a screen key
// are tracked per screen instead (see BackgroundRun::screen).
enum class RunKind {
    loadData,  // imports and project opens: they replace the working data set
    summary,   // a screen's summaries of the working data set
    fit,       // a screen's long model fit
};

struct BackgroundRun {
    RunKind kind = RunKind::fit;
    QString label;             // the overlay's text while the run is the latest one
    bool cancellable = false;  // the overlay offers "Cancel"
    // Called on the GUI thread when the user cancels the run, e.g. to say that nothing changed.
    std::function<void()> cancelled;
    // The screen the run belongs to ("imputation", "sem", ...). While a run of a screen is
    // active, a second run of that screen is refused rather than raced: two overlapping fits of
    // one screen could otherwise land in either order. Runs of different screens run side by
    // side. Empty: the run is replaced by the next run of its kind instead.
    QString screen;
};

// The write-back of a run; empty when there is nothing to write.
using RunWriteBack = std::function<void()>;
// The work of a run. It must not touch the window state: it reads only what it captured.
using RunWork = std::function<RunWriteBack(RunControl& control)>;

}  // namespace zentra
