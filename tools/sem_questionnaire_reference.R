# Reference values for latent-variable models of questionnaire data, where reverse-keyed items
# load negatively, and for improper solutions. Writes tests/fixtures/sem/questionnaire_reference.json.
#
# - bfi (psych): the one-factor model of A1-A5 + C1-C5, the three-factor A/C/E model and the
#   one-factor model of A1-A5 (the factor mixture's pooled CFA). Every fit uses the engine's
#   settings: the listwise sample covariance with divisor N - 1 taken as it is
#   (sample.cov.rescale = FALSE), sample.nobs = N, normal likelihood, expected information.
#   On these misfitting models lavaan's nlminb stops with a gradient near 1e-6 and tighter
#   tolerances make it report failure, so its solution is carried on here by Newton steps on
#   F_ML (analytic gradient, Hessian by central differences of it) to a gradient below 1e-12;
#   lavaan's own chi-square is written beside the refined one. Standard errors come from the
#   expected information N/2 tr(S^-1 dS_k S^-1 dS_l) at the refined solution.
# - iris: the one-factor model of the four measurements (the factor mixture's pooled CFA of
#   iris), whose Petal.Length residual variance is negative.
# - Invariance ladders (one factor, per-group unbiased covariances and means, meanstructure):
#   iris by Species (negative Petal.Length variances at the scalar level) and bfi A2, A3, C2,
#   C3 by gender (a configural CFI far below .90).
#
# Usage: Rscript tools/sem_questionnaire_reference.R [out_dir]   (default tests/fixtures/sem)
suppressMessages({library(lavaan); library(psych); library(jsonlite)})

args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) >= 1) args[[1]] else "tests/fixtures/sem"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
data(bfi)

model_vars <- function(fit) lavNames(fit, "ov")

# F_ML of a single-group CFA at free vector x, and its gradient, from lavaan's matrices.
cfa_functions <- function(fit, S) {
    free <- lavInspect(fit, "free")
    est <- lavInspect(fit, "est")
    p <- nrow(S)
    fill <- function(x) {
        m <- est
        for (name in c("lambda", "theta", "psi")) {
            idx <- free[[name]]
            m[[name]][idx > 0] <- x[idx[idx > 0]]
        }
        m$theta <- (m$theta + t(m$theta)) / 2
        m$psi <- (m$psi + t(m$psi)) / 2
        m
    }
    sigma_of <- function(x) {
        m <- fill(x)
        m$lambda %*% m$psi %*% t(m$lambda) + m$theta
    }
    objective <- function(x) {
        sigma <- sigma_of(x)
        log(det(sigma)) + sum(diag(S %*% solve(sigma))) - log(det(S)) - p
    }
    gradient <- function(x) {
        m <- fill(x)
        sigma <- m$lambda %*% m$psi %*% t(m$lambda) + m$theta
        inv <- solve(sigma)
        w <- inv %*% (sigma - S) %*% inv
        g <- numeric(length(x))
        dl <- 2 * w %*% m$lambda %*% m$psi
        dpsi <- t(m$lambda) %*% w %*% m$lambda
        add <- function(idx, d, symmetric) {
            for (k in which(idx > 0)) {
                r <- (k - 1) %% nrow(idx) + 1
                c <- (k - 1) %/% nrow(idx) + 1
                if (symmetric && r < c) next
                g[idx[k]] <<- g[idx[k]] + if (symmetric && r != c) 2 * d[r, c] else d[r, c]
            }
        }
        add(free$lambda, dl, FALSE)
        add(free$theta, w, TRUE)
        add(free$psi, dpsi, TRUE)
        g
    }
    list(objective = objective, gradient = gradient, sigma = sigma_of)
}

refine <- function(fit, S) {
    f <- cfa_functions(fit, S)
    x <- unname(coef(fit))
    for (step in 1:50) {
        g <- f$gradient(x)
        if (max(abs(g)) < 1e-13) break
        q <- length(x)
        h <- matrix(0, q, q)
        for (k in seq_len(q)) {
            e <- rep(0, q); e[k] <- max(1e-6 * abs(x[k]), 1e-7)
            h[, k] <- (f$gradient(x + e) - f$gradient(x - e)) / (2 * e[k])
        }
        x <- x - solve((h + t(h)) / 2, g)
    }
    stopifnot(max(abs(f$gradient(x))) < 1e-12)
    list(x = x, f = f)
}

expected_se <- function(f, x, n) {
    sigma <- f$sigma(x)
    inv <- solve(sigma)
    q <- length(x)
    d <- lapply(seq_len(q), function(k) {
        e <- rep(0, q); e[k] <- max(1e-6 * abs(x[k]), 1e-6)
        (f$sigma(x + e) - f$sigma(x - e)) / (2 * e[k])
    })
    info <- matrix(0, q, q)
    for (k in seq_len(q)) for (l in seq_len(q)) info[k, l] <- n / 2 * sum(diag(inv %*% d[[k]] %*% inv %*% d[[l]]))
    sqrt(diag(solve(info)))
}

single_group <- function(syntax, data) {
    vars <- unique(unlist(strsplit(gsub("[=~+\n]", " ", syntax), " +")))
    vars <- vars[vars %in% names(data)]
    x <- na.omit(data[, vars])
    S <- cov(x)
    n <- nrow(x)
    fit <- cfa(syntax, sample.cov = S, sample.nobs = n, sample.cov.rescale = FALSE,
               likelihood = "normal", information = "expected")
    stopifnot(lavInspect(fit, "converged"))
    S <- S[model_vars(fit), model_vars(fit)]
    r <- refine(fit, S)
    se <- expected_se(r$f, r$x, n)
    pt <- parTable(fit)
    free <- pt[pt$free > 0, ]
    # Standardized loadings at the refined solution: lambda * sd(factor) / sd(item).
    sigma <- r$f$sigma(r$x)
    list(syntax = syntax, n = n, df = fitMeasures(fit, "df")[[1]],
         chisq_lavaan = fitMeasures(fit, "chisq")[[1]],
         chisq = n * r$f$objective(r$x),
         parameters = lapply(seq_len(nrow(free)), function(i) {
             k <- free$free[i]
             row <- list(lhs = free$lhs[i], op = free$op[i], rhs = free$rhs[i],
                         estimate = r$x[k], se = se[k])
             if (free$op[i] == "=~") {
                 factor_var <- r$x[free$free[free$lhs == free$lhs[i] & free$op == "~~" & free$rhs == free$lhs[i]]]
                 row$standardized <- r$x[k] * sqrt(factor_var) / sqrt(sigma[free$rhs[i], free$rhs[i]])
             }
             row
         }))
}

ladder <- function(data, items, group) {
    data <- data[complete.cases(data[, items]) & !is.na(data[[group]]), ]
    groups <- sort(unique(as.character(data[[group]])))
    covs <- lapply(groups, function(g) cov(data[data[[group]] == g, items]))
    means <- lapply(groups, function(g) colMeans(data[data[[group]] == g, items]))
    nobs <- sapply(groups, function(g) sum(data[[group]] == g))
    model <- paste("f =~", paste(items, collapse = " + "))
    levels <- lapply(list("", "loadings", c("loadings", "intercepts")), function(equal) {
        fit <- cfa(model, sample.cov = covs, sample.mean = means, sample.nobs = nobs,
                   sample.cov.rescale = FALSE, meanstructure = TRUE, group.equal = equal)
        stopifnot(lavInspect(fit, "converged"))
        pe <- parameterEstimates(fit)
        negative <- pe[pe$op == "~~" & pe$lhs == pe$rhs & pe$est < 0, ]
        fm <- fitMeasures(fit, c("chisq", "df", "cfi"))
        list(chisq = fm[["chisq"]], df = fm[["df"]], cfi = fm[["cfi"]],
             negative_variances = lapply(seq_len(nrow(negative)), function(i) list(
                 variable = negative$lhs[i], group = groups[negative$group[i]], estimate = negative$est[i])))
    })
    list(items = items, groups = groups, group_sizes = unname(nobs), levels = levels)
}

b <- bfi
b$gender <- as.character(b$gender)
reference <- list(
    lavaan = as.character(packageVersion("lavaan")),
    models = list(
        bfi_one_factor = single_group("g =~ A1 + A2 + A3 + A4 + A5 + C1 + C2 + C3 + C4 + C5", bfi),
        bfi_three_factor = single_group(
            "A =~ A1 + A2 + A3 + A4 + A5\nC =~ C1 + C2 + C3 + C4 + C5\nE =~ E1 + E2 + E3 + E4 + E5", bfi),
        bfi_agreeableness = single_group("g =~ A1 + A2 + A3 + A4 + A5", bfi),
        iris_one_factor = single_group("g =~ Sepal.Length + Sepal.Width + Petal.Length + Petal.Width", iris)),
    invariance = list(
        iris_species = ladder(iris, c("Sepal.Length", "Sepal.Width", "Petal.Length", "Petal.Width"), "Species"),
        bfi_gender = ladder(b, c("A2", "A3", "C2", "C3"), "gender")))

writeLines(toJSON(reference, auto_unbox = TRUE, digits = NA, pretty = TRUE),
           file.path(out, "questionnaire_reference.json"))
