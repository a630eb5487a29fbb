# Reference values for the one-way comparison pipeline on R's InsectSprays (count by spray) and
# ToothGrowth (len by dose, len by supp), read by the compare tests from the CSV fixtures that
# tools/group_comparison_reference.R wrote. Run from the repository root:
#   Rscript tools/group_comparison_pipeline_reference.R
# Needs R with car and effectsize (Debian: r-cran-car r-cran-effectsize).
# Writes tests/fixtures/compare/reference_pipeline_r.txt ("key = value" lines, full precision).
suppressPackageStartupMessages({
  library(car)
  library(effectsize)
})

dir <- "tests/fixtures/compare"
lines <- character()
out <- function(key, value) {
  stopifnot(length(value) == 1)
  lines <<- c(lines, sprintf("%s = %.17g", key, as.numeric(value)))
}
note <- function(text) lines <<- c(lines, paste("#", text))
note(paste0(R.version.string, "; car ", packageVersion("car"), ", effectsize ", packageVersion("effectsize")))

cases <- list(
  list(key = "insectsprays", file = "insectsprays.csv", y = "count", g = "spray"),
  list(key = "toothgrowth_dose", file = "toothgrowth.csv", y = "len", g = "dose"),
  list(key = "toothgrowth_supp", file = "toothgrowth.csv", y = "len", g = "supp")
)
for (case in cases) {
  d <- read.csv(file.path(dir, case$file), colClasses = "character")
  y <- as.numeric(d[[case$y]])
  g <- factor(d[[case$g]], levels = unique(d[[case$g]]))
  key <- function(...) paste(case$key, ..., sep = ".")
  note(paste0(case$key, ": ", case$y, " by ", case$g, ", groups ", paste(levels(g), collapse = ", ")))

  # The homogeneity check that drives the choice: Brown-Forsythe (median-centred Levene).
  bf <- leveneTest(y, g, center = median)
  out(key("brown_forsythe", "p"), bf[1, "Pr(>F)"])

  classic <- oneway.test(y ~ g, var.equal = TRUE)
  out(key("classic", "F"), classic$statistic)
  out(key("classic", "df1"), classic$parameter[1])
  out(key("classic", "df2"), classic$parameter[2])
  out(key("classic", "p"), classic$p.value)

  welch <- oneway.test(y ~ g, var.equal = FALSE)
  out(key("welch", "F"), welch$statistic)
  out(key("welch", "df1"), welch$parameter[1])
  out(key("welch", "df2"), welch$parameter[2])
  out(key("welch", "p"), welch$p.value)

  kw <- kruskal.test(y ~ g)
  out(key("kruskal", "H"), kw$statistic)
  out(key("kruskal", "df"), kw$parameter)
  out(key("kruskal", "p"), kw$p.value)

  model <- aov(y ~ g)
  out(key("eta_squared"), eta_squared(model, partial = FALSE, ci = NULL)$Eta2)
  out(key("omega_squared"), omega_squared(model, partial = FALSE, ci = NULL)$Omega2)
  # (H - k + 1) / (N - k), which effectsize calls the rank eta squared.
  out(key("rank_eta_squared"), rank_eta_squared(y ~ g, ci = NULL)$rank_eta_squared)
}

writeLines(lines, file.path(dir, "reference_pipeline_r.txt"))
