// The screens built so far. Each adds its entry here; the rest show the window's placeholder.

#include "app/shell/screen_registry.h"

namespace zentra {

void registerAppScreens(ScreenRegistry& registry) {
    (void)registry;
}

}  // namespace zentra
