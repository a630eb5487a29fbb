# Reference values for the weighted two-group comparison and the Rao-Scott card through the
# window: a one-stage cluster sample (apiclus1, tests/fixtures/screens/survey/apiclus1.csv), a
# stratified sample (apistrat) and a stratified two-stage sample with nested PSUs
# (tests/fixtures/survey/sim_twostage.csv), from the survey package with lonely PSUs treated as
# certainty units.
#
#   Rscript tools/survey_cards_reference.R tests/fixtures/screens/survey
#
# Conventions that differ from the survey package, and how the figures are made for them:
# - svyttest refers t to degf - 1 (the residual df of its regression); ours uses the design df
#   (PSUs minus strata), so p and the interval are computed here from svyttest's estimate and
#   standard error on degf.
# - The Rao-Scott figures are svychisq(statistic = "Chisq")'s own: the Pearson statistic, its
#   p value, and the mean design effect of the log-linear contrasts recovered from the two.
suppressMessages(library(survey))
options(survey.lonely.psu = "certainty")
out <- commandArgs(trailingOnly = TRUE)[1]
if (is.na(out)) out <- "tests/fixtures/screens/survey"
lines <- c("# key = values (from tools/survey_cards_reference.R)")
put <- function(key, values) lines <<- c(lines, paste(key, "=", paste(sprintf("%.12g", values), collapse = " ")))

# key = mean1 mean2 difference se t df p lower upper n1 n2
ttest <- function(key, design, formula, g1, g2) {
  tt <- svyttest(formula, design)
  se <- unname(tt$estimate / tt$statistic)
  df <- degf(design)
  t <- unname(tt$statistic)
  means <- svyby(as.formula(paste("~", deparse(formula[[2]]))), as.formula(paste("~", deparse(formula[[3]]))), design, svymean)
  m <- coef(means)
  vars <- design$variables
  grp <- as.character(vars[[deparse(formula[[3]])]])
  n1 <- sum(grp == g1 & !is.na(vars[[deparse(formula[[2]])]]))
  n2 <- sum(grp == g2 & !is.na(vars[[deparse(formula[[2]])]]))
  q <- qt(0.975, df)
  put(key, c(m[[g1]], m[[g2]], tt$estimate, se, t, df, 2 * pt(-abs(t), df), tt$estimate - q * se, tt$estimate + q * se,
             n1, n2))
}

# key = pearson correctedChiSquare meanDesignEffect df p n
raoscott <- function(key, design, rowname, colname) {
  ch <- svychisq(as.formula(paste("~", rowname, "+", colname)), design, statistic = "Chisq")
  d <- unname(ch$parameter[[1]])
  corrected <- qchisq(ch$p.value, d, lower.tail = FALSE)
  put(key, c(ch$statistic, corrected, ch$statistic / corrected, d, ch$p.value, nrow(design)))
}

clus <- read.csv(file.path(out, "apiclus1.csv"))
strat <- read.csv(file.path(out, "apistrat.csv"))
sim <- read.csv("tests/fixtures/survey/sim_twostage.csv", colClasses = c(psu = "character"))
clus$schwide <- as.character(clus$schwide); strat$schwide <- as.character(strat$schwide)

dc <- svydesign(id = ~dnum, weights = ~pw, data = clus)
ds <- svydesign(id = ~1, strata = ~stype, weights = ~pw, data = strat)
dsim <- svydesign(id = ~psu, strata = ~stratum, weights = ~w, data = sim, nest = TRUE)

ttest("clus_ttest_api00_schwide", dc, api00 ~ schwide, "0", "1")
ttest("strat_ttest_api00_schwide", ds, api00 ~ schwide, "0", "1")
ttest("sim_ttest_y_grp", dsim, y ~ grp, "a", "b")
raoscott("clus_raoscott_stype_schwide", dc, "stype", "schwide")
raoscott("sim_raoscott_rowv_colv", dsim, "rowv", "colv")

# Equal weights and no clusters: the mean design effect is n/(n - 1).
deq <- svydesign(id = ~1, weights = ~rep(1, nrow(sim)), data = sim)
ch <- svychisq(~rowv + colv, deq, statistic = "Chisq")
put("equal_svychisq_rowv_colv", c(ch$statistic, ch$p.value))
raoscott("equal_raoscott_rowv_colv", deq, "rowv", "colv")
writeLines(lines, file.path(out, "survey_cards_reference.txt"))
