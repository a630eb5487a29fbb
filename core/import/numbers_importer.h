#pragma once
// Numbers documents are not read here: a converter (a spreadsheet script run by a JavaScript
// engine, supplied by the application) turns the document's first sheet into CSV text, which
// then takes the whole CSV path. The engine stays free of any script engine.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/import/csv_importer.h"
#include "core/import/import_file.h"

namespace zentra {

class NumbersImportError : public std::exception {
public:
    enum class Kind { cannotParse, converterUnavailable, emptyDocument };

    // Holds the script's error text, or "no output".
    static NumbersImportError cannotParse(std::string detail);
    static NumbersImportError converterUnavailable();
    static NumbersImportError emptyDocument();

    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const NumbersImportError& a, const NumbersImportError& b) {
        return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

private:
    NumbersImportError(Kind kind, std::string detail);
    Kind kind_;
    std::string detail_;
    std::string message_;
};

// Turns a document's bytes into the CSV text of its first sheet, or throws NumbersImportError.
class NumbersConverter {
public:
    virtual ~NumbersConverter() = default;
    virtual std::string convertToCSV(std::span<const std::uint8_t> document) const = 0;
};

// The script holds the document as base64 text in a UTF-16 string and unpacks and decodes it
// in its own objects: a conversion needs many times the file's size in memory, so the file is
// refused unread when that much memory is not available.
inline constexpr std::uint64_t kNumbersMemoryPerFileByte = 64;

struct NumbersImporter {
    CSVImporter csvImporter;
    // Without a converter every document is refused as "converter could not start".
    std::shared_ptr<const NumbersConverter> converter;

    ImportedDataset importNumbers(const std::filesystem::path& file,
                                  std::uint64_t availableBytes = availableMemory()) const;
};

}  // namespace zentra
