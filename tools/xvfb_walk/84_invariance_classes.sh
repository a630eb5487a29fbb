# Measurement invariance on Holzinger and Swineford's visual items by school: the three items
# ticked in the invariance panel (the grouping variable is seeded), the ladder run and staged.
# Then latent profiles on iris: the 2–6 class comparison, "Use K = 3" from its table, and the
# three-class fit staged under the comparison.
importReplacing "$root/tests/fixtures/latent/holzinger_swineford_school.csv"
xdotool mousemove 120 600; scroll 10   # the sidebar's lower end: Advanced
sidebar "Invariance" 3                 # (school seeded as the grouping variable)
click 1103 281 1; click 1103 307 1; click 1103 333 1   # items x1, x2, x3
shot invariance_setup
click 1180 548 6                       # Run invariance ladder (off the GUI thread)
shot invariance_ladder
xdotool mousemove 650 500; scroll 40   # to the action bar
shot invariance_end
button "Add to report" 3 --expect "In report"
shot invariance_in_report
importReplacing "$root/tests/fixtures/latent/iris.csv"
xdotool mousemove 120 600; scroll 10
sidebar "Latent Class" 3               # (the four measurements seeded)
shot latent_setup
click 1158 549 10                      # Compare 2–6 classes
shot latent_sweep
click 866 319 6                        # Use K = 3
shot latent_k3
xdotool mousemove 650 500; scroll 60   # to the action bar
shot latent_end
button "Add to report" 3 --expect "In report"
shot latent_in_report
