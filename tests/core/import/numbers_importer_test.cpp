#include "core/import/numbers_importer.h"
#include "core/import/spreadsheet_importer.h"
#include "core/import/zip_archive_reader.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <new>

#include "tests/core/import/fixture_cells.h"
#include "tests/core/import/memory_sentence.h"
#include "tests/core/import/zip_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

using zentra::ImportFileError;
using zentra::NumbersImportError;
using zentra::testing::TempFolder;
using zentra::testsupport::buildZip;
using zentra::testsupport::zipEntry;

// Stands in for the script: hands back a fixed text or throws a fixed error, counts calls and
// keeps the package it was given.
class StandInConverter : public zentra::NumbersConverter {
public:
    explicit StandInConverter(std::string csv) : csv_(std::move(csv)) {}
    explicit StandInConverter(NumbersImportError error) : error_(std::move(error)) {}
    std::string convertToCSV(std::span<const std::uint8_t> document) const override {
        ++calls;
        seen.assign(document.begin(), document.end());
        if (outOfMemory) throw std::bad_alloc();
        if (error_) throw *error_;
        return csv_;
    }
    mutable int calls = 0;
    mutable std::vector<std::uint8_t> seen;
    bool outOfMemory = false;

private:
    std::string csv_;
    std::optional<NumbersImportError> error_;
};

zentra::NumbersImporter numbersImporterWith(std::shared_ptr<const zentra::NumbersConverter> converter) {
    zentra::NumbersImporter importer;
    importer.converter = std::move(converter);
    return importer;
}

std::string numbersZipText(const std::vector<zentra::testsupport::TestZipEntry>& entries) {
    const auto bytes = buildZip(entries);
    return std::string(bytes.begin(), bytes.end());
}

// The smallest package the importer takes for a Numbers document: its object archive, with the
// metadata and preview a real one carries.
std::string numbersPackage(const std::string& document = "iwa-bytes") {
    return numbersZipText({zipEntry("Index/Document.iwa", document), zipEntry("Metadata/Properties.plist", "bplist00"),
                    zipEntry("preview.jpg", std::string(5000, 'j'))});
}

std::string numbersFixture(const std::string& name) {
    const auto bytes = zentra::testing::fixtureBytes("numbers/" + name);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(NumbersImporter, ConvertedTextTakesTheCSVPath) {
    TempFolder folder;
    const auto converter = std::make_shared<StandInConverter>("id;score\n1;4\n2;5\n");
    zentra::SpreadsheetImporter dispatcher;
    dispatcher.numbersImporter.converter = converter;
    const auto dataset = dispatcher.importData(folder.write("Budget.numbers", numbersPackage()));
    EXPECT_EQ(dataset.name, "Budget.numbers");
    EXPECT_EQ(dataset.headers, (std::vector<std::string>{"id", "score"}));
    EXPECT_EQ(dataset.cell(1, 1), "5");
}

// The script gets a package it cannot be misled by: only the object archives, stored
// uncompressed, with sizes and checksums that are what was really unpacked.
TEST(NumbersImporter, TheScriptGetsTheDocumentPartsStoredAsUnpacked) {
    TempFolder folder;
    const std::string iwa(3000, 'w');
    const auto converter = std::make_shared<StandInConverter>("a\n1\n");
    numbersImporterWith(converter).importNumbers(folder.write("d.numbers", numbersPackage(iwa)));
    ASSERT_EQ(converter->calls, 1);
    const std::span<const std::uint8_t> package(converter->seen);
    EXPECT_EQ(zentra::ZipArchiveReader::entryNames(package), (std::vector<std::string>{"Index/Document.iwa"}));
    const auto unpacked = zentra::ZipArchiveReader::entryData(package, "Index/Document.iwa");
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(std::string(unpacked->begin(), unpacked->end()), iwa);
    // Stored (method 0) with the CRC-32 of the bytes in both records.
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(iwa.data()), 3000));
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t{package[at]} | std::uint32_t{package[at + 1]} << 8 | std::uint32_t{package[at + 2]} << 16 |
               std::uint32_t{package[at + 3]} << 24;
    };
    EXPECT_EQ(package[8] | package[9] << 8, 0);
    EXPECT_EQ(u32(14), crc);
    EXPECT_EQ(u32(18), 3000u);
    EXPECT_EQ(u32(22), 3000u);
}

TEST(NumbersImporter, SentencesWordForWord) {
    TempFolder folder;
    const auto file = folder.write("Sheet.numbers", numbersPackage());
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
    EXPECT_EQ(failure(std::make_shared<StandInConverter>(NumbersImportError::damaged("Error: File has no messages"))),
              "This Numbers file is damaged and could not be read. Export it as CSV or Excel from the spreadsheet "
              "application and import that instead.");
    EXPECT_STREQ(NumbersImportError::notANumbersDocument().what(),
                 "This file is not a Numbers document. Check that it was saved by Numbers, or export it as CSV or "
                 "Excel from the application that made it and import that instead.");
    EXPECT_STREQ(NumbersImportError::tooLarge().what(),
                 "This Numbers file unpacks to more than 256 MB, more than the Numbers converter reads. Export it as "
                 "CSV or Excel from the spreadsheet application and import that instead.");
    // The CSV importer's own errors arrive unchanged.
    EXPECT_THROW(numbersImporterWith(std::make_shared<StandInConverter>("a,b\n")).importNumbers(file),
                 zentra::CSVImportError);
}

// Hostile files (tools/make_hostile_import_fixtures.py) never reach the script: a zip bomb, an
// entry declaring 4 GB, one that inflates past the size it declares, binary garbage, renamed
// text, a zip that holds no Numbers document and one cut short.
TEST(NumbersImporter, HostilePackagesAreRefusedBeforeTheScript) {
    TempFolder folder;
    using Kind = NumbersImportError::Kind;
    const struct {
        std::string file;
        std::string content;
        Kind kind;
    } cases[] = {
        {"bomb.numbers", numbersFixture("bomb.numbers"), Kind::damaged},
        {"declared_4gb.numbers", numbersFixture("declared_4gb.numbers"), Kind::damaged},
        {"lying_size.numbers", numbersFixture("lying_size.numbers"), Kind::damaged},
        {"binary_garbage.numbers", numbersFixture("binary_garbage.numbers"), Kind::notANumbersDocument},
        {"renamed_text.numbers", numbersFixture("renamed_text.numbers"), Kind::notANumbersDocument},
        {"workbook.numbers", numbersZipText({zipEntry("xl/workbook.xml", "<workbook/>")}), Kind::notANumbersDocument},
        // A package cut short is damaged, not some other kind of file.
        {"truncated.numbers", numbersPackage().substr(0, 40), Kind::damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_FALSE(c.content.empty());
        const auto converter = std::make_shared<StandInConverter>("a\n1\n");
        try {
            numbersImporterWith(converter).importNumbers(folder.write(c.file, c.content));
            ADD_FAILURE() << "imported";
        } catch (const NumbersImportError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
        EXPECT_EQ(converter->calls, 0);
    }
}

// What the document unpacks to is counted as it is inflated, and the file refused once it
// passes what the memory allows: the need then shown is the script's base and 128 bytes per byte
// unpacked.
TEST(NumbersImporter, UnpackingStopsAtTheMemoryCap) {
    TempFolder folder;
    const auto file = folder.write("Big.numbers", numbersPackage(std::string(100'000, 'z')));
    const auto converter = std::make_shared<StandInConverter>("a\n1\n");
    const auto importer = numbersImporterWith(converter);
    // Room for 50,000 unpacked bytes: the file itself (a few hundred bytes) fits, its document does not.
    try {
        importer.importNumbers(file, zentra::numbersMemoryNeed(50'000));
        FAIL() << "imported";
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge);
        // 64 MB + 128 x 100,000 unpacked = 76.8 MB, against 64 MB + 128 x 50,000 = 70.4 MB.
        EXPECT_NE(std::string(error.what()).find("needs about 77 MB of memory, but this computer has 70 MB available"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(converter->calls, 0);
    EXPECT_NO_THROW(importer.importNumbers(file, zentra::numbersMemoryNeed(100'000)));
    EXPECT_EQ(converter->calls, 1);

    // Whatever the memory, no more than the converter's own cap is unpacked.
    const std::string big = numbersPackage(std::string(70'000, 'q'));
    const std::span<const std::uint8_t> bigBytes(reinterpret_cast<const std::uint8_t*>(big.data()), big.size());
    try {
        zentra::NumbersImporter::checkedPackage(bigBytes, "big.numbers", std::uint64_t{1} << 40, 65'536);
        FAIL() << "unpacked past the cap";
    } catch (const NumbersImportError& error) {
        EXPECT_EQ(error.kind(), NumbersImportError::Kind::tooLarge);
    }
    EXPECT_NO_THROW(zentra::NumbersImporter::checkedPackage(bigBytes, "big.numbers", std::uint64_t{1} << 40, 70'000));
}

// The file is measured before it is read, with both figures of the sentence as they are: a
// 10 MB document needs the script's 64 MB and 128 times its size, and the memory shown is the
// memory there is.
TEST(NumbersImporter, SizeGuardComesBeforeTheScriptWithTrueFigures) {
    TempFolder folder;
    const auto file = folder.write("Huge.numbers", "");
    std::filesystem::resize_file(file, 10'000'000);  // sparse
    const auto converter = std::make_shared<StandInConverter>("a\n1\n");
    try {
        numbersImporterWith(converter).importNumbers(file, 100'000'000);
        FAIL() << "imported";
    } catch (const ImportFileError& error) {
        EXPECT_STREQ(error.what(),
                     "The file is 10 MB; importing it needs about 1.4 GB of memory, but this computer has 100 MB "
                     "available. Close other programs, or split the file or remove columns you do not need, then "
                     "import it again.");
    }
    EXPECT_EQ(converter->calls, 0);

    const auto small = folder.write("Small.numbers", numbersPackage());
    const auto size = std::filesystem::file_size(small);
    EXPECT_THROW(numbersImporterWith(converter).importNumbers(small, zentra::numbersMemoryNeed(size) - 1),
                 ImportFileError);
    EXPECT_EQ(converter->calls, 0);
    EXPECT_NO_THROW(numbersImporterWith(converter).importNumbers(small, zentra::numbersMemoryNeed(size)));
    EXPECT_EQ(converter->calls, 1);
}

// An allocation that fails during an import is the memory sentence, not "std::bad_alloc".
TEST(NumbersImporter, AnAllocationFailureIsTheMemorySentence) {
    TempFolder folder;
    auto converter = std::make_shared<StandInConverter>("a\n1\n");
    converter->outOfMemory = true;
    zentra::SpreadsheetImporter dispatcher;
    dispatcher.numbersImporter.converter = converter;
    const auto file = folder.write("Tight.numbers", numbersPackage());
    try {
        dispatcher.importData(file);
        FAIL() << "imported";
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::outOfMemory);
        EXPECT_EQ(error.fileName(), "Tight.numbers");
        EXPECT_EQ(std::string(error.what()),
                  "The file is " + zentra::byteCountText(std::filesystem::file_size(file)) +
                      "; importing it needed more memory than this computer could give. Close other programs, or "
                      "split the file or remove columns you do not need, then import it again.");
    }
    // Under an address-space limit, the limit is what ran out: closing other programs cannot help.
    const zentra::testing::AddressLimitForImports limit(std::uint64_t{3'000'000'000}, std::uint64_t{1} << 30);
    try {
        dispatcher.importData(file);
        FAIL() << "imported";
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::outOfMemory);
        EXPECT_EQ(std::string(error.what()),
                  "The file is " + zentra::byteCountText(std::filesystem::file_size(file)) +
                      "; importing it needed more memory than this program may use, which is only 3 GB (its "
                      "address-space limit). Raise that limit, or split the file or remove columns you do not need, "
                      "then import it again.");
    }
}
