# The Big Five sample on Scale & Reliability: the agreeableness items with A1 reversed, staged;
# then Nonparametric & Categorical: a chi-square of gender by education run and staged.
importReplacing "$root/tests/fixtures/screens/bfi.csv" 12
sidebar "Scale & Reliability" 4
button "Scale name" 1; xdotool type --delay 40 "Agreeableness"; sleep 4   # (each key recomputes the scale)
for item in C1 C2 C3 C4 C5 E1 E2 E3 E4 E5 N1 N2 N3 N4 N5 O1 O2 O3 O4 O5 gender education age; do
    button "$item" 1 --set off         # only A1 to A5 stay in the scale
done
button "Rev A1" 3 --set on             # A1: reverse-coded
shot reliability_a_scale
button "Add to report" 3 --expect "In report"
shot reliability_in_report
sidebar "Nonparametric & Categorical" 4
click 395 246 1.5                      # the test chooser
xdotool type --delay 80 "Chi"; xdotool key Return; sleep 3
button "ROW CATEGORY" 1.5
xdotool type --delay 80 "gen"; xdotool key Return; sleep 3
button "COLUMN CATEGORY" 1.5
xdotool type --delay 80 "edu"; xdotool key Return; sleep 3
button "Run Chi-square independence" 4
shot chi_square_result
button "Add to report" 3 --expect "In report"
shot chi_square_in_report
