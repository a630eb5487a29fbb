#!/usr/bin/env Rscript
# Writes tests/fixtures/describe/kendall_r.json: Kendall's tau-b and its two-sided p value from
# R's cor.test(x, y, method = "kendall", exact = FALSE) (normal approximation with the
# tie-corrected variance of S), for pairs of columns of lavaan's HolzingerSwineford1939 (ordinal
# grade, sex and age beside the test scores; missing entries as null) and for small Likert
# tables full of ties. CI has no R. Run from the repository root:
#   Rscript tools/kendall_reference.R
# Needs R with the lavaan and jsonlite packages (Debian: r-cran-lavaan, r-cran-jsonlite).
suppressPackageStartupMessages({
  library(lavaan)
  library(jsonlite)
})

kendall <- function(x, y) {
  test <- cor.test(x, y, method = "kendall", exact = FALSE)
  list(tau = unname(test$estimate), p = test$p.value)
}

hs <- HolzingerSwineford1939
columns <- c("sex", "ageyr", "grade", "x1", "x2", "x4", "x6")
pairs <- list(c("grade", "x1"), c("grade", "x2"), c("grade", "x6"), c("sex", "x4"),
              c("ageyr", "grade"), c("ageyr", "x6"), c("x1", "x2"), c("x4", "x6"))
hsPairs <- lapply(pairs, function(p) c(list(x = p[1], y = p[2]), kendall(hs[[p[1]]], hs[[p[2]]])))

# Five-point items answered by a dozen people, a three-point rating against a yes/no answer, and
# two items where most people chose the middle.
likert <- list(
  list(name = "five-point items",
       x = c(1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 2, 3),
       y = c(2, 2, 3, 3, 4, 3, 4, 5, 5, 4, 1, 3)),
  list(name = "three-point rating against yes/no",
       x = c(1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3),
       y = c(0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1)),
  list(name = "mostly the middle",
       x = c(3, 3, 3, 3, 3, 3, 2, 4, 3, 3, 5, 1, 3, 4, 3, 2, 3, 3, 4, 3),
       y = c(3, 3, 4, 3, 3, 2, 2, 4, 3, 3, 4, 2, 3, 3, 3, 3, 3, 2, 5, 3))
)
likert <- lapply(likert, function(t) c(t, kendall(t$x, t$y)))

out <- list(holzingerSwineford = list(columns = hs[columns], pairs = hsPairs), likert = likert)
write_json(out, "tests/fixtures/describe/kendall_r.json", digits = NA, auto_unbox = TRUE,
           na = "null", dataframe = "columns", pretty = FALSE)
for (p in hsPairs) cat(p$x, p$y, p$tau, p$p, "\n")
for (t in likert) cat(t$name, t$tau, t$p, "\n")
