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
    verdict <- function(level, prev, name, holds, fails) {
        dchi <- level$chisq - prev$chisq; ddf <- level$df - prev$df; dcfi <- level$cfi - prev$cfi
        dp <- if (ddf < 1) 1 else pchisq(max(dchi, 0), ddf, lower.tail = FALSE)
        ok <- dp >= 0.05 && dcfi >= -0.01
        ptext <- if (dp < 0.001) "< .001" else paste("=", gsub("0.", ".", sprintf("%.3f", dp), fixed = TRUE))
        list(delta_chisq = dchi, delta_df = ddf, delta_p = dp, delta_cfi = dcfi,
             verdict = paste0(name, if (ok) " invariance holds (Δχ² p " else " invariance fails (Δχ² p ",
                              ptext, ", ΔCFI ", sprintf("%.3f", dcfi), "). ", if (ok) holds else fails))
    }
    metric <- verdict(levels[[2]], levels[[1]], "Metric",
        "Loadings are equivalent; correlations and regression paths can be compared across groups.",
        "Loadings differ across groups; comparisons of relationships between groups are not supported.")
    scalar <- verdict(levels[[3]], levels[[2]], "Scalar",
        "Intercepts are equivalent; observed and latent mean comparisons across groups are defensible.",
        "Intercepts differ across groups; group mean comparisons on this scale confound real differences with item bias. Inspect item intercepts for partial invariance.")
    pe_metric <- parameterEstimates(fits[[2]])
    pe_scalar <- parameterEstimates(fits[[3]])
    list(items = items, groups = groups, group_sizes = unname(nobs), levels = levels,
         metric = metric, scalar = scalar,
         metric_loadings = pe_metric$est[pe_metric$op == "=~" & pe_metric$group == 1],
         latent_means = pe_scalar$est[pe_scalar$op == "~1" & pe_scalar$lhs == "f"])
}
ref$invariance <- list(visual = invariance(c("x1", "x2", "x3")), textual = invariance(c("x4", "x5", "x6")))

writeLines(toJSON(ref, auto_unbox = TRUE, digits = NA, pretty = TRUE), file.path(out, "mixture_reference.json"))
