// How long a shown main window stops answering while the user works in a report: a bfi report of
// seven findings staged from their screens as a user stages them (descriptives of A1, a Welch
// t-test of A1 by gender, a Welch ANOVA of A1 by education, the correlations of A1-A5, a
// regression of A1 on age and education, the chi-square test of gender by education and a
// one-factor CFA of A1-A5 with its path diagram), assembled on Findings ("fresh"), and the same
// report after those edits, kept by the autosave and resumed in a new window through its Resume
// question as after a kill ("resumed"). The window is active and the editor focused. Each event
// is timed by the stall meter (a 1-ms timer on the GUI thread; the longest gap between two ticks),
// the edits from the command until the edited report has reached the window state and 300 ms more:
//   idle_ms       the caret at the top of the report, nothing selected, 10 s left alone
//                 (caret_repaints: the paint events of the editor's page meanwhile, one a blink)
//   page_draw_ms  the mean time of one draw of the editor's page with the path diagram on screen
//   size_step_ms  the whole report selected, Size "+" once
//   bold_ms       the whole report selected, Bold once
//   typing_ms     20 characters typed at the end, one key every 40 ms (a fast typist)
// "*_over50" counts the gaps over 50 ms of each event.
//
// Measured 2026-12-16, release build, `taskset -c 4-7`, on a shared 8-core machine (load average
// 12-30); the diagram is 1280 x 600 pixels. In ms, the longest gap of each event, fresh / resumed,
// before (the page's shadow a graphics effect, which drew the whole page again into an image and
// blurred it at every caret blink) and after (the shadow drawn under the page by the screen):
//                  offscreen, before        offscreen, after      Xvfb, before   Xvfb, after
//                  (2 runs)                 (2 runs)              (1 run)        (1 run)
//   idle           9.5-25.3 / 7.5-25.3      2.4-3.2 / 1.8         9.3 / 7.5      2.4 / 2.8
//   page draw      5.5-8.6 / 5.8-7.1        0.50-0.84 / 0.46-0.66 6.0 / 5.5      0.71 / 0.66
//   size step      14.8-17.0 / 15.4-22.1    9.8-14.7 / 11.0-14.7  16.3 / 15.9    10.1 / 11.2
//   bold           13.8-14.2 / 16.3-23.9    8.5-12.5 / 11.5-15.7  20.8 / 17.7    9.6 / 11.8
//   typing 20      9.1-9.7 / 12.4-24.1      7.5-9.4 / 9.2-12.9    12.2 / 9.6     8.4 / 11.3
// Every event of both reports stayed under 50 ms, with 20 caret repaints in each idle event.
#include <benchmark/benchmark.h>

#include "app/screens/findings/findings_view.h"
#include "app/screens/findings/report_editor_controller.h"
#include "app/screens/shared/shell_dialogs.h"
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
#include <QScrollBar>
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
                std::fprintf(stderr, "figure %d x %d, format %d\n", image.width(), image.height(), int(image.format()));
                return !image.isNull();
            }
    return false;
}

// Where the document's first picture stands.
int figurePosition(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) return it.fragment().position();
    fail("the report holds no picture");
}

// Runs the event loop from `command` until the stored report has changed, and 300 ms more.
void measure(StallMeter& meter, StudioState& state, const std::function<void()>& command,
             const std::function<bool()>& more = [] { return false; }) {
    const QByteArray before = state.reportRTFData().value_or(QByteArray());
    meter.start();
    command();
    meter.runUntil([&] { return !more() && state.reportRTFData().value_or(QByteArray()) != before; });
}

// The answers of a window started after the application was killed: "Resume" to its one question.
class ResumingDialogs final : public ShellDialogs {
public:
    std::optional<QString> chooseImportFile(QWidget*) override { return std::nullopt; }
    bool ask(QWidget*, const ShellQuestion& question) override {
        asked = question.title;
        return true;
    }
    void alert(QWidget*, const QString&, const QString&) override {}
    QString asked;
};


// Counts the paint events a widget receives (the editor's page: each caret blink repaints it).
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The window active and the editor focused, as when the user works in it: only then the caret
// blinks.
void focusEditor(MainWindow& window, QTextEdit& editor) {
    window.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!window.isActiveWindow() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window.isActiveWindow()) fail("the window did not become active");
    editor.setFocus();
    QCoreApplication::processEvents();
    if (!editor.hasFocus()) fail("the editor has no focus");
}

// The four events on a report on screen, each timed by the stall meter; counters named
// `<prefix>_<event>_ms` (the longest gap) and `<prefix>_<event>_over50`.
void measureEditing(benchmark::State& bench, const std::string& prefix, MainWindow& window, QTextEdit& editor) {
    StudioState& state = *window.state();
    ReportEditorController& controller = ReportEditorController::of(state);
    StallMeter meter;
    const auto count = [&](const char* event) {
        bench.counters[prefix + '_' + event + "_ms"] = meter.longestMs();
        bench.counters[prefix + '_' + event + "_over50"] = meter.over50();
    };

    // The caret at the top of the report, nothing selected, the window left alone for 10 s.
    focusEditor(window, editor);
    editor.setTextCursor(QTextCursor(editor.document()));
    editor.ensureCursorVisible();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    PaintCounter repaints(editor.viewport());
    QElapsedTimer idle;
    idle.start();
    meter.start();
    meter.runUntil([&] { return idle.elapsed() >= 10'000; });
    count("idle");
    bench.counters[prefix + "_caret_repaints"] = repaints.count;

    // The page drawn again with the path diagram on screen, as each caret blink draws it there
    // (the page's shadow redraws the whole page): the mean of 20 draws.
    QTextCursor figure(editor.document());
    figure.setPosition(figurePosition(*editor.document()));
    QScrollBar* scroll = editor.verticalScrollBar();
    scroll->setValue(scroll->value() + editor.cursorRect(figure).top() - 40);
    QCoreApplication::processEvents();
    QElapsedTimer drawing;
    drawing.start();
    for (int i = 0; i < 20; ++i) editor.viewport()->repaint();
    bench.counters[prefix + "_page_draw_ms"] = static_cast<double>(drawing.nsecsElapsed()) / 20e6;
    scroll->setValue(0);
    QCoreApplication::processEvents();

    editor.selectAll();
    measure(meter, state, [&] { controller.nudgeFontSize(1); });
    count("size_step");

    editor.selectAll();
    measure(meter, state, [&] { controller.toggleTrait(ReportEditorController::kBoldMask); });
    count("bold");

    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    editor.setTextCursor(end);
    focusEditor(window, editor);
    const QString text = QStringLiteral("Twenty typed letters");
    int typed = 0;
    QElapsedTimer clock;
    measure(
        meter, state, [&] { clock.start(); },
        [&] {
            // One key every 40 ms, press and release, as the window receives them.
            while (typed < text.size() && clock.elapsed() >= 40 * typed) {
                const QString key(text.at(typed));
                QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, key));
                QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, key));
                ++typed;
            }
            return typed < text.size() || !editor.toPlainText().endsWith(text);
        });
    count("typing");
    if (!editor.toPlainText().endsWith(text)) fail("the typed text is not in the editor");
}

QTextEdit& shownEditor(MainWindow& window) {
    auto* view = window.findChild<FindingsView*>();
    if (!view || !view->isVisible()) fail("no Findings screen");
    QTextEdit* editor = view->editor();
    if (!editor) fail("no report on the Findings screen");
    if (!holdsPicture(*editor->document())) fail("the report holds no path diagram");
    return *editor;
}

// The fresh report (assembled on Findings) and the same report resumed in a new window from the
// autosave written right after the assembly, as a window resumes it after the application was
// killed: the autosave file read by the state's own resume, the report shown on Findings.
void BM_ReportEditorEdits(benchmark::State& bench) {
    for (auto _ : bench) {
        bench.PauseTiming();
        {
            auto window = zentra::bench::windowWithData(bfiCsv, 2800);
            StudioState& state = *window->state();
            stageSevenFindings(*window);
            window->bus().navigate(QStringLiteral("findings"));
            settle(*window);
            auto* view = window->findChild<FindingsView*>();
            if (!view) fail("no Findings screen");
            view->assembleButton()->click();
            settle(*window);
            bench.ResumeTiming();
            measureEditing(bench, "fresh", *window, shownEditor(*window));
            bench.PauseTiming();
            // The edited report kept as the window keeps it (the autosave).
            state.autosave();
            if (!state.hasAutosave()) fail("no autosave written");
            // Gone without its close, as a killed application: only the autosave is left.
        }
        // A new window answers its start-up question as the user does.
        WindowPlatform platform = zentra::bench::benchWindowPlatform();
        auto dialogs = std::make_shared<ResumingDialogs>();
        platform.dialogs = dialogs;
        auto window = std::make_unique<MainWindow>(platform);
        window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        window->show();
        QElapsedTimer asking;
        asking.start();
        while (dialogs->asked.isEmpty() && asking.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (dialogs->asked != QStringLiteral("Resume your last session?")) fail("the window did not ask to resume");
        if (window->state()->projectMessage() != QStringLiteral("Restored your last session.")) fail("the session was not resumed");
        settle(*window);
        if (window->state()->selection() != StudioScreen::findings) window->bus().navigate(QStringLiteral("findings"));
        settle(*window);
        bench.ResumeTiming();
        measureEditing(bench, "resumed", *window, shownEditor(*window));
        bench.SetLabel("7 bfi findings with a path diagram, assembled and resumed");
    }
}
BENCHMARK(BM_ReportEditorEdits)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return zentra::bench::stallBenchMain(argc, argv, [] {});
}
