// Background runs of a window: one runner for imports, project opens, long summaries and fits.

#include "app/state/studio_state.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace zentra {

std::uint64_t StudioState::startBackgroundRun(BackgroundRun run, RunWork work) {
    // A screen runs one fit at a time: a second press while the first runs is refused, so two
    // results of one screen can never land out of order.
    if (!run.screen.isEmpty() && isScreenRunning(run.screen)) return 0;
    const std::uint64_t token = ++lastRunToken_;
    auto control = std::make_shared<RunControl>();
    {
        const AnnouncementBatch batch(*this);
        // One run per kind among the runs without a screen: the earlier one is stopped and its
        // result will be dropped.
        if (run.screen.isEmpty()) {
            std::erase_if(activeRuns_, [&](const ActiveRun& active) {
                if (active.run.kind != run.kind || !active.run.screen.isEmpty()) return false;
                active.control->cancel();
                return true;
            });
        }
        activeRuns_.push_back({token, datasetGeneration_, std::move(run), control});
        refreshBusyState();
    }

    // The work's outcome travels to the completion through this box: written on the pool,
    // read on the GUI thread after the runner has handed the completion back.
    auto outcome = std::make_shared<RunWriteBack>();
    auto task = [work = std::move(work), control, outcome] {
        if (control->isCancelled()) return;
        try {
            *outcome = work(*control);
        } catch (const std::exception&) {
            // Work reports its own failures through its write-back; anything else ends the run
            // with nothing written rather than taking the window down.
            *outcome = nullptr;
        }
    };
    auto completion = [this, alive = std::weak_ptr<const bool>(alive_), token, outcome] {
        if (alive.expired()) return;
        finishBackgroundRun(token, std::move(*outcome));
    };
    if (services_.tasks) {
        services_.tasks->run(std::move(task), std::move(completion));
    } else {
        task();
        completion();
    }
    return token;
}

void StudioState::finishBackgroundRun(std::uint64_t token, RunWriteBack writeBack) {
    const auto it = std::find_if(activeRuns_.begin(), activeRuns_.end(),
                                 [token](const ActiveRun& active) { return active.token == token; });
    // Cancelled, replaced or abandoned meanwhile: the result is dropped.
    if (it == activeRuns_.end()) return;
    const bool sameData = it->generation == datasetGeneration_;
    activeRuns_.erase(it);
    const AnnouncementBatch batch(*this);
    if (sameData && writeBack) writeBack();
    refreshBusyState();
}

void StudioState::abandonStaleRuns() {
    std::erase_if(activeRuns_, [this](const ActiveRun& active) {
        if (active.generation == datasetGeneration_) return false;
        active.control->cancel();
        return true;
    });
    // Only the flag: with no run left the label and the Cancel offer stay as they were, as after
    // every analysis reset.
    if (activeRuns_.empty()) isComputing.set(false);
    else refreshBusyState();
}

void StudioState::refreshBusyState() {
    isComputing.set(!activeRuns_.empty());
    if (activeRuns_.empty()) {
        // The label keeps its last text, as after every run.
        computingCancellable.set(false);
        return;
    }
    const ActiveRun& latest = activeRuns_.back();
    computingLabel.set(latest.run.label);
    computingCancellable.set(latest.run.cancellable);
}

bool StudioState::isRunActive(std::uint64_t token) const {
    return std::any_of(activeRuns_.begin(), activeRuns_.end(),
                       [token](const ActiveRun& active) { return active.token == token; });
}

bool StudioState::isRunning(RunKind kind) const {
    return std::any_of(activeRuns_.begin(), activeRuns_.end(),
                       [kind](const ActiveRun& active) { return active.run.kind == kind; });
}

bool StudioState::isScreenRunning(const QString& screen) const {
    return std::any_of(activeRuns_.begin(), activeRuns_.end(),
                       [&screen](const ActiveRun& active) { return active.run.screen == screen; });
}

void StudioState::cancelAllRuns() {
    if (activeRuns_.empty()) return;
    const AnnouncementBatch batch(*this);
    for (const ActiveRun& active : activeRuns_) active.control->cancel();
    activeRuns_.clear();
    refreshBusyState();
}

void StudioState::cancelScreenRuns(const QString& screen) {
    if (screen.isEmpty() || !isScreenRunning(screen)) return;
    const AnnouncementBatch batch(*this);
    std::erase_if(activeRuns_, [&screen](const ActiveRun& active) {
        if (active.run.screen != screen) return false;
        active.control->cancel();
        return true;
    });
    refreshBusyState();
}

std::optional<double> StudioState::computingProgress() const {
    if (activeRuns_.empty()) return std::nullopt;
    return activeRuns_.back().control->progress();
}

void StudioState::cancelComputing() {
    if (!computingCancellable()) return;
    const AnnouncementBatch batch(*this);
    std::vector<std::function<void()>> notices;
    std::erase_if(activeRuns_, [&notices](const ActiveRun& active) {
        if (!active.run.cancellable) return false;
        active.control->cancel();
        if (active.run.cancelled) notices.push_back(active.run.cancelled);
        return true;
    });
    refreshBusyState();
    for (const auto& notice : notices) notice();
}

}  // namespace zentra
