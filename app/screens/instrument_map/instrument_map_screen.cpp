/*
 * Registers a factory that builds an InstrumentMapView on the context's state, setting the entry's
 * content and leaving its other fields at their defaults.
 */
#include "app/screens/instrument_map/instrument_map_screen.h"

#include "app/screens/instrument_map/instrument_map_view.h"

namespace zentra {

QWidget* makeInstrumentMapScreen(const ScreenContext& context) { return new InstrumentMapView(context.state); }

void registerInstrumentMapScreen(ScreenRegistry& registry) {
    ScreenEntry entry;
    entry.content = makeInstrumentMapScreen;
    registry.add(StudioScreen::instrumentMap, std::move(entry));
}

}  // namespace zentra
