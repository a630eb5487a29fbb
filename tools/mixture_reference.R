# Reference values for the measurement invariance, latent class/profile and factor mixture
# tests. Writes tests/fixtures/latent/: the data sets as CSV and mixture_reference.json.
#
# - Invariance: lavaan::cfa, one factor, by school, at group.equal = none, "loadings" and
#   c("loadings", "intercepts"), fitted to the per-group unbiased covariances and means
#   (sample.cov.rescale = FALSE, meanstructure = TRUE), so chi-square = sum n_g F_g as the
#   engine defines it. The baseline of CFI is lavaan's independence model (free means and
#   variances per group).
# - Latent profiles: mclust model "VVI" (diagonal, class-specific variances) on iris; the fit
#   is taken to a tight fixed point with mclust::me from Mclust's own solution.
# - Factor mixture: mclust model "EEE" (one shared covariance) on simulated data, likewise.
# - Latent classes: simulated binary and ternary items with known classes (the truth is
#   written beside the items).
#
# Usage: Rscript tools/mixture_reference.R [out_dir]   (default tests/fixtures/latent)
suppressMessages({library(lavaan); library(mclust); library(jsonlite)})

args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) >= 1) args[[1]] else "tests/fixtures/latent"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
ref <- list()

write_data <- function(d, name) {
    write.csv(d, file.path(out, name), row.names = FALSE, quote = FALSE)
    read.csv(file.path(out, name), stringsAsFactors = FALSE)
}

## Measurement invariance ---------------------------------------------------------------
hs <- HolzingerSwineford1939[, c("school", paste0("x", 1:6))]
hs$school <- as.character(hs$school)
hs <- write_data(hs, "holzinger_swineford_school.csv")

invariance <- function(items) {
    groups <- sort(unique(hs$school))
    covs <- lapply(groups, function(g) cov(hs[hs$school == g, items]))
    means <- lapply(groups, function(g) colMeans(hs[hs$school == g, items]))
    nobs <- sapply(groups, function(g) sum(hs$school == g))
    names(covs) <- names(means) <- names(nobs) <- groups
    model <- paste("f =~", paste(items, collapse = " + "))
    fit_level <- function(equal) {
        cfa(model, sample.cov = covs, sample.mean = means, sample.nobs = nobs,
            sample.cov.rescale = FALSE, meanstructure = TRUE, group.equal = equal)
    }
    fits <- list(fit_level(""), fit_level("loadings"), fit_level(c("loadings", "intercepts")))
    levels <- lapply(fits, function(f) {
        m <- fitMeasures(f, c("chisq", "df", "cfi"))
        list(chisq = unname(m[["chisq"]]), df = unname(m[["df"]]), cfi = unname(m[["cfi"]]))
    })
    # The verdicts read as a ladder: a step above a failed level is not supported, whatever its
    # own test says (the configural level holds when its CFI is at least .90).
    verdict <- function(level, prev, name, holds, fails, failed_below = NULL, not_supported = NULL) {
        dchi <- level$chisq - prev$chisq; ddf <- level$df - prev$df; dcfi <- level$cfi - prev$cfi
        dp <- if (ddf < 1) 1 else pchisq(max(dchi, 0), ddf, lower.tail = FALSE)
        ok <- dp >= 0.05 && dcfi >= -0.01
        ptext <- if (dp < 0.001) "< .001" else paste("=", gsub("0.", ".", sprintf("%.3f", dp), fixed = TRUE))
        numbers <- paste0("(Δχ² p ", ptext, ", ΔCFI ", sprintf("%.3f", dcfi), "). ")
        sentence <- if (!is.null(failed_below)) {
            paste0(name, " invariance not supported: ", failed_below, " invariance failed ", numbers, not_supported)
        } else {
            paste0(name, if (ok) " invariance holds " else " invariance fails ", numbers, if (ok) holds else fails)
        }
        list(delta_chisq = dchi, delta_df = ddf, delta_p = dp, delta_cfi = dcfi, holds = ok, verdict = sentence)
    }
    stopifnot(levels[[1]]$cfi >= 0.90)  # both sets fit every school
    metric <- verdict(levels[[2]], levels[[1]], "Metric",
        "Loadings are equivalent; correlations and regression paths can be compared across groups.",
        "Loadings differ across groups; comparisons of relationships between groups are not supported.")
    scalar <- verdict(levels[[3]], levels[[2]], "Scalar",
        "Intercepts are equivalent; observed and latent mean comparisons across groups are defensible.",
        "Intercepts differ across groups; group mean comparisons on this scale confound real differences with item bias. Inspect item intercepts for partial invariance.",
        failed_below = if (metric$holds) NULL else "metric",
        not_supported = "Intercepts can be compared only when loadings are equal; observed and latent mean comparisons across groups are not supported.")
    metric$holds <- scalar$holds <- NULL
    pe_metric <- parameterEstimates(fits[[2]])
    pe_scalar <- parameterEstimates(fits[[3]])
    list(items = items, groups = groups, group_sizes = unname(nobs), levels = levels,
         metric = metric, scalar = scalar,
         metric_loadings = pe_metric$est[pe_metric$op == "=~" & pe_metric$group == 1],
         latent_means = pe_scalar$est[pe_scalar$op == "~1" & pe_scalar$lhs == "f"])
}
ref$invariance <- list(visual = invariance(c("x1", "x2", "x3")), textual = invariance(c("x4", "x5", "x6")))

## Latent profiles: iris, mclust "VVI" --------------------------------------------------
# Classes are reported by ascending mean of the first indicator, as the engine reports them.
tight <- emControl(tol = c(1e-12, 1e-12), itmax = c(100000, 100000))
# mclust's own start (hierarchical agglomeration) can end at a local maximum (iris, 3 classes,
# VVI: -307.18), so EM is also run from 50 random soft partitions (seeded) and the best of all
# is taken to a tight fixed point.
mixture_fit <- function(data, k, model) {
    start <- Mclust(data, G = k, modelNames = model, verbose = FALSE)
    fit <- me(data, modelName = model, z = start$z, control = tight)
    set.seed(100 + k)
    for (s in 1:50) {
        z <- matrix(runif(nrow(data) * k), nrow(data), k)
        other <- me(data, modelName = model, z = z / rowSums(z), control = tight)
        if (is.finite(other$loglik) && other$loglik > fit$loglik + 1e-9) fit <- other
    }
    mu <- fit$parameters$mean  # p x K
    order <- order(mu[1, ])
    sigma <- fit$parameters$variance$sigma  # p x p x K
    list(loglik = fit$loglik, proportions = fit$parameters$pro[order],
         means = lapply(order, function(k) unname(mu[, k])),
         sds = lapply(order, function(k) unname(sqrt(diag(sigma[, , k])))),
         sigma = unname(as.vector(t(sigma[, , 1]))))
}
iris_items <- write_data(iris[, 1:4], "iris_measurements.csv")
ref$profile_iris <- lapply(2:3, function(k) mixture_fit(iris_items, k, "VVI"))

## Factor mixture: three classes on one factor, mclust "EEE" ------------------------------
set.seed(20261214)
fm_n <- 600
fm_class <- sample(1:3, fm_n, replace = TRUE, prob = c(0.5, 0.3, 0.2))
fm_shift <- rbind(c(0, 0, 0, 0), c(1.5, 1.2, 1.8, 1.0), c(3.0, 2.6, 3.4, 2.2))
fm_factor <- rnorm(fm_n)
fm_loadings <- c(0.8, 0.7, 0.9, 0.6)
fm <- sapply(1:4, function(j) round(fm_shift[fm_class, j] + fm_loadings[j] * fm_factor + 0.6 * rnorm(fm_n), 4))
colnames(fm) <- paste0("v", 1:4)
fm <- write_data(as.data.frame(fm), "factor_mixture.csv")
ref$factor_mixture <- lapply(2:3, function(k) mixture_fit(fm, k, "EEE"))

## Latent classes: simulated items with known classes ------------------------------------
# Binary: 6 items, classes of 60% and 40%. Ternary: 5 items, classes of 50%, 30% and 20%.
# A few cells are missing (NA); the true class of every row is the column "truth".
simulate_items <- function(n, proportions, probs, labels, name) {
    truth <- sample(seq_along(proportions), n, replace = TRUE, prob = proportions)
    items <- sapply(seq_len(dim(probs)[2]), function(j)
        sapply(truth, function(c) sample(labels, 1, prob = probs[c, j, ])))
    colnames(items) <- paste0("i", seq_len(ncol(items)))
    items[sample(length(items), 20)] <- NA
    invisible(write_data(data.frame(truth = truth, items, stringsAsFactors = FALSE), name))
}
set.seed(7)
binary_probs <- array(0, c(2, 6, 2))
binary_probs[1, , 1] <- c(0.85, 0.8, 0.9, 0.75, 0.8, 0.85)
binary_probs[2, , 1] <- c(0.2, 0.15, 0.25, 0.1, 0.2, 0.3)
binary_probs[, , 2] <- 1 - binary_probs[, , 1]
simulate_items(1000, c(0.6, 0.4), binary_probs, c("yes", "no"), "lca_binary.csv")
ternary_probs <- array(0, c(3, 5, 3))
for (j in 1:5) {
    ternary_probs[1, j, ] <- c(0.75, 0.15, 0.10)
    ternary_probs[2, j, ] <- c(0.15, 0.70, 0.15)
    ternary_probs[3, j, ] <- c(0.10, 0.15, 0.75)
}
simulate_items(1500, c(0.5, 0.3, 0.2), ternary_probs, c("low", "mid", "high"), "lca_ternary.csv")

writeLines(toJSON(ref, auto_unbox = TRUE, digits = NA, pretty = TRUE), file.path(out, "mixture_reference.json"))
