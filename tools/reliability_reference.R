# Builds the 6-item Likert fixture used by the correlation and reliability tests and prints the
# reference values the tests quote. Run from the repository root:
#   Rscript tools/reliability_reference.R > tests/fixtures/reliability/reference_r.txt
# Needs R with the psych package. The fixture is written to tests/fixtures/reliability/.
suppressPackageStartupMessages(library(psych))

set.seed(20261213)
n <- 120
f <- rnorm(n)
loadings <- c(0.9, 0.8, 0.7, 0.8, 0.6, 0.5)
items <- sapply(seq_along(loadings), function(j) {
  v <- round(3 + loadings[j] * f + rnorm(n, sd = 0.8))
  pmin(pmax(v, 1), 5)
})
colnames(items) <- paste0("item", 1:6)
# Missing completely at random, about 4% of the cells.
items[matrix(runif(n * 6) < 0.04, n, 6)] <- NA
# Two continuous columns without ties, for Kendall's p (whose variance here has no tie term).
x <- round(50 + 10 * f + rnorm(n, sd = 8), 4)
y <- round(20 + 3 * f + rnorm(n, sd = 4), 4)
x[c(7, 45, 88)] <- NA
y[c(12, 45, 101)] <- NA
stopifnot(!anyDuplicated(na.omit(x)), !anyDuplicated(na.omit(y)))
data <- data.frame(items, x = x, y = y)
write.csv(data, "tests/fixtures/reliability/likert_6x120.csv", row.names = FALSE, na = "NA")

out <- function(key, value) cat(sprintf("%s = %.15g\n", key, value))

cat("# R", R.version$major, ".", R.version$minor, " psych ", as.character(packageVersion("psych")), "\n", sep = "")
cat("# pairwise-complete cor.test, two-sided\n")
pairs <- list(c("item1", "item2"), c("item3", "item5"), c("x", "y"))
for (p in pairs) {
  a <- data[[p[1]]]; b <- data[[p[2]]]
  tag <- paste0(p[1], "_", p[2])
  pe <- cor.test(a, b, method = "pearson")
  sp <- suppressWarnings(cor.test(a, b, method = "spearman", exact = FALSE))
  ke <- suppressWarnings(cor.test(a, b, method = "kendall", exact = FALSE))
  out(paste0(tag, ".n"), sum(complete.cases(a, b)))
  out(paste0(tag, ".pearson.r"), pe$estimate); out(paste0(tag, ".pearson.p"), pe$p.value)
  out(paste0(tag, ".spearman.rho"), sp$estimate); out(paste0(tag, ".spearman.p"), sp$p.value)
  out(paste0(tag, ".kendall.tau"), ke$estimate); out(paste0(tag, ".kendall.p"), ke$p.value)
}

cat("# psych::alpha on the listwise-complete rows of item1..item6\n")
complete <- na.omit(as.data.frame(items))
a <- psych::alpha(complete, warnings = FALSE)
out("listwise.n", nrow(complete))
out("listwise.raw_alpha", a$total$raw_alpha)
out("listwise.average_r", a$total$average_r)
for (j in 1:6) {
  out(paste0("listwise.r.drop.item", j), a$item.stats$r.drop[j])
  out(paste0("listwise.alpha.drop.item", j), a$alpha.drop$raw_alpha[j])
}
total <- rowSums(complete)
out("listwise.sum.mean", mean(total)); out("listwise.sum.sd", sd(total))

cat("# person-mean substitution for rows with at least 5 of 6 items (minimum 0.8), then psych::alpha\n")
present <- rowSums(!is.na(items))
kept <- items[present >= 5, ]
filled <- t(apply(kept, 1, function(r) { r[is.na(r)] <- mean(r, na.rm = TRUE); r }))
b <- psych::alpha(as.data.frame(filled), warnings = FALSE)
out("personmean.n", nrow(filled))
out("personmean.raw_alpha", b$total$raw_alpha)
out("personmean.average_r", b$total$average_r)
for (j in 1:6) out(paste0("personmean.r.drop.item", j), b$item.stats$r.drop[j])
out("personmean.meanscore.mean", mean(rowMeans(filled)))
out("personmean.meanscore.sd", sd(rowMeans(filled)))

cat("# psych::partial.r on listwise-complete rows: item1 with item2 controlling for the others listed\n")
part <- function(cols, tag) {
  d <- na.omit(data[, cols])
  pr <- psych::partial.r(d, 1:2, 3:length(cols))
  r <- pr[1, 2]
  df <- nrow(d) - (length(cols) - 2) - 2
  out(paste0(tag, ".n"), nrow(d))
  out(paste0(tag, ".r"), r)
  out(paste0(tag, ".p"), 2 * pt(-abs(r * sqrt(df / (1 - r^2))), df))
}
part(c("item1", "item2", "item3"), "partial.item1_item2.item3")
part(c("item1", "item2", "item3", "item4", "x"), "partial.item1_item2.item3_item4_x")
