# Compare Means on ToothGrowth: a t-test of len between the two supplements, staged; then the
# one-way ANOVA of len across the three doses with its Tukey post hoc, staged too.
importReplacing "$root/tests/fixtures/compare_means/toothgrowth.csv"
sidebar "Compare Means" 4
click 1189 208 1.5                     # outcome
xdotool type --delay 80 "len"; xdotool key Return; sleep 2
click 1189 264 1.5                     # grouping
xdotool type --delay 80 "supp"; xdotool key Return; sleep 2
shot compare_means_setup
click 1126 729 3                       # Run t-test (below "Check assumptions")
shot compare_means_ttest
button "Add to report" 3 --expect "In report"
shot compare_means_ttest_staged
click 542 250 3                        # One-way ANOVA
click 1189 208 1.5                     # dependent variable
xdotool type --delay 80 "len"; xdotool key Return; sleep 2
click 1189 264 1.5                     # group
xdotool type --delay 80 "dose_"; xdotool key Return; sleep 3
shot compare_means_anova
xdotool mousemove 650 500; scroll 20   # down to the post hoc card and the action bar
shot compare_means_anova_posthoc
button "Add to report" 3 --expect "In report"
shot compare_means_anova_staged
