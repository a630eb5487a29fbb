#!/usr/bin/env Rscript
# Reference values for the linear mixed model tests: lme4::lmer (REML and ML), lmerTest
# (Satterthwaite df) and pbkrtest (Kenward-Roger df and adjusted covariance), on sleepstudy and on
# simulated nested, balanced and crossed data. Writes the data sets as CSV and every reference
# figure as "key,value" lines into tests/fixtures/multilevel/.
# Usage (from the repository root): Rscript tools/multilevel_reference.R
suppressMessages({
  library(lme4)
  library(lmerTest)
  library(pbkrtest)
})
out <- "tests/fixtures/multilevel"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
keys <- character()
vals <- character()
put <- function(key, value) {
  keys <<- c(keys, key)
  vals <<- c(vals, sprintf("%.17g", value))
}
# Tight optimiser settings, so the references sit at the optimum rather than at lme4's default
# stopping point.
ctrl <- lmerControl(optimizer = "bobyqa", optCtrl = list(maxfun = 1e6, rhoend = 1e-12),
                    check.conv.singular = "ignore")

record <- function(tag, formula, data, reml, df = TRUE) {
  m <- lmerTest::lmer(formula, data = data, REML = reml, control = ctrl)
  beta <- fixef(m)
  se <- sqrt(diag(as.matrix(vcov(m))))
  for (j in seq_along(beta)) {
    put(sprintf("%s.beta.%d", tag, j - 1), beta[[j]])
    put(sprintf("%s.se.%d", tag, j - 1), se[[j]])
  }
  vc <- as.data.frame(VarCorr(m))
  variances <- vc[is.na(vc$var2), "vcov"]
  for (i in seq_along(variances)) put(sprintf("%s.var.%d", tag, i - 1), variances[[i]])
  cors <- vc[!is.na(vc$var2), "sdcor"]
  if (length(cors) > 0) put(sprintf("%s.cor", tag), cors[[1]])
  put(sprintf("%s.logLik", tag), as.numeric(logLik(m)))
  if (reml) put(sprintf("%s.remlCriterion", tag), unname(getME(m, "devcomp")$cmp[["REML"]]))
  if (df) {
    sat <- summary(m, ddf = "Satterthwaite")$coefficients
    for (j in seq_len(nrow(sat))) put(sprintf("%s.satterthwaite.%d", tag, j - 1), sat[j, "df"])
    if (reml) {
      kr <- summary(m, ddf = "Kenward-Roger")$coefficients
      for (j in seq_len(nrow(kr))) {
        put(sprintf("%s.kr.%d", tag, j - 1), kr[j, "df"])
        put(sprintf("%s.krse.%d", tag, j - 1), kr[j, "Std. Error"])
      }
    }
  }
  invisible(m)
}

# sleepstudy: 18 subjects x 10 days.
sleep <- lme4::sleepstudy
write.csv(data.frame(Reaction = sleep$Reaction, Days = sleep$Days, Subject = as.character(sleep$Subject)),
          file.path(out, "sleepstudy.csv"), row.names = FALSE)
for (reml in c(TRUE, FALSE)) {
  est <- if (reml) "reml" else "ml"
  record(paste0("sleep_ri_", est), Reaction ~ Days + (1 | Subject), sleep, reml)
  record(paste0("sleep_cs_", est), Reaction ~ Days + (Days | Subject), sleep, reml)
  record(paste0("sleep_is_", est), Reaction ~ Days + (Days || Subject), sleep, reml)
}

# Nested: 40 clusters of 2 to 14 cases, a case-level predictor with a random slope and a
# cluster-level predictor.
set.seed(20261214)
J <- 40
sizes <- sample(2:14, J, replace = TRUE)
g <- rep(sprintf("c%02d", seq_len(J)), sizes)
x1 <- round(rnorm(sum(sizes), 0, 1.5), 3)
w <- rep(round(rnorm(J), 3), sizes)
u0 <- rep(rnorm(J, 0, 1.2), sizes)
u1 <- rep(rnorm(J, 0, 0.5), sizes)
y <- round(3 + 0.8 * x1 - 0.6 * w + u0 + u1 * x1 + rnorm(sum(sizes), 0, 1), 4)
nested <- data.frame(y = y, x1 = x1, w = w, g = g)
write.csv(nested, file.path(out, "nested.csv"), row.names = FALSE)
for (reml in c(TRUE, FALSE)) {
  est <- if (reml) "reml" else "ml"
  record(paste0("nested_ri_", est), y ~ x1 + w + (1 | g), nested, reml)
  record(paste0("nested_cs_", est), y ~ x1 + w + (x1 | g), nested, reml)
  record(paste0("nested_is_", est), y ~ x1 + w + (x1 || g), nested, reml)
}

# Balanced nested design with a cluster-level predictor: both small-sample methods give J - 2
# for its coefficient.
Jb <- 12
mb <- 5
gb <- rep(sprintf("b%02d", seq_len(Jb)), each = mb)
wb <- rep(round(rnorm(Jb), 3), each = mb)
yb <- round(1 + 0.5 * wb + rep(rnorm(Jb, 0, 0.8), each = mb) + rnorm(Jb * mb), 4)
balanced <- data.frame(y = yb, w = wb, g = gb)
write.csv(balanced, file.path(out, "balanced.csv"), row.names = FALSE)
record("balanced_ri_reml", y ~ w + (1 | g), balanced, TRUE)

# Crossed: 24 levels of A by 15 levels of B, about 70 % of the cells filled, 1 to 3 cases a cell.
LA <- 24
LB <- 15
cells <- expand.grid(a = seq_len(LA), b = seq_len(LB))
cells <- cells[runif(nrow(cells)) < 0.7, ]
reps <- sample(1:3, nrow(cells), replace = TRUE)
a <- rep(cells$a, reps)
b <- rep(cells$b, reps)
xc <- round(rnorm(length(a)), 3)
yc <- round(2 - 0.4 * xc + rnorm(LA, 0, 0.9)[a] + rnorm(LB, 0, 0.6)[b] + rnorm(length(a)), 4)
crossed <- data.frame(y = yc, x = xc, a = sprintf("a%02d", a), b = sprintf("b%02d", b))
write.csv(crossed, file.path(out, "crossed.csv"), row.names = FALSE)
for (reml in c(TRUE, FALSE)) {
  est <- if (reml) "reml" else "ml"
  record(paste0("crossed_", est), y ~ x + (1 | a) + (1 | b), crossed, reml)
}

writeLines(paste(keys, vals, sep = ","), file.path(out, "reference.csv"))
cat("wrote", length(keys), "reference values\n")
