/*
 * Builds a two-way count table from two parallel label columns. Both columns are first turned into
 * integer codes, where a negative code marks a label that does not count. A row is kept only if
 * both its codes are non-negative, and the same kept flags then drive the renumbering of each side
 * and the final counting. These two steps must agree on the flags, since only categories seen in
 * kept rows receive a table index.
 */
#include "core/describe/contingency_table.h"

#include "core/describe/category_text.h"

namespace zentra::ContingencyTables {
namespace {

// Codes in order of first appearance among the kept rows: a category met only beside a
// missing label on the other side is no category of the table.
std::vector<std::int32_t> renumberKept(const CategoryText::CategoryCodes& coded,
                                       const std::vector<bool>& kept, std::vector<std::string>& labels) {
    // -1 means not yet met in a kept row. With codes a = 0, b = 1 and kept rows b, a, the remap
    // becomes {1, 0} and the labels {b, a}. An entry left at -1 is never used as an index, because
    // counting skips the same rows.
    std::vector<std::int32_t> remap(coded.labels.size(), -1);
    for (std::size_t i = 0; i < coded.codes.size(); ++i) {
        if (!kept[i]) continue;
        std::int32_t& slot = remap[static_cast<std::size_t>(coded.codes[i])];
        if (slot < 0) {
            slot = static_cast<std::int32_t>(labels.size());
            labels.push_back(coded.labels[static_cast<std::size_t>(coded.codes[i])]);
        }
    }
    return remap;
}

}  // namespace

std::optional<ContingencyTable> fromLabels(std::span<const std::string_view> rowCategories,
                                           std::span<const std::string_view> columnCategories) {
    if (rowCategories.size() != columnCategories.size()) return std::nullopt;
    const CategoryText::CategoryCodes rows = CategoryText::categoryCodes(rowCategories);
    const CategoryText::CategoryCodes cols = CategoryText::categoryCodes(columnCategories);
    std::vector<bool> kept(rows.codes.size());
    std::int64_t complete = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        kept[i] = rows.codes[i] >= 0 && cols.codes[i] >= 0;
        complete += kept[i] ? 1 : 0;
    }
    if (complete == 0) return std::nullopt;

    ContingencyTable table;
    table.completePairs = complete;
    const std::vector<std::int32_t> rowRemap = renumberKept(rows, kept, table.rowLabels);
    const std::vector<std::int32_t> colRemap = renumberKept(cols, kept, table.columnLabels);
    const std::size_t c = table.columnLabels.size();
    // Sized only after both renumberings, which fill the label lists; with c = 3, the pair (1, 2)
    // lands at index 5.
    table.counts.assign(table.rowLabels.size() * c, 0);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i]) continue;
        const auto r = static_cast<std::size_t>(rowRemap[static_cast<std::size_t>(rows.codes[i])]);
        const auto k = static_cast<std::size_t>(colRemap[static_cast<std::size_t>(cols.codes[i])]);
        ++table.counts[r * c + k];
    }
    return table;
}

}  // namespace zentra::ContingencyTables
