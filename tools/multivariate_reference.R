# Reference values for the multivariate screen's tests: one-way MANOVA (stats::manova with the
# four test statistics), linear discriminant analysis (MASS::lda, its resubstitution
# classification by predict) and canonical correlation (stats::cancor, with Bartlett's
# chi-square for the dimension-reduction tests: Wilks' lambda = prod(1 - r_i^2) from function k
# on, chi-square = -(n - 1 - (p + q + 1) / 2) log(lambda), df = (p - k + 1)(q - k + 1)) on
# iris and mtcars.
# Run from the repository root:
#   Rscript tools/multivariate_reference.R
# Needs R with MASS (Debian: r-cran-mass). Writes the two data sets as CSV and the values to
# tests/fixtures/screens/multivariate/.
suppressPackageStartupMessages(library(MASS))

dir <- "tests/fixtures/screens/multivariate"
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
write.csv(iris, file.path(dir, "iris.csv"), row.names = FALSE, quote = FALSE)
# mtcars with its cylinder count as a text factor ("4 cyl"), so the grouping column is no number.
cars <- data.frame(model = rownames(mtcars), mtcars, row.names = NULL)
cars$cylinders <- paste(cars$cyl, "cyl")
write.csv(cars, file.path(dir, "mtcars.csv"), row.names = FALSE, quote = FALSE)

out <- file(file.path(dir, "multivariate_reference.txt"), "w")
cat("# R ", R.version$major, ".", R.version$minor, ", MASS ", as.character(packageVersion("MASS")), "\n", sep = "", file = out)
cat("# key = values (%.17g), one line per quantity\n", file = out)
put <- function(key, values) {
  cat(key, " = ", paste(sprintf("%.17g", unname(values)), collapse = " "), "\n", sep = "", file = out)
}

manovaRef <- function(key, y, g) {
  fit <- manova(y ~ g)
  for (test in c("Pillai", "Wilks", "Hotelling-Lawley", "Roy")) {
    s <- summary(fit, test = test)$stats[1, ]
    put(paste0(key, ".", tolower(gsub("-", "", test))), s[c(2, 3, 4, 5, 6)])
  }
  put(paste0(key, ".n"), nrow(y))
}

ldaRef <- function(key, x, g) {
  g <- factor(g)
  fit <- lda(x, g)
  n <- nrow(x)
  k <- nlevels(g)
  eig <- fit$svd^2 * (k - 1) / (n - k)
  put(paste0(key, ".eigen"), eig)
  put(paste0(key, ".trace"), fit$svd^2 / sum(fit$svd^2))
  put(paste0(key, ".canonical"), sqrt(eig / (1 + eig)))
  # Standardized coefficients: the raw ones (MASS's scaling) times the pooled within-group SD,
  # each function's sign turned so that its largest raw coefficient is positive.
  within <- Reduce(`+`, lapply(levels(g), function(l) {
    xs <- scale(x[g == l, , drop = FALSE], scale = FALSE)
    crossprod(xs)
  })) / (n - k)
  raw <- fit$scaling
  for (j in seq_len(ncol(raw))) {
    if (raw[which.max(abs(raw[, j])), j] < 0) raw[, j] <- -raw[, j]
  }
  std <- raw * sqrt(diag(within))
  put(paste0(key, ".standardized"), as.vector(t(std)))  # row by row: predictor, then function
  predicted <- predict(fit)$class
  put(paste0(key, ".accuracy"), mean(predicted == g))
  put(paste0(key, ".misclassified"), sum(predicted != g))
  put(paste0(key, ".n"), n)
}

cancorRef <- function(key, x, y) {
  cc <- cancor(x, y)
  r <- cc$cor
  n <- nrow(x); p <- ncol(x); q <- ncol(y)
  put(paste0(key, ".r"), r)
  lambda <- sapply(seq_along(r), function(k) prod(1 - r[k:length(r)]^2))
  chi <- -(n - 1 - (p + q + 1) / 2) * log(lambda)
  df <- sapply(seq_along(r), function(k) (p - k + 1) * (q - k + 1))
  put(paste0(key, ".wilks"), lambda)
  put(paste0(key, ".chisq"), chi)
  put(paste0(key, ".df"), df)
  put(paste0(key, ".p"), pchisq(chi, df, lower.tail = FALSE))
  put(paste0(key, ".n"), n)
}

measures <- as.matrix(iris[, 1:4])
manovaRef("iris.manova", measures, iris$Species)
ldaRef("iris.lda", measures, iris$Species)
cancorRef("iris.cancor", measures[, 1:2], measures[, 3:4])

manovaRef("mtcars.manova", as.matrix(cars[, c("mpg", "disp", "hp")]), cars$cylinders)
ldaRef("mtcars.lda", as.matrix(cars[, c("mpg", "disp", "hp", "wt")]), cars$cylinders)
cancorRef("mtcars.cancor", as.matrix(cars[, c("mpg", "disp", "hp")]), as.matrix(cars[, c("drat", "wt", "qsec")]))
close(out)
