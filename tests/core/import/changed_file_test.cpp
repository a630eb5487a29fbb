// A file another program cuts short or rewrites while it is imported: the import ends in one
// sentence, never in a bus error, whichever thread reads the missing pages.
#include "core/import/csv_importer.h"
#include "core/import/import_file.h"
#include "core/import/import_test_hooks.h"
#include "core/import/spreadsheet_importer.h"
#include "core/import/stat_package_importer.h"
#include "core/import/xlsx_importer.h"
#include "core/model/usable_cores.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/core/import/dta_builder.h"
#include "tests/core/import/sav_builder.h"
#include "tests/core/import/zip_test_support.h"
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

// A workbook of one sheet, its entries stored: a header and rows of numbers, which a rewrite of
// its digits changes without damaging the archive.
std::string changingXlsxBytes(int rows) {
    std::string sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>id</t></is></c>"
                        "<c r=\"B1\" t=\"inlineStr\"><is><t>score</t></is></c></row>";
    for (int row = 2; row <= rows + 1; ++row) {
        const std::string r = std::to_string(row);
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r + "\"><v>" +
                 std::to_string(row % 97) + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::vector<std::uint8_t> bytes = testsupport::buildZip(
        {testsupport::zipEntry("xl/workbook.xml", R"(<workbook xmlns:r="urn:r"><sheets><sheet name="S" r:id="r1"/></sheets></workbook>)", 0),
         testsupport::zipEntry("xl/_rels/workbook.xml.rels",
                               R"(<Relationships><Relationship Id="r1" Target="worksheets/s.xml"/></Relationships>)", 0),
         testsupport::zipEntry("xl/worksheets/s.xml", sheet, 0)});
    return {bytes.begin(), bytes.end()};
}

// What another program writes over part of a file: other digits in a text or a workbook of
// stored entries, other bytes in a binary file.
void rewriteBytes(char* begin, char* end, bool text) {
    for (char* c = begin; c != end; ++c) {
        if (*c >= '0' && *c <= '9') *c = *c == '9' ? '0' : static_cast<char>(*c + 1);
        else if (!text) *c = static_cast<char>(*c ^ 1);
    }
}

bool textLike(const std::filesystem::path& path) { return path.extension() == ".csv" || path.extension() == ".xlsx"; }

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
    rewriteBytes(rest.data(), rest.data() + rest.size(), textLike(path));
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
// mapping is taken, when the file is read instead; and a workbook, read whole before it is
// unpacked. Each is cut short or rewritten in place; a rewrite whose old modification time is put
// back, and a file renamed over the one opened (the file the user named is no longer the one
// read), count as changes too.
TEST(ChangedFile, AFileChangedWhileItIsImportedEndsInTheSentence) {
    enum class Kind { csv, sav, dta, xlsx };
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
        {"xlsx cut", Kind::xlsx, changingXlsxBytes(20'000), FileChange::cut},
        {"xlsx rewritten", Kind::xlsx, changingXlsxBytes(20'000), FileChange::rewritten},
        {"xlsx rewritten, its time put back", Kind::xlsx, changingXlsxBytes(20'000), FileChange::rewrittenTimeKept},
        {"xlsx renamed over", Kind::xlsx, changingXlsxBytes(20'000), FileChange::renamedOver},
    };
    const testing::TempFolder folder;
    const std::filesystem::path spare = folder.write("spare.csv", changingCsvText(100'000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const char* extension = c.kind == Kind::csv   ? "data.csv"
                                : c.kind == Kind::sav ? "data.sav"
                                : c.kind == Kind::dta ? "data.dta"
                                                      : "data.xlsx";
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
                                            : c.kind == Kind::dta ? StatPackageImporter{}.importStata(file)
                                                                  : XLSXImporter{}.importXLSX(file);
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
    EXPECT_EQ(XLSXImporter{}.importXLSX(folder.write("whole.xlsx", changingXlsxBytes(20'000))).rowCount(), 20'000u);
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
    // A sanitizer's own handler, the action before the guard there, reports the fault and exits
    // with the sanitizer's exit code (by default 1 for AddressSanitizer, 66 for ThreadSanitizer).
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(said, "exited with 1");
#elif defined(__SANITIZE_THREAD__)
    EXPECT_EQ(said, "exited with 66");
#else
    EXPECT_EQ(said, "ended by signal " + std::to_string(SIGBUS));
#endif
}

// A file rewritten in place between two passes of its reader over the mapped bytes: the first
// measured what the second writes (the decoded length of a text in a single-byte encoding). The
// rewrite turns ASCII bytes near the end into bytes whose UTF-8 is longer (0xE9 "é", 0x80 "€"), so
// a second pass trusting the first would write past what was made for it. A .sav or .dta is
// weighed by its dictionary before its cells are read; rewritten in between (its texts made
// longer), what is read is no longer what was weighed. Each ends in the sentence.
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
        {"sav rewritten after its dictionary was weighed, its texts made longer", Kind::sav, savWithTexts(20'000), '\xE9'},
        {"dta rewritten after it was weighed, its texts made longer", Kind::dta, dtaWithTexts(20'000), '\x80'},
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


// Another program that holds a file open for writing, started before the import opens the file.
// It writes the file's first block anew (a write just made: a program saving in place), or
// stores into every page of a shared mapping of it (which marks it written just now), or does
// nothing; told to, it writes the second half of the file anew: in one write, or by storing into
// the pages it had already written, which moves none of the file's times.
enum class Writer { writesABlockAfterTheOpen, storesThroughASharedMapping, holdsItIdle };

class WritingProcess {
public:
    WritingProcess(const std::filesystem::path& path, Writer how) {
        if (::pipe(commands_) != 0 || ::pipe(answers_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(commands_[1]);
            ::close(answers_[0]);
            ::_exit(run(path, how, commands_[0], answers_[1]));
        }
        ::close(commands_[0]);
        ::close(answers_[1]);
        char ready = 0;
        ready_ = ::read(answers_[0], &ready, 1) == 1 && ready == 'r';
    }
    ~WritingProcess() {
        ::close(commands_[1]);  // the writer ends once it reads the end of its commands
        ::close(answers_[0]);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    WritingProcess(const WritingProcess&) = delete;
    WritingProcess& operator=(const WritingProcess&) = delete;

    bool ready() const { return ready_; }
    // Has the writer write the second half anew; whether it did.
    bool writeNow() {
        char done = 0;
        return ::write(commands_[1], "w", 1) == 1 && ::read(answers_[0], &done, 1) == 1 && done == 'w';
    }

private:
    static int run(const std::filesystem::path& path, Writer how, int commands, int answers) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) return 1;
        const auto size = static_cast<std::size_t>(info.st_size);
        std::string bytes(size, '\0');
        if (::pread(fd, bytes.data(), size, 0) != static_cast<ssize_t>(size)) return 1;
        char* mapped = nullptr;
        if (how == Writer::storesThroughASharedMapping) {
            void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory == MAP_FAILED) return 1;
            mapped = static_cast<char*>(memory);
            for (std::size_t at = 0; at < size; at += 4096) mapped[at] = bytes[at];
        } else if (how == Writer::writesABlockAfterTheOpen) {
            if (::pwrite(fd, bytes.data(), std::min<std::size_t>(size, 4096), 0) < 0) return 1;
        }
        if (::write(answers, "r", 1) != 1) return 1;
        for (char command = 0; ::read(commands, &command, 1) == 1;) {
            const std::size_t half = size / 2;
            rewriteBytes(bytes.data() + half, bytes.data() + size, textLike(path));
            if (mapped) {
                std::memcpy(mapped + half, bytes.data() + half, size - half);
            } else if (::pwrite(fd, bytes.data() + half, size - half, static_cast<off_t>(half)) !=
                       static_cast<ssize_t>(size - half)) {
                return 1;
            }
            if (::write(answers, "w", 1) != 1) return 1;
        }
        return 0;
    }

    int commands_[2] = {-1, -1};
    int answers_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ready_ = false;
};

// What an import of the file says: the rows it imported and the first note of its report, or
// the sentence of its error.
std::string importOutcome(const std::filesystem::path& file) {
    try {
        const ImportedDataset dataset = SpreadsheetImporter{}.importData(file);
        const auto& issues = dataset.importMetadata.issues;
        return "imported " + std::to_string(dataset.rowCount()) + " rows" +
               (issues.empty() ? std::string() : "; " + issues.front().message);
    } catch (const std::exception& error) {
        return error.what();
    }
}

// A file that another program holds open for writing, in each shape of reading: one it is
// writing (a write begun before the import opened the file lands while it is read, or stores
// through a shared mapping move no time) ends in the sentence, never in a data set of two
// files or in "damaged"; one it holds without writing, last written long ago (a logger, a
// spreadsheet program with the file open), imports, with a note saying so.
TEST(ChangedFile, AFileAnotherProgramHoldsOpenForWriting) {
    struct Shape {
        const char* name;
        std::string content;
        std::size_t rows;
    };
    const std::string parts = changingCsvText(std::size_t{6} << 20);
    const std::vector<Shape> shapes = {
        {"small.csv", changingCsvText(20'000), 0},
        {"mapped.csv", changingCsvText(600'000), 0},
        {"parts.csv", parts, 0},
        {"data.sav", changingSavBytes(150'000), 150'000},
        {"data.dta", changingDtaBytes(150'000), 150'000},
        {"book.xlsx", changingXlsxBytes(20'000), 20'000},
    };
    const auto rowsOf = [](const Shape& shape) {
        return shape.rows > 0 ? shape.rows
                              : static_cast<std::size_t>(std::count(shape.content.begin(), shape.content.end(), '\n') - 1);
    };
    const testing::TempFolder folder;
    // The files held idle are written first: their change times, which nothing can set back, must
    // lie out of the window of a recent write when they are opened.
    std::vector<std::filesystem::path> idle;
    for (const Shape& shape : shapes) idle.push_back(folder.write(std::string("idle-") + shape.name, shape.content));
    const auto writtenAt = std::chrono::steady_clock::now();
    for (const Writer writer : {Writer::writesABlockAfterTheOpen, Writer::storesThroughASharedMapping}) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.name) +
                         (writer == Writer::writesABlockAfterTheOpen ? ", a write under way at open"
                                                                     : ", stores through a shared mapping already written"));
            const std::filesystem::path file = folder.write(shape.name, shape.content);
            WritingProcess other(file, writer);
            ASSERT_TRUE(other.ready());
            bool written = false;
            setImportFileOpenedHook([&](const std::filesystem::path& opened) {
                if (opened == file && !written) written = other.writeNow();
            });
            EXPECT_EQ(importOutcome(file), kFileChangedSentence);
            setImportFileOpenedHook({});
        }
    }
    std::this_thread::sleep_until(writtenAt + std::chrono::milliseconds(2500));
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        SCOPED_TRACE(std::string(shapes[k].name) + ", held open for writing, never written, last written long ago");
        WritingProcess other(idle[k], Writer::holdsItIdle);
        ASSERT_TRUE(other.ready());
        EXPECT_EQ(importOutcome(idle[k]),
                  "imported " + std::to_string(rowsOf(shapes[k])) + " rows; " + kHeldForWritingNote);
    }
    // Once the other program has let go, the same files import with no such note.
    EXPECT_EQ(importOutcome(idle[1]), "imported " + std::to_string(rowsOf(shapes[1])) + " rows");
}

// The pages of `file` this process holds where it has mapped it (the Rss of its mappings in
// /proc/self/smaps), in KiB.
std::size_t mappedKilobytes(const std::filesystem::path& file) {
    std::ifstream maps("/proc/self/smaps");
    std::size_t kilobytes = 0;
    bool inFile = false;
    for (std::string line; std::getline(maps, line);) {
        // A mapping's first line begins with its address range, in lowercase hexadecimal.
        if (const std::size_t dash = line.find('-');
            dash != std::string::npos && dash > 0 && line.find_first_not_of("0123456789abcdef") == dash) {
            inFile = line.ends_with(" " + file.string());
        } else if (inFile && line.starts_with("Rss:")) {
            kilobytes += std::stoull(line.substr(4));
        }
    }
    return kilobytes;
}

// Each reader that looks between blocks of rows whether its file has changed stops at its first
// look once it has: a file being added to is not read to its end and refused only then. The
// rows it had taken at each look are counted: the file changed before any was read, so every
// look finds the same count, the one the first found. So do the passes over the whole text
// before a delimited file's rows are read or it is decoded (whether it is UTF-8, whether it holds
// UTF-8 sequences, how much of it lies past ASCII, how many lines it has): each looks every few
// MiB, so that what the import has read of the file when it stops, in the pages of it its
// process holds, is a small part of it, not the whole file read by a pass that did not look.
TEST(ChangedFile, AReaderStopsAtItsFirstLookOnceTheFileChanged) {
    struct Case {
        const char* name;
        std::string content;
        // Stops before a pass over the whole file has read it: told on files of several MiB, where
        // what the system maps at a fault (up to a large folio of the file's cache) is far less.
        bool beforeAnyPass;
        unsigned cores = 0;  // the most the import may use; 0: as many as there are
    };
    const auto latin1 = [](std::size_t size) {
        std::string text = changingCsvText(size);
        text.replace(0, text.find('\n'), "id,caf\xE9,group");
        return text;
    };
    const std::vector<uint8_t> longStrings = testing::longStringInEveryCell(10'000, 10'000).build();
    const std::vector<Case> cases = {
        {"one-piece.csv", changingCsvText(1'500'000), false},
        {"parts.csv", changingCsvText(std::size_t{6} << 20), false},
        // Checked to be UTF-8 before it is read in one piece.
        {"one core.csv", changingCsvText(std::size_t{12} << 20), true, 1},
        {"decoded.csv", latin1(1'500'000), false},
        // Decoded in parts side by side, where there are cores for them.
        {"decoded in parts.csv", latin1(std::size_t{12} << 20), true},
        {"decoded, one core.csv", latin1(std::size_t{12} << 20), true, 1},
        {"data.sav", changingSavBytes(150'000), false},
        {"data.dta", changingDtaBytes(150'000), false},
        {"strings.dta", std::string(longStrings.begin(), longStrings.end()), false},
    };
    const testing::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder.write(c.name, c.content);
        std::mutex looked;  // looks are taken on the threads of a pass too
        std::vector<std::size_t> looks;
        std::size_t mappedAtOpen = 0;
        std::size_t mappedAtLastLook = 0;
        setImportWatchLookHook([&](std::size_t rows) {
            const std::size_t mapped = mappedKilobytes(file);
            const std::lock_guard lock(looked);
            looks.push_back(rows);
            mappedAtLastLook = std::max(mappedAtLastLook, mapped);
        });
        setImportFileOpenedHook([&](const std::filesystem::path& opened) {
            if (opened != file) return;
            const int fd = ::open(opened.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "1,2,3\n", 6), 6);
            ::close(fd);
            mappedAtOpen = mappedKilobytes(file);
        });
        {
            std::optional<CoreLimit> cores;
            if (c.cores > 0) cores.emplace(c.cores);
            EXPECT_EQ(importOutcome(file), kFileChangedSentence);
        }
        setImportFileOpenedHook({});
        setImportWatchLookHook({});
        EXPECT_FALSE(looks.empty());
        if (!looks.empty()) {
            EXPECT_EQ(*std::max_element(looks.begin(), looks.end()), looks.front());
        }
        if (c.beforeAnyPass) {
            EXPECT_LT(mappedAtLastLook - std::min(mappedAtLastLook, mappedAtOpen), c.content.size() / 1024 / 2)
                << "KiB of the file's pages held at the last look";
        }
    }
}

// A bus error another program sends (kill, sigqueue) while a file is mapped is no read of it:
// the guard stays in place, and the signal is taken as the action before the guard would take
// it. Ignored, it is dropped; a handler is called with the signal as it came, once only where it
// asked to be reset (a second one then ends the process); the default ends the process. A cut of
// the file afterwards, in the same import, still ends in the sentence. The guard's handler is
// installed once a process, after the action under test: each case runs in a process started
// afresh. Named so that a build with sanitizers, whose own handlers stand in between, may leave
// them to a plain build.
TEST(ChangedFile, ABusErrorSentByAnotherProgramLeavesTheGuardInPlace) {
    enum class Previous { ignored, handler, handlerResetOnce, byDefault };
    struct Case {
        const char* name;
        Previous previous;
        bool queued;  // sent with sigqueue, else with kill
    };
    const std::vector<Case> cases = {
        {"ignored, kill", Previous::ignored, false},
        {"ignored, sigqueue", Previous::ignored, true},
        {"handler, kill", Previous::handler, false},
        {"handler, sigqueue", Previous::handler, true},
        {"handler reset once, kill", Previous::handlerResetOnce, false},
        {"handler reset once, sigqueue", Previous::handlerResetOnce, true},
        {"default, kill", Previous::byDefault, false},
        {"default, sigqueue", Previous::byDefault, true},
    };
    static volatile sig_atomic_t calls = 0;
    static volatile sig_atomic_t lastCode = 0;
    static volatile sig_atomic_t lastValue = 0;
    const testing::TempFolder folder;
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder.write(std::string("sent-") + std::to_string(&c - cases.data()) + ".csv",
                                                        changingCsvText(600'000));
        const auto send = [&] {
            if (c.queued) {
                ::sigqueue(::getpid(), SIGBUS, sigval{.sival_int = 42});
            } else {
                ::kill(::getpid(), SIGBUS);
            }
        };
        const auto run = [&] {
            struct sigaction previous {};
            sigemptyset(&previous.sa_mask);
            if (c.previous == Previous::ignored) previous.sa_handler = SIG_IGN;
            if (c.previous == Previous::byDefault) previous.sa_handler = SIG_DFL;
            if (c.previous == Previous::handler || c.previous == Previous::handlerResetOnce) {
                previous.sa_sigaction = [](int, siginfo_t* info, void*) {
                    calls = calls + 1;
                    if (calls > 2) {
                        // Called on every repeat of a fault, which would never end.
                        constexpr char again[] = "handler called again and again\n";
                        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, again, sizeof again - 1);
                        ::_exit(3);
                    }
                    lastCode = info->si_code;
                    lastValue = info->si_code == SI_QUEUE ? info->si_value.sival_int : 0;
                };
                previous.sa_flags = SA_SIGINFO | (c.previous == Previous::handlerResetOnce ? SA_RESETHAND : 0);
            }
            ::sigaction(SIGBUS, &previous, nullptr);
            setImportFileOpenedHook([&](const std::filesystem::path& opened) {
                send();
                changeUnderImport(opened, FileChange::cut, 1000);
            });
            const std::string said = importOutcome(file);
            const std::string report = (said == kFileChangedSentence ? "the sentence" : said) + "; called " +
                                       std::to_string(calls) + ", code " + std::to_string(lastCode) + ", value " +
                                       std::to_string(lastValue) + "\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, report.data(), report.size());
            if (c.previous == Previous::handlerResetOnce) send();  // now under the default
            ::_exit(0);
        };
        const std::string code = std::to_string(c.queued ? SI_QUEUE : SI_USER);
        switch (c.previous) {
        case Previous::ignored:
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "the sentence; called 0, code 0, value 0");
            break;
        case Previous::handler:
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
                        "the sentence; called 1, code " + code + ", value " + (c.queued ? "42" : "0"));
            break;
        case Previous::handlerResetOnce:
            EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGBUS),
                        "the sentence; called 1, code " + code + ", value " + (c.queued ? "42" : "0"));
            break;
        case Previous::byDefault:
            EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGBUS), "");
            break;
        }
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// A page of a mapped file that cannot be read while the file stays as it was is a read error,
// such as a disk's (the system raises a bus error inside the mapping, as for a cut): the import
// says the file could not be read, not that it changed. The error is raised here by hand at a
// page of the mapping.
TEST(ChangedFile, APageThatCannotBeReadIsAReadErrorNotAChange) {
    const testing::TempFolder folder;
    const std::filesystem::path file = folder.write("unreadable.csv", changingCsvText(600'000));
    const std::string said = outcomeInChildProcess([&] {
        setImportFileOpenedHook([&](const std::filesystem::path& opened) {
            // Where the file is mapped, from the process's own list of mappings.
            std::ifstream maps("/proc/self/maps");
            std::uintptr_t begin = 0;
            for (std::string line; std::getline(maps, line);) {
                if (line.ends_with(" " + opened.string())) {
                    begin = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
                    break;
                }
            }
            ASSERT_NE(begin, 0u);
            siginfo_t info {};
            info.si_signo = SIGBUS;
            info.si_code = BUS_ADRERR;
            info.si_addr = reinterpret_cast<void*>(begin + 65536);
            ASSERT_EQ(::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::syscall(SYS_gettid), SIGBUS, &info), 0);
        });
        return importOutcome(file);
    });
    EXPECT_EQ(said, "The file could not be read (system error 5).");
}

}  // namespace
}  // namespace zentra
