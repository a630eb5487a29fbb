#!/usr/bin/env Rscript
# Reference values for the multilevel screen's window tests: a simulated three-level set
# (students in classes in schools) whose class labels repeat in every school (c1, c2, ... name a
# different class in each school) and which holds rows whose class cell is blank or "NA". lme4
# reads school/class as the pairs (school, class), and the rows without a class are left out
# before fitting, as the screen does. Writes the data as CSV and the figures as "key,value" lines
# into tests/fixtures/multilevel/.
# The sleepstudy random-slope references live in reference.csv (tools/multilevel_reference.R).
# Usage (from the repository root): Rscript tools/multilevel_screen_reference.R
suppressMessages({
  library(lme4)
  library(lmerTest)
})
out <- "tests/fixtures/multilevel"
keys <- character()
vals <- character()
put <- function(key, value) {
  keys <<- c(keys, key)
  vals <<- c(vals, sprintf("%.17g", value))
}
ctrl <- lmerControl(optimizer = "bobyqa", optCtrl = list(maxfun = 1e6, rhoend = 1e-12),
                    check.conv.singular = "ignore")

set.seed(20261215)
S <- 12
classesPer <- sample(3:5, S, replace = TRUE)
rows <- list()
for (s in seq_len(S)) {
  u <- rnorm(1, 0, 1.0)
  for (k in seq_len(classesPer[s])) {
    v <- rnorm(1, 0, 0.7)
    m <- sample(4:8, 1)
    x <- round(rnorm(m), 3)
    y <- round(10 + 1.5 * x + u + v + rnorm(m, 0, 1.2), 4)
    rows[[length(rows) + 1]] <- data.frame(score = y, hours = x, school = sprintf("s%02d", s),
                                           class = sprintf("c%d", k))
  }
}
three <- do.call(rbind, rows)
# Rows without a class: blank and the "NA" marker. Their outcomes would move the estimates if they
# were kept as a class of their own.
extra <- data.frame(score = c(30, 31, 29), hours = c(0.5, -0.2, 0.1), school = c("s01", "s02", "s03"),
                    class = c("", "NA", ""))
withGaps <- rbind(three, extra)
write.csv(withGaps, file.path(out, "three_level.csv"), row.names = FALSE)

m <- lmerTest::lmer(score ~ hours + (1 | school / class), data = three, REML = TRUE, control = ctrl)
beta <- fixef(m)
se <- sqrt(diag(as.matrix(vcov(m))))
sat <- summary(m, ddf = "Satterthwaite")$coefficients
for (j in seq_along(beta)) {
  put(sprintf("three.beta.%d", j - 1), beta[[j]])
  put(sprintf("three.se.%d", j - 1), se[[j]])
  put(sprintf("three.satterthwaite.%d", j - 1), sat[j, "df"])
  put(sprintf("three.p.%d", j - 1), sat[j, "Pr(>|t|)"])
}
vc <- as.data.frame(VarCorr(m))
# Order: class:school, school, residual.
put("three.var.inner", vc[vc$grp == "class:school", "vcov"])
put("three.var.outer", vc[vc$grp == "school", "vcov"])
put("three.var.residual", vc[vc$grp == "Residual", "vcov"])
put("three.logLik", as.numeric(logLik(m)))
put("three.remlCriterion", unname(getME(m, "devcomp")$cmp[["REML"]]))
put("three.n", nrow(three))
put("three.nOuter", length(unique(three$school)))
put("three.nInner", length(unique(paste(three$school, three$class))))

writeLines(paste(keys, vals, sep = ","), file.path(out, "screen_reference.csv"))
cat("wrote", length(keys), "reference values\n")
