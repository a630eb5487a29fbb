# Times the survey package on the rows bench_survey wrote (ZENTRA_BENCH_FILES/survey_bench.csv):
# a mean, a total, a 5-predictor linear svyglm and a 5-predictor quasibinomial svyglm, with the
# same nested stratified design. Run by tools/survey_bench_beside_r.sh right after the benchmark.
suppressMessages(library(survey))
options(survey.lonely.psu = "certainty")
file <- file.path(Sys.getenv("ZENTRA_BENCH_FILES"), "survey_bench.csv")
d <- read.csv(file, colClasses = c(stratum = "character", psu = "character"))
design <- svydesign(ids = ~psu, strata = ~stratum, weights = ~w, data = d, nest = TRUE)
time <- function(label, f) {
  times <- sapply(1:3, function(i) { gc(); system.time(r <<- f())[["elapsed"]] })
  cat(sprintf("%s: median %.0f ms of 3 (%s)\n", label, 1000 * median(times),
              paste(sprintf("%.0f", 1000 * times), collapse = " ")))
  r
}
m <- time("svymean", function() svymean(~y, design))
t <- time("svytotal", function() svytotal(~y, design))
g <- time("svyglm gaussian, 5 predictors", function() svyglm(y ~ x1 + x2 + x3 + x4 + x5, design))
b <- time("svyglm quasibinomial, 5 predictors",
          function() svyglm(b ~ x1 + x2 + x3 + x4 + x5, design, family = quasibinomial()))
cat(sprintf("mean %.10g (SE %.10g), total SE %.10g, gaussian x1 %.10g (SE %.10g), logistic x1 %.10g (SE %.10g)\n",
            coef(m), SE(m), SE(t), coef(g)[["x1"]], SE(g)[["x1"]], coef(b)[["x1"]], SE(b)[["x1"]]))
