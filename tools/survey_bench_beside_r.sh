#!/bin/sh
# Runs bench_survey and then the survey package on the same 1,000,000 rows, one after the other.
# Needs the release build of the benchmarks and Rscript with r-cran-survey.
# Usage: tools/survey_bench_beside_r.sh [build/release]
set -eu
build=${1:-build/release}
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
export ZENTRA_BENCH_FILES="$files"
echo "== Zentra"
"$build/bench/bench_survey" --benchmark_counters_tabular=true
echo "== R (survey $(Rscript -e 'cat(as.character(packageVersion("survey")))'))"
Rscript "$(dirname "$0")/survey_bench.R"
