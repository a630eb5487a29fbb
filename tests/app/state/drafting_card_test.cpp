// The drafting card's states, driven by a fake backend that streams scripted snapshots.

#include "app/state/drafting_card.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zentra::drafting_card_test {

// Streams its snapshots, then ends with `error` when one is set. With `holdAfter` >= 0 it waits
// after that many snapshots until released or cancelled.
class StreamingBackend final : public DraftingBackend {
public:
    QString unavailableReason() const override { return {}; }
    bool runsOnThisComputer() const override { return true; }
    // Cancellation is checked before each snapshot, so a cancelled run returns the last text it
    // delivered. A scripted error is attached only after all snapshots went out, which leaves the
    // partial text in the outcome beside it.
    DraftingOutcome respond(const DraftingRequest& request, const std::function<void(const QString&)>& snapshot,
                            const std::function<bool()>& cancelled) override {
        {
            std::lock_guard lock(mutex);
            prompts << request.prompt;
        }
        DraftingOutcome outcome;
        for (int i = 0; i < snapshots.size(); ++i) {
            if (i == holdAfter) {
                std::unique_lock lock(mutex);
                // The wait ends after five seconds even if nobody releases it, so a failed test
                // cannot hang here. Cancelling does not notify this condition variable: the
                // predicate sees it at the next wake-up, which the tests bring about with letGo().
                released.wait_for(lock, std::chrono::seconds(5), [&] { return release || cancelled(); });
            }
            if (cancelled()) {
                outcome.cancelled = true;
                return outcome;
            }
            snapshot(snapshots[i]);
            outcome.text = snapshots[i];
        }
        outcome.error = error;
        return outcome;
    }
    // Setting the flag under the mutex keeps the wake-up from being lost between the waiter's
    // check and its sleep. The flag stays set, so later requests to the same backend do not hold.
    void letGo() {
        std::lock_guard lock(mutex);
        release = true;
        released.notify_all();
    }

    QStringList snapshots;
    std::optional<QString> error;
    // Compared inside the snapshot loop, so it has to be smaller than the number of snapshots to
    // hold at all.
    int holdAfter = -1;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    QStringList prompts;
};

// qWaitFor keeps processing events while it polls, so queued updates can reach the card; blocking
// the test's thread instead would keep them out. Gives false if the card is still loading after
// five seconds.
bool waitIdle(const DraftingCard& card) { return QTest::qWaitFor([&] { return !card.loading(); }, 5000); }

TEST(DraftingCard, SnapshotsReplaceTheTextAndTheEndTrimsIt) {
    auto backend = std::make_shared<StreamingBackend>();
    backend->snapshots = {QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("AB ")};
    DraftingCard card(DraftingCard::Kind::explanation, backend);
    card.setSummary(QStringLiteral("t(38) = 2.10, p = .042"));
    QStringList seen;
    QObject::connect(&card, &DraftingCard::changed, [&] {
        // The signal also fires when the text is unchanged, so consecutive repeats are dropped.
        // Only "A" is looked for later, since snapshots that follow quickly may be merged into one
        // redraw.
        if (seen.isEmpty() || seen.last() != card.output()) seen << card.output();
    });
    card.generate();
    EXPECT_TRUE(card.loading());
    ASSERT_TRUE(waitIdle(card));
    EXPECT_EQ(card.output(), QStringLiteral("AB"));
    EXPECT_TRUE(seen.contains(QStringLiteral("A")));
    EXPECT_FALSE(card.errorText());
    EXPECT_EQ(backend->prompts, QStringList{QStringLiteral("t(38) = 2.10, p = .042")});

    // A revision sends the same result with its instruction.
    card.generate(DraftingRefinement::shorter);
    ASSERT_TRUE(waitIdle(card));
    EXPECT_TRUE(backend->prompts.last().endsWith(
        QStringLiteral("Make the response noticeably shorter while keeping the key numbers and the caution.")));
}

TEST(DraftingCard, AnErrorKeepsThePartialTextAndWhitespaceReturnsToIdle) {
    auto failing = std::make_shared<StreamingBackend>();
    failing->snapshots = {QStringLiteral("Partial")};
    failing->error = QStringLiteral("The language-model server stopped answering.");
    DraftingCard card(DraftingCard::Kind::explanation, failing);
    card.generate();
    ASSERT_TRUE(waitIdle(card));
    EXPECT_EQ(card.output(), QStringLiteral("Partial"));
    EXPECT_EQ(card.errorText(), QStringLiteral("The language-model server stopped answering."));

    auto blank = std::make_shared<StreamingBackend>();
    // Trimming leaves nothing of this answer, and the card must then end up empty without
    // reporting an error.
    blank->snapshots = {QStringLiteral("  \n ")};
    DraftingCard idle(DraftingCard::Kind::explanation, blank);
    idle.generate();
    ASSERT_TRUE(waitIdle(idle));
    EXPECT_TRUE(idle.output().isEmpty());
    EXPECT_FALSE(idle.errorText());
}

TEST(DraftingCard, CancelKeepsWhatArrivedAndNothingLaterLands) {
    auto backend = std::make_shared<StreamingBackend>();
    backend->snapshots = {QStringLiteral("First"), QStringLiteral("First and more")};
    backend->holdAfter = 1;
    DraftingCard card(DraftingCard::Kind::explanation, backend);
    card.generate();
    // The first snapshot has to land before the cancel, otherwise there would be no text to keep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.output() == QStringLiteral("First"); }, 5000));
    card.cancel();
    // Checked while the backend is still held: the card stops loading at once and does not wait
    // for respond() to return.
    EXPECT_FALSE(card.loading());
    EXPECT_TRUE(card.canceled());
    backend->letGo();
    QTest::qWait(100);  // a late snapshot would land within this
    EXPECT_EQ(card.output(), QStringLiteral("First"));
}

// A different result cancels the running request and clears the card, so the explanation of
// other numbers never appears under it.
TEST(DraftingCard, ANewSummaryResetsTheCard) {
    auto backend = std::make_shared<StreamingBackend>();
    backend->snapshots = {QStringLiteral("About the old result"), QStringLiteral("About the old result, more")};
    backend->holdAfter = 1;
    DraftingCard card(DraftingCard::Kind::explanation, backend);
    card.setSummary(QStringLiteral("old"));
    card.generate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.output().isEmpty(); }, 5000));
    card.setSummary(QStringLiteral("new"));
    EXPECT_TRUE(card.output().isEmpty());
    EXPECT_FALSE(card.loading());
    // Waking the backend after the reset gives the old request its chance to deliver, which the
    // card has to ignore.
    backend->letGo();
    QTest::qWait(100);
    EXPECT_TRUE(card.output().isEmpty());
}

// An answer sent a character per event redraws the card a few times a second, not once per event;
// when the stream pauses, the newest text still shows.
TEST(DraftingCard, AStreamRedrawsTheCardAtMostFiveTimesASecond) {
    // Sends 3000 growing snapshots and sleeps 50 ms at i = 0, 300, ..., 2700. Those ten pauses
    // stretch the stream to at least 500 ms, long enough to span several redraw intervals.
    class DripBackend final : public DraftingBackend {
    public:
        QString unavailableReason() const override { return {}; }
        bool runsOnThisComputer() const override { return true; }
        DraftingOutcome respond(const DraftingRequest&, const std::function<void(const QString&)>& snapshot,
                                const std::function<bool()>&) override {
            QString text;
            for (int i = 0; i < 3000; ++i) {
                text += u'a';
                snapshot(text);
                if (i % 300 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return {text, std::nullopt, false};
        }
    };
    DraftingCard card(DraftingCard::Kind::explanation, std::make_shared<DripBackend>());
    int redraws = 0;
    QObject::connect(&card, &DraftingCard::changed, [&] { ++redraws; });
    QElapsedTimer clock;
    clock.start();
    card.generate();
    ASSERT_TRUE(waitIdle(card));
    // The allowance grows with the measured time, so a slow machine does not fail the test. With
    // an interval of 200 ms, a run of 500 ms would allow 500 / 200 + 4 = 6 redraws, against 3000
    // snapshots.
    const auto allowed = clock.elapsed() / DraftingCard::kMinimumRedrawInterval.count() + 4;  // + start, first, end
    EXPECT_LE(redraws, allowed);
    EXPECT_EQ(card.output(), QString(3000, u'a'));

    auto paused = std::make_shared<StreamingBackend>();
    paused->snapshots = {QStringLiteral("One"), QStringLiteral("One two"), QStringLiteral("One two three")};
    // The hold comes right after "One two", which arrives too soon after "One" to be drawn at
    // once. No later snapshot can push it out, so the card has to draw it by itself once the
    // interval has passed.
    paused->holdAfter = 2;
    DraftingCard waiting(DraftingCard::Kind::explanation, paused);
    waiting.generate();
    // Two seconds is shorter than the backend's own five-second hold, so the text must appear
    // while the stream is still paused.
    EXPECT_TRUE(QTest::qWaitFor([&] { return waiting.output() == QStringLiteral("One two"); }, 2000));
    EXPECT_TRUE(waiting.loading());
    paused->letGo();
    ASSERT_TRUE(waitIdle(waiting));
    EXPECT_EQ(waiting.output(), QStringLiteral("One two three"));
}

TEST(DraftingCard, ADraftNeedsAStagedFindingAndVotesAreCountedOnce) {
    QTemporaryDir dir;
    // Redirects the settings before the first QSettings object is made, since setPath does not
    // affect existing ones. The clear() that follows then starts the vote counts from nothing.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings().clear();
    auto backend = std::make_shared<StreamingBackend>();
    backend->snapshots = {QStringLiteral("Paragraph.")};
    DraftingCard card(DraftingCard::Kind::resultsParagraph, backend);
    // An empty list is refused within the call itself, so the error can be read without waiting.
    card.draft({});
    EXPECT_EQ(card.errorText(), QStringLiteral("Stage at least one result first."));
    EXPECT_FALSE(card.loading());
    card.draft({QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_TRUE(waitIdle(card));
    // Findings are numbered from 1 and separated by blank lines.
    EXPECT_EQ(backend->prompts.last(), QStringLiteral("Findings to synthesize:\n\n1. A\n\n2. B"));
    card.rate(true);
    // The repeated vote must leave the stored count at 1.
    card.rate(true);
    EXPECT_TRUE(card.thanked());
    QSettings settings;
    EXPECT_EQ(settings.value(DraftingCard::helpfulKey()).toInt(), 1);
    EXPECT_FALSE(settings.contains(DraftingCard::notHelpfulKey()));
    EXPECT_GT(settings.value(DraftingCard::lastVoteKey()).toDouble(), 1.7e9);
    // A new answer can be rated again.
    card.draft({QStringLiteral("A")});
    // The thanks goes as soon as the new draft starts, before its answer arrives.
    EXPECT_FALSE(card.thanked());
    ASSERT_TRUE(waitIdle(card));
}

}  // namespace zentra::drafting_card_test
