#include "app/screens/relationships/relationship_screens.h"

#include "app/screens/relationships/correlation_views.h"
#include "app/screens/relationships/regression_views.h"
#include "app/screens/relationships/relationships_view.h"
#include "app/shell/command_bus.h"
#include "app/shell/screen_registry.h"

#include <QPointer>

namespace zentra {

namespace relationship_screens_detail {

std::function<void(const QString&)> navigatorOf(const ScreenContext& context) {
    QPointer<CommandBus> bus(&context.bus);
    return [bus](const QString& screen) {
        if (bus) bus->navigate(screen);
    };
}

}  // namespace relationship_screens_detail

void registerRelationshipScreens(ScreenRegistry& registry) {
    using relationship_screens_detail::navigatorOf;
    registry.add(StudioScreen::correlation,
                 {[](const ScreenContext& c) -> QWidget* { return new CorrelationFamilyView(c.state, navigatorOf(c)); },
                  [](const ScreenContext& c) -> QWidget* { return new CorrelationSetup(c.state); }, {}});
    registry.add(StudioScreen::regression,
                 {[](const ScreenContext& c) -> QWidget* { return new RegressionFamilyView(c.state, navigatorOf(c)); },
                  [](const ScreenContext& c) -> QWidget* { return new RegressionSetup(c.state); }, {}});
    ScreenEntry workspace;
    workspace.content = [](const ScreenContext& c) -> QWidget* { return new RelationshipsView(c.state, navigatorOf(c)); };
    registry.add(StudioScreen::relationships, std::move(workspace));
}

}  // namespace zentra
