#pragma once

// A variable's value labels (value text to label text) as one immutable table that any number of
// variables can hold at once. Statistical-package files name one label set from many variables;
// a copy per variable would make memory grow with labels times variables. Copying a ValueLabels
// shares the table; nothing ever changes a table in place, so a variable that needs other labels
// is given another table.

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace zentra {

class ValueLabels {
public:
    using Map = std::map<std::string, std::string>;
    using key_type = Map::key_type;
    using mapped_type = Map::mapped_type;
    using value_type = Map::value_type;
    using size_type = Map::size_type;
    using const_iterator = Map::const_iterator;
    using iterator = Map::const_iterator;

    ValueLabels() : table_(emptyTable()) {}
    // Implicit, so that a variable's labels are still given as a map.
    ValueLabels(Map labels) : table_(std::make_shared<const Map>(std::move(labels))) {}
    ValueLabels(std::initializer_list<value_type> labels) : ValueLabels(Map(labels)) {}

    const Map& map() const { return *table_; }
    operator const Map&() const { return *table_; }

    const_iterator begin() const { return table_->begin(); }
    const_iterator end() const { return table_->end(); }
    size_type size() const { return table_->size(); }
    bool empty() const { return table_->empty(); }
    const std::string& at(const std::string& value) const { return table_->at(value); }
    const_iterator find(const std::string& value) const { return table_->find(value); }
    bool contains(const std::string& value) const { return table_->contains(value); }
    size_type count(const std::string& value) const { return table_->count(value); }

    // Whether both hold the very same table (not merely equal ones).
    bool sharesTableWith(const ValueLabels& other) const { return table_ == other.table_; }

    friend bool operator==(const ValueLabels& a, const ValueLabels& b) {
        return a.table_ == b.table_ || *a.table_ == *b.table_;
    }
    friend bool operator==(const ValueLabels& a, const Map& b) { return *a.table_ == b; }

private:
    static const std::shared_ptr<const Map>& emptyTable() {
        static const std::shared_ptr<const Map> table = std::make_shared<const Map>();
        return table;
    }

    std::shared_ptr<const Map> table_;
};

// The value labels of a file's variables, by variable name; variables that name one label set
// hold one table.
struct ValueLabelsByName : std::map<std::string, ValueLabels> {
    using std::map<std::string, ValueLabels>::map;

    friend bool operator==(const ValueLabelsByName& a, const std::map<std::string, ValueLabels::Map>& b) {
        if (a.size() != b.size()) return false;
        auto other = b.begin();
        for (const auto& [name, labels] : a) {
            if (name != other->first || !(labels == other->second)) return false;
            ++other;
        }
        return true;
    }
};

}  // namespace zentra
