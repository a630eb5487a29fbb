#include "core/import/import_charge.h"

#include "core/import/csv_parser.h"
#include "core/model/dataset_column.h"
#include "core/model/missing_value.h"

#include <vector>

namespace zentra {

void ImportCharge::change(std::uint64_t from, std::uint64_t to, std::optional<Outlook> outlook) {
    if (to >= from) {
        beyond_.fetch_add(to - from, std::memory_order_relaxed);
    } else {
        beyond_.fetch_sub(from - to, std::memory_order_relaxed);
    }
    if (outlook) rowsBeyond_.fetch_add(static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from), std::memory_order_relaxed);
    const std::uint64_t now = charged();
    if (now <= budget(threads())) return;
    if (room_ && now <= budget(1)) {
        // Fewer threads leave room for it: the rest runs on those.
        const unsigned fewer = std::max(1u, std::min(threads(), room_->threadsFor(now)));
        unsigned was = threads();
        while (was > fewer && !threads_.compare_exchange_weak(was, fewer, std::memory_order_relaxed)) {
        }
        if (inParts_.load(std::memory_order_relaxed)) throw PartsTooMany{};
        return;
    }
    bool atLeast = outlook && !outlook->judged;
    double need = static_cast<double>(now);
    if (outlook) {
        const std::size_t read = std::min(read_.load(std::memory_order_relaxed), textBytes_);
        const double rest = static_cast<double>(textBytes_ - read);
        // The rate of the text read so far beyond the head's charge: what the rows still to
        // come hold when they are like all before them.
        const double soFar = read > 0 ? static_cast<double>(rowsBeyond_.load(std::memory_order_relaxed)) /
                                            static_cast<double>(read)
                                      : 0;
        need += std::max({0.0, outlook->growth, soFar}) * rest;
    }
    const std::uint64_t needed = need >= 0x1p64 ? UINT64_MAX : static_cast<std::uint64_t>(std::ceil(need));
    {
        const std::lock_guard lock(refusalMutex_);
        if (!refusal_) refusal_ = Refusal{needed, atLeast};
    }
    throw refusedFor(needed, atLeast);
}

ImportFileError ImportCharge::wholeRefusal(std::optional<double> wholeBeyond, std::uint64_t besides) const {
    Refusal refusal;
    {
        const std::lock_guard lock(refusalMutex_);
        refusal = refusal_.value_or(Refusal{charged(), true});
    }
    if (!wholeBeyond) return refusedFor(refusal.needed, refusal.atLeast);
    const double whole = static_cast<double>(headCharge_) + static_cast<double>(besides) + *wholeBeyond;
    const std::uint64_t needed =
        std::max(refusal.needed, whole >= 0x1p64 ? UINT64_MAX : static_cast<std::uint64_t>(std::ceil(whole)));
    return refusedFor(needed, false);
}

ImportFileError ImportCharge::refusedFor(std::uint64_t needed, bool atLeast) const {
    if (room_) return room_->tooLarge(fileName_, fileBytes_, needed, budget(1), atLeast);
    return ImportFileError::tooLarge(fileName_, fileBytes_, needed, budget_, atLeast);
}

std::optional<double> wholeTextBeyond(std::string_view text, char delimiter, double perFileByte, bool inParts) {
    struct Column {
        std::size_t cells = 0, numbers = 0, values = 0;
        double bytes = 0;  // of all its cells as texts
        std::uint64_t largest = 0;
        int decimals = -1;
        bool decimalsVary = false;
        bool text = false;
    };
    std::vector<Column> columns;
    std::size_t rows = 0, oddWidths = 0;
    bool header = true;
    try {
        CSVParser::scanViews(text, delimiter, [&](std::vector<std::string_view>& cells, std::size_t) {
            if (header) {
                header = false;
                columns.resize(cells.size());
                return;
            }
            if (std::all_of(cells.begin(), cells.end(), [](std::string_view c) { return MissingValue::isMissing(c); })) return;
            ++rows;
            if (cells.size() != columns.size()) ++oddWidths;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                Column& column = columns[c];
                ++column.cells;
                if (c >= cells.size() || cells[c].empty()) continue;
                const std::string_view cell = cells[c];
                column.bytes += static_cast<double>(cell.size());
                if (!MissingValue::isMissing(cell)) {
                    ++column.values;
                    if (MissingValue::numberIn(cell)) ++column.numbers;
                }
                if (column.text) continue;
                if (const auto number = DatasetColumn::plainNumber(cell)) {
                    const std::int64_t digits = number->digits;
                    column.largest = std::max(column.largest, static_cast<std::uint64_t>(digits < 0 ? -digits : digits));
                    column.decimalsVary = column.decimalsVary || (column.decimals >= 0 && column.decimals != number->decimals);
                    column.decimals = number->decimals;
                } else {
                    column.text = true;
                }
            }
        });
    } catch (const CSVParserError&) {
        return std::nullopt;
    }
    double cells = 0, joined = 0;
    double held = kHeldRowBytes * static_cast<double>(rows) + 24.0 * static_cast<double>(oddWidths);
    for (const Column& column : columns) {
        const auto size = static_cast<double>(column.cells);
        held += size / 8;
        if (!column.text) {
            const int width = column.largest < 0x7F ? 1 : column.largest < 0x7FFF ? 2 : column.largest < 0x7FFF'FFFF ? 4 : 8;
            cells += size * (width + (column.decimalsVary ? 1 : 0));
            continue;
        }
        cells += column.bytes + 4 * size;
        if (column.numbers > 0 && static_cast<double>(column.numbers) >= 0.85 * static_cast<double>(column.values)) {
            held += kKeptNumberBytes * size;
        }
        // Read in parts, a part of numbers keeps digits until the join makes them texts.
        if (column.numbers > 0) joined += column.bytes + 4 * size;
    }
    double weighed = held + kCellsWeight * cells;
    if (inParts) weighed = std::max(weighed, held + kPartCellsWeight * cells + joined);
    return std::max(0.0, weighed - perFileByte * static_cast<double>(text.size()));
}

}  // namespace zentra
