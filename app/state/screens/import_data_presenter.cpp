/*
 * Builds the import screen as plain text from the current dataset and two optional messages. The
 * source kind feeds two small text functions, while the row, column and missing-cell counts fill
 * the tiles. Whether the dataset has headers decides which buttons are offered and which verdict
 * is given. A pending error ends the work early, so anything that must appear beside an error has
 * to be set before that return.
 */
#include "app/state/screens/import_data_presenter.h"

#include <algorithm>

namespace zentra {

namespace {

// Issues past the third are neither shown nor counted: the card stays one glance long, and the
// full list lives in the preview's readiness report.
constexpr size_t shownWarnings = 3;

}  // namespace

// The unknown kind breaks out of the switch to the final return, so it reads "Dataset". Having no
// default label lets a compiler warn when a new kind is added without a text.
QString datasetTag(ImportSourceKind kind) {
    switch (kind) {
    case ImportSourceKind::csv: return QStringLiteral("CSV");
    case ImportSourceKind::xlsx: return QStringLiteral("XLSX");
    case ImportSourceKind::blank: return QStringLiteral("Blank dataset");
    case ImportSourceKind::unknown: break;
    }
    return QStringLiteral("Dataset");
}

// Kept apart from datasetTag because the tile wants shorter words: a blank source reads "Blank"
// here but "Blank dataset" on the card, and an unknown one reads "File" instead of "Dataset".
QString sourceKindText(ImportSourceKind kind) {
    switch (kind) {
    case ImportSourceKind::csv: return QStringLiteral("CSV");
    case ImportSourceKind::xlsx: return QStringLiteral("XLSX");
    case ImportSourceKind::blank: return QStringLiteral("Blank");
    case ImportSourceKind::unknown: break;
    }
    return QStringLiteral("File");
}

ImportDataModel importDataModel(const ImportedDataset& dataset, const std::optional<QString>& saveStatusMessage,
                                const std::optional<QString>& importError) {
    const ImportReadinessMetadata& meta = dataset.importMetadata;
    const QString name = QString::fromStdString(dataset.name);
    const bool hasColumns = !dataset.headers.empty();

    ImportDataModel model;
    model.eyebrow = QStringLiteral("Project");
    model.title = QStringLiteral("Import data");
    model.subtitle = QStringLiteral(
        "Create a new dataset from scratch or import Excel or CSV. Veritrace detects rows, columns, missing values, "
        "likely numeric fields, categorical fields, Likert-like item candidates, and long text responses.");
    model.cardTitle = QStringLiteral("Current dataset");
    model.cardTag = datasetTag(meta.sourceKind);
    // Each tile is title, value, detail line, symbol. The dataset's name serves as the detail of
    // the Rows tile, and the Source tile falls back to "Local file" when no worksheet name was
    // recorded.
    model.tiles = {
        {QStringLiteral("Rows"), QString::number(dataset.rowCount()), name, QStringLiteral("list.number")},
        {QStringLiteral("Columns"), QString::number(dataset.columnCount()), QStringLiteral("Raw values preserved"),
         QStringLiteral("tablecells")},
        {QStringLiteral("Missing cells"), QString::number(meta.missingCellCount), QStringLiteral("Detected common markers"),
         QStringLiteral("questionmark.square")},
        {QStringLiteral("Source"), sourceKindText(meta.sourceKind),
         meta.worksheetName ? QString::fromStdString(*meta.worksheetName) : QStringLiteral("Local file"),
         QStringLiteral("doc")},
    };

    model.buttons = {
        {QStringLiteral("Create new dataset…"), QStringLiteral("tablecells.badge.plus"), true, ImportAction::createDataset},
        {QStringLiteral("Import Excel or CSV"), QStringLiteral("square.and.arrow.down"), false, ImportAction::importFile},
        {QStringLiteral("Reload sample"), QStringLiteral("arrow.counterclockwise"), false, ImportAction::reloadSample},
        {QStringLiteral("Preview rows"), QStringLiteral("tablecells"), false, ImportAction::previewRows},
    };
    // Export and save need at least one column, so a dataset without headers gets four buttons and
    // one with headers gets six. Rows are not required.
    if (hasColumns) {
        model.buttons.push_back(
            {QStringLiteral("Export CSV…"), QStringLiteral("square.and.arrow.up"), false, ImportAction::exportCSV});
        model.buttons.push_back(
            {QStringLiteral("Save project…"), QStringLiteral("square.and.arrow.down"), false, ImportAction::saveProject});
    }

    // Set before the error check, so a saved line can stand beside an error.
    if (saveStatusMessage) {
        model.savedLine = LineText{QStringLiteral("checkmark.seal"), QStringLiteral("Saved"), *saveStatusMessage, LineTint::green};
    }

    // The test is for presence, not for text. Returning here leaves the verdict and the warnings
    // empty, which is how the model keeps the error on its own.
    if (importError) {
        model.errorText = *importError;
        return model;
    }
    // Columns alone make the dataset ready: with 8 headers and no rows the line still reports 0
    // cases and 8 variables.
    if (hasColumns) {
        model.verdict = LineText{QStringLiteral("checkmark.seal"), QStringLiteral("Import ready for review"),
                                 name + QStringLiteral(" has ") + QString::number(dataset.rowCount()) +
                                     QStringLiteral(" cases and ") + QString::number(dataset.columnCount()) +
                                     QStringLiteral(" variables. Preview the rows, then confirm variable roles before "
                                                    "interpreting results."),
                                 LineTint::brand};
    } else {
        model.verdict = LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Waiting for data"),
                                 QStringLiteral("Create a blank dataset or choose an Excel or CSV file."), LineTint::orange};
    }
    // With five issues n is 3, with one it is 1, and with none the loop is skipped. This runs for
    // both verdicts, so a dataset without columns can still show warnings.
    const size_t n = std::min(meta.issues.size(), shownWarnings);
    for (size_t i = 0; i < n; ++i) {
        model.warnings.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Import warning"),
                                  QString::fromStdString(meta.issues[i].message), LineTint::orange});
    }
    return model;
}

}  // namespace zentra
