#!/bin/sh
# Times Zentra's logistic and ordinal mixed models beside lme4::glmer (nAGQ = 15) and
# ordinal::clmm (nAGQ = 15) on the same generated rows, in one run: the benchmark writes its data
# as CSV, then R fits the same models with its default optimisers. Needs the release build of the
# benchmarks and Rscript with r-cran-lme4 and r-cran-ordinal.
# Usage: tools/generalized_mixed_bench_beside_r.sh [build/release]
set -eu
build=${1:-build/release}
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
export ZENTRA_BENCH_FILES="$files"

echo "== Zentra (files in $files)"
"$build/bench/bench_generalized_mixed" --benchmark_counters_tabular=true

echo "== R (lme4 $(Rscript -e 'cat(as.character(packageVersion("lme4")))'), ordinal $(Rscript -e 'cat(as.character(packageVersion("ordinal")))'))"
Rscript -e "
suppressMessages({library(lme4); library(ordinal)})
logistic <- read.csv(file.path('$files', 'glmm_logistic.csv'), colClasses = c('numeric', 'numeric', 'numeric', 'character'))
ord <- read.csv(file.path('$files', 'glmm_ordinal.csv'), colClasses = c('numeric', 'numeric', 'numeric', 'character'))
ord\$y <- factor(ord\$y, ordered = TRUE)
timed <- function(label, f) {
  value <- NULL
  times <- sapply(1:3, function(i) { gc(); system.time(value <<- f())[['elapsed']] })
  cat(sprintf('%-58s median %7.0f ms of 3 (%s), logLik %.6f\n', label, 1000 * median(times),
              paste(sprintf('%.0f', 1000 * times), collapse = ' '), as.numeric(logLik(value))))
}
timed('glmer y ~ x1 + x2 + (1 | g), binomial, nAGQ 15, 50,000 rows',
      function() glmer(y ~ x1 + x2 + (1 | g), logistic, binomial, nAGQ = 15))
timed('clmm y ~ x1 + x2 + (1 | g), nAGQ 15, 20,000 rows',
      function() clmm(y ~ x1 + x2 + (1 | g), data = ord, nAGQ = 15))
"
