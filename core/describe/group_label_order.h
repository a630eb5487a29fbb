#pragma once

// The one order in which the groups of a grouping variable are listed, wherever they are: the
// descriptives by group and their box plots, the group comparisons with their post-hoc pairs,
// and the group pickers. Labels that read as finite numbers come first, by their value (2
// before 10); text labels follow, compared without letter case, runs of the digits 0-9 by their
// value ("Group 9" before "Group 10"), other characters by code point. The same on every machine,
// whatever its locale.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::GroupLabelOrder {

// Strict weak order of labels as given (callers trim first where they trim at all). Labels equal
// under it ("1" and "1.0", "a" and "A", "Item 01" and "Item 1") are neither less than the other.
bool less(std::string_view a, std::string_view b);

// The positions of the labels in that order; labels equal under `less` keep their input order
// (so groups that tie stay in order of first appearance). Each label is read as a number once.
std::vector<std::size_t> order(std::span<const std::string_view> labels);
std::vector<std::size_t> order(std::span<const std::string> labels);

// Sorts items by the label `labelOf` gives each, as `order` does; `labelOf` returns a reference
// to (or a view of) text the item holds, not a temporary.
template <class Item, class LabelOf>
void sortByLabel(std::vector<Item>& items, LabelOf labelOf) {
    std::vector<std::string_view> labels;
    labels.reserve(items.size());
    for (const Item& item : items) labels.emplace_back(labelOf(item));
    const std::vector<std::size_t> positions = order(labels);
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const std::size_t position : positions) sorted.push_back(std::move(items[position]));
    items = std::move(sorted);
}

}  // namespace zentra::GroupLabelOrder
