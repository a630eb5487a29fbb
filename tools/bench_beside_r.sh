#!/bin/sh
# Imports the same generated files with Zentra's benchmarks and with R (data.table::fread on one
# thread and on all, haven::read_sav / read_dta), in one run, and prints the times and peaks side
# by side. Needs the release build of the benchmarks and Rscript with r-cran-data.table and
# r-cran-haven. With ZENTRA_BENCH_LARGE=1 the 10,000,000 x 50 file (about 2.35 GB) is imported too.
#
# Both sides read a file once a process: a second read in the same process finds the heap grown
# and its pages made (fread's median of three reads alternated between 15 and 35 ms on the first
# small file), and a process holding two results has twice the peak. The files are taken in
# turn, each by every build and by R, so that a shared machine's load falls on both sides; the
# order turns every round (the builds first, then R first), since a read straight after another
# program's large read paid up to twice the system time on a shared machine, and with a fixed
# order the same side always took that place.
#
# Usage: tools/bench_beside_r.sh [build/release] [another release build to compare with]
#   ZENTRA_BENCH_CORES=4-7   pins every program, both builds and R, to those cores (taskset), so
#                            that a busy machine gives each side the same cores
#   ZENTRA_BENCH_ROUNDS=3    reads every file that many times on each side (default 1)
#   ZENTRA_BENCH_FILES=/tmp/zb keeps the generated files there and reuses them in later runs
#   ZENTRA_BENCH_FREAD=one     fread on one thread only (all: on all threads only; default both)
#   ZENTRA_BENCH_FILTER=Small  only the files whose benchmark names match (grep -E); the .sav
#                            and .dta ones then do not run
set -eu
build=${1:-build/release}
other=${2:-}
pin=""
[ -n "${ZENTRA_BENCH_CORES:-}" ] && pin="taskset -c $ZENTRA_BENCH_CORES"
rounds=${ZENTRA_BENCH_ROUNDS:-1}
# ZENTRA_BENCH_FILES names a folder whose generated files are kept between runs (made once).
if [ -n "${ZENTRA_BENCH_FILES:-}" ]; then
    files=$ZENTRA_BENCH_FILES
else
    files=$(mktemp -d)
    trap 'rm -rf "$files"' EXIT
fi
export ZENTRA_BENCH_FILES="$files"
export ZENTRA_BENCH_ONE_READ=1

load() { cut -d' ' -f1-3 /proc/loadavg; }

# Each benchmark and the file it reads. The survey, the 200,000 x 205 Likert answers, the
# 1,000,000 x 50 numbers with four decimals, 2,000,000 x 10 as fwrite writes them, 1,000,000 x 50
# as fwrite writes them, 2,000,000 x 10 doubles as R writes them and the same as Python writes
# them (shortest, up to seventeen digits), the survey of towns in UTF-8 and its ISO-8859-1
# copy, and the first rows of the four-decimals file.
pairs="BM_ImportGeneratedCSV survey.csv|BM_ImportLikertCSV likert.csv|BM_ImportDecimalsCSV decimals.csv"
pairs="$pairs|BM_ImportVaryingDecimalsCSV varying.csv|BM_ImportFwriteDecimalsCSV fwrite.csv"
pairs="$pairs|BM_ImportDoublesCSV doubles.csv|BM_ImportShortestDoublesCSV shortest.csv|BM_ImportTownsCSV towns.csv|BM_ImportLatin1TownsCSV towns_latin1.csv"
pairs="$pairs|BM_ImportSmallDecimalsCSV/15625 small15625.csv|BM_ImportSmallDecimalsCSV/62500 small62500.csv"
[ -n "${ZENTRA_BENCH_LARGE:-}" ] && pairs="$pairs|BM_ImportLargeCSV large.csv"

zentra() {
    $pin "$1/bench/bench_csv_import" --benchmark_filter="^$2(/|\$)" 2>&1 |
        grep "^BM_" | sed "s|^|$1 |"
}

# One read in a process of its own; its peak is that of a process holding one result.
r() {
    $pin /usr/bin/time -f "$1 $2: peak %M KB" Rscript -e "
        suppressMessages({library(data.table); if ('$1' %in% c('read_sav', 'read_dta')) library(haven)})
        setDTthreads(if ('$1' == 'fread1') 1L else 0L)
        threads <- getDTthreads()
        f <- file.path('$files', '$2')
        read <- switch('$1', fread1 = , freadAll = function() fread(f, nThread = threads),
                       read_sav = function() read_sav(f), read_dta = function() read_dta(f))
        # Sys.time to the microsecond: system.time's elapsed is kept to 0.01 s here, too coarse
        # for the small files.
        invisible(gc()); start <- Sys.time(); d <- read(); took <- as.numeric(Sys.time() - start, units = 'secs')
        cat(sprintf('$1 $2 (%d threads): %.4f s; object.size %.0f MB\n', threads, took,
                    as.numeric(object.size(d)) / 1e6))"
}

# The sides, in the order of odd rounds; even rounds take them backwards.
sides="build"
[ -n "$other" ] && sides="$sides other"
[ "${ZENTRA_BENCH_FREAD:-both}" != all ] && sides="$sides fread1"
[ "${ZENTRA_BENCH_FREAD:-both}" != one ] && sides="$sides freadAll"
backwards=""
for side in $sides; do backwards="$side $backwards"; done

round=1
while [ "$round" -le "$rounds" ]; do
    echo "==== round $round of $rounds (files in $files; load average $(load))"
    IFS='|'
    for pair in $pairs; do
        IFS=' '
        set -- $pair
        if [ -n "${ZENTRA_BENCH_FILTER:-}" ] && ! echo "$1" | grep -Eq "$ZENTRA_BENCH_FILTER"; then
            IFS='|'
            continue
        fi
        order=$sides
        [ $((round % 2)) -eq 0 ] && order=$backwards
        for side in $order; do
            case $side in
                build) zentra "$build" "$1" ;;
                other) zentra "$other" "$1" ;;
                *) r "$side" "$2" ;;
            esac
        done
        IFS='|'
    done
    unset IFS
    if [ -z "${ZENTRA_BENCH_FILTER:-}" ]; then
        $pin "$build/bench/bench_stat_package_import" --benchmark_filter='BM_Import' --benchmark_counters_tabular=true
        r read_sav zentra_bench.sav
        r read_dta zentra_bench.dta
    fi
    round=$((round + 1))
done
