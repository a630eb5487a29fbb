/*
 * Exercises the ZIP reader through four calls: extracting to a folder, listing names, fetching one
 * entry's bytes and cleaning a path. Archives are either fixture files on disk or byte vectors
 * assembled in memory, where single header fields can be set to wrong values. Most failure tests
 * go through extractError, which turns a thrown ZipError into its text, and compare the whole
 * sentence, so rewording a message in the reader breaks them. The tests share only the fixture
 * folder path and can run in any order.
 */
#include "core/import/zip_archive_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/core/import/zip_test_support.h"

namespace fs = std::filesystem;
using zentra::ZipArchiveReader::Bytes;
using zentra::ZipArchiveReader::ZipError;
using zentra::ZipArchiveReader::ZipLimits;
using namespace zentra::testsupport;
namespace Zip = zentra::ZipArchiveReader;

namespace {

const fs::path zipFixtures = fs::path(ZENTRA_FIXTURES_DIR) / "xlsx";

std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Catches ZipError alone, so a filesystem error or other exception leaves the helper and fails the
// calling test. A successful extraction returns "no error", which then shows up as the actual
// value in the failed comparison.
std::string extractError(const fs::path& archive, const ZipLimits& limits = {}) {
    ScratchFolder scratch;
    try {
        Zip::extract(archive, scratch.path() / "out", limits);
    } catch (const ZipError& error) {
        return error.what();
    }
    return "no error";
}

std::string extractError(const std::vector<std::uint8_t>& archive, const ZipLimits& limits = {}) {
    ScratchFolder scratch;
    try {
        Zip::extract(archive, scratch.path() / "out", limits);
    } catch (const ZipError& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace

// mixed.zip is written by Python's zipfile: stored and deflated entries, a folder entry, an
// empty entry, a UTF-8 name and an archive comment.
TEST(ZipArchiveReader, ExtractsStoredDeflatedAndNestedEntries) {
    ScratchFolder scratch;
    Zip::extract(zipFixtures / "mixed.zip", scratch.path());
    EXPECT_EQ(readText(scratch.path() / "folder/inner/stored.txt"), "stored text");
    std::string deflated;
    // 200 repeats of nine characters give 1800 bytes, with the trailing space kept on the last
    // repeat.
    for (int i = 0; i < 200; ++i) deflated += "deflated ";
    EXPECT_EQ(readText(scratch.path() / "deflated.txt"), deflated);
    // An empty entry must still create a file, not be skipped.
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / "empty.txt"));
    EXPECT_EQ(fs::file_size(scratch.path() / "empty.txt"), 0u);
    EXPECT_EQ(readText(scratch.path() / "caf\xC3\xA9.txt"), "accent");
}

TEST(ZipArchiveReader, ReadsEntriesFromBytesInMemory) {
    const std::string text = readText(zipFixtures / "mixed.zip");
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The vector comparison also fixes the order of the names, and shows that a folder entry is
    // listed with its trailing slash.
    EXPECT_EQ(Zip::entryNames(bytes),
              (std::vector<std::string>{"folder/", "folder/inner/stored.txt", "deflated.txt",
                                        "empty.txt", "caf\xC3\xA9.txt"}));
    EXPECT_EQ(asText(*Zip::entryData(bytes, "folder/inner/stored.txt")), "stored text");
    // An empty entry yields a value of size 0, whereas an unknown name yields no value at all;
    // callers can tell the two apart.
    EXPECT_EQ(Zip::entryData(bytes, "empty.txt")->size(), 0u);
    EXPECT_FALSE(Zip::entryData(bytes, "missing.txt").has_value());
    // Names match exactly: no path clean-up on lookup.
    EXPECT_FALSE(Zip::entryData(bytes, "folder//inner/stored.txt").has_value());
    EXPECT_EQ(asText(*Zip::entryData(zipFixtures / "mixed.zip", "caf\xC3\xA9.txt")), "accent");
}

TEST(ZipArchiveReader, HostileAndDamagedArchivesGiveTheirMessages) {
    // Each row pairs a fixture with the complete expected message. The size 4294967294 is one
    // below 0xFFFFFFFF, the value that marks a ZIP64 field, so that row reaches the 1 GiB entry
    // limit instead of the ZIP64 refusal.
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"not_a_zip.xlsx", "The file is not a ZIP archive."},
        {"zip64_marker.zip",
         "The archive uses an unsupported feature. ZIP64 archives are not supported."},
        {"bzip2_entry.zip",
         "The archive uses an unsupported feature. Compression method 12 in data.txt."},
        {"traversal_dotdot.zip", "The archive is damaged. Entry name escapes the archive: ../evil.txt"},
        {"traversal_absolute.zip",
         "The archive is damaged. Entry name escapes the archive: /tmp/evil.txt"},
        {"truncated_directory.zip", "The archive is damaged. Central directory record is malformed."},
        {"truncated_name.zip", "The archive is damaged. Central directory record is truncated."},
        {"truncated_entry.zip", "The archive is damaged. Entry data is truncated for data.txt."},
        {"short_inflate.zip", "The archive is damaged. Could not decompress data.txt."},
        {"long_inflate.zip", "The archive is damaged. Could not decompress data.txt."},
        {"absurd_size.zip",
         "The archive is damaged. Entry data.txt unpacks to 4294967294 bytes, more than the "
         "limit of 1 GiB."},
        {"bomb.zip",
         "The archive is damaged. Entry zeros.bin is compressed more than 200 to 1, as in a zip "
         "bomb."},
        {"overlap_bomb.zip",
         "The archive is damaged. The archive unpacks to more than 200 times its size, as in a "
         "zip bomb."},
    };
    for (const auto& c : cases) {
        // All rows fail on the same source line, so the trace adds the fixture name to tell them
        // apart.
        SCOPED_TRACE(c.file);
        EXPECT_EQ(extractError(zipFixtures / c.file), c.message);
    }
}

TEST(ZipArchiveReader, TraversalWritesNothingOutsideTheDestination) {
    ScratchFolder scratch;
    const fs::path destination = scratch.path() / "deep" / "out";
    EXPECT_THROW(Zip::extract(zipFixtures / "traversal_dotdot.zip", destination), ZipError);
    // From deep/out, the entry ../evil.txt would land in deep/evil.txt. The next check rules out
    // the other outcome, where the ".." is dropped and the file is written inside the destination.
    EXPECT_FALSE(fs::exists(scratch.path() / "deep" / "evil.txt"));
    EXPECT_FALSE(fs::exists(destination / "evil.txt"));
}

TEST(ZipArchiveReader, SanitizedPathKeepsOnlyNamesInsideTheFolder) {
    // Empty segments inside or at the end of a path are dropped, but "." segments stay.
    EXPECT_EQ(Zip::sanitizedPath("a//b/c.xml"), "a/b/c.xml");
    EXPECT_EQ(Zip::sanitizedPath("a/b/"), "a/b");
    EXPECT_EQ(Zip::sanitizedPath("./a"), "./a");
    EXPECT_EQ(Zip::sanitizedPath("..\\x"), "..\\x");  // a backslash is an ordinary character
    EXPECT_EQ(Zip::sanitizedPath("a..b/..c"), "a..b/..c");
    // Refused are a leading slash, a ".." segment at any position, and input with no name left in
    // it. Only a whole segment equal to ".." counts, which is why "a..b/..c" passes above.
    for (const char* refused : {"/x", "../x", "a/../b", "a/..", "", "//", "///"}) {
        EXPECT_EQ(Zip::sanitizedPath(refused), std::nullopt) << refused;
    }
    // The explicit length 5 keeps the NUL and what follows it; built from a plain C string, the
    // view would end after "..".
    EXPECT_EQ(Zip::sanitizedPath(std::string_view("..\0/x", 5)), std::nullopt);
}

TEST(ZipArchiveReader, InMemoryArchivesCoverTheRemainingFailures) {
    const auto big = std::string(3000, 'x');
    // A local header offset that points past the end.
    auto misplaced = zipEntry("a.txt", "hi");
    misplaced.localOffset = 5000;
    EXPECT_EQ(extractError(buildZip({misplaced})),
              "The archive is damaged. Local file header is malformed for a.txt.");
    // A DEFLATE stream whose bytes all arrive but whose final block never closes.
    auto open = zipEntry("open.txt", big);
    open.finishStream = false;
    EXPECT_EQ(extractError(buildZip({open})),
              "The archive is damaged. Could not decompress open.txt.");
    // A method this reader does not know.
    EXPECT_EQ(extractError(buildZip({zipEntry("lz.bin", "abc", 14)})),
              "The archive uses an unsupported feature. Compression method 14 in lz.bin.");
    // The end record that closes a ZIP archive takes at least 22 bytes, so 21 bytes cannot hold
    // one.
    EXPECT_EQ(extractError(std::vector<std::uint8_t>(21, 0)), "The file is not a ZIP archive.");

    ZipLimits small;
    small.maxEntryCount = 2;
    EXPECT_EQ(extractError(buildZip({zipEntry("a", "1"), zipEntry("b", "2"), zipEntry("c", "3")}),
                           small),
              "The archive is damaged. The archive lists 3 entries, more than the limit of 2.");
    // Resetting to the defaults leaves one limit tightened at a time, so the message can come only
    // from that limit.
    small = {};
    small.maxTotalBytes = 5000;
    // Each entry unpacks to 3000 bytes, below 5000 on its own; the sum of 6000 goes over.
    EXPECT_EQ(extractError(buildZip({zipEntry("a", big), zipEntry("b", big)}), small),
              "The archive is damaged. The archive unpacks to more than the limit of 5000 bytes.");
    // Stored copies of one packed entry that each declare an unpacked size of 0 still count.
    auto storedA = zipEntry("a", big, 0);
    // Adding up declared sizes would give 0 and pass, so the total has to count the 3000 stored
    // bytes of each entry.
    storedA.declaredSize = 0;
    auto storedB = storedA;
    storedB.name = "b";
    // Offset 0 points b at the local header of a, so both directory records lead to the same data.
    storedB.localOffset = 0;
    EXPECT_EQ(extractError(buildZip({storedA, storedB}), small),
              "The archive is damaged. The archive unpacks to more than the limit of 5000 bytes.");
    small = {};
    small.maxEntryBytes = 2000;
    EXPECT_EQ(extractError(buildZip({zipEntry("a", big)}), small),
              "The archive is damaged. Entry a unpacks to 3000 bytes, more than the limit of 2000 "
              "bytes.");
}

TEST(ZipArchiveReader, LaterEntryWithTheSamePathWinsAndEmptyArchiveIsFine) {
    ScratchFolder scratch;
    // The names x/a.txt and x//a.txt differ but clean to the same path, so the second write
    // replaces the first. The folder entry x/ comes last, when that folder already exists, and
    // must leave its content alone.
    const auto archive = buildZip(
        {zipEntry("x/a.txt", "first", 0), zipEntry("x//a.txt", "second"), zipEntry("x/", "")});
    Zip::extract(archive, scratch.path());
    EXPECT_EQ(readText(scratch.path() / "x/a.txt"), "second");
    EXPECT_TRUE(Zip::entryNames(buildZip({})).empty());
    // A name with invalid UTF-8 is decoded with a replacement character.
    EXPECT_EQ(Zip::entryNames(buildZip({zipEntry("bad\xFFname", "z")})),
              std::vector<std::string>{"bad\xEF\xBF\xBDname"});
}

TEST(ZipArchiveReader, MissingArchiveFileIsAFileSystemError) {
    ScratchFolder scratch;
    // Calls extract directly because a filesystem error would pass straight through extractError.
    // A missing file is thus reported differently from a damaged archive.
    EXPECT_THROW(Zip::extract(scratch.path() / "nope.zip", scratch.path() / "out"),
                 fs::filesystem_error);
}
