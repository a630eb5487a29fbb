#!/usr/bin/env Rscript
# Writes tests/fixtures/distributions/reference.csv: independent values of the distribution
# functions, from R's pchisq, pf, pt, qt, pbeta, pgamma, lgamma and qnorm, for the engine's
# distribution tests (CI has no R). The studentized range comes from scipy instead
# (tools/studentized_range_reference.py): R's ptukey loses accuracy at small df. Run from the
# repository root:
#   Rscript tools/distribution_reference.R
# Columns: function, three arguments (unused ones NA), expected value, printed with 17 digits.

rows <- list()
add <- function(fn, a, b, c, value) {
  rows[[length(rows) + 1]] <<- data.frame(fn = fn, a = a, b = b, c = c, value = value)
}
tails <- c(0.9, 0.5, 0.05, 1e-3, 1e-6, 1e-12, 1e-30, 1e-100, 1e-250)

# Chi-square right tail at its own upper quantiles, plus the lower body.
for (df in c(0.5, 1, 2, 3, 7, 10, 30, 100, 1000, 20000, 1e5, 1e7)) {
  for (p in tails) {
    x <- qchisq(p, df, lower.tail = FALSE)
    if (is.finite(x) && x > 0) add("chisq_right", x, df, NA, pchisq(x, df, lower.tail = FALSE))
  }
  x <- qchisq(0.01, df)
  add("chisq_right", x, df, NA, pchisq(x, df, lower.tail = FALSE))
  add("chisq_right", df, df, NA, pchisq(df, df, lower.tail = FALSE))
}

# F right tail.
for (df1 in c(1, 2, 5, 10, 100, 1e4)) {
  for (df2 in c(1, 3, 10, 50, 1000, 1e6)) {
    for (p in c(0.9, 0.5, 0.05, 1e-3, 1e-8, 1e-20, 1e-60)) {
      f <- qf(p, df1, df2, lower.tail = FALSE)
      if (is.finite(f) && f > 0) add("f_right", f, df1, df2, pf(f, df1, df2, lower.tail = FALSE))
    }
  }
}

# qt alone drifts for df < 1 in the far tail; a few Newton steps on log pt pin it down.
t_critical <- function(alpha, df) {
  t <- qt(alpha / 2, df, lower.tail = FALSE)
  for (i in 1:8) {
    g <- pt(t, df, lower.tail = FALSE, log.p = TRUE) - log(alpha / 2)
    slope <- -exp(dt(t, df, log = TRUE) - pt(t, df, lower.tail = FALSE, log.p = TRUE))
    t <- t - g / slope
  }
  t
}

# Student t: two-sided p values, the distribution function on both sides, critical values.
t_dfs <- c(0.5, 1, 2, 3, 5, 10, 30, 100, 1000, 1e6, 1e10)
for (df in t_dfs) {
  for (t in c(0.1, 0.7, 1.5, 2.5, 4, 8, 20, 100, 1e4, 1e8)) {
    add("t_pvalue", t, df, NA, 2 * pt(-t, df))
    add("t_cdf", t, df, NA, pt(t, df))
    add("t_cdf", -t, df, NA, pt(-t, df))
  }
  for (alpha in c(0.5, 0.2, 0.05, 0.01, 0.001, 1e-6, 1e-12)) {
    add("t_critical", alpha, df, NA, t_critical(alpha, df))
  }
}
for (alpha in c(0.5, 0.05, 0.001, 1e-12)) {
  add("t_critical", alpha, Inf, NA, qnorm(alpha / 2, lower.tail = FALSE))
}
# Beyond |t| of about 1.3e154, t^2 overflows; the tail there is still a normal double at small df.
for (df in c(0.5, 1, 1.5, 2, 3)) {
  for (t in c(1e20, 1e60, 1e120, 1e154, 1e155, 1e200, 1e300, 1.7e308)) {
    p <- pt(-t, df)
    if (p > 1e-300) {
      add("t_pvalue", t, df, NA, 2 * p)
      add("t_cdf", -t, df, NA, p)
    }
  }
}
for (t in c(0.5, 2, 6, 30)) add("t_pvalue", t, Inf, NA, 2 * pnorm(-t))

# Regularised incomplete beta and gamma.
shapes <- c(0.5, 1, 2.5, 10, 100, 1e4, 1e6)
for (a in shapes) for (b in shapes) {
  for (x in c(1e-8, 0.01, 0.3, 0.5, 0.9, 0.999)) add("ibeta", a, b, x, pbeta(x, a, b))
  m <- a / (a + b)
  add("ibeta", a, b, m, pbeta(m, a, b))
}
for (a in c(0.1, 0.5, 1, 3, 10, 100, 1e4, 1e6)) {
  for (ratio in c(1e-3, 0.2, 0.9, 1, 1.1, 2, 5)) {
    x <- a * ratio
    add("gamma_p", a, x, NA, pgamma(x, a))
    add("gamma_q", a, x, NA, pgamma(x, a, lower.tail = FALSE))
  }
  x <- a + 10 * sqrt(a) + 20
  add("gamma_q", a, x, NA, pgamma(x, a, lower.tail = FALSE))
}
for (x in c(1e-5, 0.1, 0.5, 1, 1.5, 2, 3.7, 10, 171.5, 1e5, 1e200, -0.5, -1.5, -2.5)) {
  # lgamma is log|Gamma|; keep only arguments where Gamma is positive.
  if (gamma(x) > 0 || !is.finite(gamma(x))) add("log_gamma", x, NA, NA, lgamma(x))
}

table <- do.call(rbind, rows)
fmt <- function(v) ifelse(is.na(v), "NA", sprintf("%.17g", v))
out <- data.frame(fn = table$fn, a = fmt(table$a), b = fmt(table$b), c = fmt(table$c),
                  value = fmt(table$value))
dir.create("tests/fixtures/distributions", recursive = TRUE, showWarnings = FALSE)
write.csv(out, "tests/fixtures/distributions/reference.csv", row.names = FALSE, quote = FALSE)
cat(nrow(out), "rows\n")
