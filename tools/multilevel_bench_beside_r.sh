#!/bin/sh
# Times Zentra's linear mixed models and lme4::lmer on the same generated rows, in one run: the
# benchmark writes its data as CSV, then R fits the same models (REML; the slope model with a
# correlated random slope) with lmer's default optimiser, and summary(lmerTest) for the
# Satterthwaite tests. Needs the release build of the benchmarks and Rscript with
# r-cran-lme4 and r-cran-lmertest.
# Usage: tools/multilevel_bench_beside_r.sh [build/release [benchmark filter]]
# With a filter only the matching benchmarks run, and R fits only the models whose data they wrote.
set -eu
build=${1:-build/release}
filter=${2:-}
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
export ZENTRA_BENCH_FILES="$files"

echo "== Zentra (files in $files)"
"$build/bench/bench_multilevel" --benchmark_counters_tabular=true ${filter:+--benchmark_filter="$filter"}

echo "== R (lme4 $(Rscript -e 'cat(as.character(packageVersion("lme4")))'))"
Rscript -e "
suppressMessages({library(lme4); library(lmerTest)})
written <- function(name) file.exists(file.path('$files', name))
slopeRows <- function(name) read.csv(file.path('$files', name), colClasses = c('numeric', 'numeric', 'character'))
timed <- function(label, f) {
  times <- sapply(1:3, function(i) { gc(); system.time(f())[['elapsed']] })
  cat(sprintf('%-44s median %7.0f ms of 3 (%s)\n', label, 1000 * median(times),
              paste(sprintf('%.0f', 1000 * times), collapse = ' ')))
}
if (written('multilevel_slope.csv')) {
  slope <- slopeRows('multilevel_slope.csv')
  timed('lmer y ~ x + (x | g), 200,000 rows', function() lme4::lmer(y ~ x + (x | g), slope))
  timed('  + lmerTest Satterthwaite summary', function() summary(lmerTest::lmer(y ~ x + (x | g), slope)))
}
for (rows in c(50000, 800000)) {
  name <- sprintf('multilevel_slope_%d.csv', rows)
  if (!written(name)) next
  data <- slopeRows(name)
  timed(sprintf('lmer y ~ x + (x | g), %d rows', rows), function() lme4::lmer(y ~ x + (x | g), data))
}
if (written('multilevel_crossed.csv')) {
  crossed <- read.csv(file.path('$files', 'multilevel_crossed.csv'),
                      colClasses = c('numeric', 'numeric', 'character', 'character'))
  timed('lmer y ~ x + (1 | a) + (1 | b), 30,000 rows', function() lme4::lmer(y ~ x + (1 | a) + (1 | b), crossed))
  timed('  + lmerTest Satterthwaite summary', function() summary(lmerTest::lmer(y ~ x + (1 | a) + (1 | b), crossed)))
}
"
