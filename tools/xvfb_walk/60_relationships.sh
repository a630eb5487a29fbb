# Regression on mtcars: mpg on wt and hp chosen in the setup panel, the assumption check (the
# residuals' Shapiro-Wilk p of .034 opens it as a caution), Run, and the result staged; then the
# correlation screen with its matrix.
importReplacing "$root/tests/fixtures/describe/mtcars.csv"
sidebar "Regression" 4
shot regression_setup
click 1189 267 1                       # Outcome
xdotool type --delay 80 "mpg"; xdotool key Return; sleep 2
click 1095 371 1.5                     # hp
click 1095 421 1.5                     # wt
click 1189 587 3                       # Check assumptions
shot regression_assumptions
click 1189 631 3                       # Run Linear regression
shot regression_result
button "Add to report" 3 --expect "In report"
shot regression_in_report
sidebar "Correlation" 4
shot correlation
