#pragma once
// Reader of SPSS system files (.sav): the "$FL2" layout, little-endian, uncompressed or
// bytecode-compressed. A pure function of the file's bytes; it never throws.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/import/tabular_import.h"

namespace zentra::SPSSReader {

// The variables, labels, value labels, user-missing descriptions, the cases as text cells and
// notes about the file; nothing when the bytes are not a readable system file.
std::optional<TabularImport> read(std::span<const std::uint8_t> bytes);
// The same, calling `everyBlock` between blocks of a few thousand cases with the cases taken so
// far; it may throw to stop the read (the file the bytes lie in changed).
std::optional<TabularImport> read(std::span<const std::uint8_t> bytes,
                                  const std::function<void(std::size_t)>& everyBlock);

// What the dictionary makes the reader build besides the cases, for weighing an import before it
// is read: the variables, and the value labels once each variable has its table (variables that
// name the same sets share one; see read). Zeros when the dictionary cannot be read.
struct DictionaryCounts {
    std::uint64_t variables = 0;
    std::uint64_t valueLabels = 0;
};
DictionaryCounts dictionaryCounts(std::span<const std::uint8_t> bytes);

// The file is a zlib-compressed system file ("$FL3"), a layout this reader does not read.
bool isZlibCompressed(std::span<const std::uint8_t> bytes);

// Longest string a system file can hold, in bytes.
inline constexpr std::int64_t maxStringWidth = 32767;

// Cell text of a number shown with the given print decimals.
std::string trimNumber(double x, std::int64_t decimals);
// ISO date ("2021-03-07") or date-time ("2021-03-07 13:45:30") of a value in seconds since
// 14 October 1582; nothing for values that are not a date between the years 1583 and 9998.
std::optional<std::string> formatSPSSDate(double seconds);

}  // namespace zentra::SPSSReader
