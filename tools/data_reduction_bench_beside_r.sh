#!/bin/sh
# Times the data-reduction benchmarks (bench/data_reduction.cpp) and R on the same data in one
# run, and prints R's time over Zentra's: kmeans(algorithm = "Lloyd", iter.max = 100) from the
# engine's seed rows; hclust(dist(x), "ward.D2"), with the peak resident memory of a process
# that does nothing else, for both; psych::fa(fm = "pa", rotate = "varimax", SMC = TRUE,
# max.iter = 100) with psych's default stopping (min.err = 0.001) and with min.err = 1e-7;
# principal components beside eigen(cor(x)); and the data-reduction screen's whole fit step for
# principal components and factor analysis (bench/app_data_reduction_stalls.cpp, BM_ItemFitStep)
# beside eigen(cor(x)) on the same items.
# Pin the cores with taskset in front of this script; both sides run on them.
# Needs the release build of the benchmarks, /usr/bin/time, and Rscript with r-cran-psych and
# r-cran-jsonlite.
# Usage: tools/data_reduction_bench_beside_r.sh [build/release [benchmark filter]]
# With a filter only the matching benchmarks run, and R times only their peers.
set -eu
build=${1:-build/release}
filter=${2:-}
bench="$build/bench/bench_data_reduction"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
export ZENTRA_BENCH_FILES="$files"

echo "== Zentra"
"$bench" --benchmark_out="$files/zentra.json" --benchmark_out_format=json ${filter:+--benchmark_filter="$filter"}
steps="$build/bench/bench_app_data_reduction_stalls"
step_filter=BM_ItemFitStep
case "$filter" in ''|*ItemFitStep*) ;; *) step_filter=NOTHING ;; esac
"$steps" --benchmark_out="$files/steps.json" --benchmark_out_format=json --benchmark_filter="$step_filter"

# The same data as the benchmark, from its closed formulas.
cat > "$files/data.R" <<'RDATA'
cluster_rows <- function(n, p) {
    r <- rep(0:(n - 1), times = p); j <- rep(0:(p - 1), each = n); c <- r %% 8
    centre <- ifelse(j == c | j == (c + 3) %% p, 3, 0)
    matrix(centre + sin(0.7071 * (r + 1) * (j + 1) + 0.37 * j), nrow = n)
}
factor_items <- function(items, n) {
    r <- 0:(n - 1)
    sapply(0:(items - 1), function(i) { f <- i %% 5; 0.7 * sin(1.4142 * r * (f + 1) + f) + sin(2.2361 * r * (i + 1) + 0.11 * i) })
}
RDATA

peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
if [ -z "$filter" ]; then
echo "== peak resident memory (KB) of single runs"
ours_base=$(peak_kb "$bench" --benchmark_filter=NOTHING)
ours_ward=$(peak_kb "$bench" --benchmark_filter=BM_WardTenThousand)
r_base=$(peak_kb Rscript -e "source('$files/data.R'); x <- cluster_rows(10000, 5)")
r_ward=$(peak_kb Rscript -e "source('$files/data.R'); x <- cluster_rows(10000, 5); h <- hclust(dist(x), 'ward.D2')")
echo "Zentra: idle $ours_base, Ward $ours_ward | R: data only $r_base, hclust(dist()) $r_ward"
echo "Ward peak above idle: Zentra $(( (ours_ward - ours_base) / 1024 )) MB, R $(( (r_ward - r_base) / 1024 )) MB"
fi

echo "== R"
Rscript - "$files" <<'RSCRIPT'
suppressMessages(library(jsonlite))
# psych is needed only for the factor-analysis peers.
if (requireNamespace("psych", quietly = TRUE)) suppressMessages(library(psych))
files <- commandArgs(trailingOnly = TRUE)[[1]]
source(file.path(files, "data.R"))
# A filter that matches nothing in a program leaves its file empty.
read_benchmarks <- function(name) tryCatch(fromJSON(file.path(files, name))$benchmarks, error = function(e) NULL)
zentra <- read_benchmarks("zentra.json")
zentra_ms <- function(prefix) if (is.null(zentra)) NA else zentra[startsWith(zentra$run_name, prefix), "real_time"][1]
timed_ms <- function(reps, f) { f(); median(sapply(seq_len(reps), function(i) system.time(f())[["elapsed"]])) * 1000 }
ran <- function(bench) !is.na(zentra_ms(bench))
# Times the R peer only when the benchmark ran.
report <- function(label, bench, peer, extra = function() "") {
    ours <- zentra_ms(bench)
    if (is.na(ours)) return(invisible())
    r_ms <- peer()
    cat(sprintf("%s: Zentra %.0f ms | R %.0f ms | R / Zentra %.2f %s\n", label, ours, r_ms, r_ms / ours, extra()))
}

if (ran("BM_KMeansMillionByTen")) {
    x <- cluster_rows(1000000, 10)
    seeds <- as.integer(readLines(file.path(files, "kmeans_seeds.txt")))
    km <- NULL
    report("k-means 1,000,000 x 10, k = 8 (Lloyd)", "BM_KMeansMillionByTen",
           function() timed_ms(3, function() km <<- kmeans(x, centers = x[seeds, ], iter.max = 100, algorithm = "Lloyd")),
           function() sprintf("(R passes %d)", km$iter))
}

w <- cluster_rows(10000, 5)
report("Ward, 10,000 cases (hclust(dist()))", "BM_WardTenThousand",
       function() timed_ms(3, function() hclust(dist(w), "ward.D2")))

items <- factor_items(100, 100000)
report("EFA 100 items x 100,000 rows, 5 factors (psych default min.err)", "BM_EfaHundredItems",
       function() timed_ms(3, function() fa(items, 5, fm = "pa", rotate = "varimax", SMC = TRUE, max.iter = 100)))
report("EFA 100 items x 100,000 rows, 5 factors (min.err = 1e-7)", "BM_EfaHundredItems",
       function() timed_ms(3, function() fa(items, 5, fm = "pa", rotate = "varimax", SMC = TRUE, max.iter = 100, min.err = 1e-7)))
report("Principal components 100 items x 100,000 rows (eigen(cor(x)))", "BM_PrincipalComponentsHundredItems",
       function() timed_ms(3, function() eigen(cor(items))))

steps <- read_benchmarks("steps.json")
if (!is.null(steps) && NROW(steps) > 0) {
    r_ms <- timed_ms(5, function() eigen(cor(items)))
    for (i in seq_len(NROW(steps))) {
        cat(sprintf("Fit step %s (%s): Zentra %.0f ms | eigen(cor(x)) %.0f ms | R / Zentra %.2f\n",
                    steps$run_name[i], steps$label[i], steps$real_time[i], r_ms, r_ms / steps$real_time[i]))
    }
}
RSCRIPT
