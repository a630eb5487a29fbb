#pragma once
// Reader of Stata data files (.dta) of the tagged releases 117, 118 and 119. A pure function of
// the file's bytes; it never throws.
#include "core/model/dataset_column.h"
#include "core/model/value_labels.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct StataImport {
    std::vector<std::string> variableNames;
    std::map<std::string, std::string> variableLabels;
    ValueLabelsByName valueLabels;
    // One column per variable, each rowCount cells long; numeric columns carry their numbers.
    std::vector<DatasetColumn> columns;
    std::size_t rowCount = 0;
    std::vector<std::string> notes;
    // Set when the file is a tagged .dta of a release this reader does not read; the result
    // then holds only the note that says so.
    std::optional<std::int64_t> unsupportedRelease;

    // The cells row by row (for tests and small tools; the importer reads the columns).
    std::vector<std::vector<std::string>> rows() const {
        std::vector<std::vector<std::string>> result(rowCount);
        for (std::size_t r = 0; r < rowCount; ++r) {
            for (const auto& column : columns) result[r].emplace_back(column.at(r));
        }
        return result;
    }

    bool operator==(const StataImport&) const = default;
};

namespace StataReader {

inline const std::set<std::int64_t> supportedReleases = {117, 118, 119};

std::optional<StataImport> read(std::span<const std::uint8_t> bytes);
// The same, telling `consumed` now and then the offset before which the file's bytes will not be
// read again (the data rows already taken), so that the caller can give those pages back, and the
// rows taken so far: every few thousand rows, and after each megabyte of long strings copied into
// cells. It may throw to stop the read (the file the bytes lie in changed).
std::optional<StataImport> read(std::span<const std::uint8_t> bytes,
                                const std::function<void(std::size_t offset, std::size_t rows)>& consumed);

// The bytes of text the strL cells of a file hold once every cell has its own copy of the long
// string it names: a file of kilobytes expands to gigabytes when many observations name one long
// string. 0 for a file without strL variables, or one that cannot be read.
std::uint64_t strlCellBytes(std::span<const std::uint8_t> bytes);

// Whether the bytes begin with a header of a release this reader reads: a file that does and
// still cannot be read is damaged rather than of another format.
bool readsHeader(std::string_view bytes);

// Cell text of a double: the integer when whole and below 1e15 in size, else the shortest text
// that reads back to the same double.
std::string formatNumber(double value);
// The same for a float cell: the shortest text that reads back to the same float.
std::string formatNumber(float value);

}  // namespace StataReader
}  // namespace zentra
