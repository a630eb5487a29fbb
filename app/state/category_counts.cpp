#include "app/state/category_counts.h"

#include "app/state/studio_state.h"
#include "core/describe/group_label_order.h"
#include "core/model/imported_dataset.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>

namespace zentra {

namespace {
// Where a blank text is remembered, so each blank spelling is looked at once.
constexpr std::size_t kBlank = static_cast<std::size_t>(-1);
}  // namespace

std::vector<CategoryCount> countCategories(const ImportedDataset& data, std::string_view column) {
    const auto index = data.columnIndex(column);
    if (!index) return {};
    std::vector<CategoryCount> counts;
    std::vector<std::string_view> spellings;  // the cells as stored, beside their counts
    std::unordered_map<std::string_view, std::size_t> seen;
    const std::int64_t rows = data.rowCount();
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::string_view cell = data.cell(row, *index);
        if (const auto found = seen.find(cell); found != seen.end()) {
            if (found->second != kBlank) ++counts[found->second].n;
            continue;
        }
        // A cell with any ASCII character other than white space is never blank; only the rest
        // are read as text to look for Unicode spaces.
        const bool plainlyText = std::any_of(cell.begin(), cell.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80 && !std::isspace(static_cast<unsigned char>(c));
        });
        const QString text = QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
        if (!plainlyText && text.trimmed().isEmpty()) {
            seen.emplace(cell, kBlank);
            continue;
        }
        seen.emplace(cell, counts.size());
        counts.push_back({text, 1});
        spellings.push_back(cell);
    }
    std::vector<CategoryCount> ordered;
    ordered.reserve(counts.size());
    for (const std::size_t i : GroupLabelOrder::order(spellings)) ordered.push_back(std::move(counts[i]));
    return ordered;
}

}  // namespace zentra
