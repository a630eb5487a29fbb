#include "core/import/import_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/support/temp_folder.h"

using namespace zentra;
namespace fs = std::filesystem;
using zentra::testing::TempFolder;

namespace {

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(ImportFile, ReadsTheWholeFile) {
    TempFolder folder;
    std::string content;
    for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 26);
    writeText(folder.path() / "big.csv", content);
    EXPECT_EQ(readImportFile(folder.path() / "big.csv"), content);
    writeText(folder.path() / "empty.csv", "");
    EXPECT_EQ(readImportFile(folder.path() / "empty.csv"), "");
}

TEST(ImportFile, ATwoGigabyteFileIsRefusedUnread) {
    TempFolder folder;
    const fs::path huge = folder.path() / "huge.csv";
    writeText(huge, "");
    fs::resize_file(huge, 2'147'483'648ULL);  // sparse: no data blocks are written
    try {
        readImportFile(huge, 8'000'000'000);  // on a computer with 8 GB available
        FAIL() << "a 2 GB file was read";
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge);
        EXPECT_STREQ(error.what(),
                     "The file is 2.1 GB; importing it needs about 8.6 GB of memory, but this computer has 8 GB "
                     "available. Close other programs, or split the file or remove columns you do not need, then "
                     "import it again.");
    }
}

TEST(ImportFile, TheLimitIsInclusiveAndAppliesToEndlessDevices) {
    TempFolder folder;
    writeText(folder.path() / "ten.csv", "0123456789");
    // Four bytes of memory per byte of the file.
    EXPECT_EQ(readImportFile(folder.path() / "ten.csv", 40), "0123456789");
    EXPECT_THROW(readImportFile(folder.path() / "ten.csv", 39), ImportFileError);
    // A character device reports no size; the read stops once it passes the limit.
    try {
        readImportFile("/dev/zero", 12'000'000);
        FAIL() << "an endless device was read";
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge);
    }
}

TEST(ImportFile, FileSystemFailuresHaveTheirOwnTexts) {
    TempFolder folder;
    try {
        readImportFile(folder.path() / "absent.csv");
        FAIL();
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::notFound);
        EXPECT_STREQ(error.what(), "The file does not exist.");
        EXPECT_EQ(error.fileName(), "absent.csv");
    }
    try {
        readImportFile(folder.path());
        FAIL();
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::notAFile);
        EXPECT_STREQ(error.what(), "This is a folder, not a file.");
    }
    if (::geteuid() != 0) {
        writeText(folder.path() / "secret.csv", "a\n1\n");
        fs::permissions(folder.path() / "secret.csv", fs::perms::none);
        try {
            readImportFile(folder.path() / "secret.csv");
            FAIL();
        } catch (const ImportFileError& error) {
            EXPECT_EQ(error.kind(), ImportFileError::Kind::permissionDenied);
            EXPECT_STREQ(error.what(), "You do not have permission to read the file.");
        }
    }
}

TEST(ImportFile, ByteCountsReadLikeAPersonWouldSayThem) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0 bytes"},         {1, "1 byte"},           {999, "999 bytes"},      {1000, "1 KB"},
        {1540, "1.5 KB"},       {640'000, "640 KB"},     {9'960'000, "10 MB"},    {100'000'000, "100 MB"},
        {1'000'000'000, "1 GB"}, {2'147'483'648ULL, "2.1 GB"}, {12'500'000'000ULL, "13 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byteCountText(bytes), text) << bytes;
}

TEST(ImportFile, ExtensionIsTheLowerCasedTextAfterTheLastDot) {
    EXPECT_EQ(lowercasedExtension("/data/Survey.CSV"), "csv");
    EXPECT_EQ(lowercasedExtension("/data/archive.tar.gz"), "gz");
    EXPECT_EQ(lowercasedExtension("/data/notes"), "");
    EXPECT_EQ(lowercasedExtension("/data.dir/notes"), "");
    EXPECT_EQ(lowercasedExtension("/data/Book.XLSM"), "xlsm");
    EXPECT_EQ(lowercasedExtension("/data/report.\xC3\x84" "BC"), "\xC3\xA4" "bc");
}
