#include "app/screens/screen_registry.h"

namespace zentra {

ScreenRegistry& ScreenRegistry::shared() {
    static ScreenRegistry* registry = [] {
        auto* r = new ScreenRegistry();
        registerAppScreens(*r);
        return r;
    }();
    return *registry;
}

// Parts of one screen may be registered separately (a screen's content and the table inspector
// it shows for the editable grid): a later entry fills or replaces only the factories it has.
void ScreenRegistry::add(StudioScreen screen, ScreenEntry entry) {
    ScreenEntry& slot = entries_[screen];
    if (entry.content) slot.content = std::move(entry.content);
    if (entry.setup) slot.setup = std::move(entry.setup);
    if (entry.tableInspector) slot.tableInspector = std::move(entry.tableInspector);
}

const ScreenEntry* ScreenRegistry::find(StudioScreen screen) const {
    const auto it = entries_.find(screen);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace zentra
