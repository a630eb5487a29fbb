# Reference values for the Scale & Reliability, Group Patterns and nonparametric screens on the
# bfi fixture. Run from the repository root:
#   Rscript tools/reliability_categorical_reference.R > tests/fixtures/screens/bfi_screens_reference.txt
# Needs R with the psych and BayesFactor packages (Debian: r-cran-psych, r-cran-bayesfactor).
suppressPackageStartupMessages(library(psych))

bfi <- read.csv("tests/fixtures/screens/bfi.csv", na.strings = c("", "NA"))
out <- function(key, value) cat(sprintf("%s = %.15g\n", key, value))

cat("# R ", R.version$major, ".", R.version$minor, " psych ", as.character(packageVersion("psych")), "\n", sep = "")
cat("# alpha: items 1..6, reversed items as 7 - x, complete cases of the scale (listwise)\n")
reversed <- c("A1", "C4", "C5", "E1", "E2", "O2", "O5")
for (scale in c("A", "C", "E", "N", "O")) {
  names <- paste0(scale, 1:5)
  items <- bfi[, names]
  for (n in intersect(names, reversed)) items[[n]] <- 7 - items[[n]]
  items <- na.omit(items)
  a <- psych::alpha(items, check.keys = FALSE, warnings = FALSE)
  out(sprintf("%s.n", scale), nrow(items))
  out(sprintf("%s.raw_alpha", scale), a$total$raw_alpha)
  for (n in names) {
    out(sprintf("%s.%s.r_drop", scale, n), a$item.stats[n, "r.drop"])
    out(sprintf("%s.%s.alpha_drop", scale, n), a$alpha.drop[n, "raw_alpha"])
  }
}

cat("# chisq.test(gender, education), Pearson without continuity correction (not a 2x2 table)\n")
cc <- bfi[!is.na(bfi$gender) & !is.na(bfi$education), ]
ct <- suppressWarnings(chisq.test(table(cc$gender, cc$education)))
out("chisq.gender_education.statistic", unname(ct$statistic))
out("chisq.gender_education.df", unname(ct$parameter))
out("chisq.gender_education.p", ct$p.value)
out("chisq.gender_education.n", sum(ct$observed))
out("chisq.gender_education.cramers_v",
    sqrt(unname(ct$statistic) / (sum(ct$observed) * (min(dim(ct$observed)) - 1))))

cat("# kruskal.test(age ~ education)\n")
kt <- kruskal.test(age ~ factor(education), data = bfi)
out("kruskal.age_education.statistic", unname(kt$statistic))
out("kruskal.age_education.df", unname(kt$parameter))
out("kruskal.age_education.p", kt$p.value)

cat("# goodness of fit of education against equal proportions\n")
gt <- chisq.test(table(bfi$education))
out("gof.education.statistic", unname(gt$statistic))
out("gof.education.df", unname(gt$parameter))
out("gof.education.p", gt$p.value)

cat("# one-way comparison of the A-scale mean score (A1 reversed, complete cases) by gender\n")
a <- bfi[, paste0("A", 1:5)]
a$A1 <- 7 - a$A1
score <- rowMeans(a)
ok <- !is.na(score) & !is.na(bfi$gender)
ao <- oneway.test(score[ok] ~ factor(bfi$gender[ok]), var.equal = TRUE)
out("anova.ascore_gender.F", unname(ao$statistic))
out("anova.ascore_gender.df1", unname(ao$parameter[1]))
out("anova.ascore_gender.df2", unname(ao$parameter[2]))
out("anova.ascore_gender.p", ao$p.value)
wo <- oneway.test(score[ok] ~ factor(bfi$gender[ok]), var.equal = FALSE)
out("welch.ascore_gender.F", unname(wo$statistic))
out("welch.ascore_gender.df2", unname(wo$parameter[2]))
out("welch.ascore_gender.p", wo$p.value)
for (g in sort(unique(bfi$gender[ok]))) {
  out(sprintf("anova.ascore_gender.mean.%d", g), mean(score[ok & bfi$gender == g]))
  out(sprintf("anova.ascore_gender.n.%d", g), sum(ok & bfi$gender == g))
}
cat("# BayesFactor::oneWayAOV.Fstat of that classic F, r scale 0.5, per-group size N / k rounded half up\n")
cat("# (the balanced-design approximation the screen names); natural logarithm of BF10\n")
suppressPackageStartupMessages(library(BayesFactor))
perGroup <- floor(sum(ok) / 2 + 0.5)
bfa <- oneWayAOV.Fstat(unname(ao$statistic), N = perGroup, J = 2, rscale = 0.5, simple = FALSE)
out("bf.ascore_gender.per_group", perGroup)
out("bf.ascore_gender.logBF10", bfa[["bf"]])
