/*
 * Builds three screen views on the window's state and adds each one's factory to the registry
 * under its own StudioScreen key. Only the content member of each entry is set; the others keep
 * their defaults. Each factory call makes a new view and passes it the state but no parent.
 */
#include "app/screens/roles/role_screens.h"

#include "app/screens/roles/data_quality_view.h"
#include "app/screens/roles/instrument_map_view.h"
#include "app/screens/roles/variable_types_view.h"

namespace zentra {

QWidget* makeInstrumentMapScreen(const ScreenContext& context) { return new InstrumentMapView(context.state); }
QWidget* makeVariableTypesScreen(const ScreenContext& context) { return new VariableTypesView(context.state); }
QWidget* makeDataQualityScreen(const ScreenContext& context) { return new DataQualityView(context.state); }

void registerRoleScreens(ScreenRegistry& registry) {
    ScreenEntry instrumentMap;
    instrumentMap.content = makeInstrumentMapScreen;
    registry.add(StudioScreen::instrumentMap, std::move(instrumentMap));
    ScreenEntry variableTypes;
    variableTypes.content = makeVariableTypesScreen;
    registry.add(StudioScreen::variableTypes, std::move(variableTypes));
    ScreenEntry dataQuality;
    dataQuality.content = makeDataQualityScreen;
    registry.add(StudioScreen::dataQuality, std::move(dataQuality));
}

}  // namespace zentra
