# The t and the standard error of the difference that the Tukey and Games-Howell rows show, in R
# (base R only). Run from the repository root:
#   Rscript tools/post_hoc_t_reference.R
# Writes tests/fixtures/compare/reference_post_hoc_t_r.txt ("key = value" lines, full double
# precision).
#
# Rows are in the engine's orientation: pair i < j in group order (numbers by value, then text),
# difference = mean of i minus mean of j (TukeyHSD prints later minus earlier; it is turned round
# here). Tukey: SE = sqrt(MSE (1/ni + 1/nj)) on the one-way aov's residual mean square; Games-Howell:
# SE = sqrt(si^2/ni + sj^2/nj) with Welch df. t = difference / SE; the p values are the studentized
# range tail at q = |t| sqrt(2), which the script checks against TukeyHSD's own "p adj" (the
# Games-Howell p values are checked in reference_r.txt).

dir <- "tests/fixtures/compare"
lines <- character()
out <- function(key, value) {
  stopifnot(length(value) == 1)
  lines <<- c(lines, sprintf("%s = %.17g", key, as.numeric(value)))
}
note <- function(text) lines <<- c(lines, paste("#", text))
note(R.version.string)

# Five groups met in the order 3, 2, 1, 5, 4 with one within-group spread, so that the
# homogeneity check passes and Tukey's pairs are chosen.
spread <- c(-1.5, 0, 0.5, 1)
centre <- c("3" = 11, "2" = 12, "1" = 10, "5" = 13, "4" = 15)
order5 <- data.frame(g = rep(names(centre), each = 4), y = rep(centre, each = 4) + rep(spread, 5))
write.csv(order5, file.path(dir, "group_order.csv"), row.names = FALSE, quote = FALSE)

sets <- list(
  toothgrowth = data.frame(y = ToothGrowth$len, g = as.character(ToothGrowth$dose)),
  iris = data.frame(y = iris$Sepal.Length, g = as.character(iris$Species)),
  plantgrowth = data.frame(y = PlantGrowth$weight, g = as.character(PlantGrowth$group)),
  insectsprays = data.frame(y = InsectSprays$count, g = as.character(InsectSprays$spray)),
  order5 = order5
)

for (name in names(sets)) {
  d <- sets[[name]]
  # Group order: these labels are either all numbers or all text without digits.
  lv <- unique(d$g)
  lv <- if (all(!is.na(suppressWarnings(as.numeric(lv))))) lv[order(as.numeric(lv))] else sort(lv)
  g <- factor(d$g, levels = lv)
  y <- d$y
  note(paste0(name, ": groups ", paste(lv, collapse = ", ")))
  k <- length(lv)
  n <- tapply(y, g, length); m <- tapply(y, g, mean); v <- tapply(y, g, var)
  fit <- aov(y ~ g)
  mse <- deviance(fit) / df.residual(fit)
  tk <- TukeyHSD(fit)$g
  for (i in 1:(k - 1)) for (j in (i + 1):k) {
    key <- function(...) paste(name, "pair", i, j, ..., sep = ".")
    diff <- m[[i]] - m[[j]]
    # TukeyHSD: row "later-earlier", later minus earlier.
    row <- tk[paste0(lv[j], "-", lv[i]), ]
    stopifnot(isTRUE(all.equal(-row[["diff"]], diff)))
    se <- sqrt(mse * (1 / n[[i]] + 1 / n[[j]]))
    t <- diff / se
    stopifnot(isTRUE(all.equal(ptukey(abs(t) * sqrt(2), k, df.residual(fit), lower.tail = FALSE),
                               row[["p adj"]], tolerance = 1e-6)))
    out(key("tukey", "diff"), diff); out(key("tukey", "se"), se); out(key("tukey", "t"), t)
    out(key("tukey", "p"), row[["p adj"]])
    out(key("tukey", "lwr"), -row[["upr"]]); out(key("tukey", "upr"), -row[["lwr"]])
    # Games-Howell.
    a <- v[[i]] / n[[i]]; b <- v[[j]] / n[[j]]
    se <- sqrt(a + b)
    df <- (a + b)^2 / (a^2 / (n[[i]] - 1) + b^2 / (n[[j]] - 1))
    t <- diff / se
    out(key("games_howell", "se"), se); out(key("games_howell", "t"), t); out(key("games_howell", "df"), df)
  }
}

writeLines(lines, file.path(dir, "reference_post_hoc_t_r.txt"))
