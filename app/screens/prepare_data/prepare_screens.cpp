/*
 * Registers a factory under StudioScreen::dataPrep; running it builds a new PrepareDataView
 * without a parent, bound to the context's state.
 */
#include "app/screens/prepare_data/prepare_screens.h"

#include "app/screens/prepare_data/prepare_data_view.h"

namespace zentra {

void registerPrepareScreens(ScreenRegistry& registry) {
    ScreenEntry prepare;
    prepare.content = [](const ScreenContext& context) -> QWidget* { return new PrepareDataView(context.state); };
    registry.add(StudioScreen::dataPrep, std::move(prepare));
}

}  // namespace zentra
