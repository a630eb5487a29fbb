/*
 * Registers the correlation screen as two factories, one for the results view and one for the
 * setup panel; each returns a new widget bound to the context's state.
 */
#include "app/screens/correlation/correlation_screen.h"

#include "app/screens/correlation/correlation_views.h"
#include "app/screens/relationships/relationship_screens.h"

namespace zentra {

void registerCorrelationScreen(ScreenRegistry& registry) {
    registry.add(StudioScreen::correlation,
                 {[](const ScreenContext& c) -> QWidget* { return new CorrelationFamilyView(c.state, relationshipNavigator(c)); },
                  [](const ScreenContext& c) -> QWidget* { return new CorrelationSetup(c.state); }, {}});
}

}  // namespace zentra
