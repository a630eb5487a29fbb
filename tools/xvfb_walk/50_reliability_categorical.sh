# The Big Five sample on Scale & Reliability: the agreeableness items with A1 reversed, staged;
# then Nonparametric & Categorical: a chi-square of gender by education run and staged.
importReplacing "$root/tests/fixtures/screens/bfi.csv" 12
sidebar "Scale & Reliability" 4
click 1182 212 1; xdotool type --delay 40 "Agreeableness"; sleep 1
untick() { for y in "$@"; do click 1087 "$y" 2.5; done; }
untick 638 670 702 734 766 798         # C1 to E1 off
xdotool mousemove 1180 700; scroll 5   # the items list, 300 points down
untick 530 562 594 626 658 690 722 754 786   # E2 to N5
xdotool mousemove 1180 700; scroll 5
untick 518 550 582 614 646             # O1 to O5
untick 710                             # education
for _ in $(seq 15); do xdotool click 4; done; sleep 1.5   # the items list back to the top
click 1266 478 3                       # A1: reverse-coded
shot reliability_a_scale
button "Add to report" 3 --expect "In report"
shot reliability_in_report
sidebar "Nonparametric & Categorical" 4
click 395 246 1.5                      # the test chooser
xdotool type --delay 80 "Chi"; xdotool key Return; sleep 3
click 1189 229 1.5                     # ROW CATEGORY
xdotool type --delay 80 "gen"; xdotool key Return; sleep 3
click 1189 291 1.5                     # COLUMN CATEGORY
xdotool type --delay 80 "edu"; xdotool key Return; sleep 3
click 1189 335 4                       # Run Chi-square independence
shot chi_square_result
button "Add to report" 3 --expect "In report"
shot chi_square_in_report
