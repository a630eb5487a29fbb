# Reference values for the complex-survey estimators, from the survey package (Debian
# r-cran-survey) with nested PSUs and lonely PSUs treated as certainty units. Writes the data sets
# as small CSV fixtures and the figures as key,value pairs:
#   Rscript tools/survey_reference.R tests/fixtures/survey
# Degrees-of-freedom conventions that differ from ours are noted where the figure is written.
suppressMessages(library(survey))
suppressMessages(library(MASS))
options(survey.lonely.psu = "certainty")
out <- commandArgs(trailingOnly = TRUE)[1]
if (is.na(out)) out <- "tests/fixtures/survey"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

refs <- list()
put <- function(key, value) refs[[key]] <<- unname(value)
fig <- function(x) trimws(formatC(x, digits = 15, format = "g"))

data(api)
strat <- apistrat[, c("stype", "dnum", "snum", "api00", "api99", "enroll", "meals", "ell", "pw", "fpc", "sch.wide")]
strat$yes <- as.integer(strat$sch.wide == "Yes")
strat$sch.wide <- NULL
clus1 <- apiclus1[, c("stype", "dnum", "snum", "api00", "api99", "enroll", "meals", "ell", "pw", "fpc", "sch.wide")]
clus1$yes <- as.integer(clus1$sch.wide == "Yes")
clus1$sch.wide <- NULL
clus2 <- apiclus2[, c("stype", "dnum", "snum", "api00", "api99", "meals", "ell", "pw")]
write.csv(strat, file.path(out, "api_strat.csv"), row.names = FALSE)
write.csv(clus1, file.path(out, "api_clus1.csv"), row.names = FALSE)
write.csv(clus2, file.path(out, "api_clus2.csv"), row.names = FALSE)

estimators <- function(tag, d, with_yes = TRUE) {
  m <- svymean(~api00, d); put(paste0(tag, ".mean.api00"), coef(m)); put(paste0(tag, ".mean.api00.se"), SE(m))
  t <- svytotal(~api00, d); put(paste0(tag, ".total.api00"), coef(t)); put(paste0(tag, ".total.api00.se"), SE(t))
  r <- svyratio(~api00, ~api99, d); put(paste0(tag, ".ratio"), coef(r)); put(paste0(tag, ".ratio.se"), SE(r))
  if (with_yes) {
    p <- svymean(~yes, d); put(paste0(tag, ".prop.yes"), coef(p)); put(paste0(tag, ".prop.yes.se"), SE(p))
  }
  put(paste0(tag, ".df"), degf(d))
  # Our interval uses Student t on the design degrees of freedom; survey's confint() defaults to
  # the normal, so the bounds are asked for with df = degf.
  ci <- confint(m, df = degf(d)); put(paste0(tag, ".mean.api00.lower"), ci[1]); put(paste0(tag, ".mean.api00.upper"), ci[2])
  # Our design effect compares with the with-replacement variance of the linearised values
  # w_i (y_i - mean) / W as independent draws (survey's deff() compares with s^2/n instead).
  w <- weights(d); e <- w * (d$variables$api00 - coef(m)) / sum(w)
  put(paste0(tag, ".mean.api00.deff"), SE(m)^2 / (length(e) / (length(e) - 1) * sum((e - mean(e))^2)))
}
dstrat <- svydesign(ids = ~1, strata = ~stype, weights = ~pw, fpc = ~fpc, data = strat)
dclus1 <- svydesign(ids = ~dnum, weights = ~pw, fpc = ~fpc, data = clus1)
dclus2 <- svydesign(ids = ~dnum + snum, weights = ~pw, data = clus2, nest = TRUE)
estimators("strat", dstrat)
estimators("clus1", dclus1)
estimators("clus2", dclus2, with_yes = FALSE)

# Replicate designs. JK1 from the one-stage cluster sample; BRR and Fay from a simulated sample
# with two PSUs in each of eight strata. mse = TRUE centres on the full-sample estimate.
jk <- as.svrepdesign(svydesign(ids = ~dnum, weights = ~pw, data = clus1), type = "JK1", mse = TRUE, compress = FALSE)
jkw <- weights(jk, "analysis")
jkframe <- data.frame(api00 = clus1$api00, api99 = clus1$api99, yes = clus1$yes, pw = clus1$pw)
for (r in seq_len(ncol(jkw))) jkframe[[paste0("rep", r)]] <- jkw[, r]
write.csv(jkframe, file.path(out, "api_clus1_jk1.csv"), row.names = FALSE)
m <- svymean(~api00, jk); put("jk1.mean.api00", coef(m)); put("jk1.mean.api00.se", SE(m))
t <- svytotal(~api00, jk); put("jk1.total.api00.se", SE(t))
r <- svyratio(~api00, ~api99, jk); put("jk1.ratio.se", SE(r))
p <- svymean(~yes, jk); put("jk1.prop.yes.se", SE(p))

set.seed(58)
brr <- expand.grid(unit = 1:10, psu = 1:2, stratum = 1:8)
brr$y <- 50 + 3 * brr$stratum + rnorm(16)[(brr$stratum - 1) * 2 + brr$psu] * 4 + rnorm(nrow(brr), sd = 6)
brr$z <- 20 + runif(nrow(brr), 0, 10)
brr$w <- round(runif(nrow(brr), 5, 25), 2)
dbrr <- svydesign(ids = ~psu, strata = ~stratum, weights = ~w, data = brr, nest = TRUE)
brrframe <- brr[, c("y", "z", "w")]
for (kind in c("BRR", "Fay")) {
  rep <- if (kind == "BRR") as.svrepdesign(dbrr, type = "BRR", mse = TRUE, compress = FALSE)
         else as.svrepdesign(dbrr, type = "Fay", fay.rho = 0.3, mse = TRUE, compress = FALSE)
  rw <- weights(rep, "analysis")
  for (r in seq_len(ncol(rw))) brrframe[[paste0(tolower(kind), r)]] <- rw[, r]
  tag <- tolower(kind)
  m <- svymean(~y, rep); put(paste0(tag, ".mean.y"), coef(m)); put(paste0(tag, ".mean.y.se"), SE(m))
  t <- svytotal(~y, rep); put(paste0(tag, ".total.y.se"), SE(t))
  r <- svyratio(~y, ~z, rep); put(paste0(tag, ".ratio.se"), SE(r))
}
write.csv(brrframe, file.path(out, "brr_sample.csv"), row.names = FALSE)

# A stratified two-stage sample: 6 strata, PSU labels reused across strata (nested), stratum 6
# holding a single PSU, second-stage units inside PSUs, unequal weights.
set.seed(20261214)
rows <- list()
psus <- c(4, 3, 5, 2, 4, 1)
for (h in seq_along(psus)) for (j in seq_len(psus[h])) {
  effect <- rnorm(1, sd = 2)
  for (s in 1:2) {
    k <- sample(4:7, 1)
    rows[[length(rows) + 1]] <- data.frame(stratum = paste0("S", h), psu = as.character(j), ssu = paste0(j, "-", s),
                                           effect = effect, n = k)
  }
}
frame <- do.call(rbind, lapply(rows, function(r) r[rep(1, r$n), ]))
n <- nrow(frame)
frame$w <- round(runif(n, 1, 40), 3)
frame$x1 <- round(rnorm(n, 10, 3), 3)
frame$x2 <- round(rnorm(n) + frame$effect / 3, 3)
frame$x3 <- round(runif(n, -1, 1), 3)
frame$y <- round(2 + 0.5 * frame$x1 - frame$x2 + 0.8 * frame$x3 + frame$effect + rnorm(n, sd = 1.5), 3)
frame$b <- as.integer(runif(n) < plogis(-3 + 0.3 * frame$x1 + 0.5 * frame$x2))
frame$count <- rpois(n, exp(0.2 + 0.08 * frame$x1 - 0.2 * frame$x2))
latent <- 0.25 * frame$x1 + 0.7 * frame$x2 + rlogis(n)
frame$ord <- as.integer(cut(latent, quantile(latent, c(0, 0.3, 0.55, 0.8, 1)), include.lowest = TRUE))
frame$grp <- ifelse(runif(n) < 0.45 + 0.05 * frame$x3, "a", "b")
frame$rowv <- sample(c("r1", "r2", "r3"), n, replace = TRUE, prob = c(0.5, 0.3, 0.2))
frame$colv <- ifelse(runif(n) < ifelse(frame$rowv == "r1", 0.6, 0.4), "c1", "c2")
frame$effect <- NULL
frame$n <- NULL
frame$ssu <- NULL
rownames(frame) <- NULL
write.csv(frame, file.path(out, "sim_twostage.csv"), row.names = FALSE)

dsim <- svydesign(ids = ~psu, strata = ~stratum, weights = ~w, data = frame, nest = TRUE)
put("sim.n", n)
put("sim.df", degf(dsim))
m <- svymean(~y, dsim); put("sim.mean.y", coef(m)); put("sim.mean.y.se", SE(m))
t <- svytotal(~y, dsim); put("sim.total.y", coef(t)); put("sim.total.y.se", SE(t))
r <- svyratio(~y, ~x1, dsim); put("sim.ratio", coef(r)); put("sim.ratio.se", SE(r))
p <- svymean(~b, dsim); put("sim.prop.b", coef(p)); put("sim.prop.b.se", SE(p))

# Linear, logistic and Poisson models. survey tests coefficients on the residual degrees of
# freedom (degf + 1 - coefficients); ours on degf, so only estimates and SEs are compared.
report_glm <- function(tag, fit) {
  cf <- coef(fit); se <- SE(fit)
  for (i in seq_along(cf)) { put(paste0(tag, ".b", i - 1), cf[i]); put(paste0(tag, ".se", i - 1), se[i]) }
}
report_glm("glm.gaussian", svyglm(y ~ x1 + x2 + x3, dsim))
report_glm("glm.binomial", svyglm(b ~ x1 + x2, dsim, family = quasibinomial()))
report_glm("glm.poisson", svyglm(count ~ x1 + x2, dsim, family = quasipoisson()))
# Without strata or clusters: the weighted robust sandwich with n/(n-1).
dsrs <- svydesign(ids = ~1, weights = ~w, data = frame)
report_glm("glm.gaussian.srs", svyglm(y ~ x1 + x2 + x3, dsrs))

# Proportional odds: thresholds on the scale of the uncentred predictors.
o <- svyolr(factor(ord) ~ x1 + x2, dsim)
put("olr.beta1", coef(o)[["x1"]]); put("olr.beta2", coef(o)[["x2"]])
se <- sqrt(diag(vcov(o)))
put("olr.beta1.se", se[["x1"]]); put("olr.beta2.se", se[["x2"]])
for (k in 1:3) { put(paste0("olr.zeta", k), o$zeta[k]); put(paste0("olr.zeta", k, ".se"), se[[names(o$zeta)[k]]]) }
# svyolr fits by optim(): its estimates agree with a converged Newton fit to about 1e-5.
# With x1 shifted by 100 the cut points at the new origin are zeta_k + 100 * beta1; their SEs
# follow from svyolr's covariance (a refit with optim() at that scale converges too loosely).
vo <- vcov(o)
for (k in 1:3) {
  a <- setNames(rep(0, ncol(vo)), colnames(vo)); a[names(o$zeta)[k]] <- 1; a["x1"] <- 100
  put(paste0("olr.shift.zeta", k, ".se"), sqrt(drop(t(a) %*% vo %*% a)))
}

# Two groups: survey's svyttest uses df = degf - 1 (the regression's residual df); ours degf.
tt <- svyttest(y ~ grp, dsim)
put("ttest.difference", tt$estimate); put("ttest.t", tt$statistic)
put("ttest.se", tt$estimate / tt$statistic)
means <- svyby(~y, ~grp, dsim, svymean)
put("ttest.mean.a", coef(means)[["a"]]); put("ttest.mean.b", coef(means)[["b"]])

# Rao-Scott: svychisq(statistic = "Chisq") reports the Pearson statistic on the design-based cell
# proportions and divides it by the mean design effect of the log-linear interaction contrasts,
# tr(V0^-1 Vd) / d with Vd = A D^-1 V D^-1 A' and V0 = A D^-1 A' / n. Its p value is that of the
# corrected statistic on (r - 1)(c - 1) df; the corrected statistic is recovered from it.
raoscott <- function(tag, formula, design) {
  ch <- svychisq(formula, design, statistic = "Chisq")
  d <- unname(ch$parameter[[1]])
  corrected <- qchisq(ch$p.value, d, lower.tail = FALSE)
  put(paste0(tag, ".pearson"), ch$statistic); put(paste0(tag, ".delta"), ch$statistic / corrected)
  put(paste0(tag, ".corrected"), corrected); put(paste0(tag, ".p"), ch$p.value)
}
raoscott("raoscott", ~rowv + colv, dsim)
# Equal weights without clusters: the mean design effect is n/(n - 1).
deq <- svydesign(ids = ~1, weights = ~rep(1, n), data = frame)
ch <- svychisq(~rowv + colv, deq, statistic = "Chisq")
put("raoscott.equal.pearson", ch$statistic); put("raoscott.equal.p", ch$p.value)
# apistrat (weights pw, strata stype), with every label present (svychisq uses every row of the
# design): yr.rnd x awards, and sch.wide x awards, whose (No, Yes) cell is empty. apiclus1, one
# stage of clusters without fpc: stype x sch.wide (as its 0/1 column yes).
awards <- apistrat[, c("stype", "pw", "yr.rnd", "awards", "sch.wide")]
write.csv(awards, file.path(out, "api_strat_awards.csv"), row.names = FALSE)
dstrat <- svydesign(ids = ~1, strata = ~stype, weights = ~pw, data = awards)
raoscott("raoscott.strat.yrrnd", ~yr.rnd + awards, dstrat)
raoscott("raoscott.strat.schwide", ~sch.wide + awards, dstrat)
raoscott("raoscott.clus1", ~stype + yes, svydesign(ids = ~dnum, weights = ~pw, data = clus1))

# Weighted correlation: its SE is the design-based SE of the total of its influence scores.
W <- sum(frame$w); mx <- sum(frame$w * frame$x1) / W; my <- sum(frame$w * frame$y) / W
dx <- frame$x1 - mx; dy <- frame$y - my
vx <- sum(frame$w * dx^2) / W; vy <- sum(frame$w * dy^2) / W
rr <- sum(frame$w * dx * dy) / W / sqrt(vx * vy)
frame$infl <- (dx * dy / sqrt(vx * vy) - rr / 2 * (dx^2 / vx + dy^2 / vy)) / W
dinf <- svydesign(ids = ~psu, strata = ~stratum, weights = ~w, data = frame, nest = TRUE)
put("cor.r", rr); put("cor.se", SE(svytotal(~infl, dinf)))

keys <- names(refs)
writeLines(c("key,value", paste0(keys, ",", sapply(refs, fig))), file.path(out, "survey_reference.csv"))
