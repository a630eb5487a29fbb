# Reference values for the weighted cards of the Descriptives, Correlation and Regression screens,
# on the api data written by tools/survey_screen_reference.R (tests/fixtures/screens/survey), under
# three declared designs: stratified (apistrat, strata stype), one-stage cluster (apiclus1, PSU
# dnum) and stratified cluster (apistrat, strata stype, PSU dnum nested in the strata).
#
#   Rscript tools/weighted_cards_reference.R tests/fixtures/screens/survey
#
# Intervals and p values use the design degrees of freedom (degf), as the application does;
# svyglm's own summary refers its t statistics to the residual df instead, so those are
# recomputed here from its coefficients and standard errors.
suppressMessages(library(survey))
dir <- commandArgs(trailingOnly = TRUE)[1]
strat <- read.csv(file.path(dir, "apistrat.csv"))
clus <- read.csv(file.path(dir, "apiclus1.csv"))
designs <- list(
    strat = svydesign(id = ~1, strata = ~stype, weights = ~pw, data = strat),
    clus = svydesign(id = ~dnum, weights = ~pw, data = clus),
    stratclus = svydesign(id = ~dnum, strata = ~stype, weights = ~pw, nest = TRUE, data = strat))

lines <- c("# key = values (from tools/weighted_cards_reference.R)")
put <- function(key, ...) lines <<- c(lines, paste(key, "=", paste(sprintf("%.10g", c(...)), collapse = " ")))

for (name in names(designs)) {
    d <- designs[[name]]
    df <- degf(d)
    tcrit <- qt(0.975, df)
    y <- d$variables$api00
    w <- weights(d)

    # Weighted mean and total: estimate se lower upper df sum_of_weights n
    m <- svymean(~api00, d)
    put(paste0(name, "_mean_api00"), coef(m), SE(m), coef(m) - tcrit * SE(m), coef(m) + tcrit * SE(m), df, sum(w), length(y))
    tot <- svytotal(~api00, d)
    put(paste0(name, "_total_api00"), coef(tot), SE(tot))

    # Frequency-weight shape figures by hand: SD with the summed weight minus 1, skewness
    # W / ((W - 1)(W - 2)) * sum w z^3, and the weighted median (first value whose share of the
    # weight reaches one half; the average with the next value when it lands on one half).
    W <- sum(w)
    mu <- sum(w * y) / W
    s <- sqrt(sum(w * (y - mu)^2) / (W - 1))
    skew <- W / ((W - 1) * (W - 2)) * sum(w * ((y - mu) / s)^3)
    o <- order(y)
    share <- cumsum(w[o]) / W
    k <- which(share >= 0.5 - 1e-12)[1]
    med <- if (abs(share[k] - 0.5) < 1e-12) (y[o][k] + y[o][k + 1]) / 2 else y[o][k]
    put(paste0(name, "_shape_api00"), s, med, skew)

    # Weighted Pearson r of api00 and enroll from the design-based covariance matrix, its
    # linearised SE by the delta method, t test on df, Fisher-z interval:
    # r se lower upper df p n
    v <- svyvar(~api00 + enroll, d)
    cv <- as.matrix(v)
    r <- cov2cor(cv)[1, 2]
    vc <- vcov(v)
    # vcov(v) is over vec of the 2 x 2 matrix: c11, c21, c12, c22; the two off-diagonal entries are
    # one quantity, so each carries half of its derivative.
    g <- c(-r / (2 * cv[1, 1]), 0.5 / sqrt(cv[1, 1] * cv[2, 2]), 0.5 / sqrt(cv[1, 1] * cv[2, 2]), -r / (2 * cv[2, 2]))
    se <- sqrt(drop(t(g) %*% vc %*% g))
    zse <- se / (1 - r^2)
    put(paste0(name, "_corr_api00_enroll"), r, se, tanh(atanh(r) - tcrit * zse), tanh(atanh(r) + tcrit * zse), df,
        2 * pt(-abs(r / se), df), length(y))

    # Linear model api00 ~ enroll: per term estimate se t p lower upper; then R2 df n sum_of_weights
    fit <- svyglm(api00 ~ enroll, design = d)
    b <- coef(fit)
    sb <- SE(fit)
    for (i in seq_along(b)) {
        term <- if (i == 1) "intercept" else names(b)[i]
        put(paste0(name, "_lm_", term), b[i], sb[i], b[i] / sb[i], 2 * pt(-abs(b[i] / sb[i]), df), b[i] - tcrit * sb[i],
            b[i] + tcrit * sb[i])
    }
    res <- y - fitted(fit)
    put(paste0(name, "_lm_fit"), 1 - sum(w * res^2) / sum(w * (y - mu)^2), df, length(y), W)

    # Logistic model schwide ~ api00: per term estimate se z p exp(estimate)
    # Iterated to a tight tolerance: svyglm's sandwich uses the working weights of the last
    # iteration, so a loose stop shows in the standard errors' fifth digit.
    lfit <- svyglm(schwide ~ api00, design = d, family = quasibinomial(), control = glm.control(epsilon = 1e-14, maxit = 100))
    b <- coef(lfit)
    sb <- SE(lfit)
    for (i in seq_along(b)) {
        term <- if (i == 1) "intercept" else names(b)[i]
        put(paste0(name, "_logit_", term), b[i], sb[i], b[i] / sb[i], 2 * pt(-abs(b[i] / sb[i]), df), exp(b[i]))
    }
}
# Weights alone (no strata, no clusters): each school its own PSU.
w_only <- svydesign(id = ~1, weights = ~pw, data = strat)
m <- svymean(~api00, w_only)
put("wonly_mean_api00", coef(m), SE(m), coef(m) - qt(0.975, degf(w_only)) * SE(m), coef(m) + qt(0.975, degf(w_only)) * SE(m),
    degf(w_only), sum(weights(w_only)), nrow(strat))
writeLines(lines, file.path(dir, "weighted_cards_reference.txt"))
