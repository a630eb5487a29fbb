#include "core/import/csv_importer.h"

#include "core/import/import_file.h"
#include "core/import/text_decoding.h"
#include "core/model/import_readiness_builder.h"
#include "core/model/text.h"

namespace zentra {

CSVImportError CSVImportError::unsupportedFileType(std::string lowercasedExtension) {
    std::string message = "Veritrace Studio currently imports CSV or plain text files, not ." + lowercasedExtension + " files.";
    return {Kind::unsupportedFileType, std::move(lowercasedExtension), 0, std::move(message)};
}

CSVImportError CSVImportError::noDataRows(std::int64_t columnCount) {
    std::string message = "The file has " + Text::formatInteger(columnCount) +
                          " column headers but no data rows. Export the worksheet as a normal CSV with one header "
                          "row followed by respondent rows.";
    return {Kind::noDataRows, {}, columnCount, std::move(message)};
}

CSVImportError CSVImportError::unreadableTextEncoding() {
    return {Kind::unreadableTextEncoding, {}, 0,
            "The file could not be read as a text-based CSV. Try exporting it as UTF-8 CSV."};
}

ImportedDataset CSVImporter::importCSV(const std::filesystem::path& file) const {
    const std::string extension = lowercasedExtension(file);
    if (!extension.empty() && extension != "csv" && extension != "txt" && extension != "tsv") {
        throw CSVImportError::unsupportedFileType(extension);
    }
    auto decoded = TextDecoding::decode(readImportFile(file));
    if (!decoded) throw CSVImportError::unreadableTextEncoding();
    // A .tsv file says what its delimiter is; commas inside its answers must not count.
    const std::optional<char> delimiter = extension == "tsv" ? std::optional<char>('\t') : std::nullopt;
    return importCSV(file.filename().string(), std::move(decoded->text), delimiter);
}

ImportedDataset CSVImporter::importCSV(std::string name, std::string content, std::optional<char> delimiter) const {
    CSVParseResult parsed = parser.parse(std::move(content), delimiter);
    if (parsed.rows.empty()) throw CSVImportError::noDataRows(static_cast<std::int64_t>(parsed.headers.size()));

    auto repaired = ImportReadinessBuilder::normalizedHeaders(parsed.headers);

    // Each column's cells are lent to the classifier and then put back, so a large file is not
    // copied cell by cell once more. The parser made every row as wide as the headers.
    std::vector<DataVariable> variables;
    variables.reserve(repaired.headers.size());
    std::vector<std::string> column(parsed.rows.size());
    for (std::size_t c = 0; c < repaired.headers.size(); ++c) {
        for (std::size_t r = 0; r < parsed.rows.size(); ++r) column[r] = std::move(parsed.rows[r][c]);
        variables.push_back(classifier.classify(repaired.headers[c], column));
        for (std::size_t r = 0; r < parsed.rows.size(); ++r) parsed.rows[r][c] = std::move(column[r]);
    }
    column = {};

    ImportReadinessMetadata metadata = ImportReadinessBuilder::metadata(
        ImportSourceKind::csv, std::nullopt, repaired.headers, parsed.rows, parsed.rowReports, repaired.issues);

    ImportedDataset dataset;
    dataset.name = std::move(name);
    dataset.headers = std::move(repaired.headers);
    dataset.rows = std::move(parsed.rows);
    dataset.variables = std::move(variables);
    dataset.importMetadata = std::move(metadata);
    return dataset;
}

}  // namespace zentra
