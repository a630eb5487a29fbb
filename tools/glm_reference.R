# Reference values for the logistic, Poisson and proportional-odds tests, from R's glm and
# ordinal::clm (checked against MASS::polr) on data sets that ship with R:
#   birthwt    MASS::birthwt, low ~ age + lwt + race + smoke (race as two indicator columns)
#   mtcars     am ~ wt + hp
#   warpbreaks breaks ~ wool + tension (indicator columns)
#   seatbelts  Seatbelts, rear ~ kms + PetrolPrice + law (counts in the hundreds, mean 401)
#   housing    MASS::housing expanded by Freq to one row per household,
#              Sat (Low < Medium < High) ~ Infl + Type + Cont (indicator columns)
# Run from the repository root:
#   Rscript tools/glm_reference.R
# Needs R with MASS and ordinal (Debian: r-cran-mass, r-cran-ordinal). Writes the data as CSV and
# the reference values to tests/fixtures/regression/glm/.
suppressPackageStartupMessages({
  library(MASS)
  library(ordinal)
})

dir <- "tests/fixtures/regression/glm"
out <- file(file.path(dir, "r_reference.txt"), "w")
cat("# R ", R.version$major, ".", R.version$minor, ", MASS ", as.character(packageVersion("MASS")),
    ", ordinal ", as.character(packageVersion("ordinal")), "\n", sep = "", file = out)
cat("# key = values (%.17g); coefficient rows intercept first, then the predictors in CSV order\n", file = out)
put <- function(key, values) {
  cat(key, " = ", paste(sprintf("%.17g", unname(values)), collapse = " "), "\n", sep = "", file = out)
}
# Tight convergence so the references are exact to far below the tests' tolerances.
tight <- glm.control(epsilon = 1e-15, maxit = 200)

# Design columns without the intercept, renamed to plain identifiers.
design <- function(formula, data) {
  x <- model.matrix(formula, data)[, -1, drop = FALSE]
  colnames(x) <- gsub("[^A-Za-z0-9]", "", colnames(x))
  as.data.frame(x)
}

glm_case <- function(name, formula, data, family) {
  y <- model.response(model.frame(formula, data))
  x <- design(formula, data)
  frame <- cbind(y = as.numeric(y), x)
  path <- file.path(dir, paste0(name, ".csv"))
  write.csv(frame, path, row.names = FALSE, fileEncoding = "UTF-8")
  frame <- read.csv(path)  # fit the numbers exactly as the tests read them
  fit <- glm(y ~ ., data = frame, family = family, control = tight)
  co <- summary(fit)$coefficients
  put(paste0(name, ".estimate"), co[, 1])
  put(paste0(name, ".se"), co[, 2])
  put(paste0(name, ".z"), co[, 3])
  put(paste0(name, ".p"), co[, 4])
  ci <- confint.default(fit, level = 0.95)  # Wald intervals
  put(paste0(name, ".ci95.lower"), ci[, 1])
  put(paste0(name, ".ci95.upper"), ci[, 2])
  put(paste0(name, ".loglik"), as.numeric(logLik(fit)))
  put(paste0(name, ".deviance"), deviance(fit))
  put(paste0(name, ".null.deviance"), fit$null.deviance)
  put(paste0(name, ".df.residual"), fit$df.residual)
}

bw <- birthwt
bw$race <- factor(bw$race, labels = c("white", "black", "other"))
glm_case("birthwt", low ~ age + lwt + race + smoke, bw, binomial())
glm_case("mtcars_am", am ~ wt + hp, mtcars, binomial())
glm_case("warpbreaks", breaks ~ wool + tension, warpbreaks, poisson())
glm_case("seatbelts", rear ~ kms + PetrolPrice + law, as.data.frame(Seatbelts), poisson())
# The small worked cases of the tests: x = 1..8.
glm_case("logit_small", y ~ x, data.frame(x = 1:8, y = c(0, 0, 0, 1, 0, 1, 1, 1)), binomial())
glm_case("poisson_small", y ~ x, data.frame(x = 1:8, y = c(0, 1, 0, 2, 1, 3, 2, 4)), poisson())

# Ordinal: one row per household.
h <- housing[rep(seq_len(nrow(housing)), housing$Freq), c("Sat", "Infl", "Type", "Cont")]
rownames(h) <- NULL
x <- design(Sat ~ Infl + Type + Cont, h)
frame <- cbind(sat = as.integer(h$Sat) - 1L, x)  # 0 = Low, 1 = Medium, 2 = High
write.csv(frame, file.path(dir, "housing.csv"), row.names = FALSE)
frame <- read.csv(file.path(dir, "housing.csv"))
fit <- clm(factor(sat, ordered = TRUE) ~ ., data = frame, link = "logit",
           control = clm.control(gradTol = 1e-12, maxIter = 200))
co <- coef(summary(fit))
nt <- length(fit$alpha)
put("housing.threshold", co[seq_len(nt), 1])
put("housing.threshold.se", co[seq_len(nt), 2])
put("housing.estimate", co[-seq_len(nt), 1])
put("housing.se", co[-seq_len(nt), 2])
put("housing.z", co[-seq_len(nt), 3])
put("housing.p", co[-seq_len(nt), 4])
put("housing.loglik", as.numeric(logLik(fit)))
# The same model by MASS::polr on the frequency table, as a cross-check of clm.
polrFit <- polr(Sat ~ Infl + Type + Cont, weights = Freq, data = housing, method = "logistic", Hess = TRUE)
put("housing.polr.estimate", coef(polrFit))
put("housing.polr.threshold", polrFit$zeta)
put("housing.polr.loglik", as.numeric(logLik(polrFit)))
close(out)
