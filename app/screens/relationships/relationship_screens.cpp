/*
 * Registers the Relationships screen and makes the navigation callback that views keep. The
 * callback holds the command bus through a QPointer, so it may outlive the bus and then does
 * nothing.
 */
#include "app/screens/relationships/relationship_screens.h"

#include "app/screens/relationships/relationships_view.h"
#include "app/state/command_bus.h"

#include <QPointer>

namespace zentra {

std::function<void(const QString&)> relationshipNavigator(const ScreenContext& context) {
    QPointer<CommandBus> bus(&context.bus);
    return [bus](const QString& screen) {
        if (bus) bus->navigate(screen);
    };
}

void registerRelationshipsScreen(ScreenRegistry& registry) {
    // Only the content factory is set; the rest of the entry keeps its defaults.
    ScreenEntry workspace;
    workspace.content = [](const ScreenContext& c) -> QWidget* { return new RelationshipsView(c.state, relationshipNavigator(c)); };
    registry.add(StudioScreen::relationships, std::move(workspace));
}

}  // namespace zentra
