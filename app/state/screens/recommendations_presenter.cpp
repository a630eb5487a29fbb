#include "app/state/screens/recommendations_presenter.h"

namespace zentra::Recommendations {

QString panelTitle() { return QStringLiteral("Linux-native recommendations"); }

const std::vector<RecommendationRow>& rows() {
    using S = RecommendationStatus;
    static const std::vector<RecommendationRow> list = [] {
        auto row = [](const char* id, const char* title, const char* detail, S status = S::lab) {
            return RecommendationRow{QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(detail), status};
        };
        // Each line says what this build really does on Linux.
        return std::vector<RecommendationRow>{
            row("navigationSplitView", "Three-column split view (QSplitter)",
                "Qt manages sidebar | workspace | inspector columns and resize; the toolbar hides the inspector."),
            row("systemSidebar", "System sidebar list + sections",
                "A selectable list with grouped Project / Instrument / Evidence / Advanced / Report sections."),
            row("unifiedToolbar", "Window toolbar (Open / Save / Import / Export)",
                "Actions live in the toolbar instead of a custom title strip."),
            row("standardWindowChrome", "Standard title bar (not hidden)",
                "Visible window title with close, minimise and maximise buttons from the window manager."),
            row("settingsWindow", "Settings window (Ctrl+,)",
                "Ctrl+, opens a native Settings pane for appearance and prototype options."),
            row("aboutPanel", "About Zentra panel", "Own About window with the version and where your data stays."),
            row("darkMode", "Dark Mode + adaptive surfaces",
                "Palette colours adapt; override Light / Dark / System in Settings."),
            row("windowRestoration", "Window + sidebar state restoration",
                "QSettings remembers the last screen and the inspector's visibility across launches."),
            row("documentRecents", "Recent projects on the start page",
                "Recent .vtq projects appear on the start page, newest first."),
            row("helpMenu", "Help menu + in-app guide link", "Help menu jumps to the in-app User Guide screen."),
            row("undoStack", "Undo for data edits", "Grid and Prepare Data edits offer an undo of the last change."),
            row("quickLookPreview", "Open projects from the file panel",
                "Open… and Browse… find a .vtq project anywhere on this computer."),
            row("accessibilityLabels", "Accessibility labels on chrome",
                "Sidebar, toolbar, and dataset block expose accessible names to screen readers."),
            row("appleIntelligence", "Veritrace Intelligence (already in Zentra)",
                "Veritrace Intelligence drafts with a language-model server on this computer named in Settings "
                "(production feature).",
                S::production),
            row("nativeCharts", "QPainter charts (native plots)",
                "The histograms and box plots of Descriptives are Zentra's own QPainter charts; the lab tools "
                "sheet holds a demo chart.",
                S::production),
            row("tipKit", "Tip store (first-run coaching)",
                "A popover tip on Import; once closed it stays closed, remembered in QSettings."),
            row("appIntents", "Desktop actions + --intent",
                "Desktop-entry actions and zentra --intent open Guide, Descriptives, or Import (see the lab tools sheet)."),
            row("pdfKitMetadata", "PDF report metadata",
                "Qt's PDF writer and an XMP packet add title, author, creator, subject to the demo PDF (demo export "
                "button)."),
            row("osLog", "QLoggingCategory structured logging",
                "Lab events go to logging categories under the application's identifier followed by \".spike\", "
                "written to standard error."),
            row("ciSmokeTests", "GoogleTest (CI smoke tests)",
                "The continuous-integration script (.ci/run) builds with sanitizers and runs the GoogleTest suites."),
            row("cloudCI", "CI script (test on every build)",
                "The continuous-integration script runs the whole test suite on every build; it builds and publishes "
                "no release."),
        };
    }();
    return list;
}

RecommendationStatusLook look(RecommendationStatus status) {
    if (status == RecommendationStatus::production)
        return {QStringLiteral("sparkles"), true, QStringLiteral("Already in production Zentra")};
    return {QStringLiteral("checkmark.circle.fill"), false, QStringLiteral("Live in SPIKE")};
}

}  // namespace zentra::Recommendations
