/*
 * Connects the variable types guide to the screen registry through a factory that builds a new
 * view bound to the context's state.
 */
#include "app/screens/variable_types/variable_types_screen.h"

#include "app/screens/variable_types/variable_types_view.h"

namespace zentra {

QWidget* makeVariableTypesScreen(const ScreenContext& context) { return new VariableTypesView(context.state); }

void registerVariableTypesScreen(ScreenRegistry& registry) {
    ScreenEntry entry;
    entry.content = makeVariableTypesScreen;
    registry.add(StudioScreen::variableTypes, std::move(entry));
}

}  // namespace zentra
