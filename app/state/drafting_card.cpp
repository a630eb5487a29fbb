/*
 * Runs a card's drafting request on the global thread pool and brings text back to the GUI thread.
 * Each request has a number and a stop flag: the worker polls the flag, and deliveries compare the
 * number before they touch the card. stopRunning retires both, so start, cancel and setSummary go
 * through it first. Snapshots pass through a throttle that the worker and the GUI thread share
 * under its mutex.
 */
#include "app/state/drafting_card.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <mutex>

namespace zentra {

namespace {

std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read or written only while providerMutex is held.
DraftingBackendProvider& providerSlot() {
    static DraftingBackendProvider provider;
    return provider;
}

}  // namespace

// Outlives the card if need be, since the worker and pending timers share ownership. While
// scheduled is true a delayed redraw is pending and new snapshots only replace latest; finished
// keeps a late redraw from overwriting the final answer.
struct DraftingCard::SnapshotThrottle {
    std::mutex mutex;
    QString latest;
    bool scheduled = false;
    bool finished = false;
    std::chrono::steady_clock::time_point lastShown{};
};

void setDraftingBackendProvider(DraftingBackendProvider provider) {
    std::lock_guard lock(providerMutex());
    providerSlot() = std::move(provider);
}

// Does not return null: a missing provider, or one that returns null, gives the unavailable
// backend. The provider is copied under the lock but called outside it, so one that sets a new
// provider cannot deadlock.
std::shared_ptr<DraftingBackend> currentDraftingBackend() {
    DraftingBackendProvider provider;
    {
        std::lock_guard lock(providerMutex());
        provider = providerSlot();
    }
    std::shared_ptr<DraftingBackend> backend = provider ? provider() : nullptr;
    return backend ? backend : std::make_shared<UnavailableDraftingBackend>();
}

DraftingCard::DraftingCard(Kind kind, std::shared_ptr<DraftingBackend> backend, QObject* parent)
    : QObject(parent), kind_(kind), backend_(std::move(backend)) {}

DraftingCard::~DraftingCard() {
    // Signals the worker without waiting for it. The worker holds its own share of the flag and
    // the backend, and deliveries that come later find the card gone.
    if (running_) running_->store(false);
}

std::shared_ptr<DraftingBackend> DraftingCard::backend() const { return backend_ ? backend_ : currentDraftingBackend(); }

QString DraftingCard::unavailableReason() const { return backend()->unavailableReason(); }
bool DraftingCard::runsOnThisComputer() const { return backend()->runsOnThisComputer(); }

// The flag stops the worker, while the new number discards deliveries already queued on the GUI
// thread. Both are needed. Neither loading_ nor the signal is handled here; callers do that.
void DraftingCard::stopRunning() {
    if (running_) running_->store(false);
    running_.reset();
    ++request_;
}

void DraftingCard::setSummary(const QString& summary) {
    // Setting the same summary again must not cancel a running request or clear its answer.
    if (summary == summary_) return;
    summary_ = summary;
    stopRunning();
    output_.clear();
    loading_ = false;
    errorText_.reset();
    canceled_ = false;
    thanked_ = false;
    emit changed();
}

void DraftingCard::generate(std::optional<DraftingRefinement> refinement) {
    const auto instruction = refinement ? std::optional(DraftingService::refinementInstruction(*refinement)) : std::nullopt;
    start(DraftingService::interpretRequest(summary_, instruction));
}

void DraftingCard::draft(const QStringList& summaries, std::optional<DraftingRefinement> refinement) {
    if (summaries.isEmpty()) {
        errorText_ = QStringLiteral("Stage at least one result first.");
        emit changed();
        return;
    }
    const auto instruction = refinement ? std::optional(DraftingService::refinementInstruction(*refinement)) : std::nullopt;
    start(DraftingService::draftSummaryRequest(summaries, instruction));
}

void DraftingCard::start(DraftingRequest request) {
    // Must come before the token is read, because it raises the number. If request 4 was running,
    // the new token is 5 and a queued delivery carrying 4 is ignored. output_ is left alone, so
    // the earlier answer stays visible until new text arrives.
    stopRunning();
    loading_ = true;
    errorText_.reset();
    canceled_ = false;
    thanked_ = false;
    const std::uint64_t token = request_;
    auto running = std::make_shared<std::atomic<bool>>(true);
    running_ = running;
    emit changed();

    // Everything the worker hands back is checked on the GUI thread against the card still
    // existing and the request still being its latest.
    QPointer<DraftingCard> card(this);
    auto deliver = [card, token](std::function<void(DraftingCard&)> apply) {
        // Posted to the application object, not to the card, which may be destroyed while the
        // worker is running. The pointer is looked at only on the GUI thread, where the card
        // lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [card, token, apply = std::move(apply)] {
                if (card && card->request_ == token) apply(*card);
            },
            Qt::QueuedConnection);
    };
    // A server may send an answer a character at a time: the newest snapshot is shown at most
    // once per redraw interval (and once more when the stream pauses), never once per event.
    auto throttle = std::make_shared<SnapshotThrottle>();
    // Reads latest when it runs, not when it was scheduled, so the delayed redraw shows the newest
    // text.
    auto showLatest = [deliver, throttle] {
        deliver([throttle](DraftingCard& c) {
            QString latest;
            {
                std::lock_guard lock(throttle->mutex);
                throttle->scheduled = false;
                if (throttle->finished) return;
                throttle->lastShown = std::chrono::steady_clock::now();
                latest = throttle->latest;
            }
            c.output_ = DraftingService::sanitized(latest);
            emit c.changed();
        });
    };
    std::shared_ptr<DraftingBackend> backend = this->backend();
    QThreadPool::globalInstance()->start([backend, request = std::move(request), running, deliver, throttle, showLatest] {
        const DraftingOutcome outcome = backend->respond(
            request,
            [deliver, throttle, showLatest](const QString& snapshot) {
                // With a snapshot shown at 0 ms, one at 50 ms schedules a redraw 150 ms later, one
                // at 120 ms only replaces latest, and the redraw at about 200 ms shows the text
                // from 120 ms.
                const auto now = std::chrono::steady_clock::now();
                std::chrono::steady_clock::duration wait{};
                {
                    std::lock_guard lock(throttle->mutex);
                    throttle->latest = snapshot;
                    if (throttle->scheduled) return;
                    wait = throttle->lastShown + kMinimumRedrawInterval - now;
                    if (wait <= std::chrono::steady_clock::duration::zero()) throttle->lastShown = now;
                    else throttle->scheduled = true;
                }
                if (wait <= std::chrono::steady_clock::duration::zero()) {
                    const QString shown = DraftingService::sanitized(snapshot);
                    deliver([shown](DraftingCard& c) {
                        c.output_ = shown;
                        emit c.changed();
                    });
                    return;
                }
                // Rounded up, since a wait of 149.3 ms cut to 149 would fire before the interval
                // is over.
                const int delay = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
                // The timer is started from the GUI thread because a pool thread has no event loop
                // to run it.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [delay, showLatest] { QTimer::singleShot(delay, QCoreApplication::instance(), showLatest); },
                    Qt::QueuedConnection);
            },
            [running] { return !running->load(); });
        {
            // Set before the final delivery is posted, so a delayed redraw that runs after it
            // finds the stream finished and leaves the text alone.
            std::lock_guard lock(throttle->mutex);
            throttle->finished = true;
        }
        if (!running->load() || outcome.cancelled) return;
        deliver([outcome](DraftingCard& c) {
            c.loading_ = false;
            c.running_.reset();
            // On an error the text streamed so far stays in output_ beside the error message.
            if (outcome.error) {
                c.errorText_ = outcome.error;
            } else {
                c.output_ = DraftingService::sanitized(outcome.text).trimmed();
            }
            emit c.changed();
        });
    });
}

// Text already received stays on the card; only the request ends.
void DraftingCard::cancel() {
    stopRunning();
    loading_ = false;
    canceled_ = true;
    emit changed();
}

void DraftingCard::rate(bool helpful) {
    // One vote per answer: the mark is cleared by the next request or a different summary.
    if (thanked_) return;
    QSettings settings;
    const QString key = helpful ? helpfulKey() : notHelpfulKey();
    // A missing counter reads as 0, so the first vote stores 1.
    settings.setValue(key, settings.value(key, 0).toLongLong() + 1);
    // Stored as seconds with a fraction: 1500 ms becomes 1.5.
    settings.setValue(lastVoteKey(), static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    thanked_ = true;
    emit changed();
}

}  // namespace zentra
