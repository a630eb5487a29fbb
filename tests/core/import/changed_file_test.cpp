// A file another program cuts short or rewrites while it is imported: the import ends in one
// sentence, never in a bus error, whichever thread reads the missing pages.
#include "core/import/csv_importer.h"
#include "core/import/import_file.h"
#include "core/import/stat_package_importer.h"

#include <algorithm>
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

enum class FileChange { cut, rewritten };

// What another program does to the file once the import has opened it and judged its head.
void changeUnderImport(const std::filesystem::path& path, FileChange how, std::size_t keep) {
    if (how == FileChange::cut) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(keep)), 0);
        return;
    }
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
}

// Each shape of reading a file: read whole (under 64 KB), mapped, mapped and read in parts on
// several threads (the cut then lies in the last part, past every point the parts are split at,
// and at a page's end, so that the thread reading that part meets the missing page rather than
// zeros before it), and the .sav and .dta readers; and the same once every guarded
// mapping is taken, when the file is read instead. Each is cut short or rewritten in place.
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
            while (c.guardsTaken && held.size() < 200) held.push_back(readImportFileReleasable(spare));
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

}  // namespace
}  // namespace zentra
