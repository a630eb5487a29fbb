# Reference values for the correlation and regression screens on mtcars, from base R, lmtest and
# car:
#   cor.test (Pearson; Spearman and Kendall with exact = FALSE) for the pairs of mpg, hp, wt, qsec
#   the partial correlation of mpg and hp controlling for wt (residual correlation, t on n - 3 df)
#   summary(lm(mpg ~ wt + hp)), glm(am ~ wt + hp, binomial) with McFadden's R²
#   lmtest::bptest (studentized, Koenker), car::vif and shapiro.test of the lm residuals
# Run from the repository root:
#   Rscript tools/relationships_reference.R
# Needs R with lmtest and car (Debian: r-cran-lmtest, r-cran-car). Reads
# tests/fixtures/describe/mtcars.csv and writes tests/fixtures/screens/relationships/mtcars_reference.txt.
suppressPackageStartupMessages({
  library(lmtest)
  library(car)
})

d <- read.csv("tests/fixtures/describe/mtcars.csv")
out <- file("tests/fixtures/screens/relationships/mtcars_reference.txt", "w")
cat("# R ", R.version$major, ".", R.version$minor, ", lmtest ", as.character(packageVersion("lmtest")),
    ", car ", as.character(packageVersion("car")), "\n", sep = "", file = out)
cat("# key = values (%.17g); coefficient rows intercept first, then the predictors in model order\n", file = out)
put <- function(key, values) {
  cat(key, " = ", paste(sprintf("%.17g", unname(values)), collapse = " "), "\n", sep = "", file = out)
}

vars <- c("mpg", "hp", "wt", "qsec")
for (i in 1:(length(vars) - 1)) {
  for (j in (i + 1):length(vars)) {
    a <- vars[i]; b <- vars[j]
    key <- paste(a, b, sep = "_")
    for (m in c("pearson", "spearman", "kendall")) {
      t <- suppressWarnings(cor.test(d[[a]], d[[b]], method = m, exact = FALSE))
      put(paste0(m, "_", key), c(t$estimate, t$p.value, sum(complete.cases(d[[a]], d[[b]]))))
    }
  }
}
for (v in vars) put(paste0("describe_", v), c(sum(!is.na(d[[v]])), mean(d[[v]]), sd(d[[v]])))

r <- cor(resid(lm(mpg ~ wt, d)), resid(lm(hp ~ wt, d)))
n <- nrow(d)
tp <- r * sqrt((n - 3) / (1 - r^2))
put("partial_mpg_hp_wt", c(r, 2 * pt(-abs(tp), n - 3), n))

fit <- lm(mpg ~ wt + hp, d)
s <- summary(fit)
co <- coef(s)
put("lm_b", co[, 1]); put("lm_se", co[, 2]); put("lm_t", co[, 3]); put("lm_p", co[, 4])
ci <- confint(fit, level = 0.95)
put("lm_ll", ci[, 1]); put("lm_ul", ci[, 2])
f <- s$fstatistic
put("lm_fit", c(s$r.squared, s$adj.r.squared, f[1], f[2], f[3], pf(f[1], f[2], f[3], lower.tail = FALSE), s$sigma))

g <- glm(am ~ wt + hp, binomial, d, control = glm.control(epsilon = 1e-15, maxit = 200))
gc <- coef(summary(g))
put("glm_b", gc[, 1]); put("glm_se", gc[, 2]); put("glm_z", gc[, 3]); put("glm_p", gc[, 4])
put("glm_or", exp(gc[, 1]))
put("glm_fit", c(deviance(g), 1 - deviance(g) / g$null.deviance, nobs(g)))

bp <- bptest(fit)
put("bptest", c(bp$statistic, bp$parameter, bp$p.value))
put("vif", vif(fit))
sw <- shapiro.test(resid(fit))
put("shapiro_residuals", c(sw$statistic, sw$p.value))
close(out)
