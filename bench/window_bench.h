#pragma once

// What every window benchmark does around its measurements: settings and autosaves of the run in
// a temporary folder (never the user's), the light palette, the agreement accepted; and running
// the registered benchmarks.

#include "app/kit/palette.h"
#include "app/platform/desktop_services.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "bench/stall_meter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace zentra::bench {

// Called once the application object exists; `settings` must outlive the benchmarks.
inline void isolateWindowBench(const QTemporaryDir& settings) {
    qputenv("XDG_DATA_HOME", settings.filePath(QStringLiteral("data")).toUtf8());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
    AgreementFlag::instance().accept();
}

// The desktop window's services with the file dialogs taken away (nothing here may open a modal
// panel). Without `background` there is no task runner either, so every run is done inline on
// the GUI thread: the figure to compare the background run against.
inline WindowPlatform benchWindowPlatform(bool background = true) {
    WindowPlatform p;
    p.services = [background](QWidget* window) {
        StudioServices services = desktopServices(window);
        if (!background) services.tasks.reset();
        services.fileDialogs.reset();
        return services;
    };
    return p;
}

// Lets the window's background runs land.
inline void settleRuns(StudioState& state) {
    while (state.isComputing()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

// A window at its default size, shown, with `path` imported and the import's runs landed; a data
// set of any other number of rows than `rows` ends the benchmark.
inline std::unique_ptr<MainWindow> windowWithData(const QString& path, std::int64_t rows) {
    auto window = std::make_unique<MainWindow>(benchWindowPlatform());
    window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    window->show();
    QCoreApplication::processEvents();
    window->state()->importData(path);
    settleRuns(*window->state());
    if (window->state()->dataset().rowCount() != rows) std::abort();
    return window;
}

// 1 when an argument is not Google Benchmark's, else runs them all and gives 0.
inline int runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The whole main of a benchmark that times the window's stalls: offscreen unless a platform is
// set, the event-timing application, this run's own settings, the data written, the benchmarks run.
inline int stallBenchMain(int argc, char** argv, const std::function<void()>& writeData) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    StallTracingApplication app(argc, argv);
    QTemporaryDir settings;
    isolateWindowBench(settings);
    writeData();
    return runBenchmarks(argc, argv);
}

}  // namespace zentra::bench
