#pragma once

// Tab order that follows the page. Qt chains a window's widgets for Tab in the order they were
// made, so a part of a page that is built again later (a card rebuilt when its piece of the data
// changed) would be reached last, after the rest of the page and the window's other panes. These
// put a page's Tab stops back in the order its layouts show them.

#include <vector>

class QWidget;

namespace zentra::TabOrder {

// Marks `page` as a page whose Tab order `follow` keeps as a whole: a part inside it that
// rebuilds itself asks for the whole page, since only the page knows what comes before the part.
void markPage(QWidget* page);

// The Tab stops inside `root` (itself included) in the order its layouts show them: depth
// first, each layout's widgets in the layout's order, then any other child widgets. A widget
// whose focus proxy is one of its own children counts as one stop.
std::vector<QWidget*> stopsInLayoutOrder(QWidget* root);

// Chains the Tab stops of the page that holds `widget` (its nearest marked ancestor, or `widget`
// itself when there is none) in layout order, right after the last Tab stop before the page, so
// the page keeps its place among the window's panes. Call it after rebuilding part of a page.
void follow(QWidget* widget);

}  // namespace zentra::TabOrder
