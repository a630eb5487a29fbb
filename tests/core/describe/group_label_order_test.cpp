// The one order of group labels: numbers by value, then text without case, digit runs by value.
#include "core/describe/group_label_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GroupLabelOrder = zentra::GroupLabelOrder;

TEST(GroupLabelOrder, PairsOfLabels) {
    const struct {
        std::string a;
        std::string b;
        bool aFirst;
        bool bFirst;
    } pairs[] = {
        {"2", "10", true, false},             // by value, not by text
        {"-3", "1", true, false},
        {"2", "2.5", true, false},
        {"1", "1.0", false, false},           // one value
        {"1e1", "9", false, true},            // 10 after 9
        {"10", "A", true, false},             // numbers before text
        {"inf", "1", false, true},            // not a finite number: text
        {"a", "B", true, false},              // without case
        {"a", "A", false, false},
        {"Group 9", "Group 10", true, false},  // digit runs by value
        {"Item 01", "Item 1", false, false},  // leading zeros do not count
        {"Item 0", "Item 00", false, false},
        {"x9", "x-", false, true},            // a digit run sorts as its first digit would
        {"B", "B ", true, false},             // a prefix first
        {"", "a", true, false},
        {"\xC3\xA9", "\xC3\x89", false, false},  // é and É fold to one
        {"e", "\xC3\xA9", true, false},       // code point order beyond case
        {"\xFF", "\xEF\xBF\xBD", false, false},  // a byte that is not UTF-8 reads as U+FFFD
    };
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(GroupLabelOrder::less(c.a, c.b), c.aFirst);
        EXPECT_EQ(GroupLabelOrder::less(c.b, c.a), c.bFirst);
    }
}

TEST(GroupLabelOrder, OrderKeepsTiesInInputOrder) {
    const std::vector<std::string> labels{"11", "b", "2", "10", "1", "Group 10", "-3", "Group 9", "B", "2.5", "A", "1.0"};
    std::vector<std::string> ordered;
    for (const std::size_t i : GroupLabelOrder::order(labels)) ordered.push_back(labels[i]);
    EXPECT_EQ(ordered, (std::vector<std::string>{"-3", "1", "1.0", "2", "2.5", "10", "11", "A", "b", "B", "Group 9",
                                                 "Group 10"}));

    struct Row {
        std::string label;
        int position;
    };
    std::vector<Row> rows{{"3", 0}, {"2", 1}, {"1", 2}, {"5", 3}, {"4", 4}};
    GroupLabelOrder::sortByLabel(rows, [](const Row& row) -> const std::string& { return row.label; });
    std::vector<int> positions;
    for (const Row& row : rows) positions.push_back(row.position);
    EXPECT_EQ(positions, (std::vector<int>{2, 1, 0, 4, 3}));
}
