# Regression on mtcars: mpg on wt and hp chosen in the setup panel, the assumption check (the
# residuals' Shapiro-Wilk p of .034 opens it as a caution), Run, and the result staged; then the
# correlation screen with its matrix.
importReplacing "$root/tests/fixtures/describe/mtcars.csv"
sidebar "Regression" 4
shot regression_setup
button Outcome 1
xdotool type --delay 80 "mpg"; xdotool key Return; sleep 2
button hp 1.5; button wt 1.5          # the predictors
button "Check assumptions" 3
shot regression_assumptions
button "Run Linear regression" 3
shot regression_result
button "Add to report" 3 --expect "In report"
shot regression_in_report
sidebar "Correlation" 4
shot correlation
