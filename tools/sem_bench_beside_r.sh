#!/bin/sh
# Times the structural equation model benchmarks (bench/sem.cpp) and lavaan::cfa on the same
# data in one run, and prints lavaan's time over Zentra's for each model. lavaan is timed twice:
# cfa() alone (estimates, standard errors, chi-square), and cfa() with fitMeasures() (CFI, TLI,
# RMSEA with its interval, SRMR) and standardizedSolution(), which is what one Zentra fit returns.
# Needs the release build of the benchmarks and Rscript with r-cran-lavaan and r-cran-jsonlite.
# Usage: tools/sem_bench_beside_r.sh [build/release]
set -eu
build=${1:-build/release}
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
export ZENTRA_BENCH_FILES="$files"

echo "== Zentra"
"$build/bench/bench_sem" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$files/zentra.json" --benchmark_out_format=json

echo "== lavaan"
Rscript - "$files" "$(dirname "$0")/../tests/fixtures/sem/holzinger_swineford.csv" <<'RSCRIPT'
suppressMessages({library(lavaan); library(jsonlite)})
args <- commandArgs(trailingOnly = TRUE)
files <- args[[1]]
zentra <- fromJSON(file.path(files, "zentra.json"))$benchmarks
zentra_ms <- function(name) {
    row <- zentra[zentra$run_name == name & zentra$aggregate_name == "median", ]
    row$real_time  # milliseconds (the benchmarks report in ms)
}
eight <- paste(sapply(1:8, function(f) paste0("F", f, " =~ ", paste0("v", (f - 1) * 5 + 1:5, collapse = " + "))),
               collapse = "\n")
jobs <- list(
    list(bench = "BM_SemHolzingerSwinefordCFA", reps = 30, data = read.csv(args[[2]]),
         model = "visual =~ x1 + x2 + x3\ntextual =~ x4 + x5 + x6\nspeed =~ x7 + x8 + x9"),
    list(bench = "BM_SemEightFactorCFA", reps = 5, data = read.csv(file.path(files, "sem_eight_factor.csv")),
         model = eight))
for (job in jobs) {
    fit_once <- function() cfa(job$model, data = job$data, likelihood = "normal", information = "expected",
                               fixed.x = FALSE, auto.cov.y = FALSE)
    full_once <- function() {
        fit <- fit_once()
        fitMeasures(fit, c("chisq", "df", "pvalue", "cfi", "tli", "rmsea", "rmsea.ci.lower",
                           "rmsea.ci.upper", "srmr"))
        standardizedSolution(fit)
    }
    fit_once()  # warm up
    cfa_ms <- median(sapply(seq_len(job$reps), function(i) system.time(fit_once())[["elapsed"]])) * 1000
    full_ms <- median(sapply(seq_len(job$reps), function(i) system.time(full_once())[["elapsed"]])) * 1000
    ours <- zentra_ms(job$bench)
    cat(sprintf("%s: Zentra %.2f ms | lavaan cfa %.2f ms (ratio %.1f) | cfa + fit measures + standardized %.2f ms (ratio %.1f)\n",
                job$bench, ours, cfa_ms, cfa_ms / ours, full_ms, full_ms / ours))
}
RSCRIPT
