// Imports of a file another program keeps adding to: a line appended every 20 ms from 50 ms after
// the import starts. Each is refused with the "changed" sentence; what is measured is how soon,
// and the peak resident size on the way, on one core (the import's process pinned to one), where
// the readers read in one piece and only their looks at the watch between blocks of rows stop
// them early. Each import runs in a process of its own, its peak taken from VmHWM after the
// process's peak was reset at its start, less what it held then (the generated file's pages still
// in the system's cache; a mapped file's pages once read count in the peak).
//   csv_100mb      a 100 MB table of numbers, read as UTF-8 in one piece
//   latin1_97mb    the same with a Latin-1 header, decoded first
//   dta_strl_1gb   a .dta of 1,000 rows of about 1 MB, each naming one long string of 1 MB: its
//                  cells take about 1 GB
// Counters: the slowest refusal (seconds), the highest peak above the start (MB), and refused (1 when every import
// ended in the sentence; the benchmark stops with an error otherwise).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/import/spreadsheet_importer.h"
#include "tests/core/import/dta_builder.h"

namespace {

// The generated files, removed when the program ends.
struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("zentra-appended-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& folder() {
    static const Folder made;
    return made.path;
}

std::string numbersCsv(const std::string& header, std::size_t size) {
    std::string text = header + "\n";
    text.reserve(size + 64);
    for (int row = 0; text.size() < size; ++row) {
        text += std::to_string(row) + "," + std::to_string(row % 97) + "." + std::to_string(row % 10) + "," +
                std::to_string(row % 5) + "\n";
    }
    return text;
}

std::filesystem::path fileFor(const std::string& name) {
    const std::filesystem::path path = folder() / name;
    if (std::filesystem::exists(path)) return path;
    std::ofstream out(path, std::ios::binary);
    if (name == "csv_100mb.csv") out << numbersCsv("id,score,group", 100'000'000);
    if (name == "latin1_97mb.csv") out << numbersCsv("id,caf\xE9,group", 97'000'000);
    if (name == "dta_strl_1gb.dta") {
        const std::vector<std::uint8_t> bytes = zentra::testing::longStringInEveryCell(1000, 1'000'000).build();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return path;
}

std::uint64_t peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
    }
    return 0;
}

struct Outcome {
    double seconds = 0;
    double peakMB = 0;
    bool refused = false;
};

// One import in a process of its own, pinned to one core, while another appends to the file.
Outcome importWhileAppended(const std::filesystem::path& file) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t importer = ::fork();
    if (importer == 0) {
        ::close(channel[0]);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<int>(::sched_getcpu()), &one);
        ::sched_setaffinity(0, sizeof one, &one);
        { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak from here on
        const std::uint64_t startKilobytes = peakKilobytes();
        Outcome outcome;
        const auto start = std::chrono::steady_clock::now();
        try {
            zentra::SpreadsheetImporter{}.importData(file);
        } catch (const std::exception& error) {
            outcome.refused = std::string(error.what()).starts_with("The file changed while it was being read.");
        }
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        outcome.peakMB = static_cast<double>(peakKilobytes() - startKilobytes) / 1000.0;
        [[maybe_unused]] const ssize_t written = ::write(channel[1], &outcome, sizeof outcome);
        ::_exit(0);
    }
    ::close(channel[1]);
    const pid_t appender = ::fork();
    if (appender == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (;;) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(fd, "1,2,3\n", 6);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    Outcome outcome;
    if (::read(channel[0], &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome)) outcome = {};
    ::close(channel[0]);
    ::waitpid(importer, nullptr, 0);
    ::kill(appender, SIGKILL);
    ::waitpid(appender, nullptr, 0);
    return outcome;
}

void BM_AppendedFileRefused(benchmark::State& state, const char* name) {
    const std::filesystem::path original = fileFor(name);
    const std::filesystem::path file = folder() / (std::string("appended-") + name);
    Outcome worst;
    bool refused = true;
    for (auto _ : state) {
        std::filesystem::copy_file(original, file, std::filesystem::copy_options::overwrite_existing);
        const Outcome outcome = importWhileAppended(file);
        state.SetIterationTime(outcome.seconds);
        worst.seconds = std::max(worst.seconds, outcome.seconds);
        worst.peakMB = std::max(worst.peakMB, outcome.peakMB);
        refused = refused && outcome.refused;
        if (!outcome.refused) {
            state.SkipWithError("not refused with the sentence");
            break;
        }
    }
    std::filesystem::remove(file);
    // The slowest refusal and the highest peak of the runs.
    state.counters["seconds_max"] = worst.seconds;
    state.counters["peak_MB_max"] = worst.peakMB;
    state.counters["refused"] = refused ? 1 : 0;
}

BENCHMARK_CAPTURE(BM_AppendedFileRefused, csv_100mb, "csv_100mb.csv")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AppendedFileRefused, latin1_97mb, "latin1_97mb.csv")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AppendedFileRefused, dta_strl_1gb, "dta_strl_1gb.dta")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
