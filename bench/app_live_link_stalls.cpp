// How long a shown main window stops answering while the user types in the report document with
// the live link running, and how long a renamed finding takes to reach the link. The data are
// 20,000 rows × 20 Likert items, all in one reliability scale (the packet carries its reliability
// analysis, so building it costs real work), one finding staged and the report assembled. A 1 ms
// timer ticks on the GUI thread (bench/stall_meter.h); "longest_ms" is the longest gap between two
// ticks, "over_50ms" how many gaps were longer than 50 ms, "typing_s" the ten keystrokes (one
// every 100 ms, as a typist) until the window has settled, "rename_to_link_ms" the time from the
// rename until the link serves a packet with the new title.
//
// Each case runs twice: as the window does it now (the packet rebuilt only when the staged
// findings change, on a worker, coalesced) and, for comparison, as before (the whole packet
// rebuilt on the GUI thread on every change of the report, each stored keystroke included).
//
// Measured 2026-12-15, release build pinned to four cores (taskset -c 4-7) on a shared 8-core
// machine (load average about 24), one run:
//                                 now (worker, on findings)   before (GUI thread, every change)
//   ten keystrokes, longest gap                     18.3 ms                           903 ms
//   gaps over 50 ms                                        0                               10
//   the typing step                                   1.01 s                           5.79 s
//   rename, longest gap                             22.4 ms                           236 ms
//   rename until the link serves it                  1.35 s                           0.21 s
// The rename reaches the link later now because the packet (with the reliability analysis of
// 20,000 rows) is built on a worker of the busy machine while the window goes on answering.
//
// The CSV is generated into a temporary folder at start (never committed).
#include <benchmark/benchmark.h>

#include "app/review/live_link.h"
#include "app/review/packet_export.h"
#include "app/screens/findings/findings_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "bench/bench_random.h"
#include "bench/stall_meter.h"
#include "bench/window_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTextCursor>

#include <algorithm>
#include <string>

namespace {

using namespace zentra;
using zentra::bench::StallMeter;

constexpr int kLinkRows = 20'000;
constexpr int kLinkItems = 20;

QTemporaryDir& linkFolder() {
    static QTemporaryDir dir;
    return dir;
}

QString linkCsvPath() { return linkFolder().filePath(QStringLiteral("items.csv")); }

void writeLinkCsv() {
    zentra::bench::SplitMixRandom random(20261215);
    std::string text = "id";
    for (int i = 1; i <= kLinkItems; ++i) text += ",q" + std::to_string(i);
    text += '\n';
    for (int r = 1; r <= kLinkRows; ++r) {
        // One trait behind every item, so the scale hangs together as a real one does.
        const double trait = random.normal();
        text += std::to_string(r);
        for (int i = 0; i < kLinkItems; ++i) {
            const double answer = 3 + 1.1 * trait + 0.8 * random.normal();
            text += ',' + std::to_string(std::clamp(static_cast<int>(answer + 0.5), 1, 5));
        }
        text += '\n';
    }
    QFile file(linkCsvPath());
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

void linkIdleFor(int ms) {
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

bool servesTitle(const LiveLinkPublisher& link, const QString& title) {
    return link.payload() && link.payload()->contains(title.toUtf8());
}

void BM_TypingWhileTheLinkRuns(benchmark::State& bench) {
    const bool before = bench.range(0) == 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        auto window = zentra::bench::windowWithData(linkCsvPath(), kLinkRows);
        StudioState& state = *window->state();
        state.selectLikertCandidateItemsForReliability();
        ReportItem finding;
        finding.title = QStringLiteral("Scale reliability");
        finding.apaSummary = QStringLiteral("Cronbach's alpha = .95");
        state.addToReport(finding);
        state.assembleReport();
        window->bus().navigate(QStringLiteral("findings"));
        window->bus().action(QStringLiteral("presentOnIPad"));
        ReviewPacketExporter& exporter = *window->packetExporter();
        LiveLinkPublisher& link = *window->liveLink();
        if (!link.isPublishing()) std::abort();
        if (before) {
            // The old wiring, beside the window's own: every change of the report builds the
            // whole packet on the GUI thread.
            QObject::connect(&state, &StudioState::reportChanged, &exporter, [&exporter] { exporter.publishLive(); });
        }
        // The autosave after the import and the first redraws over, so the figures are the typing's.
        linkIdleFor(7000);
        auto* editor = window->findChild<RichTextEditor*>();
        if (!editor) std::abort();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        bench.ResumeTiming();

        StallMeter typing;
        typing.start();
        for (const char letter : std::string("findings. ")) {
            const QString text(QChar::fromLatin1(letter));
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
            QApplication::sendEvent(editor, &press);
            QApplication::sendEvent(editor, &release);
            linkIdleFor(100);
        }
        typing.runUntil([&] { return !exporter.isRebuildingLive(); });
        bench.counters["longest_ms"] = typing.longestMs();
        bench.counters["over_50ms"] = typing.over50();
        bench.counters["typing_s"] = typing.stepMs() / 1000;

        QList<ReportItem> items = state.reportItems();
        items[0].title = QStringLiteral("Scale reliability, revised");
        StallMeter rename;
        rename.start();
        QElapsedTimer reached;
        reached.start();
        state.addToReport(items[0]);
        while (!servesTitle(link, items[0].title))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        bench.counters["rename_to_link_ms"] = static_cast<double>(reached.nsecsElapsed()) / 1e6;
        rename.runUntil([&] { return !exporter.isRebuildingLive(); });
        bench.counters["rename_longest_ms"] = rename.longestMs();
        bench.SetLabel(before ? "before: packet rebuilt on the GUI thread per report change"
                              : "now: rebuilt on a worker when the findings change");
        bench.PauseTiming();
        link.stop();
        window.reset();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_TypingWhileTheLinkRuns)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return zentra::bench::stallBenchMain(argc, argv, writeLinkCsv); }
