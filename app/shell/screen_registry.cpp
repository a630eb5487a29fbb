/*
 * Keeps one process-wide table of screens and their entries, filled on first use.
 */
#include "app/shell/screen_registry.h"

namespace zentra {

ScreenRegistry& ScreenRegistry::shared() {
    // registerAppScreens() must work on the registry passed to it: calling shared() there would
    // re-enter this initialiser.
    static ScreenRegistry* registry = [] {
        auto* r = new ScreenRegistry();
        registerAppScreens(*r);
        return r;
    }();
    return *registry;
}

// Adding a screen again replaces its entry.
void ScreenRegistry::add(StudioScreen screen, ScreenEntry entry) { entries_[screen] = std::move(entry); }

const ScreenEntry* ScreenRegistry::find(StudioScreen screen) const {
    const auto it = entries_.find(screen);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace zentra
