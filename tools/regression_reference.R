# Reference values for the least-squares tests, from R's lm and its companions on two data sets
# that ship with R: mtcars (mpg on wt, hp, qsec, drat) and attitude (rating on all six others),
# and for the group-comparison audit mtcars' mpg by cylinder count.
# Run from the repository root:
#   Rscript tools/regression_reference.R
# Needs R with the car and lmtest packages (Debian: r-cran-car, r-cran-lmtest). Writes the two
# data sets as CSV and the reference values to tests/fixtures/regression/.
suppressPackageStartupMessages({
  library(car)
  library(lmtest)
})

dir <- "tests/fixtures/regression"
out <- file(file.path(dir, "r_reference.txt"), "w")
cat("# R ", R.version$major, ".", R.version$minor, ", car ", as.character(packageVersion("car")),
    ", lmtest ", as.character(packageVersion("lmtest")), "\n", sep = "", file = out)
cat("# key = values (%.17g), one line per quantity; rows of per-case values in data order\n", file = out)
put <- function(key, values) {
  cat(key, " = ", paste(sprintf("%.17g", unname(values)), collapse = " "), "\n", sep = "", file = out)
}

models <- list(
  mtcars = list(data = mtcars[, c("mpg", "wt", "hp", "qsec", "drat", "cyl")], formula = mpg ~ wt + hp + qsec + drat),
  attitude = list(data = attitude, formula = rating ~ complaints + privileges + learning + raises + critical + advance)
)

for (name in names(models)) {
  m <- models[[name]]
  write.csv(m$data, file.path(dir, paste0(name, ".csv")), row.names = FALSE)
  fit <- lm(m$formula, data = m$data)
  s <- summary(fit)
  co <- s$coefficients
  put(paste0(name, ".estimate"), co[, 1])
  put(paste0(name, ".se"), co[, 2])
  put(paste0(name, ".t"), co[, 3])
  put(paste0(name, ".p"), co[, 4])
  ci <- confint(fit, level = 0.95)
  put(paste0(name, ".ci95.lower"), ci[, 1])
  put(paste0(name, ".ci95.upper"), ci[, 2])
  ci <- confint(fit, level = 0.90)
  put(paste0(name, ".ci90.lower"), ci[, 1])
  put(paste0(name, ".ci90.upper"), ci[, 2])
  f <- s$fstatistic
  put(paste0(name, ".r2"), s$r.squared)
  put(paste0(name, ".adjr2"), s$adj.r.squared)
  put(paste0(name, ".F"), f[1])
  put(paste0(name, ".Fp"), pf(f[1], f[2], f[3], lower.tail = FALSE))
  put(paste0(name, ".sigma"), s$sigma)
  # Standardized coefficients: b * sd(x) / sd(y).
  X <- model.matrix(fit)[, -1]
  put(paste0(name, ".beta"), coef(fit)[-1] * apply(X, 2, sd) / sd(model.response(model.frame(fit))))
  put(paste0(name, ".vif"), car::vif(fit))
  bk <- lmtest::bptest(fit, studentize = TRUE)
  bc <- lmtest::bptest(fit, studentize = FALSE)
  put(paste0(name, ".bp.koenker"), c(bk$statistic, bk$p.value))
  put(paste0(name, ".bp.classic"), c(bc$statistic, bc$p.value))
  sw <- shapiro.test(residuals(fit))
  put(paste0(name, ".shapiro"), c(sw$statistic, sw$p.value))
  put(paste0(name, ".residuals"), residuals(fit))
  put(paste0(name, ".fitted"), fitted(fit))
  put(paste0(name, ".leverage"), hatvalues(fit))
  put(paste0(name, ".rstandard"), rstandard(fit))
  put(paste0(name, ".cooks"), cooks.distance(fit))
}
# The group-comparison audit: mpg by cylinder count, Brown-Forsythe (median-centred) Levene test
# and Shapiro-Wilk per group, groups in the order 4, 6, 8.
groups <- split(mtcars$mpg, mtcars$cyl)
lev <- car::leveneTest(mpg ~ factor(cyl), data = mtcars, center = median)
put("mtcars_by_cyl.levene", c(lev[1, "F value"], lev[1, "Pr(>F)"], lev[1, "Df"], lev[2, "Df"]))
for (g in names(groups)) {
  sw <- shapiro.test(groups[[g]])
  put(paste0("mtcars_by_cyl.shapiro.", g), c(sw$statistic, sw$p.value))
}
close(out)
