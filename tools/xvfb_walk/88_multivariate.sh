# Multivariate tests on iris: the screen from the sidebar (its panel seeds the choices), MANOVA of
# the four measures by species run and staged; then the discriminant analysis and the canonical
# correlation (sepal pair against petal pair) chosen on the method card and run.
importReplacing "$root/tests/fixtures/screens/multivariate/iris.csv"
sidebar "Multivariate" 3
shot multivariate_setup
click 1189 224 1.5                     # Group factor
xdotool type --delay 80 "Species"; xdotool key Return; sleep 2
click 1135 311 1.5                     # outcome Sepal.Width
click 1135 361 1.5                     # outcome Petal.Width
click 1189 404 3                       # Run MANOVA
shot multivariate_manova
button "Add to report" 3 --expect "In report"
shot multivariate_manova_staged
click 660 246 2                        # Discriminant (LDA)
click 1189 404 3                       # Run Discriminant (LDA)
shot multivariate_discriminant
click 898 246 2                        # Canonical correlation
click 1189 375 3                       # Run Canonical correlation
shot multivariate_canonical
