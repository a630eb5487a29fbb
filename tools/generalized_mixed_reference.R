#!/usr/bin/env Rscript
# Reference values for the logistic, Poisson and ordinal mixed-model tests: lme4::glmer (adaptive
# Gauss-Hermite with 15 points for random intercepts, Laplace for random slopes and two
# factors) and ordinal::clmm (15-point adaptive quadrature), on simulated clustered data.
# Writes the data sets as CSV and every figure as "key,value" lines into
# tests/fixtures/multilevel/generalized_reference.csv.
#
# Besides glmer's own standard errors ("se", from its finite-difference Hessian over variance
# parameters and fixed effects together) the script records "jse": the same joint standard errors
# from a Richardson-extrapolated Hessian written out here (for Laplace fits at the exact Laplace
# optimum), and "bse": those from the Hessian in the fixed effects alone with the variance
# parameters held at their estimates, which the engine falls back to at a boundary.
# Usage (from the repository root): Rscript tools/generalized_mixed_reference.R
suppressMessages({
  library(lme4)
  library(ordinal)
})
out <- "tests/fixtures/multilevel"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
keys <- character()
vals <- character()
put <- function(key, value) {
  keys <<- c(keys, key)
  vals <<- c(vals, sprintf("%.17g", value))
}
ctrl <- glmerControl(optimizer = "bobyqa", optCtrl = list(maxfun = 1e6, rhoend = 1e-10),
                     check.conv.singular = "ignore", check.conv.grad = "ignore")

# The Laplace approximation written out: the mode of the penalised log-likelihood in the
# spherical effects u by damped Newton steps, then h(u) - log det(I + Lambda'Z'WZ Lambda) / 2.
# glmer's reported Laplace log-likelihood stops short of this mode by about 1e-3, so the
# Laplace references (log-likelihood and the fixed-effect Hessian below) use this function.
exactLaplaceAt <- function(y, X, ZL, family) {
  ll <- function(eta) if (family == "poisson") sum(dpois(y, exp(eta), log = TRUE)) else
    sum(dbinom(y, 1, plogis(eta), log = TRUE))
  function(beta) {
    eta0 <- as.vector(X %*% beta)
    u <- rep(0, ncol(ZL))
    h <- function(u) ll(eta0 + ZL %*% u) - sum(u^2) / 2
    hu <- h(u)
    for (it in 1:200) {
      eta <- as.vector(eta0 + ZL %*% u)
      mu <- if (family == "poisson") exp(eta) else plogis(eta)
      w <- if (family == "poisson") mu else mu * (1 - mu)
      H <- diag(ncol(ZL)) + t(ZL) %*% (w * ZL)
      step <- solve(H, as.vector(t(ZL) %*% (y - mu)) - u)
      s <- 1
      while (h(u + s * step) < hu - 1e-13 * abs(hu) && s > 1e-10) s <- s / 2
      u <- u + s * step
      hu <- h(u)
      if (max(abs(s * step)) < 1e-12) break
    }
    eta <- as.vector(eta0 + ZL %*% u)
    mu <- if (family == "poisson") exp(eta) else plogis(eta)
    w <- if (family == "poisson") mu else mu * (1 - mu)
    H <- diag(ncol(ZL)) + t(ZL) %*% (w * ZL)
    hu - as.numeric(determinant(H)$modulus) / 2
  }
}
exactLaplace <- function(m, family) {
  exactLaplaceAt(getME(m, "y"), getME(m, "X"), as.matrix(t(getME(m, "Zt")) %*% t(getME(m, "Lambdat"))), family)
}

# The same Laplace approximation as a function of the fixed effects and lme4's theta (the
# relative Cholesky factor of the random effects, on the standard-deviation scale).
laplaceInTheta <- function(m, family) {
  Lt <- getME(m, "Lambdat")
  lind <- getME(m, "Lind")
  p <- length(fixef(m))
  function(par) {
    Lt@x <- par[-seq_len(p)][lind]
    exactLaplaceAt(getME(m, "y"), getME(m, "X"), as.matrix(t(getME(m, "Zt")) %*% t(Lt)), family)(par[seq_len(p)])
  }
}

# Joint covariance: the inverse of the Hessian (numDeriv, Richardson extrapolation) of the
# negative approximate log-likelihood over the fixed effects and theta together, whose
# fixed-effect block gives the standard errors. For quadrature fits f is glmer's own deviance
# function at glmer's optimum; for Laplace fits the written-out Laplace approximation, at its own
# optimum refined from glmer's (glmer's Laplace search stops short of it).
jointSE <- function(formula, data, family, nAGQ, m) {
  beta <- fixef(m)
  theta <- getME(m, "theta")
  p <- length(beta)
  if (nAGQ > 1) {
    devfun <- glmer(formula, data = data, family = family, nAGQ = nAGQ, control = ctrl,
                    devFunOnly = TRUE)
    f <- function(par) devfun(c(par[-seq_len(p)], par[seq_len(p)])) / 2
    par <- c(beta, theta)
  } else {
    laplace <- laplaceInTheta(m, family()$family)
    f <- function(par) -laplace(par)
    par <- optim(c(beta, theta), f, method = "BFGS",
                 control = list(reltol = 1e-15, maxit = 1000, parscale = rep(0.01, p + length(theta))))$par
  }
  H <- numDeriv::hessian(f, par)
  sqrt(diag(solve(H))[seq_len(p)])
}

# Fixed-effect-only covariance: central differences of the negative log-likelihood in beta
# (steps max(1e-4 |b|, 1e-4), as the engine takes them), the variance parameters at their
# estimates. For quadrature fits f is glmer's own deviance function; for Laplace fits the
# written-out Laplace above.
betaOnlySE <- function(formula, data, family, nAGQ, m) {
  beta <- fixef(m)
  if (nAGQ > 1) {
    devfun <- glmer(formula, data = data, family = family, nAGQ = nAGQ, control = ctrl,
                    devFunOnly = TRUE)
    theta <- getME(m, "theta")
    f <- function(b) devfun(c(theta, b)) / 2
  } else {
    laplace <- exactLaplace(m, family()$family)
    f <- function(b) -laplace(b)
  }
  p <- length(beta)
  h <- pmax(1e-4 * abs(beta), 1e-4)
  H <- matrix(0, p, p)
  f0 <- f(beta)
  for (j in 1:p) for (k in j:p) {
    ej <- replace(numeric(p), j, h[j])
    ek <- replace(numeric(p), k, h[k])
    if (j == k) {
      H[j, j] <- (f(beta + ej) - 2 * f0 + f(beta - ej)) / h[j]^2
    } else {
      H[j, k] <- H[k, j] <- (f(beta + ej + ek) - f(beta + ej - ek) - f(beta - ej + ek) +
                               f(beta - ej - ek)) / (4 * h[j] * h[k])
    }
  }
  sqrt(diag(solve(H)))
}

record <- function(tag, formula, data, family, nAGQ) {
  m <- glmer(formula, data = data, family = family, nAGQ = nAGQ, control = ctrl)
  beta <- fixef(m)
  se <- sqrt(diag(as.matrix(vcov(m))))
  bse <- betaOnlySE(formula, data, family, nAGQ, m)
  jse <- jointSE(formula, data, family, nAGQ, m)
  for (j in seq_along(beta)) {
    put(sprintf("%s.beta.%d", tag, j - 1), beta[[j]])
    put(sprintf("%s.se.%d", tag, j - 1), se[[j]])
    put(sprintf("%s.bse.%d", tag, j - 1), bse[[j]])
    put(sprintf("%s.jse.%d", tag, j - 1), jse[[j]])
  }
  vc <- as.data.frame(VarCorr(m))
  variances <- vc[is.na(vc$var2), "vcov"]
  for (i in seq_along(variances)) put(sprintf("%s.var.%d", tag, i - 1), variances[[i]])
  cors <- vc[!is.na(vc$var2), "sdcor"]
  if (length(cors) > 0) put(sprintf("%s.cor", tag), cors[[1]])
  put(sprintf("%s.logLik", tag), as.numeric(logLik(m)))
  if (nAGQ == 1) put(sprintf("%s.laplaceLogLik", tag), exactLaplace(m, family()$family)(beta))
  invisible(m)
}

set.seed(20261215)

# Binary and count outcomes with one random intercept: 45 clusters of 4 to 30 cases, a case-level
# predictor x and a cluster-level predictor w.
J <- 45
sizes <- sample(4:30, J, replace = TRUE)
g <- rep(sprintf("g%02d", seq_len(J)), sizes)
x <- round(rnorm(sum(sizes)), 3)
w <- rep(round(rnorm(J), 3), sizes)
u <- rep(rnorm(J, 0, 1.1), sizes)
yb <- rbinom(sum(sizes), 1, plogis(-0.4 + 0.9 * x - 0.5 * w + u))
yc <- rpois(sum(sizes), exp(0.6 + 0.3 * x + 0.2 * w + 0.6 * u))
ylarge <- rpois(sum(sizes), exp(5.8 + 0.1 * x + 0.05 * w + 0.2 * u))
ri <- data.frame(yb = yb, yc = yc, ylarge = ylarge, x = x, w = w, g = g)
write.csv(ri, file.path(out, "glmm_intercept.csv"), row.names = FALSE)
# glmer's nAGQ > 1 log-likelihood of a Poisson fit leaves out the sum of -lgamma(y + 1); the
# full marginal log-likelihood at glmer's estimates, by integrate() cluster by cluster, is
# recorded beside it.
integratedLogLik <- function(m, y, X, groups, poisson) {
  beta <- fixef(m)
  sigma <- sqrt(as.numeric(VarCorr(m)[[1]]))
  eta0 <- as.vector(X %*% beta)
  total <- 0
  for (gr in unique(groups)) {
    i <- groups == gr
    logf <- function(bb) {
      eta <- eta0[i] + sigma * bb
      ll <- if (poisson) sum(dpois(y[i], exp(eta), log = TRUE)) else sum(dbinom(y[i], 1, plogis(eta), log = TRUE))
      ll + dnorm(bb, log = TRUE)
    }
    mode <- optimize(logf, c(-15, 15), maximum = TRUE, tol = 1e-12)$maximum
    mu <- if (poisson) exp(eta0[i] + sigma * mode) else plogis(eta0[i] + sigma * mode)
    info <- 1 + sigma^2 * sum(if (poisson) mu else mu * (1 - mu))
    width <- 12 / sqrt(info)
    top <- logf(mode)
    value <- integrate(function(b) exp(sapply(b, logf) - top), mode - width, mode + width,
                       rel.tol = 1e-12, subdivisions = 1000L)$value
    total <- total + log(value) + top
  }
  total
}
for (spec in list(list("ri_logit", "yb", binomial, FALSE), list("ri_pois", "yc", poisson, TRUE),
                  list("ri_pois_large", "ylarge", poisson, TRUE))) {
  f <- as.formula(paste(spec[[2]], "~ x + w + (1 | g)"))
  m <- record(spec[[1]], f, ri, spec[[3]], 15)
  put(paste0(spec[[1]], ".integratedLogLik"),
      integratedLogLik(m, ri[[spec[[2]]]], model.matrix(~ x + w, ri), ri$g, spec[[4]]))
}

# sleepstudy with a binary outcome, slow = Reaction > 300: the standard errors of a fit whose
# fixed effects and variance are far from orthogonal.
sleep <- read.csv(file.path(out, "sleepstudy.csv"))
sleep$slow <- as.integer(sleep$Reaction > 300)
sleep$Subject <- as.character(sleep$Subject)
record("ss_slow", slow ~ Days + (1 | Subject), sleep, binomial, 15)

# Random slopes: 40 clusters of 8 to 30 cases, correlated intercept and slope effects.
Js <- 40
ss <- sample(8:30, Js, replace = TRUE)
gs <- rep(sprintf("s%02d", seq_len(Js)), ss)
xs <- round(rnorm(sum(ss)), 3)
b0 <- rnorm(Js, 0, 1)
b1 <- 0.5 * b0 + rnorm(Js, 0, 0.5)
ysb <- rbinom(sum(ss), 1, plogis(0.2 + 0.8 * xs + rep(b0, ss) + rep(b1, ss) * xs))
ysc <- rpois(sum(ss), exp(0.8 + 0.4 * xs + 0.5 * rep(b0, ss) + 0.4 * rep(b1, ss) * xs))
rs <- data.frame(yb = ysb, yc = ysc, x = xs, g = gs)
write.csv(rs, file.path(out, "glmm_slope.csv"), row.names = FALSE)
record("rs_logit_cor", yb ~ x + (1 + x | g), rs, binomial, 1)
record("rs_logit_ind", yb ~ x + (1 + x || g), rs, binomial, 1)
record("rs_pois_cor", yc ~ x + (1 + x | g), rs, poisson, 1)

# Two factors: 30 levels of A crossed with 12 levels of B (about 60 % of the cells, 1 to 4 cases
# a cell), and 20 outer clusters with 2 to 5 inner clusters each whose labels repeat across
# outer clusters.
LA <- 30
LB <- 12
cells <- expand.grid(a = seq_len(LA), b = seq_len(LB))
cells <- cells[runif(nrow(cells)) < 0.6, ]
reps <- sample(1:4, nrow(cells), replace = TRUE)
a <- rep(cells$a, reps)
b <- rep(cells$b, reps)
xc <- round(rnorm(length(a)), 3)
ua <- rnorm(LA, 0, 0.9)
ub <- rnorm(LB, 0, 0.6)
ycb <- rbinom(length(a), 1, plogis(-0.3 + 0.7 * xc + ua[a] + ub[b]))
ycc <- rpois(length(a), exp(0.5 - 0.3 * xc + 0.6 * ua[a] + ub[b]))
crossed <- data.frame(yb = ycb, yc = ycc, x = xc, a = sprintf("a%02d", a), b = sprintf("b%02d", b))
write.csv(crossed, file.path(out, "glmm_crossed.csv"), row.names = FALSE)
record("cr_logit", yb ~ x + (1 | a) + (1 | b), crossed, binomial, 1)
record("cr_pois", yc ~ x + (1 | a) + (1 | b), crossed, poisson, 1)

No <- 20
inner <- sample(2:5, No, replace = TRUE)
outerOfInner <- rep(seq_len(No), inner)
innerLabel <- unlist(lapply(inner, seq_len))
casesPerInner <- sample(3:9, length(outerOfInner), replace = TRUE)
oi <- rep(seq_along(outerOfInner), casesPerInner)
xn <- round(rnorm(length(oi)), 3)
uo <- rnorm(No, 0, 0.8)
uin <- rnorm(length(outerOfInner), 0, 0.7)
ynb <- rbinom(length(oi), 1, plogis(0.1 + 0.6 * xn + uo[outerOfInner[oi]] + uin[oi]))
nested <- data.frame(yb = ynb, x = xn, school = sprintf("o%02d", outerOfInner[oi]),
                     class = as.character(innerLabel[oi]))
write.csv(nested, file.path(out, "glmm_nested.csv"), row.names = FALSE)
record("nest_logit", yb ~ x + (1 | school / class), nested, binomial, 1)

# Ordinal: five ordered levels, 50 clusters of 8 to 25 cases, two predictors.
Jo <- 50
so <- sample(8:25, Jo, replace = TRUE)
go <- rep(sprintf("k%02d", seq_len(Jo)), so)
x1 <- round(rnorm(sum(so)), 3)
x2 <- rbinom(sum(so), 1, 0.4)
uo <- rep(rnorm(Jo, 0, 0.9), so)
latent <- 0.8 * x1 - 0.5 * x2 + uo + rlogis(sum(so))
yo <- cut(latent, c(-Inf, -1.5, -0.3, 0.6, 1.8, Inf), labels = FALSE)
ord <- data.frame(y = yo, x1 = x1, x2 = x2, g = go)
write.csv(ord, file.path(out, "ordinal_intercept.csv"), row.names = FALSE)
mo <- clmm(factor(y, ordered = TRUE) ~ x1 + x2 + (1 | g), data = ord, nAGQ = 15,
           control = clmm.control(gradTol = 1e-8, maxIter = 500))
co <- coef(summary(mo))
for (j in seq_len(nrow(co))) {
  put(sprintf("ord.est.%d", j - 1), co[j, "Estimate"])
  put(sprintf("ord.se.%d", j - 1), co[j, "Std. Error"])
}
put("ord.var", as.numeric(VarCorr(mo)$g))
put("ord.logLik", as.numeric(logLik(mo)))

writeLines(paste(keys, vals, sep = ","), file.path(out, "generalized_reference.csv"))
cat("wrote", length(keys), "reference values\n")
