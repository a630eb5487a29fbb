#!/bin/sh
# Imports the same generated files with Zentra's benchmarks and with R (data.table::fread on one
# thread, haven::read_sav / read_dta), in one run, and prints the times and peaks side by side.
# Needs the release build of the benchmarks and Rscript with r-cran-data.table and r-cran-haven.
# Usage: tools/bench_beside_r.sh [build/release]
set -eu
build=${1:-build/release}
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
export ZENTRA_BENCH_FILES="$files"

echo "== Zentra (files in $files)"
"$build/bench/bench_csv_import" --benchmark_counters_tabular=true
"$build/bench/bench_stat_package_import" --benchmark_filter='BM_Import' --benchmark_counters_tabular=true

echo "== R"
for job in "fread survey.csv" "fread likert.csv" "read_sav zentra_bench.sav" "read_dta zentra_bench.dta"; do
    set -- $job
    /usr/bin/time -f "$1 $2: peak %M KB" Rscript -e "
        suppressMessages({library(data.table); library(haven)})
        setDTthreads(1)
        f <- file.path('$files', '$2')
        read <- switch('$1', fread = function() fread(f, nThread = 1), read_sav = function() read_sav(f),
                       read_dta = function() read_dta(f))
        times <- sapply(1:3, function(i) { gc(); system.time(d <<- read())[['elapsed']] })
        cat(sprintf('$1 $2: median %.2f s of 3 (%s); object.size %.0f MB\n', median(times),
                    paste(sprintf('%.2f', times), collapse = ' '), as.numeric(object.size(d)) / 1e6))"
done
