# Writes the data sets and reference values for the ANCOVA, factorial and repeated-measures
# ANOVA, one-way MANOVA and Bayes-factor tests. Run from the repository root:
#   Rscript tools/anova_family_reference.R
# Needs R with car, emmeans, afex and BayesFactor
# (Debian: r-cran-car r-cran-emmeans r-cran-afex r-cran-bayesfactor).
# Writes tests/fixtures/compare/{mtcars,npk,obk_within,iris4}.csv and reference_anova_r.txt
# (toothgrowth.csv comes from tools/group_comparison_reference.R).
suppressPackageStartupMessages({
  library(car); library(emmeans); library(afex); library(BayesFactor)
})
options(contrasts = c("contr.sum", "contr.poly"))
out <- "tests/fixtures/compare"
lines <- c("# Reference values from tools/anova_family_reference.R",
           paste0("# ", R.version.string, "; car ", packageVersion("car"), ", emmeans ",
                  packageVersion("emmeans"), ", afex ", packageVersion("afex"), ", BayesFactor ",
                  packageVersion("BayesFactor")))
put <- function(key, value) lines <<- c(lines, paste0(key, " = ", trimws(formatC(value, digits = 17, format = "g"))))

# --- ANCOVA on mtcars: mpg by cylinders, adjusted for weight (and horsepower) ---------------
mt <- data.frame(mpg = mtcars$mpg, cyl = as.character(mtcars$cyl), am = as.character(mtcars$am),
                 wt = mtcars$wt, hp = mtcars$hp)
write.csv(mt, file.path(out, "mtcars.csv"), row.names = FALSE)
ancova <- function(key, formula, covariates) {
  d <- mt; d$cyl <- factor(d$cyl, levels = unique(d$cyl))
  fit <- lm(formula, data = d)
  a <- car::Anova(fit, type = 2)
  put(paste0(key, ".F"), a["cyl", "F value"]); put(paste0(key, ".p"), a["cyl", "Pr(>F)"])
  put(paste0(key, ".dfError"), a["Residuals", "Df"])
  ss <- a["cyl", "Sum Sq"]; sse <- a["Residuals", "Sum Sq"]
  put(paste0(key, ".partialEta"), ss / (ss + sse)); put(paste0(key, ".mse"), sse / a["Residuals", "Df"])
  em <- summary(emmeans(fit, ~ cyl))
  for (i in seq_len(nrow(em))) put(paste0(key, ".adjusted.", em$cyl[i]), em$emmean[i])
  co <- summary(fit)$coefficients
  for (v in covariates) {
    put(paste0(key, ".", v, ".b"), co[v, 1]); put(paste0(key, ".", v, ".se"), co[v, 2])
    put(paste0(key, ".", v, ".t"), co[v, 3]); put(paste0(key, ".", v, ".p"), co[v, 4])
  }
}
ancova("ancova.wt", mpg ~ cyl + wt, "wt")
ancova("ancova.wthp", mpg ~ cyl + wt + hp, c("wt", "hp"))

# --- Factorial ANOVA, Type III with sum contrasts ----------------------------------------------
factorial <- function(key, fit, terms) {
  a <- car::Anova(fit, type = 3)
  for (i in seq_along(terms)) {
    t <- terms[[i]]
    put(paste0(key, ".", i, ".ss"), a[t, "Sum Sq"]); put(paste0(key, ".", i, ".F"), a[t, "F value"])
    put(paste0(key, ".", i, ".p"), a[t, "Pr(>F)"])
  }
  put(paste0(key, ".sse"), a["Residuals", "Sum Sq"]); put(paste0(key, ".dfError"), a["Residuals", "Df"])
}
tg <- ToothGrowth; tg$dose <- factor(tg$dose)
factorial("toothgrowth", lm(len ~ supp * dose, data = tg), c("supp", "dose", "supp:dose"))
# mtcars: transmission x cylinders, an unbalanced 2 x 3 (cells of 3 to 12 cars)
factorial("mtcars", lm(mpg ~ factor(am) * factor(cyl), data = mt),
          c("factor(am)", "factor(cyl)", "factor(am):factor(cyl)"))
write.csv(data.frame(N = as.character(npk$N), P = as.character(npk$P), K = as.character(npk$K),
                     yield = npk$yield), file.path(out, "npk.csv"), row.names = FALSE)
factorial("npk", lm(yield ~ N * P * K, data = npk), c("N", "P", "K", "N:P", "N:K", "P:K", "N:P:K"))

# --- Repeated measures: afex's obk.long averaged over hours, by phase (k = 3) and by hour (k = 5)
data(obk.long, package = "afex")
byPhase <- aggregate(value ~ id + phase, obk.long, mean)
byHour <- aggregate(value ~ id + hour, obk.long, mean)
wide <- data.frame(id = levels(obk.long$id))
for (ph in levels(obk.long$phase)) wide[[ph]] <- byPhase$value[byPhase$phase == ph][match(wide$id, byPhase$id[byPhase$phase == ph])]
for (h in levels(obk.long$hour)) wide[[paste0("hour", h)]] <- byHour$value[byHour$hour == h][match(wide$id, byHour$id[byHour$hour == h])]
write.csv(wide, file.path(out, "obk_within.csv"), row.names = FALSE)
rm <- function(key, data, within) {
  fit <- suppressMessages(aov_ez("id", "value", data, within = within))
  s <- summary(fit)
  u <- s$univariate.tests
  put(paste0(key, ".F"), u[within, "F value"]); put(paste0(key, ".p"), u[within, "Pr(>F)"])
  put(paste0(key, ".ssConditions"), u[within, "Sum Sq"]); put(paste0(key, ".ssError"), u[within, "Error SS"])
  put(paste0(key, ".mauchlyW"), s$sphericity.tests[within, "Test statistic"])
  put(paste0(key, ".mauchlyP"), s$sphericity.tests[within, "p-value"])
  # R's p adds Anderson's second-order term, which vanishes for three conditions; the engine
  # reports the first-order chi-square p, computed here from R's W.
  W <- s$sphericity.tests[within, "Test statistic"]; pp <- nlevels(data[[within]]) - 1
  nn <- nlevels(factor(data$id)) - 1
  chi <- -nn * (1 - (2 * pp^2 + pp + 2) / (6 * pp * nn)) * log(W)
  put(paste0(key, ".mauchlyChiSquare"), chi)
  put(paste0(key, ".mauchlyP.firstOrder"), pchisq(chi, pp * (pp + 1) / 2 - 1, lower.tail = FALSE))
  put(paste0(key, ".gg"), s$pval.adjustments[within, "GG eps"]); put(paste0(key, ".ggP"), s$pval.adjustments[within, "Pr(>F[GG])"])
  put(paste0(key, ".hf"), s$pval.adjustments[within, "HF eps"]); put(paste0(key, ".hfP"), s$pval.adjustments[within, "Pr(>F[HF])"])
}
rm("rm.phase", byPhase, "phase")
rm("rm.hour", byHour, "hour")
# mauchly.test on the same wide matrix, as a second source for W and its p
mw <- as.matrix(wide[, c("pre", "post", "fup")])
mt3 <- mauchly.test(lm(mw ~ 1), X = ~1)
put("rm.phase.mauchly.test.W", mt3$statistic); put("rm.phase.mauchly.test.p", mt3$p.value)

# --- One-way MANOVA on iris --------------------------------------------------------------------
write.csv(iris, file.path(out, "iris4.csv"), row.names = FALSE)
manova_ref <- function(key, d) {
  fit <- manova(cbind(Sepal.Length, Sepal.Width, Petal.Length, Petal.Width) ~ Species, data = d)
  for (test in c("Pillai", "Wilks", "Hotelling-Lawley", "Roy")) {
    st <- summary(fit, test = test)$stats
    k <- paste0(key, ".", gsub("-", "", test))
    put(paste0(k, ".stat"), st[1, 2]); put(paste0(k, ".F"), st[1, 3])
    put(paste0(k, ".df1"), st[1, 4]); put(paste0(k, ".df2"), st[1, 5]); put(paste0(k, ".p"), st[1, 6])
  }
}
manova_ref("manova.iris", iris)
two <- droplevels(subset(iris, Species != "virginica"))
manova_ref("manova.iris2", two)

# --- Bayes factors -------------------------------------------------------------------------------
ttests <- list(c(2.5, 20, NA, sqrt(2) / 2), c(-2.5, 20, NA, sqrt(2) / 2), c(0, 30, NA, sqrt(2) / 2),
               c(3.1, 15, 18, sqrt(2) / 2), c(1.2, 40, 35, 1), c(6, 50, 50, sqrt(2) / 2))
for (i in seq_along(ttests)) {
  a <- ttests[[i]]
  bf <- if (is.na(a[3])) ttest.tstat(a[1], a[2], rscale = a[4], simple = TRUE)
        else ttest.tstat(a[1], a[2], a[3], rscale = a[4], simple = TRUE)
  put(paste0("bf.t.", i), bf)
}
anovas <- list(c(3.2, 3, 10, 0.5), c(0, 4, 8, 0.5), c(12, 2, 25, 0.5), c(1.5, 5, 20, 1))
for (i in seq_along(anovas)) {
  a <- anovas[[i]]
  put(paste0("bf.F.", i), oneWayAOV.Fstat(a[1], a[3], a[2], rscale = a[4], simple = TRUE))
}
lms <- list(c(50, 3, 0.2, sqrt(2) / 4), c(30, 1, 0.5^2, sqrt(2) / 4), c(100, 2, 0.05, 0.5), c(30, 1, 0.01, sqrt(2) / 4))
for (i in seq_along(lms)) {
  a <- lms[[i]]
  put(paste0("bf.R2.", i), linearReg.R2stat(a[1], a[2], a[3], rscale = a[4], simple = TRUE))
}
writeLines(lines, file.path(out, "reference_anova_r.txt"))
