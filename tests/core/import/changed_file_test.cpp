// A file another program cuts short or rewrites while it is imported: the import ends in one
// sentence, never in a bus error, whichever thread reads the missing pages.
#include "core/import/csv_importer.h"
#include "core/import/import_file.h"
#include "core/import/import_test_hooks.h"
#include "core/import/stat_package_importer.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/core/import/dta_builder.h"
#include "tests/core/import/sav_builder.h"
#include "tests/support/temp_folder.h"

namespace zentra {
namespace {

constexpr const char* kFileChangedSentence =
    "The file changed while it was being read. Import it again once the program writing it has finished.";

// What `body` returned in a child process, or how the child ended when it returned nothing: a
// fault there fails the test instead of ending the test program. A quiet child says nothing on
// its standard error (a sanitizer's report of an expected fault).
std::string outcomeInChildProcess(const std::function<std::string()>& body, bool quiet = false) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (quiet) {
            const int nowhere = ::open("/dev/null", O_WRONLY);
            if (nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
        }
        std::string said;
        try {
            said = body();
        } catch (const std::exception& error) {
            said = error.what();
        }
        const ssize_t written = ::write(channel[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string said;
    char block[512];
    for (ssize_t n; (n = ::read(channel[0], block, sizeof block)) > 0;) said.append(block, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exited with " + std::to_string(WEXITSTATUS(status));
    return said;
}

// Rows of numbers up to about `size` bytes.
std::string changingCsvText(std::size_t size) {
    std::string text = "id,score,group\n";
    for (int row = 0; text.size() < size; ++row) {
        text += std::to_string(row) + "," + std::to_string(row % 97) + "." + std::to_string(row % 10) + "," +
                std::to_string(row % 5) + "\n";
    }
    return text;
}

// An uncompressed .sav file of one numeric variable.
std::string changingSavBytes(int rows) {
    testing::SavBuilder sav;
    sav.header(0).variable({.name = "A"}).end();
    for (int row = 0; row < rows; ++row) sav.f64(row);
    return {sav.bytes.begin(), sav.bytes.end()};
}

std::string changingDtaBytes(int rows) {
    testing::DtaBuilder dta;
    dta.vars = {{.name = "x", .type = 65526}};
    for (int row = 0; row < rows; ++row) dta.cellDouble(row);
    dta.observations = static_cast<std::uint64_t>(rows);
    const std::vector<std::uint8_t> bytes = dta.build();
    return {bytes.begin(), bytes.end()};
}

// A rewrite in place may be followed by a step that puts the file's old modification time back
// (a copy or sync that keeps times); a file may be replaced whole by another renamed over it.
enum class FileChange { cut, rewritten, rewrittenTimeKept, renamedOver };

// What another program does to the file once the import has opened it and judged its head.
void changeUnderImport(const std::filesystem::path& path, FileChange how, std::size_t keep) {
    if (how == FileChange::cut) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(keep)), 0);
        return;
    }
    if (how == FileChange::renamedOver) {
        std::filesystem::path replacement = path;
        replacement += ".new";
        std::filesystem::copy_file(path, replacement);
        ASSERT_EQ(::rename(replacement.c_str(), path.c_str()), 0);
        return;
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Its second half written anew in place: other digits in a text, other bytes in a binary file.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    const auto half = static_cast<std::size_t>(info.st_size) / 2;
    std::string rest(static_cast<std::size_t>(info.st_size) - half, '\0');
    ASSERT_EQ(::pread(fd, rest.data(), rest.size(), static_cast<off_t>(half)), static_cast<ssize_t>(rest.size()));
    const bool text = path.extension() == ".csv";
    for (char& c : rest) {
        if (c >= '0' && c <= '9') c = c == '9' ? '0' : static_cast<char>(c + 1);
        else if (!text) c = static_cast<char>(c ^ 1);
    }
    ASSERT_EQ(::pwrite(fd, rest.data(), rest.size(), static_cast<off_t>(half)), static_cast<ssize_t>(rest.size()));
    ::close(fd);
    if (how == FileChange::rewrittenTimeKept) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        ASSERT_EQ(after.st_size, before.st_size);
    }
}

// Each shape of reading a file: read whole (under 64 KB), mapped, mapped and read in parts on
// several threads (the cut then lies in the last part, past every point the parts are split at,
// and at a page's end, so that the thread reading that part meets the missing page rather than
// zeros before it), and the .sav and .dta readers; and the same once every guarded
// mapping is taken, when the file is read instead. Each is cut short or rewritten in place; a
// rewrite whose old modification time is put back, and a file renamed over the one opened (the
// file the user named is no longer the one read), count as changes too.
TEST(ChangedFile, AFileChangedWhileItIsImportedEndsInTheSentence) {
    enum class Kind { csv, sav, dta };
    struct Case {
        const char* label;
        Kind kind;
        std::string content;
        FileChange how;
        std::size_t keep = 1000;  // bytes left by a cut
        bool guardsTaken = false;
    };
    const std::string parts = changingCsvText(std::size_t{6} << 20);
    const std::vector<Case> cases = {
        {"small csv cut", Kind::csv, changingCsvText(20'000), FileChange::cut},
        {"small csv rewritten", Kind::csv, changingCsvText(20'000), FileChange::rewritten},
        {"mapped csv cut", Kind::csv, changingCsvText(600'000), FileChange::cut},
        {"mapped csv rewritten", Kind::csv, changingCsvText(600'000), FileChange::rewritten},
        {"csv in parts cut", Kind::csv, parts, FileChange::cut, (parts.size() - (64 << 10)) / 65536 * 65536},
        {"csv in parts rewritten", Kind::csv, parts, FileChange::rewritten},
        {"sav cut", Kind::sav, changingSavBytes(150'000), FileChange::cut},
        {"sav rewritten", Kind::sav, changingSavBytes(150'000), FileChange::rewritten},
        {"dta cut", Kind::dta, changingDtaBytes(150'000), FileChange::cut},
        {"dta rewritten", Kind::dta, changingDtaBytes(150'000), FileChange::rewritten},
        {"small csv rewritten, its time put back", Kind::csv, changingCsvText(20'000), FileChange::rewrittenTimeKept},
        {"csv in parts rewritten, its time put back", Kind::csv, parts, FileChange::rewrittenTimeKept},
        {"dta rewritten, its time put back", Kind::dta, changingDtaBytes(150'000), FileChange::rewrittenTimeKept},
        {"mapped csv renamed over", Kind::csv, changingCsvText(600'000), FileChange::renamedOver},
        {"csv cut with every guard taken", Kind::csv, changingCsvText(600'000), FileChange::cut, 1000, true},
    };
    const testing::TempFolder folder;
    const std::filesystem::path spare = folder.write("spare.csv", changingCsvText(100'000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const char* extension = c.kind == Kind::csv ? "data.csv" : c.kind == Kind::sav ? "data.sav" : "data.dta";
        const std::filesystem::path file = folder.write(extension, c.content);
        // Written an hour ago: a rewrite within the clock's tick would otherwise keep its time.
        const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), hourAgo, 0), 0);
        const std::string said = outcomeInChildProcess([&] {
            std::vector<ImportBuffer> held;
            {
                const FileChangeWatch holding;  // files are mapped only under a watch
                while (c.guardsTaken && held.size() < 200) held.push_back(readImportFileReleasable(spare));
            }
            setImportFileOpenedHook([&](const std::filesystem::path& opened) {
                if (opened == file) changeUnderImport(opened, c.how, c.keep);
            });
            const ImportedDataset dataset = c.kind == Kind::csv   ? CSVImporter{}.importCSV(file)
                                            : c.kind == Kind::sav ? StatPackageImporter{}.importSPSS(file)
                                                                  : StatPackageImporter{}.importStata(file);
            return "imported " + std::to_string(dataset.rowCount()) + " rows";
        });
        EXPECT_EQ(said, kFileChangedSentence);
        std::filesystem::remove(file);
    }
    // Unchanged, the same files import.
    EXPECT_EQ(CSVImporter{}.importCSV(folder.write("whole.csv", parts)).rowCount(),
              static_cast<std::size_t>(std::count(parts.begin(), parts.end(), '\n') - 1));
    EXPECT_EQ(StatPackageImporter{}.importSPSS(folder.write("whole.sav", changingSavBytes(150'000))).rowCount(), 150'000u);
    EXPECT_EQ(StatPackageImporter{}.importStata(folder.write("whole.dta", changingDtaBytes(150'000))).rowCount(), 150'000u);
}

// The handler that turns a bus error in a mapped import file into zeros leaves every other bus
// error to what handled it before: the process still ends there.
TEST(ChangedFile, ABusErrorOutsideAnImportStillEndsTheProcess) {
    const testing::TempFolder folder;
    const std::filesystem::path imported = folder.write("mapped.csv", changingCsvText(100'000));
    const std::filesystem::path other = folder.write("other.bin", std::string(std::size_t{1} << 16, 'x'));
    const std::string said = outcomeInChildProcess([&]() -> std::string {
        CSVImporter{}.importCSV(imported);  // maps the file, so the handler is in place
        const int fd = ::open(other.c_str(), O_RDONLY);
        const auto* bytes =
            static_cast<const volatile char*>(::mmap(nullptr, std::size_t{1} << 16, PROT_READ, MAP_PRIVATE, fd, 0));
        if (::truncate(other.c_str(), 0) != 0) return "not cut";
        return "read past the end: " + std::to_string(bytes[std::size_t{1} << 15]);
    }, true);
    EXPECT_TRUE(said.starts_with("ended by signal") || said.starts_with("exited with")) << said;
}

// A file rewritten in place between two passes of its reader over the mapped bytes: the first
// measured what the second reads (the decoded length of a text in a single-byte encoding, the
// dictionary of a .sav or .dta). The rewrite turns ASCII bytes near the end into bytes whose UTF-8
// is longer (0xE9 "é", 0x80 "€"), so a second pass trusting the first would write past what was
// made for it. Each ends in the sentence.
TEST(ChangedFile, AFileRewrittenBetweenTheReadersPassesEndsInTheSentence) {
    enum class Kind { csv, sav, dta };
    struct Case {
        const char* label;
        Kind kind;
        std::string content;
        char longer;  // what the rewrite writes over ASCII letters and digits
    };
    // Rows of numbers after a header that is no UTF-8: large enough to be decoded in parts on
    // several threads, or in one piece.
    const auto singleByteCsv = [](const char* header, std::size_t size) {
        std::string text = changingCsvText(size);
        return header + text.substr(text.find('\n'));
    };
    // Text cells of eight letters beside a number.
    const auto savWithTexts = [](int rows) {
        testing::SavBuilder sav;
        sav.header(0).variable({.name = "A"}).variable({.name = "S", .type = 8}).end();
        for (int row = 0; row < rows; ++row) sav.f64(row).text("abcdefgh", 8);
        return std::string(sav.bytes.begin(), sav.bytes.end());
    };
    const auto dtaWithTexts = [](int rows) {
        testing::DtaBuilder dta;
        dta.vars = {{.name = "x", .type = 65526}, {.name = "s", .type = 8}};
        for (int row = 0; row < rows; ++row) {
            dta.cellDouble(row);
            dta.cellText("abcdefgh", 8);
        }
        dta.observations = static_cast<std::uint64_t>(rows);
        const std::vector<std::uint8_t> bytes = dta.build();
        return std::string(bytes.begin(), bytes.end());
    };
    const std::vector<Case> cases = {
        {"Latin-1 csv decoded in parts", Kind::csv, singleByteCsv("id,caf\xE9,group", std::size_t{6} << 20), '\xE9'},
        {"Windows-1252 csv decoded in one piece", Kind::csv, singleByteCsv("id,\x80,group", 600'000), '\x80'},
        {"sav", Kind::sav, savWithTexts(20'000), '\xE9'},
        {"dta", Kind::dta, dtaWithTexts(20'000), '\x80'},
    };
    const testing::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const char* name = c.kind == Kind::csv ? "text.csv" : c.kind == Kind::sav ? "text.sav" : "text.dta";
        const std::filesystem::path file = folder.write(name, c.content);
        const std::string said = outcomeInChildProcess([&] {
            bool rewritten = false;
            setImportBetweenPassesHook([&] {
                if (rewritten) return;
                rewritten = true;
                // The last eighth of the file, its letters and digits made longer.
                const int fd = ::open(file.c_str(), O_RDWR);
                std::string last(c.content.size() / 8, '\0');
                const auto at = static_cast<off_t>(c.content.size() - last.size());
                if (fd < 0 || ::pread(fd, last.data(), last.size(), at) != static_cast<ssize_t>(last.size())) return;
                for (char& byte : last) {
                    if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z')) byte = c.longer;
                }
                if (::pwrite(fd, last.data(), last.size(), at) != static_cast<ssize_t>(last.size())) return;
                ::close(fd);
            });
            const ImportedDataset dataset = c.kind == Kind::csv   ? CSVImporter{}.importCSV(file)
                                            : c.kind == Kind::sav ? StatPackageImporter{}.importSPSS(file)
                                                                  : StatPackageImporter{}.importStata(file);
            return std::string(rewritten ? "rewritten, " : "not rewritten, ") + "imported " +
                   std::to_string(dataset.rowCount()) + " rows";
        });
        EXPECT_EQ(said, kFileChangedSentence);
        std::filesystem::remove(file);
    }
}

// A bus error the guard has no mapping for goes back to the action before it, which runs as it
// was installed: a handler that asked to be reset once it ran (as crash reporters do) and
// returns is called once, and the fault then ends the process. The guard's handler is installed
// once a process, after the reporter here: the test runs in a process started afresh.
TEST(ChangedFile, ABusErrorOutsideAnImportIsLeftToThePreviousHandlerOnce) {
    const testing::TempFolder folder;
    const std::filesystem::path imported = folder.write("mapped.csv", changingCsvText(100'000));
    const std::filesystem::path other = folder.write("other.bin", std::string(std::size_t{1} << 16, 'x'));
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction reporter {};
            reporter.sa_sigaction = [](int, siginfo_t*, void*) {
                static int calls = 0;
                if (++calls > 1) {
                    constexpr char again[] = "reporter called again\n";
                    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, again, sizeof again - 1);
                    ::_exit(3);  // called on every repeat of the fault, which would never end
                }
                constexpr char once[] = "reporter called\n";
                [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, once, sizeof once - 1);
            };
            reporter.sa_flags = SA_SIGINFO | SA_RESETHAND;
            sigemptyset(&reporter.sa_mask);
            ::sigaction(SIGBUS, &reporter, nullptr);
            CSVImporter{}.importCSV(imported);  // maps the file, so the guard's handler is in place
            const int fd = ::open(other.c_str(), O_RDONLY);
            const auto* bytes = static_cast<const volatile char*>(
                ::mmap(nullptr, std::size_t{1} << 16, PROT_READ, MAP_PRIVATE, fd, 0));
            if (::truncate(other.c_str(), 0) != 0) ::_exit(4);
            ::_exit(bytes[std::size_t{1} << 15] == 'x' ? 5 : 6);
        },
        ::testing::KilledBySignal(SIGBUS), "reporter called\n");
    GTEST_FLAG_SET(death_test_style, style);
}

// Bytes asked for outside a watch would not be told to have changed: the file is read, not
// mapped, and a file cut short afterwards leaves them whole.
TEST(ChangedFile, AFileAskedForOutsideAWatchIsReadNotMapped) {
    const testing::TempFolder folder;
    const std::string content = changingCsvText(std::size_t{1} << 20);
    const std::filesystem::path file = folder.write("unwatched.csv", content);
    const std::string said = outcomeInChildProcess([&]() -> std::string {
        const ImportBuffer bytes = readImportFileReleasable(file);
        if (::truncate(file.c_str(), 0) != 0) return "not cut";
        const std::string_view read = bytes.bytes();
        return read == content ? "whole"
                               : "differs, " + std::to_string(std::count(read.begin(), read.end(), '\0')) + " zeros";
    });
    EXPECT_EQ(said, "whole");
}

}  // namespace
}  // namespace zentra
