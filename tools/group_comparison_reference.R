# Writes four of R's built-in data sets as CSV fixtures and the group-comparison reference values
# that the compare tests check against. Run from the repository root:
#   Rscript tools/group_comparison_reference.R
# Needs R with car, emmeans and rstatix (Debian: r-cran-car r-cran-emmeans r-cran-rstatix).
# Writes tests/fixtures/compare/{toothgrowth,toothgrowth_wide,iris,plantgrowth,insectsprays}.csv
# and tests/fixtures/compare/reference_r.txt ("key = value" lines, full double precision).
#
# Values are written as R reports them, in R's own orientation: TukeyHSD and
# rstatix::games_howell_test report the later group minus the earlier one, rstatix::dunn_test's
# z has the same orientation, and t.test(before, after, paired = TRUE) tests before - after. The
# tests turn them round where the engine's convention differs.
suppressPackageStartupMessages({
  library(car)
  library(emmeans)
  library(rstatix)
})

dir <- "tests/fixtures/compare"
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
lines <- character()
out <- function(key, value) {
  stopifnot(length(value) == 1)
  lines <<- c(lines, sprintf("%s = %.17g", key, as.numeric(value)))
}
note <- function(text) lines <<- c(lines, paste("#", text))

note(paste0(R.version.string, "; car ", packageVersion("car"), ", emmeans ", packageVersion("emmeans"),
            ", rstatix ", packageVersion("rstatix")))

# The data sets, with the group column as text and the groups in order of first appearance
# (which is also R's level order for all four).
sets <- list(
  toothgrowth = data.frame(len = ToothGrowth$len, supp = as.character(ToothGrowth$supp),
                           dose = as.character(ToothGrowth$dose)),
  iris = data.frame(Sepal.Length = iris$Sepal.Length, Species = as.character(iris$Species)),
  plantgrowth = data.frame(weight = PlantGrowth$weight, group = as.character(PlantGrowth$group)),
  insectsprays = data.frame(count = InsectSprays$count, spray = as.character(InsectSprays$spray))
)
columns <- list(toothgrowth = c("len", "dose"), iris = c("Sepal.Length", "Species"),
                plantgrowth = c("weight", "group"), insectsprays = c("count", "spray"))
for (name in names(sets)) write.csv(sets[[name]], file.path(dir, paste0(name, ".csv")), row.names = FALSE)

for (name in names(sets)) {
  d <- sets[[name]]
  y <- d[[columns[[name]][1]]]
  g <- factor(d[[columns[[name]][2]]], levels = unique(d[[columns[[name]][2]]]))
  k <- nlevels(g)
  groups <- split(y, g)
  note(paste0(name, ": ", columns[[name]][1], " by ", columns[[name]][2], ", groups ",
              paste(levels(g), collapse = ", ")))
  key <- function(...) paste(name, ..., sep = ".")

  # Student and Welch t-tests of the first two groups; Cohen's d on the pooled SD (base R).
  a <- groups[[1]]; b <- groups[[2]]
  for (equal in c(TRUE, FALSE)) {
    tt <- t.test(a, b, var.equal = equal)
    form <- if (equal) "student" else "welch"
    out(key("t", form, "t"), tt$statistic)
    out(key("t", form, "df"), tt$parameter)
    out(key("t", form, "p"), tt$p.value)
  }
  sp <- sqrt(((length(a) - 1) * var(a) + (length(b) - 1) * var(b)) / (length(a) + length(b) - 2))
  out(key("t", "d"), (mean(a) - mean(b)) / sp)

  # Classic and Welch one-way ANOVA; aov for the sums of squares.
  for (equal in c(TRUE, FALSE)) {
    ow <- oneway.test(y ~ g, var.equal = equal)
    form <- if (equal) "classic" else "welch"
    out(key(form, "f"), ow$statistic)
    out(key(form, "df1"), ow$parameter[1])
    out(key(form, "df2"), ow$parameter[2])
    out(key(form, "p"), ow$p.value)
  }
  fit <- aov(y ~ g)
  tab <- summary(fit)[[1]]
  out(key("aov", "ss_between"), tab[1, "Sum Sq"])
  out(key("aov", "ss_within"), tab[2, "Sum Sq"])
  out(key("aov", "f"), tab[1, "F value"])
  out(key("aov", "p"), tab[1, "Pr(>F)"])

  # Brown-Forsythe F* for means: no Debian package has it, so it is the textbook formula in
  # base R (Brown & Forsythe 1974).
  n <- sapply(groups, length); m <- sapply(groups, mean); v <- sapply(groups, var); N <- sum(n)
  cc <- (1 - n / N) * v
  fstar <- sum(n * (m - mean(y))^2) / sum(cc)
  df2 <- sum(cc)^2 / sum(cc^2 / (n - 1))
  out(key("bf_anova", "f"), fstar)
  out(key("bf_anova", "df2"), df2)
  out(key("bf_anova", "p"), pf(fstar, k - 1, df2, lower.tail = FALSE))

  # Levene (mean) and Brown-Forsythe (median) homogeneity tests.
  for (center in c("mean", "median")) {
    lt <- leveneTest(y ~ g, center = center)
    out(key("levene", center, "f"), lt[1, "F value"])
    out(key("levene", center, "df1"), lt[1, "Df"])
    out(key("levene", center, "df2"), lt[2, "Df"])
    out(key("levene", center, "p"), lt[1, "Pr(>F)"])
  }

  # Kruskal-Wallis, with rstatix's effect size (H - k + 1) / (n - k).
  kw <- kruskal.test(y ~ g)
  out(key("kruskal", "h"), kw$statistic)
  out(key("kruskal", "df"), kw$parameter)
  out(key("kruskal", "p"), kw$p.value)
  out(key("kruskal", "effect"), kruskal_effsize(data.frame(y = y, g = g), y ~ g)$effsize)

  # Pairs i < j in level order.
  pairs <- combn(k, 2)
  tk <- TukeyHSD(fit)$g
  gh <- as.data.frame(games_howell_test(data.frame(y = y, g = g), y ~ g, detailed = TRUE))
  dn <- as.data.frame(dunn_test(data.frame(y = y, g = g), y ~ g, p.adjust.method = "holm"))
  em <- as.data.frame(summary(pairs(emmeans(fit, "g"), adjust = "sidak"), infer = TRUE))
  raw <- list(student = numeric(), welch = numeric())
  for (col in seq_len(ncol(pairs))) {
    i <- pairs[1, col]; j <- pairs[2, col]
    li <- levels(g)[i]; lj <- levels(g)[j]
    pk <- function(...) key("pair", i, j, ...)
    # TukeyHSD names the pair "later-earlier" and reports later minus earlier.
    row <- tk[paste0(lj, "-", li), ]
    out(pk("tukey", "diff"), row["diff"]); out(pk("tukey", "lwr"), row["lwr"])
    out(pk("tukey", "upr"), row["upr"]); out(pk("tukey", "p"), row["p adj"])
    # rstatix reports later minus earlier and rounds p.adj to three decimals; the full p is its
    # own formula, ptukey(t * sqrt(2), k, df, lower.tail = FALSE), evaluated here.
    r <- gh[gh$group1 == li & gh$group2 == lj, ]
    out(pk("games_howell", "estimate"), r$estimate); out(pk("games_howell", "conf_low"), r$conf.low)
    out(pk("games_howell", "conf_high"), r$conf.high); out(pk("games_howell", "se"), r$se)
    out(pk("games_howell", "df"), r$df); out(pk("games_howell", "t"), r$statistic)
    out(pk("games_howell", "p_rounded"), r$p.adj)
    out(pk("games_howell", "p"), ptukey(r$statistic * sqrt(2), k, r$df, lower.tail = FALSE))
    # dunn_test: z of mean rank later minus earlier, p, and Holm-adjusted p.
    r <- dn[dn$group1 == li & dn$group2 == lj, ]
    out(pk("dunn", "z"), r$statistic); out(pk("dunn", "p"), r$p); out(pk("dunn", "p_holm"), r$p.adj)
    # emmeans Šidák pairs: earlier minus later, like the engine, in the same pair order (it
    # writes numeric-looking levels with the factor's name in front).
    r <- em[col, ]
    stopifnot(r$contrast %in% c(paste(li, "-", lj), paste0("g", li, " - g", lj)))
    out(pk("sidak", "estimate"), r$estimate); out(pk("sidak", "se"), r$SE)
    out(pk("sidak", "df"), r$df); out(pk("sidak", "t"), r$t.ratio); out(pk("sidak", "p"), r$p.value)
    out(pk("sidak", "lower"), r$lower.CL); out(pk("sidak", "upper"), r$upper.CL)
    # Pairwise Student (pooled over the pair) and Welch t-tests, raw.
    for (form in c("student", "welch")) {
      tt <- t.test(groups[[i]], groups[[j]], var.equal = form == "student")
      out(pk(form, "t"), tt$statistic); out(pk(form, "df"), tt$parameter); out(pk(form, "p"), tt$p.value)
      out(pk(form, "lower"), tt$conf.int[1]); out(pk(form, "upper"), tt$conf.int[2])
      raw[[form]] <- c(raw[[form]], tt$p.value)
    }
  }
  # The same adjustments through p.adjust, in pair order.
  for (form in c("student", "welch")) {
    for (method in c("holm", "bonferroni")) {
      adjusted <- p.adjust(raw[[form]], method = method)
      for (col in seq_len(ncol(pairs))) out(key("pair", pairs[1, col], pairs[2, col], form, method), adjusted[col])
    }
  }
}

# The paired t-test: ToothGrowth's VC and OJ guinea pigs matched by their position within dose,
# one OJ value removed to show that incomplete pairs are dropped.
wide <- data.frame(dose = ToothGrowth$dose[1:30], VC = ToothGrowth$len[1:30], OJ = ToothGrowth$len[31:60])
wide$OJ[7] <- NA
write.csv(wide, file.path(dir, "toothgrowth_wide.csv"), row.names = FALSE, na = "NA")
note("toothgrowth_wide: t.test(VC, OJ, paired = TRUE), i.e. VC - OJ, on the 29 complete pairs")
pt <- t.test(wide$VC, wide$OJ, paired = TRUE)
out("paired.t", pt$statistic); out("paired.df", pt$parameter); out("paired.p", pt$p.value)
dz <- wide$OJ - wide$VC
out("paired.dz", mean(dz, na.rm = TRUE) / sd(dz, na.rm = TRUE))

note("one-sample t.test(PlantGrowth ctrl, mu = 5)")
ctrl <- PlantGrowth$weight[PlantGrowth$group == "ctrl"]
os <- t.test(ctrl, mu = 5)
out("one_sample.t", os$statistic); out("one_sample.df", os$parameter); out("one_sample.p", os$p.value)

note("group summaries of PlantGrowth: mean, median, sd, se, t.test 95% interval")
for (lv in levels(PlantGrowth$group)) {
  x <- PlantGrowth$weight[PlantGrowth$group == lv]
  ci <- t.test(x)$conf.int
  out(paste0("summary.", lv, ".mean"), mean(x)); out(paste0("summary.", lv, ".median"), median(x))
  out(paste0("summary.", lv, ".sd"), sd(x)); out(paste0("summary.", lv, ".se"), sd(x) / sqrt(length(x)))
  out(paste0("summary.", lv, ".lower"), ci[1]); out(paste0("summary.", lv, ".upper"), ci[2])
}

note("p.adjust on fixed vectors")
vectors <- list(three = c(0.01, 0.04, 0.03), ties = c(0.02, 0.02, 0.5, 0.001, 0.04),
                large = c(0.3, 0.9, 0.6, 0.04))
for (v in names(vectors)) for (method in c("holm", "bonferroni")) {
  adjusted <- p.adjust(vectors[[v]], method = method)
  for (i in seq_along(adjusted)) out(paste("p_adjust", v, method, i, sep = "."), adjusted[i])
}

writeLines(lines, file.path(dir, "reference_r.txt"))
