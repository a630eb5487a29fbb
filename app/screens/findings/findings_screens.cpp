/*
 * Tells the registry how to build the three report screens: each entry holds a factory that makes
 * a fresh view over the window's state when it is called. A view's requests to navigate or export
 * to the tablet leave it as signals, which are turned here into command bus calls. Findings asks
 * its confirmation questions through a callback instead, because it needs the answer before it can
 * go on.
 */
#include "app/screens/findings/findings_screens.h"

#include "app/screens/findings/findings_view.h"
#include "app/screens/findings/report_editor_controller.h"
#include "app/screens/findings/report_format_inspector.h"
#include "app/screens/findings/report_screens.h"
#include "app/state/command_bus.h"
#include "app/screens/shared/import_entry.h"
#include "app/state/shell_questions.h"

#include <QPointer>

namespace zentra {

void registerReportScreens(ScreenRegistry& registry) {
    ScreenEntry findings;
    findings.content = [](const ScreenContext& c) -> QWidget* {
        QPointer<ImportEntry> entry(c.importEntry);
        // Without the window's entry (a screen shown on its own) nothing is replaced unasked.
        auto* view = new FindingsView(c.state, [entry](const ShellQuestion& question) { return entry && entry->ask(question); });
        // The connection lives as long as the view, so the bus is held through a guarded pointer:
        // if it is destroyed first, the click does nothing.
        QPointer<CommandBus> bus(&c.bus);
        QObject::connect(view, &FindingsView::exportToTabletRequested, view, [bus] {
            if (bus) bus->action(QStringLiteral("exportToIPad"));
        });
        return view;
    };
    // The inspector shows the formatting panel in place of a setup panel beside Findings.
    findings.setup = [](const ScreenContext& c) -> QWidget* {
        // The panel is given the controller looked up from the state, by the same call
        // FindingsView uses for its editor.
        return new ReportFormatInspector(ReportEditorController::of(c.state));
    };
    registry.add(StudioScreen::findings, std::move(findings));

    ScreenEntry appendix;
    appendix.content = [](const ScreenContext& c) -> QWidget* { return new TechnicalAppendixView(c.state); };
    registry.add(StudioScreen::technicalAppendix, std::move(appendix));

    ScreenEntry exports;
    exports.content = [](const ScreenContext& c) -> QWidget* {
        auto* view = new ExportView(c.state);
        QPointer<CommandBus> bus(&c.bus);
        QObject::connect(view, &ExportView::navigateRequested, view, [bus](StudioScreen screen) {
            if (bus) bus->navigate(rawValue(screen));
        });
        QObject::connect(view, &ExportView::exportToTabletRequested, view, [bus] {
            if (bus) bus->action(QStringLiteral("exportToIPad"));
        });
        return view;
    };
    registry.add(StudioScreen::exportScreen, std::move(exports));
}

}  // namespace zentra
