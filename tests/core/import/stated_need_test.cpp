// A user refused for memory frees what the sentence says and imports again: the need it states
// must let the file in. Followed from a budget of 1 byte, each refusal's figure with a twentieth
// more (what the process's own growth may take) as the next budget, every shape the guards know
// is let in within two refusals, and a need said to be "about" a figure is never refused at it.
#include "core/import/csv_importer.h"
#include "core/import/import_file.h"
#include "core/import/stat_package_importer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/core/import/dta_builder.h"
#include "tests/core/import/memory_sentence.h"
#include "tests/core/import/sav_builder.h"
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

// The same under the process's real address-space limit, each attempt in a child of its own: the
// first with 1 byte of room past what the child takes, each next one with the limit the
// sentence names as the need, and a twentieth more. A sanitizer reserves terabytes of address
// space, so this runs in plain builds only.
TEST(StatedNeed, UnderARealAddressSpaceLimitFollowingTheSentencesLetsEveryShapeIn) {
#ifdef ZENTRA_SANITIZED
    GTEST_SKIP() << "a sanitizer's own address space leaves no limit to test";
#else
    TempFolder folder;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const fs::path file = folder.write(shape.file, shape.bytes);
        bool first = true;
        followTheSentences([&](std::uint64_t budget) -> std::optional<std::string> {
            int channel[2];
            if (::pipe(channel) != 0) return "no pipe";
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(channel[0]);
                std::uint64_t pages = 0;
                std::ifstream("/proc/self/statm") >> pages;
                const rlim_t limit = first ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + budget : budget;
                const struct rlimit cap {limit, limit};
                if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
                std::string message;
                try {
                    importWith(file, std::uint64_t{1} << 50);
                    ::_exit(0);
                } catch (const std::exception& error) {
                    message = error.what();
                }
                (void)!::write(channel[1], message.data(), message.size());
                ::_exit(1);
            }
            ::close(channel[1]);
            first = false;
            std::string message;
            char block[4096];
            for (ssize_t n; (n = ::read(channel[0], block, sizeof block)) > 0;) message.append(block, static_cast<std::size_t>(n));
            ::close(channel[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
            return message.empty() ? std::string("(the child ended without a sentence)") : message;
        });
    }
#endif
}
