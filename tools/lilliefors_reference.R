#!/usr/bin/env Rscript
# Writes tests/fixtures/describe/lilliefors_r.json: every numeric column of R's mtcars, iris and
# airquality (missing entries as null) with nortest::lillie.test's D and p value for the column's
# present values, for the Lilliefors tests (CI has no R). Run from the repository root:
#   Rscript tools/lilliefors_reference.R
# Needs R with the nortest and jsonlite packages (Debian: r-cran-nortest, r-cran-jsonlite).
suppressPackageStartupMessages({
  library(nortest)
  library(jsonlite)
})

out <- list()
for (name in c("mtcars", "iris", "airquality")) {
  data <- get(name, envir = asNamespace("datasets"))
  for (column in names(data)) {
    x <- data[[column]]
    if (!is.numeric(x)) next
    test <- lillie.test(x[!is.na(x)])
    out[[length(out) + 1]] <- list(
      dataset = name, column = column, values = x,
      D = unname(test$statistic), p = test$p.value
    )
  }
}
write_json(out, "tests/fixtures/describe/lilliefors_r.json", digits = I(17), auto_unbox = TRUE,
           na = "null", pretty = FALSE)
cat(length(out), "columns\n")
