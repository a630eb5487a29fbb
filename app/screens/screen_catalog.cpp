// The screens built so far. Each adds its entry here; the rest show the window's placeholder.

#include "app/screens/advanced/mediation_survival_screens.h"
#include "app/screens/compare/compare_means_screen.h"
#include "app/screens/data/data_preview_view.h"
#include "app/screens/data/import_data_view.h"
#include "app/screens/data/overview_view.h"
#include "app/screens/findings/findings_screens.h"
#include "app/screens/grid/dataset_table_inspector.h"
#include "app/screens/prepare/prepare_screens.h"
#include "app/screens/relationships/relationship_screens.h"
#include "app/screens/missing/missing_data_screens.h"
#include "app/screens/roles/role_screens.h"
#include "app/screens/sem/sem_screen.h"
#include "app/screens/workspace/descriptives_screen.h"
#include "app/screens/workspace/evidence_screens.h"
#include "app/shell/command_bus.h"
#include "app/shell/screen_registry.h"

namespace zentra {

namespace {

ScreenEntry contentOnly(ScreenFactory content) {
    ScreenEntry entry;
    entry.content = std::move(content);
    return entry;
}

// Blank grids and imports started from a screen go through the window's own commands, so they
// ask the same questions as the menus and the toolbar.
void postAction(CommandBus* bus, const char* action) { bus->action(QString::fromLatin1(action)); }

}  // namespace

void registerAppScreens(ScreenRegistry& registry) {
    registry.add(StudioScreen::overview, contentOnly([](const ScreenContext& c) -> QWidget* { return new OverviewView(c.state); }));
    registry.add(StudioScreen::importData, contentOnly([](const ScreenContext& c) -> QWidget* {
                     auto* view = new ImportDataView(c.state);
                     CommandBus* bus = &c.bus;
                     QObject::connect(view, &ImportDataView::importFileRequested, bus, [bus] { postAction(bus, "import"); });
                     QObject::connect(view, &ImportDataView::createDatasetRequested, bus,
                                      [bus] { postAction(bus, "createDataset"); });
                     return view;
                 }));
    registry.add(StudioScreen::dataPreview, contentOnly([](const ScreenContext& c) -> QWidget* {
                     auto* view = new DataPreviewView(c.state);
                     CommandBus* bus = &c.bus;
                     QObject::connect(view, &DataPreviewView::createDatasetRequested, bus,
                                      [bus] { postAction(bus, "createDataset"); });
                     return view;
                 }));
    // The data preview hosts the editable grid; its table inspector fills the inspector. Entries
    // for one screen merge, so this adds to the preview's content above.
    ScreenEntry gridInspector;
    gridInspector.tableInspector = [](const ScreenContext& c) -> QWidget* { return new DatasetTableInspector(c.state); };
    registry.add(StudioScreen::dataPreview, std::move(gridInspector));
    registry.add(StudioScreen::descriptives, {makeDescriptivesScreen, makeDescriptivesSetup, {}});
    registerReportScreens(registry);
    registerRoleScreens(registry);
    registerRelationshipScreens(registry);
    registerMediationSurvivalScreens(registry);
    registerPrepareScreens(registry);
    registerEvidenceScreens(registry);
    registerCompareScreens(registry);
    registerMissingDataScreens(registry);
    registerSemScreens(registry);
}

}  // namespace zentra
