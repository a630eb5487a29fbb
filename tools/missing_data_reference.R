#!/usr/bin/env Rscript
# Writes the data quality cards' reference values. CI has no R. Run from the repository root:
#   Rscript tools/missing_data_reference.R
# Needs R with mice and jsonlite (Debian: r-cran-mice, r-cran-jsonlite).
#
# - tests/fixtures/screens/airquality.csv: R's datasets::airquality, missing cells left empty.
# - tests/fixtures/screens/missing_data_reference.json:
#   * mice::md.pattern on airquality: each pattern's present flags (column order of the data)
#     and its row count;
#   * mice::pool of lm(Ozone ~ Temp + Wind) over mice(airquality, m = 20) with the default
#     predictive mean matching and every other column as predictor, for three seeds, and the
#     same over m = 200 as the most stable reference the Monte-Carlo error allows.
suppressPackageStartupMessages({
  library(mice)
  library(jsonlite)
})

air <- airquality
write.csv(air, "tests/fixtures/screens/airquality.csv", row.names = FALSE, na = "", quote = FALSE)

pattern <- md.pattern(air, plot = FALSE)
rows <- pattern[-nrow(pattern), , drop = FALSE]
counts <- as.integer(rownames(rows))
flagsByColumn <- rows[, names(air), drop = FALSE]
patterns <- lapply(seq_along(counts), function(i) {
  list(present = as.logical(flagsByColumn[i, ]), count = counts[i])
})

pooledRegression <- function(m, seed) {
  imp <- mice(air, m = m, seed = seed, printFlag = FALSE)
  pooled <- summary(pool(with(imp, lm(Ozone ~ Temp + Wind))), conf.int = TRUE)
  list(m = m, seed = seed, terms = as.character(pooled$term), estimate = pooled$estimate,
       std_error = pooled$std.error, p_value = pooled$p.value)
}

reference <- list(
  names = names(air),
  md_pattern = patterns,
  pooled_m20 = lapply(c(1, 2, 3), function(seed) pooledRegression(20, seed)),
  pooled_m200 = pooledRegression(200, 2026)
)
writeLines(toJSON(reference, auto_unbox = TRUE, digits = NA, pretty = TRUE),
           "tests/fixtures/screens/missing_data_reference.json")
