#pragma once

// The import data screen's texts: the "Current dataset" card with its four tiles, the action
// buttons, the saved line and either the pending error or the readiness verdict with the first
// import warnings.

#include "app/state/screens/screen_blocks.h"
#include "core/model/imported_dataset.h"

#include <optional>
#include <vector>

namespace zentra {

enum class ImportAction { createDataset, importFile, reloadSample, previewRows, exportCSV, saveProject };

struct ImportButtonText {
    QString label;
    QString symbol;
    bool prominent = false;
    ImportAction action = ImportAction::importFile;
    bool operator==(const ImportButtonText&) const = default;
};

struct ImportDataModel {
    QString eyebrow;
    QString title;
    QString subtitle;
    QString cardTitle;
    QString cardTag;
    std::vector<TileText> tiles;
    std::vector<ImportButtonText> buttons;
    std::optional<LineText> savedLine;
    // While an import, save or export error is pending it stands alone in red; otherwise the
    // verdict and up to three warnings show.
    std::optional<QString> errorText;
    std::optional<LineText> verdict;
    std::vector<LineText> warnings;
};

// The card's tag and the Source tile's value for a source kind.
QString datasetTag(ImportSourceKind kind);
QString sourceKindText(ImportSourceKind kind);

ImportDataModel importDataModel(const ImportedDataset& dataset, const std::optional<QString>& saveStatusMessage,
                                const std::optional<QString>& importError);

}  // namespace zentra
