#!/usr/bin/env Rscript
# Reference values for the rank tests on tied data and on lists holding non-finite values, and for
# Kaplan-Meier curves with an infinite follow-up time. The engine's tests quote the printed
# numbers next to the R call that gave them. Run from the repository root:
#   Rscript tools/rank_ties_reference.R
# Needs base R and the survival package (Debian: r-base-core, r-cran-survival).
#
# The engine treats NaN and +-Inf as missing in every rank test and in follow-up times. R drops
# NA/NaN but ranks +-Inf as the extremes, so the values below for lists with non-finite entries
# come from R on the finite entries only (which is what the engine must then give).
suppressPackageStartupMessages(library(survival))

show <- function(label, ...) {
  values <- c(...)
  cat(sprintf("%-40s %s\n", label, paste(sprintf("%.17g", unname(values)), collapse = " ")))
}

# ---- Friedman on five Likert conditions ----------------------------------------------------------
# Eight subjects rating five conditions 1-5; two subjects give one answer throughout. R corrects
# Q for the ties within each subject.
likert5 <- rbind(c(4, 4, 3, 3, 1), c(3, 3, 3, 3, 3), c(5, 2, 4, 3, 3), c(4, 4, 3, 2, 2),
                 c(3, 3, 3, 3, 3), c(4, 3, 3, 2, 2), c(4, 2, 3, 3, 4), c(4, 2, 4, 2, 3))
fr <- friedman.test(likert5)
show("friedman.test(likert5): Q, df, p", fr$statistic, fr$parameter, fr$p.value)
show("  Kendall's W = Q / (n (k - 1))", fr$statistic / (nrow(likert5) * (ncol(likert5) - 1)))
# The same data with a NaN and an Inf row added: R drops the NaN row (complete cases); the engine
# drops both, so the reference is the table above.
withNan <- rbind(likert5, c(1, NaN, 2, 3, 4))
show("friedman.test(likert5 + NaN row): Q", friedman.test(withNan)$statistic)

# ---- Wilcoxon signed-rank on paired Likert answers ---------------------------------------------
before <- c(3, 2, 4, 3, 2, 3, 4, 2, 3, 1, 2, 5)
after <- c(4, 4, 4, 5, 3, 4, 5, 3, 3, 3, 2, 4)
sr <- wilcox.test(after, before, paired = TRUE, exact = FALSE, correct = FALSE)
d <- (after - before)[after != before]
n <- length(d)
r <- rank(abs(d))
ties <- table(r)
sigma <- sqrt(n * (n + 1) * (2 * n + 1) / 24 - sum(ties^3 - ties) / 48)
show("wilcox.test(after, before, paired): V, p", sr$statistic, sr$p.value)
show("  n (non-zero differences), z from V", n, (sr$statistic - n * (n + 1) / 4) / sigma)
# Six pairs, one of them with a NaN: R leaves that pair out (complete cases), n = 5.
b6 <- c(1, 2, 3, NaN, 5, 6)
a6 <- c(2, 4, 5, 1, 4, 8)
sr6 <- wilcox.test(a6, b6, paired = TRUE, exact = FALSE, correct = FALSE)
d6 <- (a6 - b6)[complete.cases(a6, b6)]
show("wilcox.test(a6, b6, paired): V, p, n", sr6$statistic, sr6$p.value, sum(d6 != 0))

# ---- Mann-Whitney, Kruskal-Wallis, Spearman and Kendall on the finite entries -------------------
x <- c(1.5, 2, 2, 3.5, 4, 6)
y <- c(3, 4, 4, 5, 7, 8, 9)
mw <- wilcox.test(x, y, exact = FALSE, correct = FALSE)
show("wilcox.test(x, y): W (= U1), p", mw$statistic, mw$p.value)

g1 <- c(2.1, 3.4, 3.4, 1.9)
g2 <- c(4.2, 5.1, 3.4, 6.0)
g3 <- c(6.3, 7.7, 5.1)
kw <- kruskal.test(list(g1, g2, g3))
show("kruskal.test(g1, g2, g3): H, p", kw$statistic, kw$p.value)

cx <- c(1, 2, 3, 4, 5, 6, 7, 8)
cy <- c(2, 1, 4, 3, 6, 5, 8, 8)
show("cor(cx, cy, spearman)", cor(cx, cy, method = "spearman"))
kt <- cor.test(cx, cy, method = "kendall", exact = FALSE)
show("cor.test(cx, cy, kendall): tau, p", kt$estimate, kt$p.value)

# ---- Kaplan-Meier with an infinite time --------------------------------------------------------
# The engine drops the row with time Inf (it has no place on the time axis); R's survfit on the
# remaining rows:
time <- c(2, 3, 3, 5, 8, 9, 12)
event <- c(1, 1, 0, 1, 0, 1, 1)
km <- survfit(Surv(time, event) ~ 1)
steps <- km$n.event > 0
show("survfit: event times", km$time[steps])
show("survfit: survival", km$surv[steps])
show("survfit: n at risk", km$n.risk[steps])
