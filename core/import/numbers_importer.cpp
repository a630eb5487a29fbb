#include "core/import/numbers_importer.h"

#include "core/model/text.h"

namespace zentra {

namespace {

std::string numbersErrorText(NumbersImportError::Kind kind, const std::string& detail) {
    switch (kind) {
        case NumbersImportError::Kind::cannotParse:
            return "This Numbers file could not be read (" + detail +
                   "). Export it as CSV or Excel from the spreadsheet application and import that instead.";
        case NumbersImportError::Kind::converterUnavailable:
            return "The Numbers converter could not start. Export the file as CSV or Excel from the spreadsheet "
                   "application and import that instead.";
        case NumbersImportError::Kind::emptyDocument:
            return "The Numbers file has no table data. Check that the first sheet contains a table with your data.";
    }
    return {};
}

}  // namespace

NumbersImportError::NumbersImportError(Kind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), message_(numbersErrorText(kind_, detail_)) {}

NumbersImportError NumbersImportError::cannotParse(std::string detail) { return {Kind::cannotParse, std::move(detail)}; }
NumbersImportError NumbersImportError::converterUnavailable() { return {Kind::converterUnavailable, {}}; }
NumbersImportError NumbersImportError::emptyDocument() { return {Kind::emptyDocument, {}}; }

ImportedDataset NumbersImporter::importNumbers(const std::filesystem::path& file, std::uint64_t availableBytes) const {
    // readImportFile allows kImportMemoryPerFileByte per byte; the conversion needs more.
    const std::string content =
        readImportFile(file, availableBytes / (kNumbersMemoryPerFileByte / kImportMemoryPerFileByte));
    if (!converter) throw NumbersImportError::converterUnavailable();
    std::string csv = converter->convertToCSV(
        {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    if (Text::trimmedView(csv).empty()) throw NumbersImportError::emptyDocument();
    return csvImporter.importCSV(file.filename().string(), std::move(csv));
}

}  // namespace zentra
