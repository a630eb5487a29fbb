#pragma once

// Where screens plug into the window. Each screen registers how to build its content for the
// router and, optionally, its setup panel for the inspector and the table inspector. The window
// asks the registry when the selection changes; a screen without an entry shows a placeholder.

#include "app/state/studio_screen.h"

#include <functional>
#include <map>

class QWidget;

namespace zentra {

class CommandBus;
class ImportEntry;
class StudioState;

// What a screen's widgets may reach: the window's own state and command bus, the window itself
// as the parent for dialogs, and the window's import entry (every import, sample reload and
// blank grid goes through it, so the window's questions are asked). Screens never reach another
// window.
struct ScreenContext {
    StudioState& state;
    CommandBus& bus;
    QWidget* window = nullptr;
    ImportEntry* importEntry = nullptr;
};

using ScreenFactory = std::function<QWidget*(const ScreenContext&)>;

struct ScreenEntry {
    ScreenFactory content;         // the screen itself, shown in the router
    ScreenFactory setup;           // the inspector's "Setup" pane, when the screen has one
    ScreenFactory tableInspector;  // the inspector for the editable grid
};

class ScreenRegistry {
public:
    // The application's registry, filled by registerAppScreens() on first use.
    static ScreenRegistry& shared();

    // Merges into the screen's entry: only the factories the entry holds are set.
    void add(StudioScreen screen, ScreenEntry entry);
    const ScreenEntry* find(StudioScreen screen) const;

    // The start page, shown in place of the workspace while the window has no data. The window
    // builds it through the registry like any screen, so the shell does not depend on it.
    void setStartPage(ScreenFactory factory) { startPage_ = std::move(factory); }
    const ScreenFactory& startPage() const { return startPage_; }

private:
    std::map<StudioScreen, ScreenEntry> entries_;
    ScreenFactory startPage_;
};

// Defined with the screens (app/screens/screen_catalog.cpp): one line per built screen.
void registerAppScreens(ScreenRegistry& registry);

}  // namespace zentra
