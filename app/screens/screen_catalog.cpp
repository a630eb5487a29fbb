// The screens built so far. Each adds its entry here; the rest show the window's placeholder.

#include "app/screens/workspace/descriptives_screen.h"
#include "app/shell/screen_registry.h"

#include "app/screens/grid/dataset_table_inspector.h"

namespace zentra {

void registerAppScreens(ScreenRegistry& registry) {
    // The data preview screen hosts the editable grid; its table inspector fills the inspector.
    registry.add(StudioScreen::dataPreview,
                 ScreenEntry{{}, {}, [](const ScreenContext& c) -> QWidget* { return new DatasetTableInspector(c.state); }});
    registry.add(StudioScreen::descriptives, {makeDescriptivesScreen, makeDescriptivesSetup, {}});
}

}  // namespace zentra
