// How long a shown main window stops answering while the user edits an assembled report: a bfi
// report of seven findings staged from their screens as a user stages them (descriptives of A1, a
// Welch t-test of A1 by gender, a Welch ANOVA of A1 by education, the correlations of A1-A5, a
// regression of A1 on age and education, the chi-square test of gender by education and a
// one-factor CFA of A1-A5 with its path diagram), assembled on Findings. Three events, each timed
// by the stall meter (a 1-ms timer on the GUI thread; the longest gap between two ticks) from
// the command until the edited report has reached the window state and 300 ms more:
//   size_step_ms  the whole report selected, Size "+" once
//   bold_ms       the whole report selected, Bold once
//   typing_ms     20 characters typed at the end, one key every 40 ms (a fast typist)
// "*_over50" counts the gaps over 50 ms of each event.
//
// Measured 2026-12-16, release build, offscreen, `taskset -c 4-7`, on a shared 8-core machine
// (load average 11-12); the diagram is 1280 x 600 pixels. In ms, the longest gap of each event:
//                  before (every edit stored at once,     after (one edit block a command,
//                  run by run, the diagram encoded        pictures' bytes kept, stores
//                  each time), one run                    coalesced), three runs
//   size step      11,756                                 38.8, 25.6, 30.0
//   bold            84.3                                  28.7, 21.3, 17.1
//   typing 20      474.4 (5 gaps over 50 ms)              21.0, 20.7, 13.9
#include <benchmark/benchmark.h>

#include "app/screens/findings/findings_view.h"
#include "app/screens/findings/report_editor_controller.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "bench/stall_meter.h"
#include "bench/window_bench.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QImage>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using namespace zentra;
using zentra::bench::StallMeter;

const QString bfiCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv");

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "report editor benchmark: %s\n", what);
    std::abort();
}

void settle(MainWindow& window) {
    zentra::bench::settleRuns(*window.state());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Sets the screen up, shows it with its result and presses its visible "Add to report" button
// (`button` by object name).
void stage(MainWindow& window, const char* screen, const std::function<void(StudioState&)>& setUp,
           const QString& button = QStringLiteral("stageButton")) {
    StudioState& state = *window.state();
    const qsizetype before = state.reportItems().size();
    window.bus().navigate(QString::fromLatin1(screen));
    settle(window);
    setUp(state);
    settle(window);
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>(button)) {
        if (b->isVisible() && b->isEnabled()) {
            b->click();
            break;
        }
    }
    settle(window);
    if (state.reportItems().size() != before + 1) {
        std::fprintf(stderr, "nothing staged on %s\n", screen);
        fail("a finding could not be staged");
    }
}

void stageSevenFindings(MainWindow& window) {
    stage(window, "descriptives", [](StudioState& s) { s.selectedDescriptiveVariableName.set(QStringLiteral("A1")); });
    stage(window, "inferential", [](StudioState& s) {
        s.cmTest.set(InferentialTest::tTest);
        s.cmOutcome.set(QStringLiteral("A1"));
        s.cmGrouping.set(QStringLiteral("gender"));
        s.cmTestType.set(TTestType::welch);
        s.cmHasRun.set(true);
    });
    stage(window, "inferential", [](StudioState& s) {
        s.cmTest.set(InferentialTest::anova);
        s.cmOutcome.set(QStringLiteral("A1"));
        s.cmGrouping.set(QStringLiteral("education"));
        s.cmTestType.set(TTestType::welch);
        s.cmHasRun.set(true);
    });
    stage(window, "correlation", [](StudioState& s) {
        s.corrMatrixVars.set({QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4"),
                              QStringLiteral("A5")});
    });
    stage(window, "regression", [](StudioState& s) {
        s.regOutcome.set(QStringLiteral("A1"));
        s.regPredictors.set({QStringLiteral("age"), QStringLiteral("education")});
        s.runRegression();
    });
    stage(window, "nonparametric", [](StudioState& s) {
        s.npTest.set(NPTest::chiSquare);
        s.npRowCat.set(QStringLiteral("gender"));
        s.npColCat.set(QStringLiteral("education"));
        s.npHasRun.set(true);
    });
    stage(
        window, "sem",
        [](StudioState& s) {
            s.semModel.set(QStringLiteral("Agreeableness =~ A1 + A2 + A3 + A4 + A5"));
            s.runSEM();
        },
        QStringLiteral("semAddWithDiagram"));
}

bool holdsPicture(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QImage image = document.resource(QTextDocument::ImageResource,
                                                       QUrl(it.fragment().charFormat().toImageFormat().name()))
                                         .value<QImage>();
                std::fprintf(stderr, "figure %d x %d\n", image.width(), image.height());
                return !image.isNull();
            }
    return false;
}

// Runs the event loop from `command` until the stored report has changed, and 300 ms more.
void measure(StallMeter& meter, StudioState& state, const std::function<void()>& command,
             const std::function<bool()>& more = [] { return false; }) {
    const QByteArray before = state.reportRTFData().value_or(QByteArray());
    meter.start();
    command();
    meter.runUntil([&] { return !more() && state.reportRTFData().value_or(QByteArray()) != before; });
}

void BM_ReportEditorEdits(benchmark::State& bench) {
    for (auto _ : bench) {
        bench.PauseTiming();
        auto window = zentra::bench::windowWithData(bfiCsv, 2800);
        StudioState& state = *window->state();
        stageSevenFindings(*window);
        window->bus().navigate(QStringLiteral("findings"));
        settle(*window);
        auto* view = window->findChild<FindingsView*>();
        if (!view) fail("no Findings screen");
        view->assembleButton()->click();
        settle(*window);
        QTextEdit* editor = view->editor();
        if (!editor) fail("nothing assembled");
        if (!holdsPicture(*editor->document())) fail("the report holds no path diagram");
        ReportEditorController& controller = ReportEditorController::of(state);
        bench.ResumeTiming();

        StallMeter meter;
        editor->selectAll();
        measure(meter, state, [&] { controller.nudgeFontSize(1); });
        bench.counters["size_step_ms"] = meter.longestMs();
        bench.counters["size_step_over50"] = meter.over50();

        editor->selectAll();
        measure(meter, state, [&] { controller.toggleTrait(ReportEditorController::kBoldMask); });
        bench.counters["bold_ms"] = meter.longestMs();
        bench.counters["bold_over50"] = meter.over50();

        QTextCursor end(editor->document());
        end.movePosition(QTextCursor::End);
        editor->setTextCursor(end);
        editor->setFocus();
        const QString text = QStringLiteral("Twenty typed letters");
        int typed = 0;
        QElapsedTimer clock;
        measure(
            meter, state, [&] { clock.start(); },
            [&] {
                // One key every 40 ms, press and release, as the window receives them.
                while (typed < text.size() && clock.elapsed() >= 40 * typed) {
                    const QString key(text.at(typed));
                    QCoreApplication::postEvent(editor, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, key));
                    QCoreApplication::postEvent(editor, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, key));
                    ++typed;
                }
                return typed < text.size() || !editor->toPlainText().endsWith(text);
            });
        bench.counters["typing_ms"] = meter.longestMs();
        bench.counters["typing_over50"] = meter.over50();
        if (!editor->toPlainText().endsWith(text)) fail("the typed text is not in the editor");
        bench.SetLabel("7 bfi findings with a path diagram");
    }
}
BENCHMARK(BM_ReportEditorEdits)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zentra::bench::stallBenchMain(argc, argv, [] {});
}
