#pragma once

// The window's menu bar as one table: titles, Linux shortcuts and what each item posts.

#include <QKeySequence>
#include <QString>

#include <vector>

namespace zentra {

// `toolsPanel` items are shown only in lab mode.
enum class MenuItemKind { navigate, action, separator, updateCheck, newWindow, about, settings, quit, toolsPanel };

struct MenuItemSpec {
    QString menu;       // "&File", "Data", …
    QString title;
    QKeySequence shortcut;
    MenuItemKind kind = MenuItemKind::action;
    QString value;      // screen raw value or action word
};

// In menu order; items of one menu are contiguous.
const std::vector<MenuItemSpec>& menuTable();

}  // namespace zentra
