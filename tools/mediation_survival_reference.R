# Reference values for the mediation, moderation and survival screens' tests: the numbers the
# screens must show for R's lung data (Kaplan-Meier by sex, Cox with Breslow ties) and for the
# simulated mediation set (moderation simple slopes as the X coefficient of lm with the
# moderator centred at its mean and at the mean -/+ one SD).
# Run from the repository root:
#   Rscript tools/mediation_survival_reference.R
# Needs R with the survival package (Debian: r-cran-survival). Reads the committed CSVs written
# by tools/survival_mediation_reference.R and writes
# tests/fixtures/screens/mediation_survival_reference.txt.
suppressPackageStartupMessages(library(survival))

out <- file("tests/fixtures/screens/mediation_survival_reference.txt", "w")
cat("# R ", R.version$major, ".", R.version$minor, ", survival ", as.character(packageVersion("survival")),
    "\n", sep = "", file = out)
cat("# key = values (%.17g), one line per quantity\n", file = out)
put <- function(key, values) {
  cat(key, " = ", paste(sprintf("%.17g", unname(values)), collapse = " "), "\n", sep = "", file = out)
}

# ---- lung: Kaplan-Meier by sex and Cox (age, sex, ph_ecog) -------------------------------------
lung2 <- read.csv("tests/fixtures/survival/lung.csv")
km <- survfit(Surv(time, event) ~ sex, data = lung2)
tab <- summary(km)$table
put("lung.km.sex.n", tab[, "n.start"])
put("lung.km.sex.events", tab[, "events"])
put("lung.km.sex.median", tab[, "median"])
# S(t) and its log-scale 95% band at t = 100, 300 and 500 days, per sex.
s <- summary(km, times = c(100, 300, 500))
put("lung.km.sex.at.times", s$time)
put("lung.km.sex.at.surv", s$surv)
put("lung.km.sex.at.lower", s$lower)
put("lung.km.sex.at.upper", s$upper)

cox <- coxph(Surv(time, event) ~ age + sex + ph_ecog, data = lung2, ties = "breslow")
cs <- summary(cox, conf.int = 0.95)
put("lung.cox.coef", coef(cox))
put("lung.cox.se", sqrt(diag(vcov(cox))))
put("lung.cox.hr", cs$conf.int[, "exp(coef)"])
put("lung.cox.lowerHR", cs$conf.int[, "lower .95"])
put("lung.cox.upperHR", cs$conf.int[, "upper .95"])
put("lung.cox.z", cs$coefficients[, "z"])
put("lung.cox.p", cs$coefficients[, "Pr(>|z|)"])
put("lung.cox.loglik", cox$loglik)
put("lung.cox.n", c(cox$n, cox$nevent))

# ---- simulated mediation set: moderation of y on x by cv ----------------------------------------
med <- read.csv("tests/fixtures/regression/mediation_sim.csv")
w0 <- mean(med$cv) + c(-1, 0, 1) * sd(med$cv)
slope <- se <- p <- numeric(3)
for (i in 1:3) {
  med$wc <- med$cv - w0[i]
  fit <- lm(y ~ x * wc, data = med)
  co <- summary(fit)$coefficients
  slope[i] <- co["x", "Estimate"]
  se[i] <- co["x", "Std. Error"]
  p[i] <- co["x", "Pr(>|t|)"]
}
put("moderation.sim.w0", w0)
put("moderation.sim.slope", slope)
put("moderation.sim.slopeSE", se)
put("moderation.sim.slopeP", p)
fit <- lm(y ~ x * cv, data = med)
put("moderation.sim.interaction", summary(fit)$coefficients["x:cv", c("Estimate", "Std. Error", "Pr(>|t|)")])
put("moderation.sim.r2", summary(fit)$r.squared)
close(out)
