// A user refused for memory frees what the sentence says and imports again: the need it states
// must let the file in. Followed from a budget of 1 byte, each refusal's figure with a twentieth
// more (what the process's own growth may take) as the next budget, every shape the guards know
// is let in within two refusals, and a need said to be "about" a figure is never refused at it.
#include "core/import/csv_importer.h"
#include "core/import/import_charge.h"
#include "core/import/import_file.h"
#include "core/import/stat_package_importer.h"
#include "core/import/xlsx_importer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/core/import/dta_builder.h"
#include "tests/core/import/memory_sentence.h"
#include "tests/core/import/sav_builder.h"
#include "tests/core/import/zip_test_support.h"
#include "tests/support/temp_folder.h"

using namespace zentra;
namespace fs = std::filesystem;
using zentra::testing::TempFolder;
using zentra::testing::digitsThen;

namespace {

// A row of `columns` cells `cell`.
std::string row(const std::string& cell, int columns) {
    std::string text;
    for (int c = 0; c < columns; ++c) text += cell + (c + 1 < columns ? "," : "\n");
    return text;
}

std::string bytesOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

struct Shape {
    const char* name;
    std::string file;   // its name
    std::string bytes;  // its content
};

std::vector<Shape> shapes() {
    constexpr std::size_t kHead = std::size_t{1} << 20;
    std::vector<Shape> all = {
        // Rows past the head that hold more than the head's: padded, turned to texts, widened.
        {"short rows after the head", "short.csv", digitsThen(200, kHead, 100'000, "1\n")},
        {"a total line of texts", "total.csv", digitsThen(100, 2 * kHead, 1, row("x", 100))},
        {"a total line of texts, read in parts", "total_parts.csv", digitsThen(100, 9 * kHead, 1, row("x", 100))},
        {"one-letter cells after a head of digits", "letters.csv", digitsThen(100, kHead, 30'000, row("a", 100))},
        {"one-digit columns widened in the last row, read in parts", "widened.csv",
         digitsThen(100, 3 * kHead, 1, row("123456789012345", 100))},
        // Ten one-digit columns, then rows of one cell, then a row of ten 15-digit numbers.
        {"ten columns padded, then widened", "ten.csv",
         digitsThen(10, kHead, 200'000, "1\n") + row("123456789012345", 10)},
        // A 1,000-column header over rows of one cell.
        {"padded rows under a wide header", "padded.csv", digitsThen(1000, kHead, 20'000, "1\n")},
        {"ragged rows", "ragged.csv", "a,b,c\n" + [] {
             std::string rows;
             for (int r = 0; r < 200'000; ++r) rows += "1,2\n";
             return rows;
         }()},
        // Decoded first: the file and its text in UTF-8 are held at once.
        {"numbers with one ISO-8859-1 byte in the header", "latin1.csv", "\xE9" + digitsThen(100, 3 * kHead, 1, row("5", 100))},
        {"Windows-1252 texts, each a euro sign", "euro.csv", "name,price\n" + [] {
             std::string rows;
             for (int r = 0; r < 200'000; ++r) rows += "\x80\x80\x80 " + std::to_string(r % 100) + "," + std::to_string(r % 7) + "\n";
             return rows;
         }()},
        {"numbers beside short texts", "survey.csv", "a,b,c,d\n" + [] {
             std::string rows;
             for (int r = 0; rows.size() < (std::size_t{3} << 20); ++r) {
                 rows += std::to_string(r % 10) + "," + std::to_string(r % 97) + ",x" + std::to_string(r % 13) + ",\n";
             }
             return rows;
         }()},
    };
    // Ten one-digit columns, then 600,000 full rows of them and a last row that widens every
    // column, or turns it to texts.
    all.push_back({"600,000 rows, then ten 15-digit numbers", "lasthuge.csv",
                   digitsThen(10, kHead, 600'000, row("1", 10)) + row("123456789012345", 10)});
    all.push_back({"600,000 rows, then ten letters", "lastletters.csv", digitsThen(10, kHead, 600'000, row("1", 10)) + row("a", 10)});
    // UTF-16 with its mark: decoded whole before its rows are read.
    all.push_back({"UTF-16 numbers beside texts", "utf16.csv", [] {
                       std::string utf8 = "name,n\n";
                       for (int r = 0; utf8.size() < (std::size_t{1} << 20); ++r) utf8 += "k" + std::to_string(r % 50) + "," + std::to_string(r) + "\n";
                       std::string wide = "\xFF\xFE";
                       for (const char c : utf8) wide += std::string{c, '\0'};
                       return wide;
                   }()});
    // Small enough to be its own head, its one byte past ASCII (ISO-8859-1) in a last line
    // without a line end.
    all.push_back({"one ISO-8859-1 byte in an unended last line", "lastline.csv",
                   digitsThen(20, 300'000, 0, "") + "caf\xE9"});
    // Windows-1252, its first accented byte past the head, read in parts once decoded.
    all.push_back({"Windows-1252 texts accented past the head", "late1252.csv", "name,n\n" + [] {
                       std::string rows;
                       for (int r = 0; rows.size() < (std::size_t{4} << 20); ++r) {
                           rows += (rows.size() > (std::size_t{3} << 19) ? "caf\xE9 " : "cafe ") + std::to_string(r % 1000) + "," +
                                   std::to_string(r % 9) + "\n";
                       }
                       return rows;
                   }()});
    // A workbook whose cells name 100,000 shared strings: they are held as texts, and copied
    // into the cells.
    all.push_back({".xlsx of many shared strings", "shared.xlsx", [] {
                       using zentra::testsupport::zipEntry;
                       std::string strings = "<sst>", rows = R"(<row r="1"><c t="inlineStr"><is><t>n</t></is></c><c t="inlineStr"><is><t>s</t></is></c></row>)";
                       for (int r = 0; r < 100'000; ++r) {
                           strings += "<si><t>answer " + std::to_string(r) + "</t></si>";
                           rows += "<row><c><v>" + std::to_string(r) + "</v></c><c t=\"s\"><v>" + std::to_string(r) + "</v></c></row>";
                       }
                       return bytesOf(zentra::testsupport::buildZip(
                           {zipEntry("xl/workbook.xml", R"(<workbook xmlns:r="urn:r"><sheets><sheet name="S" r:id="r1"/></sheets></workbook>)"),
                            zipEntry("xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="r1" Target="worksheets/s.xml"/></Relationships>)"),
                            zipEntry("xl/sharedStrings.xml", strings + "</sst>"),
                            zipEntry("xl/worksheets/s.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>")}));
                   }()});
    zentra::testing::SavBuilder sav;
    sav.header(0).variable({.name = "A"}).variable({.name = "B"}).end();
    zentra::testing::DtaBuilder dta;
    dta.vars = {{.name = "x", .type = 65526}, {.name = "y", .type = 65526}};
    for (int r = 0; r < 50'000; ++r) {
        sav.f64(r % 7).f64(r);
        dta.cellDouble(r % 5);
        dta.cellDouble(r);
    }
    dta.observations = 50'000;
    all.push_back({".sav of numbers", "numbers.sav", bytesOf(sav.bytes)});
    all.push_back({".dta of numbers", "numbers.dta", bytesOf(dta.build())});
    // A strL named by every observation: its copies are far more than the file.
    zentra::testing::DtaBuilder strl = zentra::testing::longStringInEveryCell(400, 20'000);
    all.push_back({".dta with a long string in every cell", "notes.dta", bytesOf(strl.build())});
    return all;
}

// The import of `file` with `availableBytes` of memory, through the importer its extension names.
void importWith(const fs::path& file, std::uint64_t availableBytes) {
    const std::string extension = lowercasedExtension(file);
    if (extension == "sav") {
        (void)StatPackageImporter{}.importSPSS(file, availableBytes);
    } else if (extension == "dta") {
        (void)StatPackageImporter{}.importStata(file, availableBytes);
    } else if (extension == "xlsx") {
        (void)XLSXImporter{}.importXLSX(file, availableBytes);
    } else {
        (void)CSVImporter{CSVParser{}, VariableClassifier{}}.importCSV(file, availableBytes);
    }
}

// One attempt of the chain: the sentence of a refusal, or nothing where the file was let in.
using Attempt = std::function<std::optional<std::string>(std::uint64_t budget)>;

// Follows the refusals from a budget of 1 byte, each figure with a twentieth more as the next
// budget: the file must be in within two refusals, and no "about" figure may be refused.
void followTheSentences(const Attempt& attempt) {
    std::uint64_t budget = 1;
    bool about = false;  // the last refusal said "about"
    std::string chain;   // the budgets and sentences so far
    for (int refusals = 0;; ++refusals) {
        const std::optional<std::string> refused = attempt(budget);
        if (!refused) return;
        chain += "\n" + std::to_string(budget) + ": " + *refused;
        if (about) ADD_FAILURE() << "refused at its stated need \u00d7 1.05:" << chain;
        if (refusals == 2) {
            ADD_FAILURE() << "refused a third time:" << chain;
            return;
        }
        const auto figure = zentra::testing::statedFigure(*refused);
        if (!figure) {
            ADD_FAILURE() << "no need stated:" << chain;
            return;
        }
        about = !figure->atLeast;
        budget = static_cast<std::uint64_t>(std::ceil(static_cast<double>(figure->bytes) * 1.05));
    }
}

}  // namespace

TEST(StatedNeed, FollowingTheSentencesLetsEveryShapeInWithinTwoRefusals) {
    TempFolder folder;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const fs::path file = folder.write(shape.file, shape.bytes);
        followTheSentences([&](std::uint64_t budget) -> std::optional<std::string> {
            try {
                importWith(file, budget);
                return std::nullopt;
            } catch (const ImportFileError& error) {
                EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge) << error.what();
                return std::string(error.what());
            }
        });
    }
}

// The rows' whole need, weighed in parts side by side (each in a process of its own), is what
// one pass over the text weighs: whatever the part a column turns to texts in, widens in or
// holds its exponent forms in.
TEST(StatedNeed, TheWholeNeedWeighedInPartsIsWhatOnePassWeighs) {
    constexpr std::size_t kHead = std::size_t{1} << 20;
    const std::string survey = [] {
        std::string text = "a,b,c,d\n";
        for (int r = 0; text.size() < (std::size_t{3} << 20); ++r) {
            text += std::to_string(r % 10) + "," + (r % 40 == 7 ? "NA" : std::to_string(r % 5)) + ",\"x, " +
                    std::to_string(r % 13) + "\"," + (r % 100 == 0 ? "9e-04" : "0.25") + "\n";
        }
        return text;
    }();
    const struct {
        const char* name;
        std::string text;
    } texts[] = {
        {"a last row of letters", digitsThen(20, 3 * kHead, 1, row("a", 20))},
        {"a row of letters in the middle", digitsThen(20, kHead, 20'000, row("1", 20)) + row("b", 20) + digitsThen(20, kHead, 0, "")},
        {"a last row of 15-digit numbers", digitsThen(20, 3 * kHead, 1, row("123456789012345", 20))},
        {"short rows after a head of digits", digitsThen(50, kHead, 400'000, "1\n")},
        {"markers, quoted texts and exponent forms throughout", survey},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        for (const bool inParts : {false, true}) {
            const auto onePass = wholeTextBeyond(text, ',', 2.0, inParts);
            ASSERT_TRUE(onePass.has_value());
            const auto sideBySide = wholeTextBeyond(text, ',', 2.0, inParts, 4);
            ASSERT_TRUE(sideBySide.has_value());
            EXPECT_NEAR(*sideBySide, *onePass, 1e-6 * std::max(1.0, *onePass)) << "in parts: " << inParts;
        }
    }
}

// The weighing's processes are forked while other threads of this one allocate and free: none
// waits on a lock such a thread held at the fork, and each weighs what one pass weighs.
TEST(StatedNeed, TheWholeNeedIsWeighedInProcessesBesideThreadsThatAllocate) {
    const std::string text = digitsThen(20, std::size_t{3} << 20, 1, row("a", 20));
    const auto onePass = wholeTextBeyond(text, ',', 2.0, true);
    ASSERT_TRUE(onePass.has_value());
    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    for (int t = 0; t < 3; ++t) {
        busy.emplace_back([&done] {
            while (!done.load()) {
                std::vector<std::string> held;
                for (int i = 0; i < 64; ++i) held.emplace_back(static_cast<std::size_t>(100 + 97 * i), 'x');
            }
        });
    }
    for (int round = 0; round < 10; ++round) {
        const auto sideBySide = wholeTextBeyond(text, ',', 2.0, true, 4);
        ASSERT_TRUE(sideBySide.has_value());
        EXPECT_NEAR(*sideBySide, *onePass, 1e-6 * std::max(1.0, *onePass));
    }
    done.store(true);
    for (std::thread& thread : busy) thread.join();
}

// The same under a real address-space limit, each attempt in a process of its own started
// afresh (so that what this process mapped before does not count): the first with a few MB of
// room past what that process takes once started, each next one with the limit the sentence
// names as the need, and a twentieth more. A sanitizer reserves terabytes of address space, so
// this runs in plain builds only (the CI runs it in such a build of this program).
TEST(StatedNeed, UnderARealAddressSpaceLimitFollowingTheSentencesLetsEveryShapeIn) {
#ifdef ZENTRA_SANITIZED
    GTEST_SKIP() << "a sanitizer's own address space leaves no limit to test";
#else
    constexpr std::uint64_t kAboveStart = std::uint64_t{3} << 20;
    TempFolder folder;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const fs::path file = folder.write(shape.file, shape.bytes);
        bool first = true;
        followTheSentences([&](std::uint64_t budget) -> std::optional<std::string> {
            int channel[2];
            if (::pipe(channel) != 0) return "no pipe";
            const std::string limit = first ? "+" + std::to_string(kAboveStart) : std::to_string(budget);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(channel[0]);
                if (::dup2(channel[1], 3) < 0) ::_exit(4);
                ::setenv("ZENTRA_LIMITED_IMPORT_FILE", file.c_str(), 1);
                ::setenv("ZENTRA_LIMITED_IMPORT_LIMIT", limit.c_str(), 1);
                const int quiet = ::open("/dev/null", O_WRONLY);
                if (quiet >= 0) ::dup2(quiet, 1);
                ::execl("/proc/self/exe", "core_import_tests", "--gtest_also_run_disabled_tests",
                        "--gtest_filter=StatedNeed.DISABLED_OneImportUnderTheLimitItIsGiven", static_cast<char*>(nullptr));
                ::_exit(5);
            }
            ::close(channel[1]);
            first = false;
            std::string message;
            char block[4096];
            for (ssize_t n; (n = ::read(channel[0], block, sizeof block)) > 0;) message.append(block, static_cast<std::size_t>(n));
            ::close(channel[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && message.empty()) return std::nullopt;
            return message.empty() ? "(the process ended without a sentence, status " + std::to_string(status) + ")" : message;
        });
    }
#endif
}

// One attempt of the test above, in the process it starts: sets the limit it is given (with a
// leading '+': that much past what the process takes now), imports the file and writes the
// sentence of a refusal to descriptor 3.
TEST(StatedNeed, DISABLED_OneImportUnderTheLimitItIsGiven) {
    const char* file = std::getenv("ZENTRA_LIMITED_IMPORT_FILE");
    const char* given = std::getenv("ZENTRA_LIMITED_IMPORT_LIMIT");
    if (!file || !given) GTEST_SKIP() << "run by UnderARealAddressSpaceLimitFollowingTheSentencesLetsEveryShapeIn";
    std::uint64_t limit = std::strtoull(given + (given[0] == '+' ? 1 : 0), nullptr, 10);
    if (given[0] == '+') {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        limit += pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    }
    const struct rlimit cap {limit, limit};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &cap), 0);
    std::string message;
    try {
        importWith(file, std::uint64_t{1} << 50);
        return;
    } catch (const std::exception& error) {
        message = error.what();
    }
    (void)!::write(3, message.data(), message.size());
}
