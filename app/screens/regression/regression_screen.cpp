/*
 * Registers two factories for the regression screen, one making the results view with a navigator
 * from the context, the other the setup panel, both on the context's state.
 */
#include "app/screens/regression/regression_screen.h"

#include "app/screens/regression/regression_views.h"
#include "app/screens/relationships/relationship_screens.h"

namespace zentra {

void registerRegressionScreen(ScreenRegistry& registry) {
    registry.add(StudioScreen::regression,
                 {[](const ScreenContext& c) -> QWidget* { return new RegressionFamilyView(c.state, relationshipNavigator(c)); },
                  [](const ScreenContext& c) -> QWidget* { return new RegressionSetup(c.state); }, {}});
}

}  // namespace zentra
