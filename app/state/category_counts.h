#pragma once

// The categories of one column as the setup panels list them: every distinct non-blank cell text
// with the number of cells holding it, in the group order the descriptives and the group
// comparisons list groups in (GroupLabelOrder), ties in order of first appearance. Counted from
// the cells in place, so a long column costs no copy of its texts.

#include <string_view>
#include <vector>

namespace zentra {

class ImportedDataset;
struct CategoryCount;

// Texts are taken as stored: " A" and "A" are two categories, a missing-value marker such as NA
// is one, and a cell that is empty or only white space (Unicode spaces and line breaks too) is
// none. An unknown column has no categories.
std::vector<CategoryCount> countCategories(const ImportedDataset& data, std::string_view column);

}  // namespace zentra
