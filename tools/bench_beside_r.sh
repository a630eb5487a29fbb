#!/bin/sh
# Imports the same generated files with Zentra's benchmarks and with R (data.table::fread on one
# thread and on all, haven::read_sav / read_dta), in one run, and prints the times and peaks side
# by side. Needs the release build of the benchmarks and Rscript with r-cran-data.table and
# r-cran-haven. With ZENTRA_BENCH_LARGE=1 the 10,000,000 x 50 file (about 2.35 GB) is imported too.
#
# Usage: tools/bench_beside_r.sh [build/release] [another release build to compare with]
#   ZENTRA_BENCH_CORES=4-7   pins every program, both builds and R, to those cores (taskset), so
#                            that a busy machine gives each side the same cores
#   ZENTRA_BENCH_ROUNDS=3    runs the builds and R in turn that many times (default 1)
#   ZENTRA_R_RUNS=3          reads of each file per R round (default 3; the large file once)
#   ZENTRA_BENCH_FILTER=Small  only the CSV benchmarks that match (a benchmark filter); the .sav
#                            and .dta ones then do not run
#   ZENTRA_R_FILES=small     only the R reads of the files whose names match (grep -E)
set -eu
build=${1:-build/release}
other=${2:-}
pin=""
[ -n "${ZENTRA_BENCH_CORES:-}" ] && pin="taskset -c $ZENTRA_BENCH_CORES"
rounds=${ZENTRA_BENCH_ROUNDS:-1}
rRuns=${ZENTRA_R_RUNS:-3}
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
export ZENTRA_BENCH_FILES="$files"

load() { cut -d' ' -f1-3 /proc/loadavg; }

zentra() {
    echo "== Zentra $1 (files in $files; load average $(load))"
    # Each file in a process of its own, as R reads each in a process of its own: imported after
    # the large files in one process, the small ones took half as long again.
    for name in $("$1/bench/bench_csv_import" --benchmark_list_tests --benchmark_filter="${ZENTRA_BENCH_FILTER:-.}"); do
        $pin "$1/bench/bench_csv_import" --benchmark_filter="^$name\$" --benchmark_counters_tabular=true
    done
    [ -n "${ZENTRA_BENCH_FILTER:-}" ] ||
        $pin "$1/bench/bench_stat_package_import" --benchmark_filter='BM_Import' --benchmark_counters_tabular=true
}

r() {
    echo "== R (load average $(load))"
    jobs="fread1 survey.csv|freadAll survey.csv|fread1 likert.csv|freadAll likert.csv|fread1 decimals.csv|freadAll decimals.csv|fread1 varying.csv|freadAll varying.csv|fread1 fwrite.csv|freadAll fwrite.csv"
    jobs="$jobs|fread1 small15625.csv|freadAll small15625.csv|fread1 small62500.csv|freadAll small62500.csv"
    [ -f "$files/large.csv" ] && jobs="$jobs|fread1 large.csv|freadAll large.csv"
    jobs="$jobs|read_sav zentra_bench.sav|read_dta zentra_bench.dta"
    IFS='|'
    for job in $jobs; do
        IFS=' '
        set -- $job
        if [ -n "${ZENTRA_R_FILES:-}" ] && ! echo "$2" | grep -Eq "$ZENTRA_R_FILES"; then
            IFS='|'
            continue
        fi
        # The large file is read once: three reads would take minutes for the same figure.
        runs=$rRuns
        [ "$2" = large.csv ] && runs=1
        # Small files are read in milliseconds: more reads for a steady median.
        case "$2" in small*) runs=$((rRuns * 3)) ;; esac
        $pin /usr/bin/time -f "$1 $2: peak %M KB" Rscript -e "
            suppressMessages({library(data.table); if ('$1' %in% c('read_sav', 'read_dta')) library(haven)})
            setDTthreads(if ('$1' == 'fread1') 1L else 0L)
            threads <- getDTthreads()
            f <- file.path('$files', '$2')
            read <- switch('$1', fread1 = , freadAll = function() fread(f, nThread = threads),
                           read_sav = function() read_sav(f), read_dta = function() read_dta(f))
            # Sys.time to the microsecond: system.time's elapsed is kept to 0.01 s here, too
            # coarse for the small files.
            times <- sapply(seq_len($runs), function(i) {
                gc(); start <- Sys.time(); d <<- read(); as.numeric(Sys.time() - start, units = 'secs') })
            cat(sprintf('$1 $2 (%d threads): median %.4f s of $runs (%s); object.size %.0f MB\n', threads,
                        median(times), paste(sprintf('%.4f', times), collapse = ' '), as.numeric(object.size(d)) / 1e6))"
        IFS='|'
    done
    unset IFS
}

round=1
while [ "$round" -le "$rounds" ]; do
    echo "==== round $round of $rounds"
    zentra "$build"
    [ -n "$other" ] && zentra "$other"
    r
    round=$((round + 1))
done
