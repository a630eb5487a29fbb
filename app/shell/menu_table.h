#pragma once

// The window's menu bar as one table: titles, Linux shortcuts and what each item posts.

#include <QKeySequence>
#include <QString>

#include <vector>

namespace zentra {

// `labOnly` items (the recommendations and the tools panel) are shown only in lab mode.
enum class MenuItemKind { navigate, action, separator, updateCheck, newWindow, about, settings, quit, recommendations, toolsPanel };

struct MenuItemSpec {
    QString menu;       // "&File", "Data", …
    QString title;
    QKeySequence shortcut;
    MenuItemKind kind = MenuItemKind::action;
    QString value;      // screen raw value or action word
    bool labOnly = false;  // present only when the process runs in lab mode
};

// In menu order; items of one menu are contiguous. Every item, lab items included.
const std::vector<MenuItemSpec>& menuTable();
// The items a window shows: without lab mode, no lab item.
std::vector<MenuItemSpec> menuItems(bool labMode);

}  // namespace zentra
