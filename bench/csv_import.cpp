// Imports a generated 100 MB delimited file (1,000,000 rows x 12 columns of numbers, text answers
// and missing markers) from disk to a classified data set, and reports throughput and the peak
// resident memory of the import. The file is written to a temporary folder when the benchmark
// starts and removed at the end; it is never part of the repository. Every iteration starts from
// a trimmed heap; the peak is reported absolute and above the resident set at the start.
//
// Measured 2026-12-13, release preset, on a shared 8-core machine at load average 35-50 (its
// wall-clock and CPU figures are several times what an idle machine gives; the instruction
// counts are load-free: callgrind, the first 100,000 rows, 9.9 MB):
//   before the one-pass import: 396 instructions per byte; 20.8 s user + 3.0 s system CPU per
//     100 MB; 0.7 MB/s wall under that load; peak 7.27x the file size (7.18x above the start)
//   one-pass import:            118 instructions per byte; 11.1 s user + 3.0 s system CPU per
//     100 MB; 1.2 MB/s wall under that load; peak 5.86x the file size (5.79x above the start)
// The rows themselves (one vector of twelve strings per row) and the row summaries of the report
// are about 5.5x the file size of that peak; the text is given back as it is read.
//
// Measured 2026-12-14, release preset, `taskset -c 2`, on the same machine nearly quiet (load
// average 2.1-2.7 of 8 cores), the two programs taking turns:
//   one-pass import (as above):  20.9-21.1 MB/s, 4.48-4.50 s per import; 3.19 s user +
//     1.33-1.37 s system CPU per 100 MB; peak 5.86x the file size (5.80x above the start)
//   large pages for the file buffer, the row lists and big tables; repeated cells, short texts
//   and ascending ids counted without hash lookups:
//                                34.4-35.3 MB/s, 2.67-2.74 s per import; 1.84 s user +
//     0.86-0.93 s system CPU per 100 MB; peak 5.79x the file size (5.72x above the start)
// What is left is mostly the first touch of the cells' memory: about 115,000 page faults per
// import for the 1,000,000 row vectors and the longer answers, which cost some 10 us each on
// this virtual machine.
//   the application's heap (large pages for the main heap, one heap for all threads; see
//   restartWithLargePageHeap), the import on a worker thread as in the application, same day,
//   load average 1.0-1.8, five runs:
//                                54.3-75.5 MB/s (Google Benchmark's M = 2^20 bytes), 1.25-1.74 s
//     per import; 1.04-1.33 s user + 0.22-0.43 s system CPU per 100 MB; peak 5.79-5.81x the
//     file size. With ZENTRA_DEFAULT_HEAP=1 (the C library's usual heap) on the same thread:
//     29.4 MB/s, 2.21 s user + 1.02 s system CPU per 100 MB, peak 5.79x.
//   the large-page heap again, 2026-12-14, with the columns profiled on all cores after reading
//   (load average 3.4-3.7, two runs each): 0.97 and 1.19 s per import with it, 0.88 and 0.86 s
//   with the C library's usual heap. The application no longer restarts itself for it.
// Beside R (tools/bench_beside_r.sh, 2026-12-14, load average about 10 of 8 cores, one run):
// the columns profiled once on all cores after reading, large files read in parts side by side:
//   1M x 12 survey   0.88 s, peak 519 MB; fread on one thread 1.06 s, 510 MB
//   200k x 205       1.04 s, peak 634 MB; fread 0.40 s, 478 MB (0.42-0.60 s at lower load)
//   1M x 50 decimals 3.75 s, peak 1.71 GB; fread 0.85 s, 1.24 GB (1.87-2.3 s at lower load)
//   10M x 50         23.2 s, peak 11.0 GB; fread 11.9 s, 6.37 GB
// The peaks hold each numeric column's numbers (nine bytes a cell) beside its texts.
// Columns of plain numbers kept as digits (one to eight bytes a cell) instead of texts and
// numbers, the profile read from the digits, large files mapped instead of copied and checked
// for UTF-8 in parts, cells handed over as views (2026-12-14, load average 16-20 of 8 cores,
// the build before these changes, this one and R taking turns in one run, tools/bench_beside_r.sh):
//                    before                after                 fread, one thread
//   1M x 12 survey   1.53-1.61 s, 519 MB   1.14-1.26 s, 480 MB   1.13 s, 510 MB
//   200k x 205       2.20-2.66 s, 644 MB   0.90-0.94 s, 201 MB   0.40 s (0.29-0.58), 477 MB
//   1M x 50 decimals 5.65-9.11 s, 1.68 GB  1.41-2.66 s, 906 MB   1.23 s (1.02-1.34), 1.24 GB
//   10M x 50         (above) 23.2 s, 11 GB 13.1-19.8 s, 4.9 GB   18.7 s, 6.32 GB
// The machine was busier than the R runs show: R reads on one thread, the import on all of them.
// Field ends found 64 bytes at a time, unquoted fields taken in one loop, plain numbers of a
// column's decimals read inline, one-byte whole numbers profiled from counts per value, the
// file given back before the parts are joined, threads as many as the cores the process may
// use (2026-12-15, tools/bench_beside_r.sh with ZENTRA_BENCH_CORES=4-7: every program pinned to
// the same four cores, three rounds of the build before, this one and R in turn, load average
// 3.9-6.2 of 8 cores; medians, ranges in brackets; the build before ran eight threads on them):
//                    before               after                fread, one thread    all four
//   1M x 12 survey   0.49 s, 483 MB       0.44 s (0.44-0.51),  1.83 s (1.72-1.91),  1.70 s
//                                         384 MB               378 MB
//   200k x 205       0.29 s, 200-207 MB   0.17 s (0.15-0.19),  0.47 s (0.44-0.57),  0.36 s
//                                         159-179 MB           309 MB
//   1M x 50 decimals 0.73 s, 900 MB       0.53 s (0.50-0.61),  1.08 s (1.01-1.36),  1.03 s
//                                         672 MB               831 MB
//   10M x 50         5.66 s, 4.90 GB      4.98 s (4.87-5.52),  8.90 s (8.69-9.23),  2.77 s
//                                         4.10 GB              6.22 GB
// On one pinned core the import's own work fell from 0.97, 0.72 and 2.01 s to 0.79-0.85,
// 0.41-0.44 and 1.54-1.60 s (survey, 200k x 205, decimals; load average 5-7).
// Row summaries then kept their field counts in 32 bits (2026-12-15, pinned to cores 4-7, load
// 5-6, fread beside in the same run): 1M x 12 survey 0.55-0.59 s, 335-338 MB (was 383-386 MB);
// fread, one thread, 2.19-2.21 s, 371 MB.
// Numbers whose decimals vary counted on a bitmap per count of decimals and read inline, the
// parts' row summaries joined side by side, large pages for columns' digits (2026-12-15,
// tools/bench_beside_r.sh with the build before beside, two rounds, load average 18-31 of 8
// cores, so every figure is noisy; per import, before -> after, fread in the same round):
//   4 cores (4-7)    before            after             fread, 4 threads
//   1M x 12 survey   8.99, 5.47 s      3.95, 3.97 s      8.15, 3.90 s
//   200k x 205       2.00, 1.14 s      1.70, 1.32 s      4.75, 2.55 s
//   1M x 50, 4 dec.  10.25, 7.53 s     7.77, 4.36 s      13.81, 7.66 s
//   2M x 10 varying  7.81, 6.70 s      5.42, 3.38 s      3.93, 3.17 s
//   1 core (2)       before            after             fread, 1 thread
//   1M x 12 survey   12.73, 8.74 s     8.18, 5.79 s      7.63, 11.41 s
//   200k x 205       3.35, 2.07 s      3.66, 2.62 s      5.12, 13.79 s
//   1M x 50, 4 dec.  27.61, 19.19 s    19.33, 12.66 s    18.93, 11.93 s
//   2M x 10 varying  17.11, 14.85 s    12.65, 5.18 s     2.72, 4.53 s
// Then on 4 cores, this build and fread in turn: varying 1.97 and 2.49 s against 1.99 and
// 2.39 s; 4 decimals 4.63 and 4.26 s against 7.05 and 7.36 s.
// Rows summed up once after the profiles instead of per part and copied at the join, large
// column blocks on whole large pages, the row table's pages taken side by side (2026-12-15,
// tools/bench_beside_r.sh with the build before beside, ZENTRA_R_RUNS=1, two rounds, every
// program pinned to the same cores; per import, this build / the build before / fread):
//   4 cores (4-7), load 6.5-8.2  round 1                      round 2
//   1M x 12 survey               990 / 1,198 ms / 2.86 s      908 / 1,026 ms / 2.87 s
//   200k x 205                   355 / 358 ms / 0.67 s        341 / 281 ms / 0.63 s
//   1M x 50, 4 dec.              1,061 / 876 ms / 1.56 s      811 / 980 ms / 1.52 s
//   2M x 10 varying              573 / 592 ms / 0.64 s        439 / 678 ms / 0.57 s
// An earlier pair of rounds (load 5.2-7.3, fread's median of three reads): varying 434 and
// 401 ms against 713 and 527 ms before, fread 0.40 and 0.31 s. On one core (6, load 5.6-5.9,
// the two builds in turn three times): survey 1,413-1,545 ms (1,509-1,698 before), 200k x 205
// 513-583 ms (509-519), varying 799-1,125 ms (842-897); fread on one thread 1.24-1.40 s for
// the varying file. 10M x 50 on 4 cores (load 5): 8.38 s, peak 1.63x the file (before 7.86 s,
// 1.81x); fread on four threads 9.07 s. The varying file's peak 305-376 MB (360-376 before).
// fread's median of three reads includes reads into memory its process already holds, while
// every import here starts from a trimmed heap: on this virtual machine a 4 KB page touched for
// the first time costs about 20 us, so what the parts still write on small pages (their column
// blocks, a fraction of a megabyte each) is most of what separates the varying file from fread.
// Numbers in exponent form kept among digits, texts of columns sized from their first megabyte,
// files read in parts from 2 MB and mapped from 64 KB (2026-12-15, the build before and this
// one beside fread on the same cores, taskset; the machine shared with other builds at load
// average 17-33 of 8 cores, so every figure is several times an idle machine's and noisy;
// per import, build before / this build / fread):
//   1M x 50, 4 decimals as fwrite, 1 % blank (473 cells in exponent form):
//     4 cores  27.9 s / 8.15 s / 11.0 s (this build again: 11.3 s against 14.0 s); peak
//              1.29 GB / 645 MB
//     1 core   47.6 s / 12.6 s / 20.2 s; peak 1.47 GB / 561 MB
//   1M x 12 survey, 1 core (three rounds): 3.83, 4.92, 6.34 s / 2.61, 3.55, 3.85 s / 4.90,
//     6.49, 6.85 s; 4 cores: 5.16 s / 4.88 s / 12.7 s
//   first 15,625 rows of the 4-decimals file, 4 cores: 891, 309 ms / 433, 188 ms / 597,
//     264 ms; 1 core: 506, 413 ms / 252, 251 ms / 244, 277 ms
//   first 62,500 rows, 4 cores: 1,527, 502 ms / 1,486, 622 ms / 923, 839 ms; 1 core: 1,174,
//     1,138 ms / 947, 843 ms / 1,094, 1,306 ms
// Pages made a stretch ahead of the writes, small files not judged by their head, each part
// checked for UTF-8 as it is read, four parts a thread (2026-12-15, tools/bench_beside_r.sh,
// each file imported in a process of its own, three rounds, every program pinned; load average
// 0.4-1.7; per import, this build against fread's median, which alternates between reads into
// memory its process already holds and reads into fresh pages, 15 and 35 ms for the first file):
//   4 cores (0-3)   15,625 rows 13.0, 14.2, 14.0 ms / 21.4, 22.3, 14.6 ms
//                   62,500 rows 51.3, 70.5, 58.9 ms / 66.7, 61.5, 57.0 ms
//                   fwrite 1M x 50 837, 736, 770 ms / 0.96, 1.08, 0.96 s
//   1 core (0)      15,625 rows 34.7, 36.4, 34.1 ms / 34.5, 46.7, 46.7 ms
//                   62,500 rows 95.2, 134, 130 ms / 137, 184, 185 ms
//                   fwrite 1M x 50 1.97, 2.59, 2.55 s / 2.42, 2.92, 3.05 s
// Imported after the large files in the same process the small ones took half as long again
// (21-25 ms against 14 for the first on four cores), which is why the script runs each alone.
// On this virtual machine a page touched for the first time costs 11-27 us, one made with the
// pages around it in one call 8-15 us, and a page written again 0.1-0.15 us.
// The C library's heap thresholds set at start-up (mallopt: blocks of up to 32 MiB from the
// heap, up to 64 MiB kept free at its top) beside the same build without them and the build of
// 2026-12-14 (5b54c9a), 2026-12-16, the three in turn, five rounds at load average about 25 of
// 8 cores; medians of the time per import, the process's peak and the import's peak above its
// start; without / with / 5b54c9a:
//   1M x 12 survey, 4 cores (4-7)    3.21 / 1.87 / 2.63 s; 312 / 339 / 316 MB; 296 / 296 / 305 MB
//   fwrite 1M x 50, 4 cores (4-7)    3.85 / 3.25 / 3.15 s; 647 / 729 / 647 MB; 640 / 640 / 640 MB
//   15,625 rows of it, 1 core (7)    39.4 / 40.2 / 49.6 ms; 18.4 / 20.3 / 18.3 MB; 10.6 / 10.6 / 10.7 MB
// and three rounds at a lower load, with only the mmap threshold set as a third (GLIBC_TUNABLES):
// without / with / mmap threshold only 1.24 / 1.07 / 1.53 s, 311 / 345 / 316 MB (survey);
// 1.32 / 0.98 / 1.27 s, 649 / 665 / 650 MB (fwrite); 35.5 / 31.8 / 32.2 ms, 18.4 / 20.3 /
// 17.6 MB (15,625 rows). The thresholds made imports faster, but every process's peak rose by
// what the trim threshold keeps at the top of each thread's heap (the import's own peak is the
// same), and under `ulimit -v` a file that imports without them ran out part way: not set.
// Beside fread on the merged build (2026-12-16, tools/bench_beside_r.sh, ZENTRA_R_RUNS=2, one
// round each pinned to `taskset -c 0` and then `-c 0-3`, load average 1.1-1.9 of 8 cores; per
// import, Zentra / fread on as many threads as the cores, peaks):
//   1 core    1M x 12 survey 0.91 s / 2.14 s (0.43x), 234 / 497 MB;
//             fwrite 1M x 50 1.90 s / 2.92 s (0.65x), 568 MB / 1.23 GB
//   4 cores   1M x 12 survey 0.62 s / 1.72 s (0.36x), 317 / 500 MB;
//             fwrite 1M x 50 0.70 s / 1.08 s (0.65x), 647 MB / 1.23 GB
// Each thread's consecutive parts read into one assembler sized from their bytes, the bytes past
// ASCII of a file not in UTF-8 counted on the import's threads (2026-12-16, one read a process
// on both sides, ZENTRA_BENCH_ONE_READ; this build, fread on as many threads as the cores and,
// for the ISO-8859-1 file, the build before it (63f697b) in turn, file by file; 20 rounds, 44 for
// the first rows; load average 7-25 of 8 cores, so every time is several times an idle
// machine's; medians of the per-round ratios to fread's time, ranges in brackets):
//                          1 core (0)            4 cores (0-3)
//   fwrite 1M x 50         1.44 [1.00-3.06]      1.23 [0.69-1.86]
//   1M x 50, 4 decimals    1.53 [0.83-1.87]      1.10 [0.57-1.48]
//   200k x 205 Likert      1.30 [0.99-2.05]      0.95 [0.57-1.75]
//   towns, UTF-8           2.05 [1.29-3.37]      1.40 [0.78-2.10]
//   towns, ISO-8859-1      2.32 [1.64-3.71]      1.93 [0.90-2.79]; 0.92 [0.57-1.21] of 63f697b's
//                          (63f697b 2.37)        time (1 core 1.03 [0.59-1.32]; 63f697b 2.04)
//   15,625 rows            1.41 [0.79-2.67]      0.88 [0.54-1.66]
//   62,500 rows            1.37 [0.83-2.64]      1.07 [0.77-1.69]
// Peaks of a process holding one result: fwrite 506 MB (1 core), 645-660 MB (4; 63f697b 648 MB),
// fread 855-859 MB; towns 181-188 MB, fread 188-192 MB. perf stat of the fwrite file on 4 cores
// (4-7), three reads a build in turn: 8,959-9,002 page faults (63f697b 10,155-10,170), 0.39-0.51 s
// of system time (0.49-0.84 s), 1,201-2,250 context switches (1,541-2,641); strace: 337 maps and
// 265 unmaps (934 and 863). What remains on one core is reading the records (takeRecord, with
// the digits, 39-50 %; scanViews 14-30 %) and, for numbers, the profile's pass over the columns
// (addNumberCells 22 %). The towns' items keep their "NA" cells beside their digits (one core:
// 0.58x the CPU time of keeping them as texts, peak 108 MB from 181); what remains there besides
// reading is the columns of texts (gender, group, town: append, ColumnProfile::add).
// Also imported: 200,000 x 205 Likert answers, 1,000,000 x 50 numbers with four decimals,
// 2,000,000 x 10 with up to two as fwrite writes them and, with ZENTRA_BENCH_LARGE set,
// 10,000,000 x 50 numbers with one decimal as fwrite writes them (about 2.35 GB);
// tools/bench_beside_r.sh reads the same files with R beside them.
#include <benchmark/benchmark.h>

#include "core/import/csv_importer.h"

#include <cstdint>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1'000'000;

// Small deterministic generator, so every run imports the same bytes.
struct Lcg {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

std::uint64_t generateFile(const fs::path& path) {
    static const char* groups[] = {"Control", "Treatment A", "Treatment B", "Waitlist"};
    static const char* sites[] = {"North", "South", "East", "West", "Online"};
    static const char* markers[] = {"NA", "", "n/a", "-", "missing"};
    static const char* words[] = {"helpful", "slow", "clear", "friendly", "confusing", "quick", "noisy",
                                  "calm",    "good", "late",  "fair",     "excellent", "tired", "fine"};
    Lcg random;
    std::ofstream out(path, std::ios::binary);
    std::string line;
    out << "respondent_id,age,q1,q2,q3,q4,q5,total_score,group,site,comments,start_date\n";
    for (int r = 1; r <= kRows; ++r) {
        line.clear();
        line += std::to_string(100000 + r);
        line += ',';
        line += std::to_string(18 + random.below(60));
        for (int q = 0; q < 5; ++q) {
            line += ',';
            if (random.below(40) == 0) {
                line += markers[random.below(5)];
            } else {
                line += static_cast<char>('1' + random.below(5));
            }
        }
        line += ',';
        line += std::to_string(random.below(100)) + "." + std::to_string(10 + random.below(90));
        line += ',';
        line += groups[random.below(4)];
        line += ',';
        line += sites[random.below(5)];
        line += ',';
        if (random.below(10) == 0) {
            line += "NA";
        } else {
            // Quoted answers with commas and, now and then, a doubled quote.
            line += '"';
            const int count = 4 + static_cast<int>(random.below(6));
            for (int w = 0; w < count; ++w) {
                if (w > 0) line += ", ";
                line += words[random.below(14)];
            }
            if (random.below(20) == 0) line += " \"\"really\"\"";
            line += '"';
        }
        line += ',';
        line += "2024-";
        const unsigned month = 1 + random.below(12);
        const unsigned day = 1 + random.below(28);
        line += static_cast<char>('0' + month / 10);
        line += static_cast<char>('0' + month % 10);
        line += '-';
        line += static_cast<char>('0' + day / 10);
        line += static_cast<char>('0' + day % 10);
        line += '\n';
        out << line;
    }
    out.close();
    return fs::file_size(path);
}

// A field of /proc/self/status in bytes: VmHWM is the peak resident set since the last reset,
// VmRSS the current one.
std::uint64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            std::uint64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Writing 5 to clear_refs resets the peak so the next reading covers only what follows.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// CPU seconds of this process so far, in user mode and in the kernel (mostly page faults).
struct CpuSeconds {
    double user = 0;
    double system = 0;
};

CpuSeconds cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// 200,000 respondents x 205 columns: an id and 204 Likert items coded 1-5, a few left blank.
std::uint64_t generateLikertFile(const fs::path& path) {
    constexpr int kItems = 204;
    Lcg random;
    std::ofstream out(path, std::ios::binary);
    std::string line = "id";
    for (int i = 1; i <= kItems; ++i) line += ",item" + std::to_string(i);
    out << line << '\n';
    for (int r = 1; r <= 200'000; ++r) {
        line = std::to_string(r);
        for (int i = 0; i < kItems; ++i) {
            line += ',';
            if (random.below(50) != 0) line += static_cast<char>('1' + random.below(5));
        }
        line += '\n';
        out << line;
    }
    out.close();
    return fs::file_size(path);
}

// A number's text as R's fwrite writes it, from its digits and decimals: without the zeros it
// ends with (12.0 as "12", 3.50 as "3.5"), and in exponent form where that is shorter (0.0009
// as "9e-04", 100000 as "1e+05").
std::string fwriteText(std::uint32_t digits, int decimals) {
    std::uint32_t shown = digits;
    int places = decimals;
    while (places > 0 && shown % 10 == 0) {
        shown /= 10;
        --places;
    }
    std::string fixed = std::to_string(shown);
    if (places > 0) {
        if (fixed.size() <= static_cast<std::size_t>(places)) fixed.insert(0, static_cast<std::size_t>(places) + 1 - fixed.size(), '0');
        fixed.insert(fixed.size() - static_cast<std::size_t>(places), 1, '.');
    }
    if (digits == 0) return fixed;
    // The significant digits d.ddd and the power of ten of the first.
    std::uint32_t significant = shown;
    int exponent = -places;
    while (significant % 10 == 0) {
        significant /= 10;
        ++exponent;
    }
    std::string mantissa = std::to_string(significant);
    exponent += static_cast<int>(mantissa.size()) - 1;
    if (mantissa.size() > 1) mantissa.insert(1, 1, '.');
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    const std::string scientific = mantissa + power;
    return scientific.size() < fixed.size() ? scientific : fixed;
}

// Writes out what `line` holds once it passes a megabyte, so that a generator holds no more.
void writeOut(std::string& line, std::FILE* out) {
    if (line.size() <= (1U << 20)) return;
    std::fwrite(line.data(), 1, line.size(), out);
    line.clear();
}

// Writes the rest of `line`, closes the file and gives its size.
std::uint64_t finishFile(const std::string& line, std::FILE* out, const fs::path& path) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
    return fs::file_size(path);
}

// `rows` x `columns` numbers: with four decimals (0.0000-99.9999, nearly every cell a number of
// its own), or with one (0.0-99.9, a thousand distinct values a column), or with two
// (0.00-999.99). `asFwrite` writes them as R's fwrite does (fwriteText), so that the decimals
// vary from cell to cell and, with four decimals, a few cells a column are in exponent form
// (0.0001-0.0009). One cell in `blankEvery` is left blank (none with 0), as fwrite writes NA.
std::uint64_t generateNumbersFile(const fs::path& path, int rows, int columns, int decimals, bool asFwrite = false,
                                  std::uint32_t blankEvery = 0) {
    Lcg random;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::string line;
    for (int c = 1; c <= columns; ++c) {
        line += c > 1 ? ",x" : "x";
        line += std::to_string(c);
    }
    line += '\n';
    std::uint32_t scale = 1;
    for (int d = 0; d < decimals; ++d) scale *= 10;
    const std::uint32_t wholes = decimals == 2 ? 1000 : 100;
    char digits[32];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t value = random.below(wholes * scale);
            if (blankEvery != 0 && random.below(blankEvery) == 0) {
                // blank
            } else if (asFwrite) {
                line += fwriteText(value, decimals);
            } else {
                const int whole = decimals == 0 ? std::snprintf(digits, sizeof digits, "%u", value / scale)
                                                : std::snprintf(digits, sizeof digits, "%u.%0*u", value / scale,
                                                                decimals, value % scale);
                line.append(digits, static_cast<std::size_t>(whole));
            }
            line += c + 1 < columns ? ',' : '\n';
        }
        writeOut(line, out);
    }
    return finishFile(line, out, path);
}

// 2,000,000 x 10 doubles as R writes them, to fifteen significant digits: five columns uniform
// on [0, 1) and five centred on zero, below 10^-4 in exponent form ("9.68208007563476e-05"),
// a few hundred cells a column below 10^-5 and a few below 10^-8. `shortest`: as Python and
// pandas write them instead, the shortest text that reads back as the double, up to seventeen
// digits ("0.32383276483316237"), plainly from 10^-4 on.
std::uint64_t generateDoublesFile(const fs::path& path, bool shortest) {
    constexpr int kColumns = 10;
    Lcg random;
    const auto uniform = [&random] {
        const std::uint64_t bits = (std::uint64_t{random.next()} << 22) ^ random.next();
        return static_cast<double>(bits & ((std::uint64_t{1} << 53) - 1)) * 0x1p-53;
    };
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::string line = "u1,u2,u3,u4,u5,n1,n2,n3,n4,n5\n";
    char cell[32];
    for (int r = 0; r < 2'000'000; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Centred: the sum of three uniforms less 1.5 (a bell of spread 0.5), to two units.
            const double x = c < 5 ? uniform() : 2 * (uniform() + uniform() + uniform() - 1.5);
            if (shortest) {
                const auto format = x != 0 && std::abs(x) < 1e-4 ? std::chars_format::scientific : std::chars_format::fixed;
                line.append(cell, std::to_chars(cell, cell + sizeof cell, x, format).ptr);
            } else {
                const int written = std::snprintf(cell, sizeof cell, "%.15g", x);
                line.append(cell, static_cast<std::size_t>(written));
            }
            line += c + 1 < kColumns ? ',' : '\n';
        }
        writeOut(line, out);
    }
    return finishFile(line, out, path);
}

// 1,000,000 respondents of a survey in another shape: an id, age, gender, education 1-5, six
// items 1-6 with about 2 % "NA", a score with two decimals, one of twenty groups and a town
// with letters past ASCII. `latin1` writes those letters in ISO-8859-1, a byte each, as older
// spreadsheets export them; else in UTF-8.
std::uint64_t generateTownsFile(const fs::path& path, bool latin1) {
    static const char* genders[] = {"female", "male", "diverse"};
    // In ISO-8859-1: ü FC, è E8, ö F6, Å C5, á E1, ñ F1, ç E7, ø F8.
    static const char* towns[] = {"M\xFCnchen", "Gen\xE8ve", "G\xF6teborg", "\xC5rhus", "M\xE1laga",
                                  "Logro\xF1o", "Bra\xE7o", "Troms\xF8", "Z\xFCrich", "Lyon"};
    Lcg random;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::string line = "id,age,gender,education,A1,A2,A3,A4,A5,A6,score,group,town\n";
    char score[16];
    for (int r = 1; r <= kRows; ++r) {
        line += std::to_string(r) + ',' + std::to_string(18 + random.below(73)) + ',' + genders[random.below(3)] + ',' +
                std::to_string(1 + random.below(5));
        for (int i = 0; i < 6; ++i) {
            line += ',';
            if (random.below(50) == 0) {
                line += "NA";
            } else {
                line += static_cast<char>('1' + random.below(6));
            }
        }
        const unsigned hundredths = random.below(10000);
        std::snprintf(score, sizeof score, ",%u.%02u,g", hundredths / 100, hundredths % 100);
        line += score;
        line += std::to_string(1 + random.below(20));
        line += ',';
        for (const char* c = towns[random.below(10)]; *c != '\0'; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if (latin1 || byte < 0x80) {
                line += *c;
            } else {
                line += static_cast<char>(0xC0 | (byte >> 6));
                line += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
        line += '\n';
        writeOut(line, out);
    }
    return finishFile(line, out, path);
}

// The folder the generated files go to: ZENTRA_BENCH_FILES when set (the files are then kept,
// for reading them with other programs in the same run), else a temporary folder removed after.
fs::path benchFolder() {
    if (const char* kept = std::getenv("ZENTRA_BENCH_FILES")) return kept;
    return fs::temp_directory_path() / ("zentra-bench-csv-" + std::to_string(::getpid()));
}

void removeUnlessKept(const fs::path& folder) {
    if (!std::getenv("ZENTRA_BENCH_FILES")) fs::remove_all(folder);
}

// The file made by `generate`, or, in a kept folder, the one a process before made there: a
// round of one read a process then spends its time on reads, not on writing the same bytes.
template <typename Generate>
std::uint64_t madeFile(const fs::path& file, Generate generate) {
    if (std::getenv("ZENTRA_BENCH_FILES") && fs::exists(file)) return fs::file_size(file);
    const fs::path writing = file.string() + ".writing";
    generate(writing);
    fs::rename(writing, file);
    return fs::file_size(file);
}

void importFile(benchmark::State& state, const fs::path& file, std::uint64_t fileBytes, std::int64_t rows);

// Imports the file `name` of `rows` rows from the benchmarks' folder, made by `generate`
// (madeFile).
template <typename Generate>
void importMadeFile(benchmark::State& state, const std::string& name, std::int64_t rows, Generate generate) {
    const fs::path folder = benchFolder();
    fs::create_directories(folder);
    const fs::path file = folder / name;
    const std::uint64_t fileBytes = madeFile(file, generate);
    importFile(state, file, fileBytes, rows);
    removeUnlessKept(folder);
}

void BM_ImportGeneratedCSV(benchmark::State& state) {
    importMadeFile(state, "survey.csv", kRows, [](const fs::path& to) { return generateFile(to); });
}

void BM_ImportLikertCSV(benchmark::State& state) {
    importMadeFile(state, "likert.csv", 200'000, [](const fs::path& to) { return generateLikertFile(to); });
}

void BM_ImportDecimalsCSV(benchmark::State& state) {
    importMadeFile(state, "decimals.csv", 1'000'000,
                   [](const fs::path& to) { return generateNumbersFile(to, 1'000'000, 50, 4); });
}

// 2,000,000 x 10 numbers with up to two decimals, written as fwrite writes them.
void BM_ImportVaryingDecimalsCSV(benchmark::State& state) {
    importMadeFile(state, "varying.csv", 2'000'000,
                   [](const fs::path& to) { return generateNumbersFile(to, 2'000'000, 10, 2, true); });
}

// 1,000,000 x 50 with four decimals as fwrite writes them, one cell in a hundred blank: a few
// cells a column are in exponent form ("9e-04").
void BM_ImportFwriteDecimalsCSV(benchmark::State& state) {
    importMadeFile(state, "fwrite.csv", 1'000'000,
                   [](const fs::path& to) { return generateNumbersFile(to, 1'000'000, 50, 4, true, 100); });
}

// Doubles as R writes them (generateDoublesFile).
void BM_ImportDoublesCSV(benchmark::State& state) {
    importMadeFile(state, "doubles.csv", 2'000'000, [](const fs::path& to) { return generateDoublesFile(to, false); });
}

// The same doubles as Python writes them (generateDoublesFile).
void BM_ImportShortestDoublesCSV(benchmark::State& state) {
    importMadeFile(state, "shortest.csv", 2'000'000, [](const fs::path& to) { return generateDoublesFile(to, true); });
}

// The survey of towns in UTF-8, and the same in ISO-8859-1, which is decoded before it is read.
void BM_ImportTownsCSV(benchmark::State& state) {
    importMadeFile(state, "towns.csv", kRows, [](const fs::path& to) { return generateTownsFile(to, false); });
}

void BM_ImportLatin1TownsCSV(benchmark::State& state) {
    importMadeFile(state, "towns_latin1.csv", kRows, [](const fs::path& to) { return generateTownsFile(to, true); });
}

// The first rows of the four-decimals file (15,625 and 62,500): what is paid once per import,
// whatever the file's size, shows here.
void BM_ImportSmallDecimalsCSV(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    importMadeFile(state, "small" + std::to_string(rows) + ".csv", rows,
                   [rows](const fs::path& to) { return generateNumbersFile(to, rows, 50, 4); });
}

// 10,000,000 x 50 with one decimal as fwrite writes them, about 2.35 GB: only with
// ZENTRA_BENCH_LARGE set.
void BM_ImportLargeCSV(benchmark::State& state) {
    importMadeFile(state, "large.csv", 10'000'000,
                   [](const fs::path& to) { return generateNumbersFile(to, 10'000'000, 50, 1, true); });
}

// FNV-1a over bytes, for the digests of what an import made.
struct Digest {
    std::uint64_t value = 0xcbf29ce484222325ULL;
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 0x100000001b3ULL;
    }
    void add(std::string_view text) {
        const std::uint64_t size = text.size();
        add(&size, sizeof size);
        add(text.data(), text.size());
    }
    template <typename T>
    void addValue(T value) {
        add(&value, sizeof value);
    }
};

// Digests of every cell's text, of every column's numbers (and which are missing) and of the
// import's report (the columns' profiles and the rows' summaries): a faster import must give
// the same three. Forming the texts of columns kept as digits takes longer than the import:
// only with ZENTRA_BENCH_DIGEST set.
std::string digests(const zentra::ImportedDataset& dataset) {
    Digest cells, numbers, report;
    for (std::int64_t c = 0; c < dataset.columnCount(); ++c) {
        cells.add(dataset.headers[static_cast<std::size_t>(c)]);
        for (std::int64_t r = 0; r < dataset.rowCount(); ++r) cells.add(dataset.cell(r, c));
        const auto kept = dataset.numbers(c);
        numbers.add(kept->values.data(), kept->values.size() * sizeof(double));
        numbers.add(kept->missing.data(), kept->missing.size());
    }
    for (const zentra::ImportColumnSummary& column : dataset.importMetadata.columnSummaries) {
        for (const std::int64_t count : {column.missingCount, column.nonMissingCount, column.uniqueNonMissingCount,
                                         column.numericCount, column.textCount}) {
            report.addValue(count);
        }
        for (const auto& [marker, count] : column.observedMissingMarkers) {
            report.add(marker);
            report.addValue(count);
        }
        for (const std::string& sample : column.sampleValues) report.add(sample);
        if (column.numericSummary) {
            report.addValue(column.numericSummary->minimum);
            report.addValue(column.numericSummary->maximum);
            report.addValue(column.numericSummary->mean);
        }
    }
    for (const zentra::ImportRowSummary& row : dataset.importMetadata.rowSummaries) {
        report.addValue(row.sourceRowNumber);
        report.addValue(row.missingCount);
        report.addValue(row.originalColumnCount);
    }
    for (const zentra::ImportReadinessIssue& issue : dataset.importMetadata.issues) report.add(issue.message);
    char text[96];
    std::snprintf(text, sizeof text, "cells %016llx numbers %016llx report %016llx",
                  static_cast<unsigned long long>(cells.value), static_cast<unsigned long long>(numbers.value),
                  static_cast<unsigned long long>(report.value));
    return text;
}

void importFile(benchmark::State& state, const fs::path& file, std::uint64_t fileBytes, std::int64_t rows) {

    const zentra::CSVImporter importer{zentra::CSVParser{}, zentra::VariableClassifier{}};
    std::uint64_t peak = 0;
    std::uint64_t peakAboveStart = 0;
    CpuSeconds spent;
    for (auto _ : state) {
        // Every import starts from a heap that has given back what the last one freed, so the
        // peak above the start is what this import needed.
        const std::uint64_t start = statusBytes("VmRSS:");
        resetPeakResident();
        const CpuSeconds before = cpuSeconds();
        // On a worker thread, as the application imports.
        std::unique_ptr<zentra::ImportedDataset> dataset;
        std::thread([&] { dataset = std::make_unique<zentra::ImportedDataset>(importer.importCSV(file)); }).join();
        const CpuSeconds after = cpuSeconds();
        spent.user += after.user - before.user;
        spent.system += after.system - before.system;
        const std::uint64_t iterationPeak = statusBytes("VmHWM:");
        peak = std::max(peak, iterationPeak);
        peakAboveStart = std::max(peakAboveStart, iterationPeak - std::min(iterationPeak, start));
        if (dataset->rowCount() != rows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(dataset->storedColumn(0));
        state.PauseTiming();
        if (std::getenv("ZENTRA_BENCH_DIGEST")) state.SetLabel(digests(*dataset));
        dataset.reset();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    const double megabytes = static_cast<double>(fileBytes) / 1e6;
    const double iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(fileBytes) * state.iterations());
    state.counters["file_MB"] = megabytes;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_file_size"] = static_cast<double>(peak) / static_cast<double>(fileBytes);
    state.counters["import_peak_per_file_size"] = static_cast<double>(peakAboveStart) / static_cast<double>(fileBytes);
    state.counters["user_cpu_s_per_100MB"] = spent.user / iterations * 100.0 / megabytes;
    state.counters["system_cpu_s_per_100MB"] = spent.system / iterations * 100.0 / megabytes;
}

// `usual` reads of a file a process, or one with ZENTRA_BENCH_ONE_READ set: a read into a
// process that read the file before finds its heap grown and its pages made, which fread's
// figures beside it do not have either.
int reads(int usual) { return std::getenv("ZENTRA_BENCH_ONE_READ") ? 1 : usual; }

}  // namespace

BENCHMARK(BM_ImportGeneratedCSV)->Unit(benchmark::kMillisecond)->Iterations(reads(3))->UseRealTime();
BENCHMARK(BM_ImportLikertCSV)->Unit(benchmark::kMillisecond)->Iterations(reads(3))->UseRealTime();
BENCHMARK(BM_ImportDecimalsCSV)->Unit(benchmark::kMillisecond)->Iterations(reads(3))->UseRealTime();
BENCHMARK(BM_ImportVaryingDecimalsCSV)->Unit(benchmark::kMillisecond)->Iterations(reads(3))->UseRealTime();
BENCHMARK(BM_ImportFwriteDecimalsCSV)->Unit(benchmark::kMillisecond)->Iterations(reads(3))->UseRealTime();
BENCHMARK(BM_ImportDoublesCSV)->Unit(benchmark::kMillisecond)->Iterations(reads(3))->UseRealTime();
BENCHMARK(BM_ImportShortestDoublesCSV)->Unit(benchmark::kMillisecond)->Iterations(reads(3))->UseRealTime();
BENCHMARK(BM_ImportTownsCSV)->Unit(benchmark::kMillisecond)->Iterations(reads(3))->UseRealTime();
BENCHMARK(BM_ImportLatin1TownsCSV)->Unit(benchmark::kMillisecond)->Iterations(reads(3))->UseRealTime();
BENCHMARK(BM_ImportSmallDecimalsCSV)->Arg(15'625)->Arg(62'500)->Unit(benchmark::kMillisecond)->Iterations(reads(15))->UseRealTime();

int main(int argc, char** argv) {
    if (std::getenv("ZENTRA_BENCH_LARGE"))
        benchmark::RegisterBenchmark("BM_ImportLargeCSV", BM_ImportLargeCSV)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
