#pragma once

#include "core/import/csv_importer.h"
#include "core/import/numbers_importer.h"
#include "core/import/stat_package_importer.h"
#include "core/import/xlsx_importer.h"
#include "core/model/imported_dataset.h"

#include <exception>
#include <filesystem>
#include <string>

namespace zentra {

// No importer handles the file's extension; what() is the sentence shown to the user.
class SpreadsheetImportError : public std::exception {
public:
    static SpreadsheetImportError unsupportedFileType(std::string lowercasedExtension);

    const std::string& extension() const noexcept { return extension_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const SpreadsheetImportError& a, const SpreadsheetImportError& b) {
        return a.extension_ == b.extension_;
    }

private:
    SpreadsheetImportError(std::string extension, std::string message)
        : extension_(std::move(extension)), message_(std::move(message)) {}

    std::string extension_;
    std::string message_;
};

// The one entry through which a file chosen by the user is imported. It looks only at the
// lower-cased extension, hands the file to that kind's importer and returns its data set
// unchanged; importers' errors pass through as they are, except an allocation that fails,
// which becomes ImportFileError::outOfMemory. Each importer adds its field here
// and its rows to the route table in spreadsheet_importer.cpp.
struct SpreadsheetImporter {
    CSVImporter csvImporter;
    XLSXImporter xlsxImporter;
    StatPackageImporter statImporter;
    // Given its converter by the application; without one, .numbers files are refused with the
    // converter's "could not start" sentence.
    NumbersImporter numbersImporter;

    ImportedDataset importData(const std::filesystem::path& file) const;
};

}  // namespace zentra
