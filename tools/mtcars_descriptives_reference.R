# Writes R's mtcars as a CSV fixture and prints the reference values the Descriptives & Explore
# tests quote. Run: Rscript tools/mtcars_descriptives_reference.R
out <- file.path("tests", "fixtures", "describe", "mtcars.csv")
cars <- data.frame(model = rownames(mtcars), mtcars, row.names = NULL)
write.csv(cars, out, row.names = FALSE, quote = FALSE)

# Quartiles as the engine defines them: medians of the lower and upper floor(n/2) values.
halves <- function(x) {
  x <- sort(x); h <- floor(length(x) / 2)
  c(median(x[1:h]), median(x[(length(x) - h + 1):length(x)]))
}
for (v in c("mpg", "hp", "wt", "qsec")) {
  x <- mtcars[[v]]
  q <- halves(x)
  sw <- shapiro.test(x)
  cat(sprintf("%s: skew=%.10f ", v, psych::skew(x, type = 2)))
  cat(sprintf("%s: mean=%.10f sd=%.10f median=%.10f q1=%.10f q3=%.10f W=%.10f p=%.10f\n",
              v, mean(x), sd(x), median(x), q[1], q[2], sw$statistic, sw$p.value))
}
