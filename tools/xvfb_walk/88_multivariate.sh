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
button "Run MANOVA" 3
shot multivariate_manova
button "Add to report" 3 --expect "In report"
shot multivariate_manova_staged
click 660 246 2                        # Discriminant (LDA)
button "Run Discriminant (LDA)" 3
shot multivariate_discriminant
click 898 246 2                        # Canonical correlation
button "Run Canonical correlation" 3
shot multivariate_canonical
