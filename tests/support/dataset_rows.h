#pragma once

// Shapes a data set's cells row by row, the way tests set up ragged rows by hand. The data set
// itself is edited only through its own functions; this rebuilds it from lists.

#include "core/model/imported_dataset.h"

#include <string>
#include <utility>
#include <vector>

namespace zentra::testing {

template <typename Edit>
void editRows(ImportedDataset& data, Edit&& edit) {
    std::vector<std::vector<std::string>> rows = data.rowLists();
    std::forward<Edit>(edit)(rows);
    data.setRows(rows);
}

}  // namespace zentra::testing
