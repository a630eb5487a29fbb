# Writes the two classic data sets the compare-means screen is checked on, and the values R gives
# for them, into tests/fixtures/compare_means/. Run from the repository root:
#   Rscript tools/compare_means_reference.R
suppressPackageStartupMessages({
    library(car)
    library(emmeans)
    library(BayesFactor)
})
out <- "tests/fixtures/compare_means"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

tg <- ToothGrowth
tg$supp <- as.character(tg$supp)
tg$dose_group <- paste0("D", tg$dose)
write.csv(tg[, c("len", "supp", "dose", "dose_group")], file.path(out, "toothgrowth.csv"), row.names = FALSE, quote = FALSE)
wide <- data.frame(ID = 1:10, drug1 = sleep$extra[sleep$group == 1], drug2 = sleep$extra[sleep$group == 2])
write.csv(wide, file.path(out, "sleep_wide.csv"), row.names = FALSE, quote = FALSE)

lines <- c("# Reference values from tools/compare_means_reference.R",
           paste0("# ", R.version.string, "; car ", packageVersion("car"), ", emmeans ", packageVersion("emmeans"),
                  ", BayesFactor ", packageVersion("BayesFactor")))
put <- function(key, value) lines <<- c(lines, paste0(key, " = ", format(value, digits = 17)))

# Independent t: len by supp, OJ (group 1) against VC (group 2).
oj <- tg$len[tg$supp == "OJ"]; vc <- tg$len[tg$supp == "VC"]
pooled <- sqrt(((length(oj) - 1) * var(oj) + (length(vc) - 1) * var(vc)) / (length(oj) + length(vc) - 2))
for (form in c("student", "welch")) {
    tt <- t.test(oj, vc, var.equal = form == "student", conf.level = 0.95)
    put(paste0("t.", form, ".t"), unname(tt$statistic))
    put(paste0("t.", form, ".df"), unname(tt$parameter))
    put(paste0("t.", form, ".p"), tt$p.value)
    put(paste0("t.", form, ".ciLower"), tt$conf.int[1])
    put(paste0("t.", form, ".ciUpper"), tt$conf.int[2])
    tt90 <- t.test(oj, vc, var.equal = form == "student", conf.level = 0.90)
    put(paste0("t.", form, ".ci90Lower"), tt90$conf.int[1])
    put(paste0("t.", form, ".ci90Upper"), tt90$conf.int[2])
    bf <- ttest.tstat(unname(tt$statistic), length(oj), length(vc), rscale = sqrt(2) / 2)
    put(paste0("t.", form, ".bf10"), exp(bf$bf))
}
put("t.d", (mean(oj) - mean(vc)) / pooled)
put("t.meanOJ", mean(oj)); put("t.sdOJ", sd(oj)); put("t.meanVC", mean(vc)); put("t.sdVC", sd(vc))

# Paired t: sleep, drug2 (after) minus drug1 (before).
pt <- t.test(wide$drug2, wide$drug1, paired = TRUE)
put("paired.t", unname(pt$statistic)); put("paired.df", unname(pt$parameter)); put("paired.p", pt$p.value)
put("paired.ciLower", pt$conf.int[1]); put("paired.ciUpper", pt$conf.int[2])
put("paired.meanDiff", mean(wide$drug2 - wide$drug1))
put("paired.dz", mean(wide$drug2 - wide$drug1) / sd(wide$drug2 - wide$drug1))
put("paired.bf10", exp(ttest.tstat(unname(pt$statistic), 10, rscale = sqrt(2) / 2)$bf))

# One-way: len by dose group, classic and Welch, with Tukey's HSD.
ow <- oneway.test(len ~ dose_group, data = tg, var.equal = TRUE)
put("anova.F", unname(ow$statistic)); put("anova.df1", unname(ow$parameter[1])); put("anova.df2", unname(ow$parameter[2]))
put("anova.p", ow$p.value)
wo <- oneway.test(len ~ dose_group, data = tg, var.equal = FALSE)
put("welch.F", unname(wo$statistic)); put("welch.df2", unname(wo$parameter[2])); put("welch.p", wo$p.value)
fit1 <- aov(len ~ dose_group, data = tg)
ss <- summary(fit1)[[1]][["Sum Sq"]]
put("anova.eta2", ss[1] / sum(ss))
put("levene.median.p", leveneTest(len ~ factor(dose_group), data = tg, center = median)[1, "Pr(>F)"])
tk <- TukeyHSD(fit1)$dose_group
for (i in seq_len(nrow(tk))) {
    key <- gsub("-", "_", rownames(tk)[i])  # later level minus earlier level
    put(paste0("tukey.", key, ".diff"), tk[i, "diff"])
    put(paste0("tukey.", key, ".lwr"), tk[i, "lwr"])
    put(paste0("tukey.", key, ".upr"), tk[i, "upr"])
    put(paste0("tukey.", key, ".p"), tk[i, "p adj"])
}

# ANCOVA: len by supp with dose as the covariate; type 2 tests and the adjusted means.
fit2 <- lm(len ~ supp + dose, data = tg)
a2 <- Anova(fit2, type = 2)
put("ancova.F", a2["supp", "F value"]); put("ancova.p", a2["supp", "Pr(>F)"])
put("ancova.dfError", a2["Residuals", "Df"])
put("ancova.partialEta2", a2["supp", "Sum Sq"] / (a2["supp", "Sum Sq"] + a2["Residuals", "Sum Sq"]))
put("ancova.doseCoef", unname(coef(fit2)["dose"]))
put("ancova.doseP", summary(fit2)$coefficients["dose", "Pr(>|t|)"])
em <- as.data.frame(emmeans(fit2, "supp"))
put("ancova.emmeanOJ", em$emmean[em$supp == "OJ"]); put("ancova.emmeanVC", em$emmean[em$supp == "VC"])

# The one-way Bayes factor of the classic F (balanced: three doses of 20), fixed-effect scale 0.5.
put("anova.bf10", exp(oneWayAOV.Fstat(unname(ow$statistic), N = 20, J = 3, rscale = 0.5)$bf))

# The setup's assumption checks: Shapiro-Wilk per group (or of the paired differences, before
# minus after) and the median-centred Levene test.
for (g in c("D0.5", "D1", "D2")) put(paste0("check.anova.", g, ".W.p"), shapiro.test(tg$len[tg$dose_group == g])$p.value)
put("check.t.OJ.W.p", shapiro.test(oj)$p.value); put("check.t.VC.W.p", shapiro.test(vc)$p.value)
put("check.t.levene.F", leveneTest(len ~ factor(supp), data = tg, center = median)[1, "F value"])
put("check.t.levene.p", leveneTest(len ~ factor(supp), data = tg, center = median)[1, "Pr(>F)"])
put("check.paired.W.p", shapiro.test(wide$drug1 - wide$drug2)$p.value)

writeLines(lines, file.path(out, "reference_r.txt"))
