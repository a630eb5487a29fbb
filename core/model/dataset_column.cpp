#include "core/model/dataset_column.h"

#include "core/model/missing_value.h"

#include <algorithm>
#include <string>
#include <utility>

namespace zentra {

std::vector<double> ColumnNumbers::present() const {
    std::vector<double> result;
    result.reserve(values.size() - static_cast<std::size_t>(missingCount));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!missing[i]) result.push_back(values[i]);
    }
    return result;
}

DatasetColumn::DatasetColumn(std::size_t blankCells) { appendBlanks(blankCells); }

DatasetColumn::DatasetColumn(const DatasetColumn& other)
    : text_(other.text_), ends_(other.ends_), wraps_(other.wraps_) {
    std::lock_guard lock(other.numbersMutex_);
    numbers_ = other.numbers_;
}

DatasetColumn::DatasetColumn(DatasetColumn&& other) noexcept
    : text_(std::move(other.text_)), ends_(std::move(other.ends_)), wraps_(std::move(other.wraps_)),
      numbers_(std::move(other.numbers_)) {}

DatasetColumn& DatasetColumn::operator=(DatasetColumn other) noexcept {
    text_ = std::move(other.text_);
    ends_ = std::move(other.ends_);
    wraps_ = std::move(other.wraps_);
    numbers_ = std::move(other.numbers_);
    return *this;
}

void DatasetColumn::append(std::string_view text) {
    const std::uint64_t before = text_.size();
    text_.append(text.data(), text.size());
    const std::uint64_t end = text_.size();
    // Crossing a 4 GB line: the rows from here on end one more 4 GB further.
    for (std::uint64_t line = (before >> 32) + 1; line <= (end >> 32); ++line) wraps_.push_back(ends_.size());
    ends_.push_back(static_cast<std::uint32_t>(end));
    forgetNumbers();
}

void DatasetColumn::appendBlanks(std::size_t count) {
    const auto end = static_cast<std::uint32_t>(text_.size());
    ends_.reserve(ends_.size() + count);
    for (std::size_t i = 0; i < count; ++i) ends_.push_back(end);
    forgetNumbers();
}

void DatasetColumn::appendColumn(const DatasetColumn& other) {
    const std::uint64_t base = text_.size();
    text_.append(other.text_.data(), other.text_.size());
    ends_.reserve(ends_.size() + other.size());
    std::uint64_t previous = base;
    for (std::size_t r = 0; r < other.size(); ++r) {
        const std::uint64_t end = base + other.endOf(r);
        for (std::uint64_t line = (previous >> 32) + 1; line <= (end >> 32); ++line) wraps_.push_back(ends_.size());
        ends_.push_back(static_cast<std::uint32_t>(end));
        previous = end;
    }
    forgetNumbers();
}

void DatasetColumn::set(std::size_t row, std::string_view text) {
    const std::string copy(text);  // the text may lie in this column
    DatasetColumn rebuilt;
    rebuilt.reserve(size(), textBytes() + copy.size());
    for (std::size_t r = 0; r < size(); ++r) rebuilt.append(r == row ? std::string_view(copy) : at(r));
    *this = std::move(rebuilt);
}

void DatasetColumn::insertBlanks(std::size_t position, std::size_t count) {
    DatasetColumn rebuilt;
    rebuilt.reserve(size() + count, textBytes());
    for (std::size_t r = 0; r < position && r < size(); ++r) rebuilt.append(at(r));
    rebuilt.appendBlanks(count);
    for (std::size_t r = position; r < size(); ++r) rebuilt.append(at(r));
    *this = std::move(rebuilt);
}

void DatasetColumn::erase(std::size_t position, std::size_t count) {
    DatasetColumn rebuilt;
    rebuilt.reserve(size(), textBytes());
    for (std::size_t r = 0; r < size(); ++r) {
        if (r < position || r >= position + count) rebuilt.append(at(r));
    }
    *this = std::move(rebuilt);
}

std::shared_ptr<const ColumnNumbers> DatasetColumn::numbers() const {
    std::lock_guard lock(numbersMutex_);
    if (numbers_) return numbers_;
    auto built = std::make_shared<ColumnNumbers>();
    const std::size_t n = size();
    built->values.resize(n);
    built->missing.resize(n);
    std::int64_t missing = 0;
    for (std::size_t r = 0; r < n; ++r) {
        if (const auto number = MissingValue::numberIn(at(r))) {
            built->values[r] = *number;
        } else {
            built->missing[r] = 1;
            ++missing;
        }
    }
    built->missingCount = missing;
    numbers_ = std::move(built);
    return numbers_;
}

void DatasetColumn::adoptNumbers(ColumnNumbers numbers) {
    if (numbers.values.size() != size() || numbers.missing.size() != size()) return;
    std::lock_guard lock(numbersMutex_);
    numbers_ = std::make_shared<const ColumnNumbers>(std::move(numbers));
}

bool operator==(const DatasetColumn& a, const DatasetColumn& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a.at(r) != b.at(r)) return false;
    }
    return true;
}

}  // namespace zentra
