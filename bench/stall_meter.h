#pragma once

// How long the GUI thread stops answering during a step of a window benchmark.
//
// StallMeter ticks a 1 ms timer on the GUI thread; the gap between two ticks is how long the
// event loop could not run. StallTracingApplication is the QApplication of the benchmark: it
// times every event the GUI thread's loop delivers, so a gap over 50 ms can be printed together
// with what held the thread (the receiver's class, its parent's class and the event type, e.g. a
// background run's completion delivered to a QFutureWatcher, or a timer of the window state).

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zentra::bench {

inline std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The events of the GUI thread that ran longer than the threshold, newest last.
struct SlowEvent {
    std::int64_t endNs = 0;
    std::int64_t durationNs = 0;
    std::string what;
};

class StallTracingApplication : public QApplication {
public:
    // ZENTRA_TRACE_EVENT_MS: the shortest event worth naming (20 ms unless set), lower to see
    // every piece of a gap made of many short events.
    StallTracingApplication(int& argc, char** argv) : QApplication(argc, argv) {
        bool set = false;
        const int ms = qEnvironmentVariableIntValue("ZENTRA_TRACE_EVENT_MS", &set);
        if (set && ms >= 0) thresholdNs_ = std::int64_t{ms} * 1'000'000;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        // Only the outermost delivery on the GUI thread: nested ones are part of it.
        if (QThread::currentThread() != thread() || depth_ > 0) return QApplication::notify(receiver, event);
        // The receiver may be gone once its event was handled (a deferred delete): its class
        // names (static texts) are read before, its name only while it lives.
        const char* receiverClass = receiver ? receiver->metaObject()->className() : "";
        const QObject* parent = receiver ? receiver->parent() : nullptr;
        const char* parentClass = parent ? parent->metaObject()->className() : nullptr;
        const QPointer<QObject> alive(receiver);
        const auto type = event->type();
        ++depth_;
        const std::int64_t start = steadyNs();
        const bool handled = QApplication::notify(receiver, event);
        const std::int64_t end = steadyNs();
        --depth_;
        if (end - start > thresholdNs_) {
            slow_.push_back({end, end - start, describe(receiverClass, alive, parentClass, type)});
        }
        return handled;
    }

    // The slow events that ended after `sinceNs` (and are therefore part of a gap that ended now).
    std::vector<SlowEvent> slowEventsSince(std::int64_t sinceNs) const {
        std::vector<SlowEvent> found;
        for (const auto& slow : slow_) {
            if (slow.endNs > sinceNs) found.push_back(slow);
        }
        return found;
    }

    static StallTracingApplication* instance() { return dynamic_cast<StallTracingApplication*>(qApp); }

private:
    static std::string describe(const char* receiverClass, const QPointer<QObject>& alive, const char* parentClass,
                                QEvent::Type type) {
        std::string text = receiverClass;
        if (alive && !alive->objectName().isEmpty()) text += " \"" + alive->objectName().toStdString() + '"';
        if (parentClass) text += std::string(" in ") + parentClass;
        const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
        text += std::string(", event ") + (name ? name : std::to_string(static_cast<int>(type)));
        return text;
    }

    std::int64_t thresholdNs_ = 20'000'000;
    int depth_ = 0;
    std::vector<SlowEvent> slow_;
};

class StallMeter {
public:
    static constexpr std::int64_t stallNs = 50'000'000;

    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { record(); });
    }

    void start() {
        longest_ = 0;
        over50_ = 0;
        stepMs_ = 0;
        startNs_ = lastNs_ = steadyNs();
        timer_.start();
    }

    // Runs the event loop until `done` holds and then 300 ms more, so the redraws that follow
    // the last write-back are measured too.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const std::int64_t settled = steadyNs();
        while (steadyNs() - settled < 300'000'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        timer_.stop();
        record();
        stepMs_ = static_cast<double>(settled - startNs_) / 1e6;
    }

    // A step that ends when a call made on the GUI thread returns (a button's direct work).
    void stop() {
        timer_.stop();
        record();
        stepMs_ = static_cast<double>(steadyNs() - startNs_) / 1e6;
    }

    double longestMs() const { return static_cast<double>(longest_) / 1e6; }
    int over50() const { return over50_; }
    double stepMs() const { return stepMs_; }

private:
    void record() {
        const std::int64_t now = steadyNs();
        const std::int64_t gap = now - lastNs_;
        longest_ = std::max(longest_, gap);
        if (gap > stallNs) {
            ++over50_;
            // Where the window stood still, and what held it, for finding the cause.
            std::fprintf(stderr, "stall of %.1f ms ending %.3f s into the step\n", static_cast<double>(gap) / 1e6,
                         static_cast<double>(now - startNs_) / 1e9);
            if (const auto* app = StallTracingApplication::instance()) {
                // Events of the same kind summed (a gap is often many short ones), longest first.
                std::vector<std::pair<std::string, std::pair<std::int64_t, int>>> kinds;
                std::int64_t traced = 0;
                for (const auto& slow : app->slowEventsSince(lastNs_)) {
                    traced += slow.durationNs;
                    auto found = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == slow.what; });
                    if (found == kinds.end()) {
                        kinds.push_back({slow.what, {slow.durationNs, 1}});
                    } else {
                        found->second.first += slow.durationNs;
                        ++found->second.second;
                    }
                }
                std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
                for (const auto& [what, sum] : kinds) {
                    if (sum.second == 1) {
                        std::fprintf(stderr, "  %.1f ms in %s\n", static_cast<double>(sum.first) / 1e6, what.c_str());
                    } else {
                        std::fprintf(stderr, "  %.1f ms in %d x %s\n", static_cast<double>(sum.first) / 1e6, sum.second, what.c_str());
                    }
                }
                if (kinds.size() > 1) std::fprintf(stderr, "  (%.1f ms in the events named)\n", static_cast<double>(traced) / 1e6);
            }
        }
        lastNs_ = now;
    }

    QTimer timer_;
    std::int64_t startNs_ = 0;
    std::int64_t lastNs_ = 0;
    std::int64_t longest_ = 0;
    int over50_ = 0;
    double stepMs_ = 0;
};

}  // namespace zentra::bench
