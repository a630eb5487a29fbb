#!/usr/bin/env Rscript
# Writes tests/fixtures/prep/prep_reference.json: reference values for the data preparation
# engine, from R itself and from mice. CI has no R. Run from the repository root:
#   Rscript tools/prep_reference.R
# Needs R with the mice and jsonlite packages (Debian: r-cran-mice, r-cran-jsonlite).
#
# - quantile(x, p, type = 7) on a few samples (the IQR fences' quartiles).
# - mice::md.pattern row counts (patterns) on airquality and on a 100 x 4 fixture whose cells go
#   missing at random given the always-observed x1 (MAR); both data sets are written too.
# - mice::pool.scalar (rule "rubin1987", n = Inf) next to the classic Rubin degrees of freedom
#   (m - 1) (1 + 1/r)^2 and the share of variance from between imputations, computed by hand.
# - Little's MCAR statistic as the definition reads, written out independently below: grand
#   means over each variable's observed values, covariances over the pairs observed together
#   about those grand means divided by the pair count, then the sum over the missing-data
#   patterns (the all-missing pattern left out) of m_k d' S_OO^-1 d with d the pattern means
#   minus the grand means; df = sum of observed variables per pattern - p.
suppressPackageStartupMessages({
  library(mice)
  library(jsonlite)
})

quantileCases <- list(
  list(x = c(1, 2, 3, 4, 100)),
  list(x = c(7.5, -2, 3.25, 10, 0, 4, 4, 12.5)),
  list(x = c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5)),
  list(x = c(0.1, 0.2, 0.3, 0.4))
)
probabilities <- c(0, 0.1, 0.25, 0.5, 0.75, 0.9, 1)
quantileCases <- lapply(quantileCases, function(case) {
  c(case, list(p = probabilities, q = unname(quantile(case$x, probabilities, type = 7))))
})

patternsOf <- function(data) {
  pat <- suppressWarnings(md.pattern(data, plot = FALSE))
  rows <- pat[-nrow(pat), seq_len(ncol(data)), drop = FALSE]
  counts <- as.integer(rownames(pat)[-nrow(pat)])
  # md.pattern reorders the columns by missingness; put them back in the data's order.
  rows <- rows[, names(data), drop = FALSE]
  lapply(seq_along(counts), function(i) list(present = as.integer(rows[i, ]), count = counts[i]))
}

littleStatistic <- function(data) {
  x <- as.matrix(data)
  p <- ncol(x)
  mu <- colMeans(x, na.rm = TRUE)
  S <- matrix(0, p, p)
  for (j in 1:p) for (k in 1:p) {
    both <- !is.na(x[, j]) & !is.na(x[, k])
    if (any(both)) S[j, k] <- sum((x[both, j] - mu[j]) * (x[both, k] - mu[k])) / sum(both)
  }
  key <- apply(!is.na(x), 1, function(r) paste(as.integer(r), collapse = ""))
  statistic <- 0
  K <- 0
  for (pattern in unique(key)) {
    rows <- which(key == pattern)
    observed <- which(!is.na(x[rows[1], ]))
    if (length(observed) == 0) next
    K <- K + length(observed)
    d <- colMeans(x[rows, observed, drop = FALSE]) - mu[observed]
    statistic <- statistic + length(rows) * drop(t(d) %*% solve(S[observed, observed, drop = FALSE]) %*% d)
  }
  df <- K - p
  list(statistic = statistic, df = df, p = pchisq(statistic, df, lower.tail = FALSE))
}

set.seed(20261214)
n <- 100
x1 <- rnorm(n, 50, 10)
x2 <- 0.6 * x1 + rnorm(n, 0, 6)
x3 <- 0.3 * x1 - 0.4 * x2 + rnorm(n, 20, 5)
x4 <- rnorm(n, 5, 2) + 0.05 * x1
mar <- data.frame(x1 = round(x1, 2), x2 = round(x2, 2), x3 = round(x3, 2), x4 = round(x4, 2))
z <- (x1 - 50) / 10
mar$x2[runif(n) < plogis(-1.5 + 1.2 * z)] <- NA
mar$x3[runif(n) < plogis(-1.8 - 1.0 * z)] <- NA
mar$x4[runif(n) < plogis(-2.0 + 0.8 * z)] <- NA

air <- airquality

poolCases <- list(
  list(q = c(1, 2, 3), u = c(1, 1, 1)),
  list(q = c(10.2, 9.7, 10.9, 10.4, 9.9), u = c(0.25, 0.31, 0.22, 0.27, 0.3)),
  list(q = c(-0.42, -0.35, -0.51, -0.47, -0.39, -0.44, -0.38, -0.5, -0.41, -0.46),
       u = c(0.012, 0.011, 0.013, 0.012, 0.0125, 0.0118, 0.0122, 0.0131, 0.0116, 0.0127))
)
poolCases <- lapply(poolCases, function(case) {
  m <- length(case$q)
  pooled <- pool.scalar(case$q, case$u, n = Inf, rule = "rubin1987")
  bPrime <- (1 + 1 / m) * pooled$b
  r <- bPrime / pooled$ubar
  classicDf <- (m - 1) * (1 + 1 / r)^2
  c(case, list(qbar = pooled$qbar, ubar = pooled$ubar, b = pooled$b, t = pooled$t,
               df = pooled$df, classicDf = classicDf, lambda = bPrime / pooled$t,
               lower = pooled$qbar - qt(0.975, classicDf) * sqrt(pooled$t),
               upper = pooled$qbar + qt(0.975, classicDf) * sqrt(pooled$t)))
})

columnsOf <- function(data) lapply(names(data), function(v) data[[v]])

out <- list(
  quantile = quantileCases,
  airquality = list(names = names(air), columns = columnsOf(air), patterns = patternsOf(air),
                    little = littleStatistic(air)),
  mar = list(names = names(mar), columns = columnsOf(mar), patterns = patternsOf(mar),
             little = littleStatistic(mar)),
  pool = poolCases
)
write(toJSON(out, auto_unbox = TRUE, digits = NA, na = "null", pretty = TRUE),
      "tests/fixtures/prep/prep_reference.json")
