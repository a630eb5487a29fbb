#include "core/import/import_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/model/usable_cores.h"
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

TEST(ImportFile, TheLimitIsInclusive) {
    TempFolder folder;
    writeText(folder.path() / "ten.csv", "0123456789");
    // Four bytes of memory per byte of the file.
    EXPECT_EQ(readImportFile(folder.path() / "ten.csv", 40), "0123456789");
    EXPECT_THROW(readImportFile(folder.path() / "ten.csv", 39), ImportFileError);
}

// A pipe with no writer would hold the reader in open() for ever, and a device may never end:
// neither is opened for a read that waits, and both are refused in words.
TEST(ImportFile, PipesAndDevicesAreRefusedWithoutWaiting) {
    TempFolder folder;
    const fs::path fifo = folder.path() / "data.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, fs::path("/dev/zero")}) {
        try {
            readImportFile(path, 12'000'000);
            FAIL() << path;
        } catch (const ImportFileError& error) {
            EXPECT_EQ(error.kind(), ImportFileError::Kind::notRegularFile) << path;
            EXPECT_STREQ(error.what(), "This is not a regular file (a pipe, a device or a socket).");
        }
        EXPECT_THROW(refuseSpecialFile(path), ImportFileError) << path;
        EXPECT_TRUE(readFileHead(path, 64).empty()) << path;
    }
    writeText(folder.path() / "plain.csv", "a\n1\n");
    EXPECT_NO_THROW(refuseSpecialFile(folder.path() / "plain.csv"));
    EXPECT_NO_THROW(refuseSpecialFile(folder.path()));
    EXPECT_NO_THROW(refuseSpecialFile(folder.path() / "absent.csv"));
    EXPECT_EQ(readFileHead(folder.path() / "plain.csv", 2), "a\n");
}

// The need is rounded up and the memory down, so a refusal never reads as if the file fitted;
// the factor is the importer's own.
TEST(ImportFile, ARefusalAlwaysShowsTheNeedAboveTheMemory) {
    TempFolder folder;
    const struct {
        std::uint64_t size, perByte, available;
        const char* figures;
    } cases[] = {
        // 4 x 100,750,001 = 403,000,004 bytes needed, 403,000,003 there: not "403 MB ... 403 MB".
        {100'750'001, 4, 403'000'003, "needs about 404 MB of memory, but this computer has 403 MB available"},
        // Close below a tenth: 8.6 GB (8,589,934,592) needed against 8,589,934,591 bytes.
        {2'147'483'648ULL, 4, 8'589'934'591ULL, "needs about 8.6 GB of memory, but this computer has 8.5 GB available"},
        {1'000'000, 6, 5'999'999, "needs about 6 MB of memory, but this computer has 5.9 MB available"},
        {999, 6, 5'000, "needs about 6 KB of memory, but this computer has 5 KB available"},
    };
    for (const auto& c : cases) {
        const fs::path file = folder.write("sized.csv", "");
        fs::resize_file(file, c.size);  // sparse
        try {
            readImportFile(file, c.available, c.perByte);
            ADD_FAILURE() << c.size << " bytes were read";
        } catch (const ImportFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.figures), std::string::npos) << error.what();
        }
        if (c.size < 10'000'000) {
            EXPECT_NO_THROW(readImportFile(file, c.size * c.perByte, c.perByte)) << c.size;
        }
    }
}

// A stand-in for /proc and /sys: the process's groups, their limits and what they hold.
class FakeSystem {
public:
    explicit FakeSystem(const TempFolder& folder) : root_(folder.path() / "system") {
        put("proc/meminfo", "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n");
    }
    void put(const std::string& relative, const std::string& text) const {
        fs::create_directories((root_ / relative).parent_path());
        writeText(root_ / relative, text);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

// The memory a process really has: the least of what the system has free, what each control
// group up its hierarchy still allows (cgroup v1 and v2, file cache it can drop not counted),
// and what the address-space limit leaves.
TEST(ImportFile, AvailableMemoryHonoursEveryLimitTheProcessHas) {
    constexpr std::uint64_t kMB = 1'000'000;
    {
        TempFolder folder;
        const FakeSystem system(folder);
        EXPECT_EQ(availableMemory(system.root(), std::nullopt), 8'192'000'000ULL);  // 8,000,000 KiB
        EXPECT_EQ(availableMemory(system.root(), 300 * kMB), 300 * kMB);             // ulimit -v
    }
    {
        // cgroup v1: the group's 1 GB limit with 600 MB used, 100 MB of it droppable cache; its
        // parent allows 2 GB with 1.7 GB used.
        TempFolder folder;
        const FakeSystem system(folder);
        system.put("proc/self/cgroup", "5:cpu,cpuacct:/box\n4:memory:/jobs/box\n0::/\n");
        system.put("sys/fs/cgroup/memory/jobs/box/memory.limit_in_bytes", "1000000000\n");
        system.put("sys/fs/cgroup/memory/jobs/box/memory.usage_in_bytes", "600000000\n");
        system.put("sys/fs/cgroup/memory/jobs/box/memory.stat", "cache 300000000\ninactive_file 1\ntotal_inactive_file 100000000\n");
        EXPECT_EQ(availableMemory(system.root(), std::nullopt), 500 * kMB);
        system.put("sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "2000000000\n");
        system.put("sys/fs/cgroup/memory/jobs/memory.usage_in_bytes", "1700000000\n");
        EXPECT_EQ(availableMemory(system.root(), std::nullopt), 300 * kMB);
        // No limit set: the kernel's "unlimited" is a number far above the memory there is.
        system.put("sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "9223372036854771712\n");
        EXPECT_EQ(availableMemory(system.root(), 200 * kMB), 200 * kMB);
    }
    {
        // cgroup v2 below its mount; "max" is no limit. A container that sees the host's path
        // for its group finds its own group at the mount.
        TempFolder folder;
        const FakeSystem system(folder);
        system.put("proc/self/cgroup", "0::/user.slice/app.scope\n");
        system.put("sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n");
        system.put("sys/fs/cgroup/user.slice/memory.max", "700000000\n");
        system.put("sys/fs/cgroup/user.slice/memory.current", "400000000\n");
        system.put("sys/fs/cgroup/user.slice/memory.stat", "anon 250000000\nfile 150000000\ninactive_file 50000000\n");
        EXPECT_EQ(availableMemory(system.root(), std::nullopt), 350 * kMB);
        system.put("proc/self/cgroup", "0::/docker/abc\n");
        system.put("sys/fs/cgroup/memory.max", "250000000\n");
        system.put("sys/fs/cgroup/memory.current", "50000000\n");
        EXPECT_EQ(availableMemory(system.root(), std::nullopt), 200 * kMB);
    }
    // This process: something, and never more than the address-space room.
    EXPECT_GT(availableMemory(), 0u);
    if (const auto room = addressSpaceRoom()) {
        EXPECT_LE(availableMemory(), *room);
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
    // Bounds: up for a need, down for what there is.
    const std::vector<std::tuple<std::uint64_t, std::string, std::string>> bounds = {
        {403'000'001, "404 MB", "403 MB"}, {9'960'000, "10 MB", "9.9 MB"}, {1'000, "1 KB", "1 KB"},
        {1'001, "1.1 KB", "1 KB"},         {999, "999 bytes", "999 bytes"}, {UINT64_MAX, "18446745 TB", "18446744 TB"},
    };
    for (const auto& [bytes, up, down] : bounds) {
        EXPECT_EQ(byteCountText(bytes, ByteRounding::up), up) << bytes;
        EXPECT_EQ(byteCountText(bytes, ByteRounding::down), down) << bytes;
    }
}

TEST(ImportFile, ExtensionIsTheLowerCasedTextAfterTheLastDot) {
    EXPECT_EQ(lowercasedExtension("/data/Survey.CSV"), "csv");
    EXPECT_EQ(lowercasedExtension("/data/archive.tar.gz"), "gz");
    EXPECT_EQ(lowercasedExtension("/data/notes"), "");
    EXPECT_EQ(lowercasedExtension("/data.dir/notes"), "");
    EXPECT_EQ(lowercasedExtension("/data/Book.XLSM"), "xlsm");
    EXPECT_EQ(lowercasedExtension("/data/report.\xC3\x84" "BC"), "\xC3\xA4" "bc");
}

// Under an address-space limit an import runs on as many threads as leave room beside its need
// for the mapped file and each thread's stack and 64 MiB arena, down to one; without a limit on
// every core. Where the limit leaves too little room the sentence says so, and the need it states
// counts what the process already takes.
TEST(ImportFile, UnderAnAddressSpaceLimitAsManyThreadsStartAsLeaveRoomForTheNeed) {
    struct rlimit stack {};
    ASSERT_EQ(::getrlimit(RLIMIT_STACK, &stack), 0);
    const std::uint64_t perThread =
        (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur == 0 ? std::uint64_t{8} << 20 : stack.rlim_cur) +
        (std::uint64_t{64} << 20);
    const unsigned cores = usableCores();
    constexpr std::uint64_t kUsed = 500'000'000, kFile = 1'000'000, kNeed = 10'000'000, kMemory = 1ULL << 40;
    const struct {
        std::uint64_t room;  // under the limit, beyond what is used
        unsigned threads;
    } cases[] = {
        {kFile + kNeed, 1},
        {kFile + kNeed + perThread - 1, 1},
        {kFile + kNeed + perThread, std::min(cores, 2u)},
        {kFile + kNeed + 3 * perThread, std::min(cores, 4u)},
        {kFile + kNeed + 100 * perThread, cores},
    };
    for (const auto& c : cases) {
        const MemoryRoom room(kFile, kMemory, AddressSpace{kUsed + c.room, kUsed});
        EXPECT_EQ(room.threadsFor(kNeed), c.threads) << c.room;
        EXPECT_GE(room.budget(c.threads), kNeed);
    }
    EXPECT_EQ(MemoryRoom(kFile, kMemory, std::nullopt).threadsFor(kNeed), cores);
    // A file below the mapping's threshold is read, not mapped: it takes no address space of its own.
    EXPECT_EQ(MemoryRoom(kImportMappedFrom - 1, kMemory, AddressSpace{kUsed + kNeed, kUsed}).budget(), kNeed);

    const MemoryRoom tight(kFile, kMemory, AddressSpace{kUsed + kNeed, kUsed});
    const ImportFileError limited = tight.tooLarge("f.csv", kFile, kNeed, tight.budget());
    EXPECT_EQ(std::string(limited.what()),
              "The file is 1 MB; importing it needs about 511 MB of memory, but this program may use only 510 MB "
              "(its address-space limit). Raise that limit, or split the file or remove columns you do not need, "
              "then import it again.");
    // Where the computer's memory is what is short, the sentence stays as it was.
    const MemoryRoom roomy(kFile, 5'000'000, AddressSpace{kUsed + 100 * kNeed, kUsed});
    EXPECT_EQ(roomy.tooLarge("f.csv", kFile, kNeed, roomy.budget()), ImportFileError::tooLarge("f.csv", kFile, kNeed, 5'000'000));
}
