/*
 * Registers the data quality screen with a factory that builds a new setup panel from the window's
 * state when the registry's user asks.
 */
#include "app/screens/missing/missing_data_screens.h"

#include "app/screens/missing/data_quality_setup.h"
#include "app/shell/screen_registry.h"

namespace zentra {

void registerMissingDataScreens(ScreenRegistry& registry) {
    ScreenEntry entry;
    entry.setup = [](const ScreenContext& context) -> QWidget* {
        return new DataQualitySetup(context.state);
    };
    registry.add(StudioScreen::dataQuality, std::move(entry));
}

}  // namespace zentra
