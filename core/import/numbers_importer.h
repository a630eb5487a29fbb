#pragma once
// Numbers documents are not read here: a converter (a spreadsheet script run by a JavaScript
// engine, supplied by the application) turns the document's first sheet into CSV text, which
// then takes the whole CSV path. The engine stays free of any script engine, but checks the
// package itself before the script sees it: the script trusts what a zip archive declares.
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
    enum class Kind { cannotParse, converterUnavailable, emptyDocument, damaged, notANumbersDocument, tooLarge };

    // Holds why the conversion gave nothing: "no output", or the time limit's sentence.
    static NumbersImportError cannotParse(std::string detail);
    static NumbersImportError converterUnavailable();
    static NumbersImportError emptyDocument();
    // The package or the document in it is damaged: the script's error text or the zip reader's
    // sentence, kept as the detail; the message is the same for every damage.
    static NumbersImportError damaged(std::string detail);
    // Not a zip package holding a Numbers document (other binary data, text with the extension).
    static NumbersImportError notANumbersDocument();
    // The parts the converter reads unpack to more than kNumbersMaxUnpackedBytes.
    static NumbersImportError tooLarge();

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

// The script engine with the spreadsheet library loaded takes about kNumbersScriptBaseBytes;
// reading the document then takes up to kNumbersMemoryPerUnpackedByte per byte of the parts it
// reads (tools/measure_import_memory.sh: 122 at worst, for object archives of tiny messages, each
// an object in the script; a few for the bulk bytes of cell storage). Those parts are unpacked
// here first, so their size is known (not declared), and the file is refused when that much
// memory is not available.
inline constexpr std::uint64_t kNumbersScriptBaseBytes = 64'000'000;
inline constexpr std::uint64_t kNumbersMemoryPerUnpackedByte = 128;
// More than the converter reads in any case, whatever the memory.
inline constexpr std::uint64_t kNumbersMaxUnpackedBytes = 256'000'000;

// The memory a conversion needs for parts of `unpackedBytes`.
std::uint64_t numbersMemoryNeed(std::uint64_t unpackedBytes);

struct NumbersImporter {
    CSVImporter csvImporter;
    // Without a converter every document is refused as "converter could not start".
    std::shared_ptr<const NumbersConverter> converter;

    // Reads the file, checks that it is a zip package with a Numbers document in it, unpacks
    // the document's parts (the .iwa object archives) under a running cap on the bytes actually
    // unpacked, and hands the converter a package of those parts stored uncompressed, so the
    // script never unpacks anything by a size the file declares. The cap is the smaller of
    // kNumbersMaxUnpackedBytes and what the available memory allows; the file itself, which
    // unpacks to no less than its own size, is measured against the memory before it is read.
    // Under an address-space limit the memory is the room left there, as for a workbook.
    ImportedDataset importNumbers(const std::filesystem::path& file,
                                  std::uint64_t availableBytes = availableMemory()) const;

    // The checked package as the converter gets it; throws as importNumbers does (`fileName` is
    // for the memory sentence).
    static std::string checkedPackage(std::span<const std::uint8_t> document, const std::string& fileName,
                                      std::uint64_t availableBytes,
                                      std::uint64_t maxUnpackedBytes = kNumbersMaxUnpackedBytes);

private:
    ImportedDataset importWithin(const std::filesystem::path& file, std::uint64_t availableBytes) const;
};

}  // namespace zentra
