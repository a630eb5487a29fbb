/*
 * Registers the data quality screen as two factories, one for the main content and one for the
 * inspector panel, each handing the context's state to the widget it creates.
 */
#include "app/screens/data_quality/data_quality_screen.h"

#include "app/screens/data_quality/data_quality_setup.h"
#include "app/screens/data_quality/data_quality_view.h"

namespace zentra {

QWidget* makeDataQualityScreen(const ScreenContext& context) { return new DataQualityView(context.state); }

void registerDataQualityScreen(ScreenRegistry& registry) {
    ScreenEntry entry;
    entry.content = makeDataQualityScreen;
    entry.setup = [](const ScreenContext& context) -> QWidget* { return new DataQualitySetup(context.state); };
    registry.add(StudioScreen::dataQuality, std::move(entry));
}

}  // namespace zentra
