# Reference values for the categorical and rank tests, from R's own implementations, written
# as JSON for the engine's tests. Run from the repository root:
#   Rscript tools/categorical_reference.R
# Writes tests/fixtures/categorical/reference_r.json. Needs only base R and its data sets.

num <- function(x) if (is.na(x)) "null" else sprintf("%.17g", x)
vec <- function(x) paste0("[", paste(vapply(x, num, ""), collapse = ", "), "]")
obj <- function(...) {
  fields <- list(...)
  paste0("{", paste(sprintf("\"%s\": %s", names(fields), unlist(fields)), collapse = ", "), "}")
}
str <- function(s) sprintf("\"%s\"", s)

# Tables are written row-major with their dimensions.
tableEntry <- function(name, m, fisher = TRUE) {
  m <- as.matrix(unclass(m))
  ch <- suppressWarnings(chisq.test(m, correct = FALSE))
  v <- sqrt(unname(ch$statistic) / (sum(m) * (min(dim(m)) - 1)))
  fields <- list(name = str(name), rows = nrow(m), columns = ncol(m), counts = vec(as.vector(t(m))),
                 chisq = num(ch$statistic), df = num(ch$parameter), chisqP = num(ch$p.value), cramersV = num(v))
  if (fisher) {
    f <- fisher.test(m, workspace = 2e7)
    fields$fisherP <- num(f$p.value)
    if (all(dim(m) == 2)) {
      fields$fisherLess <- num(fisher.test(m, alternative = "less")$p.value)
      fields$fisherGreater <- num(fisher.test(m, alternative = "greater")$p.value)
      fields$conditionalMleOddsRatio <- num(unname(f$estimate))
    }
  }
  do.call(obj, fields)
}

tables <- c(
  tableEntry("mtcars am x vs", table(mtcars$am, mtcars$vs)),
  tableEntry("HairEyeColor hair x sex", margin.table(HairEyeColor, c(1, 3))),
  tableEntry("HairEyeColor eye x sex", margin.table(HairEyeColor, c(2, 3))),
  # Too large for an exact test in R's workspace: chi-square only.
  tableEntry("HairEyeColor hair x eye", margin.table(HairEyeColor, c(1, 2)), fisher = FALSE),
  # Cases of oesophageal cancer by age and consumption: sparse tables with empty cells.
  tableEntry("esoph cases agegp x alcgp, four age groups",
             xtabs(ncases ~ agegp + alcgp, esoph)[c("25-34", "35-44", "45-54", "75+"), ]),
  tableEntry("esoph cases agegp x tobgp, three age groups",
             xtabs(ncases ~ agegp + tobgp, esoph)[c("25-34", "35-44", "75+"), ]),
  # R's own documentation example of an r x c Fisher test (job satisfaction by income).
  tableEntry("job satisfaction", matrix(c(1, 2, 1, 0, 3, 3, 6, 1, 10, 10, 14, 9, 6, 7, 12, 11), 4, 4)),
  tableEntry("two by six, n = 300", rbind(c(20, 35, 30, 25, 20, 20), c(30, 25, 25, 30, 20, 20)))
)

gofEntry <- function(name, x, w) {
  g <- chisq.test(x, p = w, rescale.p = TRUE)
  obj(name = str(name), counts = vec(as.vector(x)), weights = vec(w), chisq = num(g$statistic),
      df = num(g$parameter), p = num(g$p.value), expected = vec(unname(g$expected)))
}
gof <- c(
  gofEntry("mtcars cyl against 30/20/40", table(mtcars$cyl), c(30, 20, 40)),
  gofEntry("HairEyeColor hair against 20/45/10/25", margin.table(HairEyeColor, 1), c(20, 45, 10, 25)),
  gofEntry("HairEyeColor eye uniform", margin.table(HairEyeColor, 2), c(1, 1, 1, 1))
)

# Untied samples: normal draws rounded to 4 decimals, checked free of ties.
set.seed(20261214)
x <- round(rnorm(23, 10, 2), 4)
y <- round(rnorm(31, 11, 2), 4)
before <- round(rnorm(27, 50, 5), 4)
after <- round(before + rnorm(27, 1, 3), 4)
stopifnot(!anyDuplicated(c(x, y)), !anyDuplicated(abs(after - before)), all(after != before))
friedmanData <- matrix(round(rnorm(15 * 4, rep(c(0, 0.3, 0.6, 0.2), each = 15), 1), 4), 15, 4)
stopifnot(all(apply(friedmanData, 1, function(r) !anyDuplicated(r))))

mw <- wilcox.test(x, y, exact = FALSE, correct = FALSE)
mwZ <- (unname(mw$statistic) - 23 * 31 / 2) / sqrt(23 * 31 * (23 + 31 + 1) / 12)
# mtcars mpg by transmission has ties: R corrects the variance for them, as the engine does.
mtAuto <- mtcars$mpg[mtcars$am == 0]; mtManual <- mtcars$mpg[mtcars$am == 1]
mwTied <- wilcox.test(mtAuto, mtManual, exact = FALSE, correct = FALSE)
sr <- wilcox.test(after, before, paired = TRUE, exact = FALSE, correct = FALSE)
fr <- friedman.test(friedmanData)

rank <- obj(
  mannWhitney = obj(first = vec(x), second = vec(y), w = num(mw$statistic), p = num(mw$p.value), z = num(mwZ)),
  mannWhitneyTied = obj(first = vec(mtAuto), second = vec(mtManual), w = num(mwTied$statistic), p = num(mwTied$p.value)),
  signedRank = obj(before = vec(before), after = vec(after), v = num(sr$statistic), p = num(sr$p.value)),
  friedman = obj(rowsBySubject = paste0("[", paste(apply(friedmanData, 1, vec), collapse = ", "), "]"),
                 statistic = num(fr$statistic), df = num(fr$parameter), p = num(fr$p.value))
)

mcnemarEntry <- function(a, b, c, d) {
  m <- matrix(c(a, c, b, d), 2)  # rows before, columns after
  mc <- mcnemar.test(m, correct = TRUE)
  bt <- binom.test(b, b + c)
  obj(cells = vec(c(a, b, c, d)), statistic = num(mc$statistic), p = num(mc$p.value), exactP = num(bt$p.value))
}
mcnemar <- c(mcnemarEntry(10, 5, 15, 20), mcnemarEntry(40, 2, 12, 30),
             # Agresti's presidential approval ratings (n = 1600).
             mcnemarEntry(794, 150, 86, 570), mcnemarEntry(3, 30, 31, 4),
             # b = c: no change at all; R then leaves out the continuity correction, the engine floors it at 0.
             mcnemarEntry(3, 12, 12, 4))

json <- paste0("{\n\"r\": ", str(R.version.string), ",\n",
               "\"tables\": [\n  ", paste(tables, collapse = ",\n  "), "\n],\n",
               "\"goodnessOfFit\": [\n  ", paste(gof, collapse = ",\n  "), "\n],\n",
               "\"rank\": ", rank, ",\n",
               "\"mcnemar\": [\n  ", paste(mcnemar, collapse = ",\n  "), "\n]\n}\n")
writeLines(json, "tests/fixtures/categorical/reference_r.json", sep = "")
