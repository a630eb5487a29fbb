// The screens built so far. Each adds its entry here; the rest show the window's placeholder.

#include "app/screens/categorical_tests/categorical_tests_screen.h"
#include "app/screens/compare_means/compare_means_screen.h"
#include "app/screens/correlation/correlation_screen.h"
#include "app/screens/data_preview/data_preview_view.h"
#include "app/screens/data_reduction/data_reduction_screen.h"
#include "app/screens/data_preview/dataset_table_inspector.h"
#include "app/screens/data_quality/data_quality_screen.h"
#include "app/screens/descriptives/descriptives_screen.h"
#include "app/screens/findings/findings_screens.h"
#include "app/screens/group_patterns/group_patterns_screen.h"
#include "app/screens/import_data/import_data_view.h"
#include "app/screens/invariance/invariance_screens.h"
#include "app/screens/latent_class/latent_class_screens.h"
#include "app/screens/instrument_map/instrument_map_screen.h"
#include "app/screens/mediation/mediation_screen.h"
#include "app/screens/multilevel/multilevel_screens.h"
#include "app/screens/multivariate/multivariate_screens.h"
#include "app/screens/nonparametric/nonparametric_screen.h"
#include "app/screens/overview/overview_view.h"
#include "app/screens/prepare_data/prepare_screens.h"
#include "app/screens/regression/regression_screen.h"
#include "app/screens/relationships/relationship_screens.h"
#include "app/screens/scales_reliability/reliability_screen.h"
#include "app/screens/sem/sem_screen.h"
#include "app/screens/screen_registry.h"
#include "app/screens/start/start_page_view.h"
#include "app/screens/survey/survey_screens.h"
#include "app/screens/survival/survival_screen.h"
#include "app/screens/user_guide/user_guide_screen.h"
#include "app/screens/variable_types/variable_types_screen.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/drafting_card_view.h"
#include "app/screens/shared/import_entry.h"
#include "app/state/command_bus.h"

#include <QPointer>

namespace zentra {

namespace {

// Wraps a lone content factory in an entry whose other members keep their defaults. It suits
// screens that bring no setup panel or inspector of their own.
ScreenEntry contentOnly(ScreenFactory content) {
    ScreenEntry entry;
    entry.content = std::move(content);
    return entry;
}

// Blank grids and imports started from a screen go through the window's own commands, so they
// ask the same questions as the menus and the toolbar.
void postAction(CommandBus* bus, const char* action) { bus->action(QString::fromLatin1(action)); }

// Every way the start page brings in data goes through the window's import entry, so it asks
// the window's question first.
void registerStartPage(ScreenRegistry& registry) {
    // The start page has a setter of its own in the registry and is not filed under a StudioScreen
    // key.
    registry.setStartPage([](const ScreenContext& c) -> QWidget* {
        auto* page = new ZentraStartPageView(c.state, c.bus, c.window);
        // The routes are stored in the page and run later, so they hold a guarded pointer. If the
        // entry is null or has been destroyed by then, the importing routes do nothing.
        QPointer<ImportEntry> entry(c.importEntry);
        StartPageModel::ImportRoutes routes;
        routes.importFile = [entry](const QString& path) {
            if (entry) entry->importFile(path);
        };
        routes.importPastedText = [entry](const QString& text) {
            if (entry) entry->importPastedText(text);
        };
        routes.chooseFile = [entry] {
            if (entry) entry->chooseAndImport();
        };
        // These two routes report a result. With no import entry the && stops at once and they
        // return false, so the page learns that nothing was loaded or created.
        routes.reloadSample = [entry] { return entry && entry->reloadSample(); };
        routes.createDataset = [entry] { return entry && entry->createDataset(); };
        // Handed over once all five routes are set; routes is moved from and must not be used
        // afterwards.
        page->setImportRoutes(std::move(routes));
        return page;
    });
}

}  // namespace

// Fills the registry with factories for the application's screens. Simple screens are described in
// place, and the others bring their own register function, which keeps their setup panels and
// inspectors beside their code.
void registerAppScreens(ScreenRegistry& registry) {
    // Under every result, the card that explains it in plain language.
    ResultActions::setCompanionFactory([](const QString& apaSummary, QWidget* parent) -> QWidget* {
        // This factory gets a summary text and a parent but no ScreenContext, so the card is built
        // without the window's state; the second argument is passed as null.
        return new DraftingCardView(apaSummary, nullptr, parent);
    });
    registry.add(StudioScreen::overview, contentOnly([](const ScreenContext& c) -> QWidget* { return new OverviewView(c.state); }));
    registry.add(StudioScreen::importData, contentOnly([](const ScreenContext& c) -> QWidget* {
                     auto* view = new ImportDataView(c.state);
                     // The address of the bus is taken here so that the handlers below can capture
                     // the pointer by value. Capturing c would leave them with a reference to a
                     // context that may be gone when the signal fires.
                     CommandBus* bus = &c.bus;
                     // The bus is the receiver as well as the target, so Qt drops the connection
                     // when either the view or the bus is destroyed, and the captured pointer is
                     // not used after that.
                     QObject::connect(view, &ImportDataView::importFileRequested, bus, [bus] { postAction(bus, "import"); });
                     QObject::connect(view, &ImportDataView::createDatasetRequested, bus,
                                      [bus] { postAction(bus, "createDataset"); });
                     return view;
                 }));
    registry.add(StudioScreen::dataPreview, contentOnly([](const ScreenContext& c) -> QWidget* {
                     auto* view = new DataPreviewView(c.state);
                     CommandBus* bus = &c.bus;
                     // Sends the same createDataset command as the import screen, so a blank grid
                     // started from either place takes the same path. As there, the bus is the
                     // receiver and the connection ends with it.
                     QObject::connect(view, &DataPreviewView::createDatasetRequested, bus,
                                      [bus] { postAction(bus, "createDataset"); });
                     return view;
                 }));
    // The data preview hosts the editable grid; its table inspector fills the inspector. Entries
    // for one screen merge, so this adds to the preview's content above.
    ScreenEntry gridInspector;
    // Only the inspector is set; content stays empty, so this entry relies on the merge to keep
    // the preview view added before it.
    gridInspector.tableInspector = [](const ScreenContext& c) -> QWidget* { return new DatasetTableInspector(c.state); };
    registry.add(StudioScreen::dataPreview, std::move(gridInspector));
    // The braces fill the entry by position: content first, then the setup panel, with the third
    // member left empty.
    registry.add(StudioScreen::descriptives, {makeDescriptivesScreen, makeDescriptivesSetup, {}});
    // The guide is built without the context, so it is given neither the state nor the bus.
    registry.add(StudioScreen::userGuide, contentOnly([](const ScreenContext&) -> QWidget* { return new UserGuideView(); }));
    registerReportScreens(registry);
    registerInstrumentMapScreen(registry);
    registerVariableTypesScreen(registry);
    registerDataQualityScreen(registry);
    registerRelationshipsScreen(registry);
    registerCorrelationScreen(registry);
    registerRegressionScreen(registry);
    registerMediationScreen(registry);
    registerSurvivalScreen(registry);
    registerMultilevelScreens(registry);
    registerPrepareScreens(registry);
    // Adds the Scales & Reliability screen and its setup panel in one entry. The panel's edit link
    // leads to the instrument map through the command bus, using the raw value of its StudioScreen
    // key.
    registerReliabilityScreen(registry);
    registerCategoricalTestsScreen(registry);
    registerGroupPatternsScreen(registry);
    registerNonparametricScreen(registry);
    registerCompareScreens(registry);
    registerInvarianceScreens(registry);
    registerLatentClassScreens(registry);
    // Sets the registry's start page, so it does not compete with the keyed entries around it.
    registerStartPage(registry);
    registerMultivariateScreens(registry);
    registerSurveyScreens(registry);
    registerMultilevelScreens(registry);
    registerDataReductionScreens(registry);
    registerSemScreens(registry);
}

}  // namespace zentra
