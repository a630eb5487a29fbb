# Reference values for the structural equation model tests, from lavaan (Debian r-cran-lavaan).
# Writes tests/fixtures/sem/: the data sets as CSV and sem_reference.json with, per model, the
# free-parameter count, every parameter's estimate, standard error and standardized value
# (std.all), and the fit measures.
#
# Every fit uses the same settings as the engine: the sample covariance with divisor N - 1
# taken as it is (sample.cov.rescale = FALSE), N = sample.nobs, normal likelihood (chi-square
# N * F), expected information, exogenous observed variables estimated (fixed.x = FALSE) and
# no automatic covariances among endogenous variables (auto.cov.y = FALSE).
#
# Two quantities are defined differently by the engine and by lavaan, and the script writes
# the engine's form beside lavaan's, computed here from lavaan's own solution:
# - std_total: a covariance of two variables divided by the product of their total implied
#   standard deviations (lavaan's std.all divides residual covariances by the residual
#   standard deviations instead; the two agree for exogenous variables).
# - cfi_independence, tli_independence: CFI and TLI against the independence model of all
#   observed variables, chi-square N (sum log s_ii - log |S|) on p(p - 1)/2 df (lavaan keeps the
#   covariances of exogenous observed variables free in its baseline; the two agree when the
#   model has at most one exogenous observed variable).
#
# Usage: Rscript tools/sem_reference.R [out_dir]   (default tests/fixtures/sem)
suppressMessages(library(lavaan))
suppressMessages(library(jsonlite))

args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) >= 1) args[[1]] else "tests/fixtures/sem"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

write_data <- function(d, name) {
    write.csv(d, file.path(out, name), row.names = FALSE, quote = FALSE)
    # Read back, so the fits below see exactly the numbers the tests read.
    read.csv(file.path(out, name))
}

hs <- write_data(HolzingerSwineford1939[, paste0("x", 1:9)], "holzinger_swineford.csv")
pd <- write_data(PoliticalDemocracy, "political_democracy.csv")

# A one-factor model for data made by two factors: at N = 6,000 its chi-square lies far in the
# tail, where the noncentrality of the RMSEA interval is in the thousands. The CSV holds 60 base
# rows; the data set is those rows repeated 100 times (the tests repeat them the same way).
set.seed(20261214)
base_n <- 60
f1 <- rnorm(base_n)
f2 <- 0.3 * f1 + sqrt(1 - 0.09) * rnorm(base_n)
misfit_base <- data.frame(
    a1 = 0.8 * f1 + 0.6 * rnorm(base_n), a2 = 0.7 * f1 + 0.7 * rnorm(base_n),
    a3 = 0.75 * f1 + 0.66 * rnorm(base_n), a4 = 0.6 * f1 + 0.8 * rnorm(base_n),
    b1 = 0.8 * f2 + 0.6 * rnorm(base_n), b2 = 0.7 * f2 + 0.7 * rnorm(base_n),
    b3 = 0.75 * f2 + 0.66 * rnorm(base_n), b4 = 0.6 * f2 + 0.8 * rnorm(base_n))
misfit_base <- round(misfit_base, 4)
misfit_base <- write_data(misfit_base, "misfit_base.csv")
misfit <- misfit_base[rep(seq_len(base_n), times = 100), ]

models <- list(
    list(name = "holzinger_swineford_cfa", data = hs, fun = "cfa",
         syntax = "visual =~ x1 + x2 + x3\ntextual =~ x4 + x5 + x6\nspeed =~ x7 + x8 + x9"),
    list(name = "political_democracy", data = pd, fun = "sem",
         syntax = paste("ind60 =~ x1 + x2 + x3", "dem60 =~ y1 + y2 + y3 + y4",
                        "dem65 =~ y5 + y6 + y7 + y8", "dem60 ~ ind60", "dem65 ~ ind60 + dem60",
                        "y1 ~~ y5", "y2 ~~ y4 + y6", "y3 ~~ y7", "y4 ~~ y8", "y6 ~~ y8",
                        sep = "\n")),
    # Observed predictors only: their variances and covariances are estimated.
    list(name = "holzinger_swineford_path", data = hs, fun = "sem",
         syntax = "x4 ~ x1 + x2\nx5 ~ x4 + x3"),
    list(name = "misfit_one_factor", data = misfit, fun = "cfa",
         syntax = "g =~ a1 + a2 + a3 + a4 + b1 + b2 + b3 + b4"))

reference <- list(lavaan = as.character(packageVersion("lavaan")), models = list())
for (m in models) {
    fitted <- lavParseModelString(m$syntax)
    vars <- unique(c(fitted$lhs, fitted$rhs))
    vars <- vars[vars %in% names(m$data)]
    S <- cov(m$data[, vars])
    N <- nrow(m$data)
    fit <- do.call(m$fun, list(model = m$syntax, sample.cov = S, sample.nobs = N,
                               sample.cov.rescale = FALSE, likelihood = "normal",
                               information = "expected", fixed.x = FALSE,
                               auto.cov.y = FALSE))
    stopifnot(lavInspect(fit, "converged"))
    pe <- parameterEstimates(fit)
    std <- standardizedSolution(fit, type = "std.all")
    fm <- fitMeasures(fit, c("npar", "chisq", "df", "pvalue", "cfi", "tli", "rmsea",
                             "rmsea.ci.lower", "rmsea.ci.upper", "srmr", "baseline.chisq",
                             "fmin"))
    implied <- lavInspect(fit, "cov.all")
    std_total <- ifelse(pe$op == "~~" & pe$lhs != pe$rhs,
                        pe$est / sqrt(implied[cbind(pe$lhs, pe$lhs)] * implied[cbind(pe$rhs, pe$rhs)]),
                        std$est.std)
    p <- length(vars)
    chisq_b <- N * (sum(log(diag(S))) - log(det(S)))
    df_b <- p * (p - 1) / 2
    excess <- max(fm[["chisq"]] - fm[["df"]], 0)
    cfi_independence <- 1 - excess / max(excess, chisq_b - df_b)
    tli_independence <- (chisq_b / df_b - fm[["chisq"]] / fm[["df"]]) / (chisq_b / df_b - 1)
    reference$models[[m$name]] <- list(
        syntax = m$syntax, n = N, repeat_rows = if (m$name == "misfit_one_factor") 100 else 1,
        free_parameters = unname(fm[["npar"]]),
        fit = c(as.list(fm), list(cfi_independence = cfi_independence,
                                  tli_independence = tli_independence)),
        parameters = lapply(seq_len(nrow(pe)), function(i) list(
            lhs = pe$lhs[i], op = pe$op[i], rhs = pe$rhs[i], estimate = pe$est[i],
            se = pe$se[i], std_all = std$est.std[i], std_total = std_total[i])))
}
# The noncentral chi-square distribution far in the tail, as the Poisson mixture of central
# chi-square distribution functions summed over every weight that matters (R's own pnchisq
# loses precision beyond ncp = 80), and the 90% RMSEA interval of chi-square 2,000 on 50 df at
# N = 1,000 solved on it with uniroot to a tight tolerance.
nc_cdf <- function(x, df, ncp) {
    half <- ncp / 2
    j <- seq(max(0, floor(half - 60 * sqrt(half + 1))), ceiling(half + 60 * sqrt(half + 1)))
    sum(dpois(j, half) * pchisq(x, df + 2 * j))
}
reference$noncentral_cdf <- lapply(list(c(2000, 50, 1500), c(2000, 50, 1950), c(2000, 50, 2100),
                                        c(85.3, 24, 40), c(30, 35, 0.5), c(5000, 20, 4700)),
    function(a) list(x = a[1], df = a[2], ncp = a[3], cdf = nc_cdf(a[1], a[2], a[3])))
tail_ncp <- function(chisq, df, target) {
    uniroot(function(l) nc_cdf(chisq, df, l) - target, c(0, 4 * chisq), tol = 1e-10)$root
}
reference$far_tail_interval <- list(
    chisq = 2000, df = 50, n = 1000,
    lower = sqrt(tail_ncp(2000, 50, 0.95) / (1000 * 50)),
    upper = sqrt(tail_ncp(2000, 50, 0.05) / (1000 * 50)),
    rmsea = sqrt((2000 - 50) / (1000 * 50)))

writeLines(toJSON(reference, auto_unbox = TRUE, digits = NA, pretty = TRUE),
           file.path(out, "sem_reference.json"))
