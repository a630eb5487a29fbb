# Reference values for the survival tests (Kaplan-Meier curves and Cox regression on the lung and
# ovarian data sets of R's survival package) and for the mediation and moderation tests (lm on a
# simulated mediation set of 200 cases and on mtcars, boot::boot percentile intervals).
# Run from the repository root:
#   Rscript tools/survival_mediation_reference.R
# Needs R with the survival and boot packages (Debian: r-cran-survival, r-cran-boot). Writes the
# data sets as CSV (NA for a missing cell) and the reference values to tests/fixtures/survival/
# and tests/fixtures/regression/.
suppressPackageStartupMessages({
  library(survival)
  library(boot)
})

opener <- function(path) {
  out <- file(path, "w")
  cat("# R ", R.version$major, ".", R.version$minor, ", survival ", as.character(packageVersion("survival")),
      ", boot ", as.character(packageVersion("boot")), "\n", sep = "", file = out)
  cat("# key = values (%.17g), one line per quantity\n", file = out)
  out
}
putTo <- function(out) function(key, values) {
  cat(key, " = ", paste(sprintf("%.17g", unname(values)), collapse = " "), "\n", sep = "", file = out)
}

# ---- survival ----------------------------------------------------------------------------------
sdir <- "tests/fixtures/survival"
out <- opener(file.path(sdir, "r_reference.txt"))
put <- putTo(out)

# lung codes status 1 = censored, 2 = dead; the engine reads 0 = censored, nonzero = event.
lung2 <- data.frame(time = lung$time, event = lung$status - 1, age = lung$age, sex = lung$sex,
                    ph_ecog = lung$ph.ecog)
write.csv(lung2, file.path(sdir, "lung.csv"), row.names = FALSE, na = "NA")
ovarian2 <- data.frame(time = ovarian$futime, event = ovarian$fustat, age = ovarian$age,
                       resid_ds = ovarian$resid.ds, rx = ovarian$rx, ecog_ps = ovarian$ecog.ps)
write.csv(ovarian2, file.path(sdir, "ovarian.csv"), row.names = FALSE, na = "NA")

# Steps of a curve at its event times; std.err of survfit is that of the cumulative hazard, so
# the standard error of the survival estimate is surv * std.err (Greenwood).
km <- function(key, fit) {
  strata <- if (is.null(fit$strata)) list(all = seq_along(fit$time)) else
    split(seq_along(fit$time), rep(seq_along(fit$strata), fit$strata))
  tab <- summary(fit)$table
  if (is.null(dim(tab))) tab <- t(as.matrix(tab))
  for (s in seq_along(strata)) {
    idx <- strata[[s]]
    idx <- idx[fit$n.event[idx] > 0]
    k <- paste0(key, ".", s)
    put(paste0(k, ".time"), fit$time[idx])
    put(paste0(k, ".surv"), fit$surv[idx])
    put(paste0(k, ".se"), fit$surv[idx] * fit$std.err[idx])
    put(paste0(k, ".nrisk"), fit$n.risk[idx])
    put(paste0(k, ".nevent"), fit$n.event[idx])
    put(paste0(k, ".n"), tab[s, "n.start"])
    put(paste0(k, ".events"), tab[s, "events"])
    put(paste0(k, ".median"), tab[s, "median"])
  }
}
km("lung.km.overall", survfit(Surv(time, event) ~ 1, data = lung2))
km("lung.km.sex", survfit(Surv(time, event) ~ sex, data = lung2))
km("ovarian.km.rx", survfit(Surv(time, event) ~ rx, data = ovarian2))

cox <- function(key, fit) {
  s <- summary(fit, conf.int = 0.95)
  put(paste0(key, ".coef"), coef(fit))
  put(paste0(key, ".se"), sqrt(diag(vcov(fit))))
  put(paste0(key, ".z"), s$coefficients[, "z"])
  put(paste0(key, ".p"), s$coefficients[, "Pr(>|z|)"])
  put(paste0(key, ".lowerHR"), s$conf.int[, "lower .95"])
  put(paste0(key, ".upperHR"), s$conf.int[, "upper .95"])
  put(paste0(key, ".loglik"), fit$loglik)
  put(paste0(key, ".n"), c(fit$n, fit$nevent))
}
cox("lung.cox", coxph(Surv(time, event) ~ age + sex + ph_ecog, data = lung2, ties = "breslow"))
cox("ovarian.cox", coxph(Surv(time, event) ~ age + resid_ds + rx + ecog_ps, data = ovarian2,
                         ties = "breslow"))
close(out)

# ---- mediation and moderation -------------------------------------------------------------------
rdir <- "tests/fixtures/regression"
out <- opener(file.path(rdir, "mediation_r_reference.txt"))
put <- putTo(out)

set.seed(20261214)
n <- 200
cv <- rnorm(n)
x <- rnorm(n, 10, 2)
m <- 1 + 0.35 * x + 0.3 * cv + rnorm(n)
y <- 2 + 0.4 * m + 0.15 * x - 0.2 * cv + rnorm(n, 0, 1.2)
med <- data.frame(x = x, m = m, y = y, cv = cv)
write.csv(med, file.path(rdir, "mediation_sim.csv"), row.names = FALSE)

path <- function(key, fit, term) {
  co <- summary(fit)$coefficients[term, ]
  put(key, co[c("Estimate", "Std. Error", "t value", "Pr(>|t|)")])
}
fitA <- lm(m ~ x + cv, data = med)
fitB <- lm(y ~ m + x + cv, data = med)
fitC <- lm(y ~ x + cv, data = med)
path("mediation.a", fitA, "x")
path("mediation.b", fitB, "m")
path("mediation.cprime", fitB, "x")
path("mediation.c", fitC, "x")

indirect <- function(d, i) {
  s <- d[i, ]
  coef(lm(m ~ x + cv, data = s))[["x"]] * coef(lm(y ~ m + x + cv, data = s))[["m"]]
}
set.seed(7)
b <- boot(med, indirect, R = 5000)
ci <- boot.ci(b, conf = 0.95, type = "perc")
put("mediation.boot.perc95", ci$percent[4:5])
put("mediation.boot.sd", sd(b$t))

# Moderation: mpg on hp, wt, their product and qsec (products of raw hp and wt make the normal
# equations poorly conditioned, which is the point of the check).
fit <- lm(mpg ~ hp * wt + qsec, data = mtcars)
co <- summary(fit)$coefficients
ord <- c("(Intercept)", "hp", "wt", "qsec", "hp:wt")
put("moderation.mtcars.estimate", co[ord, "Estimate"])
put("moderation.mtcars.se", co[ord, "Std. Error"])
put("moderation.mtcars.t", co[ord, "t value"])
put("moderation.mtcars.p", co[ord, "Pr(>|t|)"])
put("moderation.mtcars.r2", summary(fit)$r.squared)
V <- vcov(fit)
w0 <- mean(mtcars$wt) + c(-1, 0, 1) * sd(mtcars$wt)
slope <- coef(fit)[["hp"]] + coef(fit)[["hp:wt"]] * w0
se <- sqrt(V["hp", "hp"] + w0^2 * V["hp:wt", "hp:wt"] + 2 * w0 * V["hp", "hp:wt"])
put("moderation.mtcars.w0", w0)
put("moderation.mtcars.slope", slope)
put("moderation.mtcars.slopeSE", se)
put("moderation.mtcars.slopeP", 2 * pt(abs(slope / se), df.residual(fit), lower.tail = FALSE))
close(out)
