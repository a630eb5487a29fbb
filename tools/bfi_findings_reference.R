# Staged findings of the bfi data (psych package) as the report tests use them: descriptives of
# the agreeableness scale score, Cronbach's alpha of its five items (A1 reverse-keyed), Welch's
# t-test of the scale score by gender and a regression of it on age and education. Every number
# comes from R; the test stages these findings, assembles, edits and exports the report.
# A second file holds two wide tables as the window stages them (the scale score described by
# gender in ten columns, and the t-test with its spanner header and a starred p), whose narrow
# columns are where a document reader would break words.
#   Rscript tools/bfi_findings_reference.R tests/fixtures/report/bfi_findings.json \
#       tests/fixtures/report/bfi_wide_findings.json
suppressMessages({ library(psych); library(jsonlite) })
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args) > 0) args[1] else "tests/fixtures/report/bfi_findings.json"
wideOut <- if (length(args) > 1) args[2] else "tests/fixtures/report/bfi_wide_findings.json"

d <- bfi
items <- d[, c("A1", "A2", "A3", "A4", "A5")]
items$A1 <- 7 - items$A1
d$agree <- rowMeans(items, na.rm = TRUE)

f2 <- function(x) formatC(x, format = "f", digits = 2)
f3 <- function(x) formatC(x, format = "f", digits = 3)
pstr <- function(p) if (p < .001) "< .001" else paste("=", sub("^0", "", f3(p)))
bounded <- function(x) sub("^(-?)0", "\\1", f2(x))

uuid <- function(i) sprintf("00000000-0000-4000-8000-%012d", i)
item <- function(i, title, summary, headers, rows, note = NULL) {
  table <- list(headers = headers, rows = rows)
  if (!is.null(note)) table$note <- note
  list(id = uuid(i), title = title, apaSummary = summary, table = table)
}

# Descriptives (psych::describe)
ds <- describe(d$agree)
desc <- item(1, "Descriptives: Agreeableness",
  sprintf("Agreeableness scores (N = %d) had M = %s, SD = %s, ranging from %s to %s.",
          ds$n, f2(ds$mean), f2(ds$sd), f2(ds$min), f2(ds$max)),
  c("Variable", "N", "M", "SD", "Min", "Max", "Skew"),
  list(c("Agreeableness", as.character(ds$n), f2(ds$mean), f2(ds$sd), f2(ds$min), f2(ds$max), f2(ds$skew))))

# Reliability (psych::alpha on listwise-complete rows)
complete <- na.omit(items)
a <- alpha(complete, check.keys = FALSE)
rows <- lapply(seq_len(5), function(k) c(colnames(complete)[k], bounded(a$item.stats$r.drop[k]),
                                         bounded(a$alpha.drop$raw_alpha[k])))
rel <- item(2, "Reliability: Agreeableness",
  sprintf("The five agreeableness items (A1 reverse-keyed) showed acceptable internal consistency, Cronbach's alpha = %s (n = %d).",
          bounded(a$total$raw_alpha), nrow(complete)),
  c("Item", "Corrected item-total r", "Alpha if deleted"), rows,
  "Listwise deletion; A1 reverse-keyed before scoring.")

# Welch t-test by gender (1 = male, 2 = female)
tt <- t.test(agree ~ gender, data = d)
m <- tapply(d$agree, d$gender, mean); s <- tapply(d$agree, d$gender, sd); n <- tapply(d$agree, d$gender, length)
sp <- sqrt(((n[1] - 1) * s[1]^2 + (n[2] - 1) * s[2]^2) / (sum(n) - 2))
dcoh <- (m[2] - m[1]) / sp
ttest <- item(3, "Welch t-test: Agreeableness by gender",
  sprintf("Women (M = %s, SD = %s) scored higher than men (M = %s, SD = %s), t(%s) = %s, p %s, d = %s.",
          f2(m[2]), f2(s[2]), f2(m[1]), f2(s[1]), f2(tt$parameter), f2(abs(tt$statistic)), pstr(tt$p.value), f2(dcoh)),
  c("Group", "n", "M", "SD"),
  list(c("Male", as.character(n[1]), f2(m[1]), f2(s[1])), c("Female", as.character(n[2]), f2(m[2]), f2(s[2]))))

# Regression on age and education (complete cases)
fit <- lm(agree ~ age + education, data = d)
sm <- summary(fit); co <- sm$coefficients; fs <- sm$fstatistic
rrows <- lapply(rownames(co), function(r) c(r, f3(co[r, 1]), f3(co[r, 2]), f2(co[r, 3]), sub("^= ", "", pstr(co[r, 4]))))
reg <- item(4, "Regression: Agreeableness on age and education",
  sprintf("Age and education explained %s%% of the variance in agreeableness, F(%d, %d) = %s, p %s, R2 = %s.",
          formatC(100 * sm$r.squared, format = "f", digits = 1), fs[2], fs[3], f2(fs[1]),
          pstr(pf(fs[1], fs[2], fs[3], lower.tail = FALSE)), bounded(sm$r.squared)),
  c("Predictor", "B", "SE", "t", "p"), rrows)

writeLines(toJSON(list(desc, rel, ttest, reg), auto_unbox = TRUE, pretty = FALSE), out, useBytes = TRUE)

# Descriptives of the scale score by gender (quartiles by R's default, type 7).
byGender <- lapply(1:2, function(g) {
  x <- d$agree[d$gender == g]; v <- x[!is.na(x)]
  q <- quantile(v, c(.25, .75))
  c(as.character(g), as.character(length(v)), as.character(sum(is.na(x))), f2(mean(v)), f2(median(v)), f2(sd(v)),
    f2(q[[1]]), f2(q[[2]]), f2(min(v)), f2(max(v)))
})
groupSummary <- paste(sapply(byGender, function(r) sprintf("gender %s: M = %s, SD = %s, n = %s", r[1], r[4], r[6], r[2])),
                      collapse = "; ")
wideDesc <- item(5, "Descriptives: Agreeableness by gender",
  sprintf("Descriptive statistics for Agreeableness by gender: %s.", groupSummary),
  c("gender", "N", "Missing", "Mean", "Median", "SD", "Q1", "Q3", "Min", "Max"), byGender)

# The same Welch t-test as the comparison screen stages it: group 1 first, d = (M1 - M2) / pooled SD.
stars <- function(p) if (p < .001) "***" else if (p < .01) "**" else if (p < .05) "*" else ""
pcell <- function(p) paste0(if (p < .001) "< .001" else sub("^0", "", f3(p)), stars(p))
comparison <- item(6, "Comparison of Agreeableness by gender",
  sprintf("An independent-samples Welch t-test compared Agreeableness between 1 (M = %s, SD = %s) and 2 (M = %s, SD = %s). The difference was statistically significant, t(%s) = %s, p < .001, d = %s.",
          f2(m[1]), f2(s[1]), f2(m[2]), f2(s[2]), formatC(tt$parameter, format = "f", digits = 1), f2(tt$statistic), f2(-dcoh)),
  c("Variable", "M", "SD", "M", "SD", "t", "df", "p", "d"),
  list(c("Agreeableness", f2(m[1]), f2(s[1]), f2(m[2]), f2(s[2]), f2(tt$statistic),
         formatC(tt$parameter, format = "f", digits = 1), pcell(tt$p.value), f2(-dcoh))),
  "M and SD are the group mean and standard deviation; d is Cohen's d. Welch's t-test; p is two-tailed. ***p < .001.")
comparison$table$groupHeaders <- list(list(label = "", span = 1), list(label = sprintf("1 (n = %d)", n[1]), span = 2),
                                      list(label = sprintf("2 (n = %d)", n[2]), span = 2), list(label = "", span = 1),
                                      list(label = "", span = 1), list(label = "", span = 1), list(label = "", span = 1))

writeLines(toJSON(list(wideDesc, comparison), auto_unbox = TRUE, pretty = FALSE), wideOut, useBytes = TRUE)
