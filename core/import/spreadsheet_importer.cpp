#include "core/import/spreadsheet_importer.h"

#include "core/import/import_file.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

namespace {

using Route = ImportedDataset (*)(const SpreadsheetImporter&, const std::filesystem::path&);

ImportedDataset delimitedText(const SpreadsheetImporter& importer, const std::filesystem::path& file) {
    return importer.csvImporter.importCSV(file);
}

ImportedDataset workbook(const SpreadsheetImporter& importer, const std::filesystem::path& file) {
    return importer.xlsxImporter.importXLSX(file);
}

ImportedDataset spssSystemFile(const SpreadsheetImporter& importer, const std::filesystem::path& file) {
    return importer.statImporter.importSPSS(file);
}

ImportedDataset stataFile(const SpreadsheetImporter& importer, const std::filesystem::path& file) {
    return importer.statImporter.importStata(file);
}

ImportedDataset surveyPackage(const SpreadsheetImporter& importer, const std::filesystem::path& file) {
    return importer.statImporter.importOrdo(file);
}

ImportedDataset fieldPackage(const SpreadsheetImporter& importer, const std::filesystem::path& file) {
    return importer.statImporter.importOrdoField(file);
}

ImportedDataset numbersDocument(const SpreadsheetImporter& importer, const std::filesystem::path& file) {
    return importer.numbersImporter.importNumbers(file);
}

struct RouteRow {
    std::string_view extension;  // lower case; empty for a file name without a dot
    Route route;
};

// Compared top to bottom by exact text; the first match decides. Add one row per extension.
constexpr RouteRow kRoutes[] = {
    {"csv", &delimitedText},
    {"txt", &delimitedText},
    {"tsv", &delimitedText},
    {"", &delimitedText},
    {"xlsx", &workbook},
    {"numbers", &numbersDocument},
    {"sav", &spssSystemFile},
    {"dta", &stataFile},
    {"ordo", &surveyPackage},
    {"ordofield", &fieldPackage},
};

// The extensions of the table as the user reads them: ".csv, .txt, .tsv, .xlsx, .sav, and .dta".
std::string importableExtensions() {
    std::vector<std::string_view> listed;
    for (const RouteRow& row : kRoutes) {
        if (!row.extension.empty()) listed.push_back(row.extension);
    }
    std::string text;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (i > 0) text += listed.size() > 2 ? ", " : " ";
        if (i > 0 && i + 1 == listed.size()) text += "and ";
        text += ".";
        text += listed[i];
    }
    return text;
}

}  // namespace

SpreadsheetImportError SpreadsheetImportError::unsupportedFileType(std::string lowercasedExtension) {
    const std::string listed = importableExtensions();
    std::string message =
        lowercasedExtension == "xls"
            ? "Veritrace Studio imports " + listed + " files. Save this older Excel .xls file as .xlsx, then import it again."
            : "Veritrace Studio imports " + listed + " files, not ." + lowercasedExtension + " files.";
    return {std::move(lowercasedExtension), std::move(message)};
}

ImportedDataset SpreadsheetImporter::importData(const std::filesystem::path& file) const {
    // Every route opens the file its own way; a pipe, a device or a socket is refused before any.
    refuseSpecialFile(file);
    const std::string extension = lowercasedExtension(file);
    for (const RouteRow& row : kRoutes) {
        if (row.extension != extension) continue;
        // The memory guards estimate; a limit they cannot see (or another program taking memory
        // meanwhile) can still make an allocation fail, which the user reads as such.
        try {
            return row.route(*this, file);
        } catch (const std::bad_alloc&) {
            throw ImportFileError::outOfMemory(file.filename().string(), fileSize(file).value_or(0));
        }
    }
    throw SpreadsheetImportError::unsupportedFileType(extension);
}

}  // namespace zentra
