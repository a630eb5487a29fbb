# The weighted cards on R's api data: a stratified design declared on Survey Design (weight pw,
# strata stype) with the weighted-survey switch on; Descriptives shows the weighted estimates of
# api00 and stages the weighted mean; Regression fits api00 on enroll with the weights and stages
# the weighted model.
importReplacing "$root/tests/fixtures/screens/survey/apistrat.csv"
sidebar "Survey Design" 3              # (the panel seeds the weight and variable)
click 1191 208 1.5                     # Weight
xdotool type --delay 80 "pw"; xdotool key Return; sleep 2
click 1191 267 1.5                     # Strata
xdotool type --delay 80 "stype"; xdotool key Return; sleep 2
shot weighted_design
click 1083 383 2                       # Treat this as a weighted survey file
shot weighted_design_on
sidebar "Descriptives & Explore" 4
click 1186 208 1.5                     # Variable
xdotool type --delay 80 "api00"; xdotool key Return; sleep 3
shot weighted_descriptives
xdotool mousemove 600 500; scroll 13   # down to the weighted card's action bar
shot weighted_descriptives_card
button "Add to report" 3 --expect "In report"   # the weighted mean's
shot weighted_mean_staged
sidebar "Regression" 4
button Outcome 1
xdotool type --delay 80 "api00"; xdotool key Return; sleep 2
shot weighted_regression_setup
button dnum 1.5                        # off
button enroll 1.5                      # on
button "Run Linear regression" 4
shot weighted_regression
button "Add to report" 3 --expect "In report"   # the weighted model's
shot weighted_regression_staged
