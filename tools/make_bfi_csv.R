# Writes tests/fixtures/screens/bfi.csv: the 2,800-respondent Big Five inventory sample of R's
# psych package (25 six-point items A1..O5, gender, education, age). Missing answers are empty
# cells. Run from the repository root: Rscript tools/make_bfi_csv.R
library(psych)
data(bfi)
out <- bfi
rownames(out) <- NULL
write.csv(out, "tests/fixtures/screens/bfi.csv", row.names = FALSE, na = "", quote = FALSE)
