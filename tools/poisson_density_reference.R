#!/usr/bin/env Rscript
# Reference values for the Poisson log-probability (R's dpois, Loader's saddle-point form) on
# ordinary and very large counts, and for a Poisson regression whose counts are near 1e15, where
# y*log(mu) - mu - lgamma(y + 1) loses every digit of the log-likelihood. The engine's tests quote
# the printed numbers next to the R call that gave them. Run from the repository root:
#   Rscript tools/poisson_density_reference.R
# Needs base R only.

show <- function(label, values) {
  cat(sprintf("%-44s %s\n", label, paste(sprintf("%.17g", unname(values)), collapse = " ")))
}

cases <- rbind(c(0, 3.5), c(1, 3.5), c(2, 3.5), c(3, 3.5), c(7, 3.5), c(20, 3.5), c(150, 3.5),
               c(50, 48.2), c(600, 611.5), c(4, 1e-10), c(1e15, 1e15), c(1e15 + 3e7, 1e15))
for (i in seq_len(nrow(cases)))
  show(sprintf("dpois(%.17g, %.17g, log = TRUE)", cases[i, 1], cases[i, 2]),
       dpois(cases[i, 1], cases[i, 2], log = TRUE))

# Ten counts near 1e15 growing by about 1% a step.
x <- 1:10
set.seed(7)
y <- round(1e15 * exp(0.01 * x) + rnorm(10, 0, sqrt(1e15)))
show("counts y", y)
fit <- glm(y ~ x, family = poisson)
show("coef(glm(y ~ x, poisson))", coef(fit))
show("logLik(fit)", logLik(fit))
# deviance(fit) sums 2 (y log(y/mu) - (y - mu)) directly and keeps only about one digit here
# (13.586...): y/mu is rounded to 1e-16, which y = 1e15 turns into 0.1 per count. The deviance
# is also twice the log-likelihood of the saturated model minus the fitted one, each a sum of
# dpois values that keep their digits.
show("deviance(fit), direct form", deviance(fit))
show("2 sum(dpois(y, y) - dpois(y, mu)), logs", 2 * sum(dpois(y, y, log = TRUE) - dpois(y, fitted(fit), log = TRUE)))
d <- y - fitted(fit)
show("  series check sum(d^2/mu - d^3/(3 mu^2))", sum(d^2 / fitted(fit) - d^3 / (3 * fitted(fit)^2)))
show("naive sum(y log mu - mu - lgamma(y + 1))", sum(y * log(fitted(fit)) - fitted(fit) - lgamma(y + 1)))
