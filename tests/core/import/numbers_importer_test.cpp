#include "core/import/numbers_importer.h"
#include "core/import/spreadsheet_importer.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

using zentra::NumbersImportError;
using zentra::testing::TempFolder;

// Stands in for the script: hands back a fixed text or throws a fixed error, and counts calls.
class StandInConverter : public zentra::NumbersConverter {
public:
    explicit StandInConverter(std::string csv) : csv_(std::move(csv)) {}
    explicit StandInConverter(NumbersImportError error) : error_(std::move(error)) {}
    std::string convertToCSV(std::span<const std::uint8_t> document) const override {
        ++calls;
        seenBytes = document.size();
        if (error_) throw *error_;
        return csv_;
    }
    mutable int calls = 0;
    mutable std::size_t seenBytes = 0;

private:
    std::string csv_;
    std::optional<NumbersImportError> error_;
};

zentra::NumbersImporter numbersImporterWith(std::shared_ptr<const zentra::NumbersConverter> converter) {
    zentra::NumbersImporter importer;
    importer.converter = std::move(converter);
    return importer;
}

}  // namespace

TEST(NumbersImporter, ConvertedTextTakesTheCSVPath) {
    TempFolder folder;
    const auto converter = std::make_shared<StandInConverter>("id;score\n1;4\n2;5\n");
    zentra::SpreadsheetImporter dispatcher;
    dispatcher.numbersImporter.converter = converter;
    const auto dataset = dispatcher.importData(folder.write("Budget.numbers", "PK-document"));
    EXPECT_EQ(dataset.name, "Budget.numbers");
    EXPECT_EQ(dataset.headers, (std::vector<std::string>{"id", "score"}));
    EXPECT_EQ(dataset.cell(1, 1), "5");
    EXPECT_EQ(converter->seenBytes, 11u);
}

TEST(NumbersImporter, SentencesWordForWord) {
    TempFolder folder;
    const auto file = folder.write("Sheet.numbers", "bytes");
    const auto failure = [&](std::shared_ptr<const zentra::NumbersConverter> converter) -> std::string {
        try {
            numbersImporterWith(std::move(converter)).importNumbers(file);
        } catch (const NumbersImportError& error) {
            return error.what();
        }
        return "(imported)";
    };
    EXPECT_EQ(failure(nullptr),
              "The Numbers converter could not start. Export the file as CSV or Excel from the spreadsheet application "
              "and import that instead.");
    EXPECT_EQ(failure(std::make_shared<StandInConverter>(" \n\r\n\t")),
              "The Numbers file has no table data. Check that the first sheet contains a table with your data.");
    EXPECT_EQ(failure(std::make_shared<StandInConverter>(NumbersImportError::cannotParse("no output"))),
              "This Numbers file could not be read (no output). Export it as CSV or Excel from the spreadsheet "
              "application and import that instead.");
    // The CSV importer's own errors arrive unchanged.
    EXPECT_THROW(numbersImporterWith(std::make_shared<StandInConverter>("a,b\n")).importNumbers(file),
                 zentra::CSVImportError);
}

// A document too large for the memory a conversion needs is refused before the script sees it.
TEST(NumbersImporter, SizeGuardComesBeforeTheScript) {
    TempFolder folder;
    const auto file = folder.write("Big.numbers", std::string(1000, 'x'));
    const auto converter = std::make_shared<StandInConverter>("a\n1\n");
    const auto importer = numbersImporterWith(converter);
    EXPECT_THROW(importer.importNumbers(file, 1000 * zentra::kNumbersMemoryPerFileByte - 1), zentra::ImportFileError);
    EXPECT_EQ(converter->calls, 0);
    EXPECT_NO_THROW(importer.importNumbers(file, 1000 * zentra::kNumbersMemoryPerFileByte));
    EXPECT_EQ(converter->calls, 1);
}
