#!/bin/sh
# Times the latent profile class-count comparison (bench/latent_mixture.cpp: 2 to 6 classes on
# 10,000 x 10, 12 starts each) and mclust on the same rows in one run, and prints mclust's time
# over Zentra's. mclust fits its model "VVI" (class-specific diagonal covariances, the latent
# profile model) for G = 2:6 from its own initialisation (hierarchical clustering of a subset),
# one EM per class count where Zentra runs twelve.
# Needs the release build of the benchmarks and Rscript with r-cran-mclust and r-cran-jsonlite.
# Usage: tools/mixture_bench_beside_r.sh [build/release]
set -eu
build=${1:-build/release}
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
export ZENTRA_BENCH_FILES="$files"

echo "== Zentra"
"$build/bench/bench_latent_mixture" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$files/zentra.json" --benchmark_out_format=json

echo "== mclust"
Rscript - "$files" <<'RSCRIPT'
suppressMessages({library(mclust); library(jsonlite)})
args <- commandArgs(trailingOnly = TRUE)
files <- args[[1]]
zentra <- fromJSON(file.path(files, "zentra.json"))$benchmarks
zentra_ms <- function(name) {
    # Benchmarks timed in real time are named "<name>/real_time".
    row <- zentra[sub("/real_time$", "", zentra$run_name) == name & zentra$aggregate_name == "median", ]
    row$real_time
}
data <- read.csv(file.path(files, "latent_profiles.csv"))
sweep <- function() Mclust(data, G = 2:6, modelNames = "VVI", verbose = FALSE)
invisible(sweep())  # warm up
mclust_ms <- median(sapply(1:3, function(i) system.time(sweep())[["elapsed"]])) * 1000
for (bench in c("BM_LatentProfileSweep", "BM_LatentProfileSweepOneThread")) {
    ours <- zentra_ms(bench)
    cat(sprintf("%s: Zentra %.1f ms | mclust Mclust(G = 2:6, \"VVI\") %.1f ms (ratio %.2f)\n",
                bench, ours, mclust_ms, mclust_ms / ours))
}
RSCRIPT
