# Reference values for the data-reduction tests (factor analysis, omega, principal components,
# k-means, hierarchical clustering, canonical correlation, discriminant analysis), from R with
# Debian's r-cran-psych and r-cran-mass. Writes tests/fixtures/latent/: the data sets as CSV and
# data_reduction_reference.json.
#
# Conventions the tests map (R's own choices differ from the engine's in these ways only):
# - Factor analysis: psych::fa(fm = "pa", SMC = TRUE, max.iter = 100) stops when the sum of the
#   communalities changes by less than min.err; the engine stops when the largest change of one
#   communality is below 1e-7. min.err = 1e-12 makes psych iterate to the same fixed point.
#   psych flips each factor so its loadings sum positive and sorts rotated factors by variance;
#   the tests match columns and signs. The varimax solution is also given by stats::varimax with
#   eps = 1e-14 on the unrotated loadings (Kaiser normalization, as the engine).
# - Omega: omega total = (sum l)^2 / ((sum l)^2 + sum(1 - l^2)) from one-factor PA loadings.
# - prcomp(scale. = TRUE): sdev^2 are the eigenvalues, rotation the unit eigenvectors (signs are
#   arbitrary), x the component scores of the standardized data.
# - kmeans(algorithm = "Lloyd") is started from the engine's k-means++ seed rows, drawn by
#   tools/kmeans_seed_rows.py (an independent SplitMix64), seed 0x9e3779b97f4a7c15.
# - hclust merges: negative = case (1-based), positive = earlier merge step (1-based); ward.D2
#   heights are in distance units as the engine's.
# - cancor's coefficients give variates with unit sum of squares; the engine's have unit
#   variance (divisor n - 1), so they are R's times sqrt(n - 1), up to sign. The dimension-
#   reduction tests are Bartlett's chi-square -(n - 1 - (p + q + 1)/2) ln(prod(1 - r^2)).
# - MASS::lda scaling has unit pooled within-group variance (divisor n - g) as the engine's;
#   the engine's eigenvalues are lda's svd^2 * (g - 1) / (n - g).
#
# Usage: Rscript tools/data_reduction_reference.R [out_dir]   (default tests/fixtures/latent)
suppressMessages({library(psych); library(MASS); library(jsonlite)})

args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) >= 1) args[[1]] else "tests/fixtures/latent"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
here <- dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE)))

write_data <- function(d, name) write.csv(d, file.path(out, name), row.names = FALSE, quote = FALSE)
hs <- read.csv(file.path(here, "..", "tests", "fixtures", "sem", "holzinger_swineford.csv"))
iris4 <- iris[, 1:4]
write_data(data.frame(iris4, Species = as.character(iris$Species)), "iris.csv")
write_data(USArrests, "usarrests.csv")
write_data(mtcars, "mtcars.csv")

ref <- list()

# Exploratory factor analysis: nine Holzinger-Swineford items, three factors.
fa_none <- fa(hs, nfactors = 3, fm = "pa", rotate = "none", SMC = TRUE, max.iter = 100, min.err = 1e-12)
fa_vari <- fa(hs, nfactors = 3, fm = "pa", rotate = "varimax", SMC = TRUE, max.iter = 100, min.err = 1e-12)
unrot <- unclass(fa_none$loadings)
ref$efa <- list(
    items = names(hs), factors = 3,
    loadings = unname(unrot),
    communalities = unname(fa_none$communality),
    uniquenesses = unname(fa_none$uniquenesses),
    varimax_psych = unname(unclass(fa_vari$loadings)),
    varimax_stats = unname(unclass(varimax(unrot, normalize = TRUE, eps = 1e-14)$loadings)),
    smc = unname(smc(cor(hs))))

# Two small data sets on which the principal-axis iteration (written out here with the engine's
# rule: SMC start, at most 100 iterations, stop when the largest communality change is below
# 1e-7) ends in a Heywood case: seed 20 converges there, seed 11 is still moving after 100.
paf_rule <- function(R, m) {
    h <- pmin(pmax(1 - 1 / diag(solve(R)), 0), 0.999)
    for (i in 1:100) {
        Rr <- R; diag(Rr) <- h
        e <- eigen(Rr, symmetric = TRUE)
        L <- e$vectors[, 1:m, drop = FALSE] %*% diag(sqrt(pmax(e$values[1:m], 0)), m)
        hn <- rowSums(L^2); change <- max(abs(hn - h)); h <- hn
        if (change < 1e-7) break
    }
    list(communalities = h, iterations = i, converged = change < 1e-7)
}
heywood_data <- function(seed) {
    set.seed(seed); n <- 40; f <- rnorm(n)
    x <- round(cbind(f + rnorm(n, sd = 0.3), f + rnorm(n, sd = 0.5), f + rnorm(n, sd = 0.8), rnorm(n)), 2)
    colnames(x) <- paste0("v", 1:4)
    x
}
ref$heywood <- lapply(c(20, 11), function(seed) {
    x <- heywood_data(seed)
    name <- sprintf("heywood_%d.csv", seed)
    write_data(as.data.frame(x), name)
    c(list(file = name), paf_rule(cor(x), 2))
})

# Omega: the same nine items, one factor.
fa1 <- fa(hs, nfactors = 1, fm = "pa", rotate = "none", SMC = TRUE, max.iter = 100, min.err = 1e-14)
l1 <- as.numeric(fa1$loadings)
ref$omega <- list(loadings = l1, omega = sum(l1)^2 / (sum(l1)^2 + sum(1 - l1^2)),
                  alpha = psych::alpha(hs, warnings = FALSE)$total$raw_alpha)

# Omega beside alpha on generated sets (the test builds the same rows): four parallel items
# (omega and alpha within 0.0001), four with one reverse-keyed (alpha far below omega), and six
# items on two unrelated factors (alpha above the one-factor omega).
omega_case <- function(x) {
    l <- as.numeric(fa(x, 1, fm = "pa", rotate = "none", SMC = TRUE, max.iter = 100, min.err = 1e-14)$loadings)
    if (length(l) > 2 * sum(l > 0)) l <- -l
    list(loadings = l, omega = sum(l)^2 / (sum(l)^2 + sum(1 - l^2)),
         alpha = psych::alpha(x, check.keys = FALSE, warnings = FALSE)$total$raw_alpha)
}
rr <- 0:119; ff <- sin(0.37 * rr)
noise <- function(i) sin(2.9 * rr * (i + 1) + 0.7 * i)
ref$omega_parallel <- omega_case(sapply(0:3, function(i) ff + noise(i)))
ref$omega_two_factor <- suppressWarnings(omega_case(sapply(0:5, function(i)
    (if (i < 3) ff else cos(0.53 * rr + 0.2)) + 0.4 * noise(i))))
ref$omega_reversed <- omega_case(sapply(0:3, function(i) if (i == 3) -(ff + 0.3 * noise(i)) else ff + 0.3 * noise(i)))

# Principal components of USArrests.
pc <- prcomp(USArrests, scale. = TRUE)
ref$pca <- list(eigenvalues = pc$sdev^2, rotation = unname(pc$rotation), scores = unname(pc$x))

# k-means from the engine's seeds: iris raw, k = 3; USArrests standardized, k = 4.
seed_rows <- function(file, k, std) {
    rows <- system2("python3", c(file.path(here, "kmeans_seed_rows.py"), file.path(out, file), k,
                                 "0x9e3779b97f4a7c15", if (std) "standardize"), stdout = TRUE)
    as.integer(strsplit(rows, " ")[[1]])
}
kmeans_case <- function(x, file, k, std) {
    xs <- if (std) scale(x) else as.matrix(x)
    seeds <- seed_rows(file, k, std)
    km <- kmeans(xs, centers = xs[seeds, , drop = FALSE], iter.max = 100, algorithm = "Lloyd")
    list(file = file, k = k, standardize = std, seeds = seeds - 1, cluster = unname(km$cluster) - 1,
         centers = unname(km$centers), withinss = km$withinss, size = km$size, tot_withinss = km$tot.withinss)
}
ref$kmeans <- list(kmeans_case(iris4, "iris.csv", 3, FALSE), kmeans_case(USArrests, "usarrests.csv", 4, TRUE))

# Hierarchical clustering of standardized USArrests with four linkages, cut at k = 2..6.
d <- dist(scale(USArrests))
ref$hclust <- lapply(c(ward = "ward.D2", single = "single", complete = "complete", average = "average"), function(m) {
    h <- hclust(d, method = m)
    list(method = m, merge = unname(h$merge), height = h$height,
         cuts = lapply(2:6, function(k) unname(cutree(h, k)) - 1))
})

# Canonical correlation on mtcars, once with q >= p and once with q < p.
cancor_case <- function(xn, yn) {
    x <- as.matrix(mtcars[, xn]); y <- as.matrix(mtcars[, yn])
    cc <- cancor(x, y)
    n <- nrow(x); p <- ncol(x); q <- ncol(y); k <- min(p, q)
    tests <- lapply(1:k, function(j) {
        lambda <- prod(1 - cc$cor[j:k]^2)
        chi <- -(n - 1 - (p + q + 1) / 2) * log(lambda)
        df <- (p - j + 1) * (q - j + 1)
        list(lambda = lambda, chisq = chi, df = df, p = pchisq(chi, df, lower.tail = FALSE))
    })
    list(x = xn, y = yn, cor = cc$cor, xcoef = unname(cc$xcoef[, 1:k, drop = FALSE] * sqrt(n - 1)),
         ycoef = unname(cc$ycoef[, 1:k, drop = FALSE] * sqrt(n - 1)), tests = tests)
}
ref$cancor <- list(cancor_case(c("drat", "qsec"), c("mpg", "disp", "hp")),
                   cancor_case(c("mpg", "disp", "hp", "wt"), c("drat", "qsec", "gear")))

# Linear discriminant analysis: iris by species; mtcars by cylinders (unequal groups).
lda_case <- function(x, g, file, group) {
    l <- lda(x, grouping = g)
    n <- nrow(x); ng <- length(l$lev)
    pr <- predict(l)
    list(file = file, group = group, predictors = colnames(x), levels = l$lev,
         eigenvalues = l$svd^2 * (ng - 1) / (n - ng), scaling = unname(l$scaling),
         means = unname(l$means), prior = unname(l$prior),
         predicted = as.character(pr$class), misclassified = sum(pr$class != g))
}
ref$lda <- list(lda_case(iris4, iris$Species, "iris.csv", "Species"),
                lda_case(mtcars[, c("mpg", "disp", "hp", "wt")], factor(mtcars$cyl), "mtcars.csv", "cyl"))

writeLines(toJSON(ref, digits = NA, auto_unbox = TRUE, pretty = TRUE), file.path(out, "data_reduction_reference.json"))
