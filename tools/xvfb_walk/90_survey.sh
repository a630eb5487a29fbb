# Survey estimation on R's api data: a stratified sample (apistrat) declared from the survey panel
# (weight pw, strata stype), the weighted mean of api00 run and staged, and the weighted-survey
# switch turned on (the window's survey banner follows it; the estimate stays).
importReplacing "$root/tests/fixtures/screens/survey/apistrat.csv"
sidebar "Survey Design" 3              # (the panel seeds the weight and variable)
shot survey_setup
click 1191 208 1.5                     # Weight
xdotool type --delay 80 "pw"; xdotool key Return; sleep 2
click 1191 267 1.5                     # Strata
xdotool type --delay 80 "stype"; xdotool key Return; sleep 2
click 1191 630 1.5                     # Variable to estimate
xdotool type --delay 80 "api00"; xdotool key Return; sleep 2
click 1191 748 3                       # Run estimate
shot survey_mean
click 1083 383 2                       # Treat this as a weighted survey file
shot survey_weights_on
button "Add to report" 3 --expect "In report"
shot survey_mean_staged
