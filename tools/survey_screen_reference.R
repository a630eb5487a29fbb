# Reference values for the survey estimate screen's tests: the api data of R's survey package
# (a stratified sample, apistrat, and a one-stage cluster sample, apiclus1) written to CSV, and
# weighted means, totals and proportions with their design-based standard errors, t intervals on
# the design degrees of freedom and design effects.
#
#   Rscript tools/survey_screen_reference.R tests/fixtures/screens/survey
suppressMessages(library(survey))
out <- commandArgs(trailingOnly = TRUE)[1]
data(api)

keep <- function(d) {
    data.frame(dnum = d$dnum, snum = d$snum, stype = as.character(d$stype), pw = d$pw,
               api00 = d$api00, enroll = d$enroll, schwide = as.integer(d$sch.wide == "Yes"))
}
strat <- keep(apistrat)
clus <- keep(apiclus1)
write.csv(strat, file.path(out, "apistrat.csv"), row.names = FALSE, quote = FALSE)
write.csv(clus, file.path(out, "apiclus1.csv"), row.names = FALSE, quote = FALSE)

# deff is the survey package's (SRS with replacement); deff_linearised is the variance over the
# with-replacement variance of the linearised values e_i taken as m independent draws,
# m / (m - 1) * sum((e - mean(e))^2), with e_i = w_i (y_i - mean) / sum(w) for a mean or
# proportion and e_i = w_i y_i for a total. The two agree when the weights are equal.
lines <- c("# key = estimate se lower upper df deff deff_linearised (from tools/survey_screen_reference.R)")
emit <- function(key, design, formula, fn) {
    est <- fn(formula, design, deff = "replace", na.rm = TRUE)
    df <- degf(design)
    ci <- confint(est, df = df)
    y <- model.frame(formula, design$variables, na.action = na.pass)[[1]]
    w <- weights(design)
    ok <- !is.na(y)
    y <- y[ok]; w <- w[ok]
    e <- if (identical(fn, svytotal)) w * y else w * (y - sum(w * y) / sum(w)) / sum(w)
    m <- length(e)
    vsrs <- m / (m - 1) * sum((e - mean(e))^2)
    lines <<- c(lines, sprintf("%s = %.10g %.10g %.10g %.10g %d %.10g %.10g", key, coef(est), SE(est), ci[1], ci[2],
                               as.integer(df), deff(est), SE(est)^2 / vsrs))
}
ds <- svydesign(id = ~1, strata = ~stype, weights = ~pw, data = strat)
dc <- svydesign(id = ~dnum, weights = ~pw, data = clus)
emit("strat_mean_api00", ds, ~api00, svymean)
emit("strat_total_enroll", ds, ~enroll, svytotal)
emit("strat_prop_schwide", ds, ~schwide, svymean)
emit("clus_mean_api00", dc, ~api00, svymean)
emit("clus_total_enroll", dc, ~enroll, svytotal)
emit("clus_prop_schwide", dc, ~schwide, svymean)
writeLines(lines, file.path(out, "survey_reference.txt"))
