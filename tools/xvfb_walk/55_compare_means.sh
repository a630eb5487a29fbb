# Compare Means on ToothGrowth: a t-test of len between the two supplements, staged; then the
# one-way ANOVA of len across the three doses with its Tukey post hoc, staged too.
importReplacing "$root/tests/fixtures/compare_means/toothgrowth.csv"
sidebar "Compare Means" 4
button Outcome 1.5
xdotool type --delay 80 "len"; xdotool key Return; sleep 2
button Grouping 1.5
xdotool type --delay 80 "supp"; xdotool key Return; sleep 2
shot compare_means_setup
button "Run t-test" 3
shot compare_means_ttest
button "Add to report" 3 --expect "In report"
shot compare_means_ttest_staged
button "One-way ANOVA" 3
button Dependent 1.5                   # DEPENDENT VARIABLE
xdotool type --delay 80 "len"; xdotool key Return; sleep 2
button Factor 1.5                      # INDEPENDENT / GROUP
xdotool type --delay 80 "dose_"; xdotool key Return; sleep 3
shot compare_means_anova
xdotool mousemove 650 500; scroll 20   # down to the post hoc card and the action bar
shot compare_means_anova_posthoc
button "Add to report" 3 --expect "In report"
shot compare_means_anova_staged
