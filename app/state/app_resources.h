#pragma once

// Files shipped inside the application (compiled in as Qt resources): the sample data set.

#include "core/model/imported_dataset.h"

#include <QString>

#include <optional>

namespace zentra::AppResources {

// The resource's path (":/…"), or nothing when it is not built in.
std::optional<QString> file(const QString& name, const QString& extension);

// The sample study read from a delimited-text file, named after the file; the empty data set
// "Empty project" when the file is missing or does not import.
ImportedDataset loadSample(const std::optional<QString>& path);

}  // namespace zentra::AppResources
