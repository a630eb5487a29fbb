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
# - svychisq's first-order correction averages the eigenvalues of a design-effect matrix on
#   log-linear contrasts; ours uses linear contrasts of the cell proportions, which agree with it
#   when the weights are equal and there are no clusters (checked below on an equal-weight design).
#   The mean design effect is computed here by its formula on svymean of the cell indicators.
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
  vars <- design$variables
  rows <- as.character(vars[[rowname]]); cols <- as.character(vars[[colname]])
  cells <- interaction(rows, cols, lex.order = TRUE, drop = FALSE)
  ind <- sapply(levels(cells), function(cell) as.numeric(cells == cell))
  colnames(ind) <- paste0("cell", seq_len(ncol(ind)))
  d <- update(design, .dummy = 0)
  for (j in seq_len(ncol(ind))) d$variables[[colnames(ind)[j]]] <- ind[, j]
  cm <- svymean(as.formula(paste("~", paste(colnames(ind), collapse = "+"))), d)
  pi <- coef(cm); V <- vcov(cm)
  w <- weights(design); n <- length(w)
  pr <- tapply(w, rows, sum) / sum(w); pc <- tapply(w, cols, sum) / sum(w)
  E <- as.vector(t(outer(pr, pc)))
  P0 <- (diag(pi) - outer(pi, pi)) / n
  R <- length(pr); C <- length(pc)
  A <- kronecker(cbind(diag(R - 1), -1), cbind(diag(C - 1), -1))
  delta <- sum(diag(solve(A %*% P0 %*% t(A)) %*% (A %*% V %*% t(A)))) / nrow(A)
  pearson <- n * sum((pi - E)^2 / E)
  put(key, c(pearson, pearson / delta, delta, nrow(A), pchisq(pearson / delta, nrow(A), lower.tail = FALSE), n))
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

# With equal weights and no clusters the two corrections coincide: svychisq itself.
deq <- svydesign(id = ~1, weights = ~rep(1, nrow(sim)), data = sim)
ch <- svychisq(~rowv + colv, deq, statistic = "Chisq")
put("equal_svychisq_rowv_colv", c(ch$statistic, ch$p.value))
raoscott("equal_raoscott_rowv_colv", deq, "rowv", "colv")
writeLines(lines, file.path(out, "survey_cards_reference.txt"))
