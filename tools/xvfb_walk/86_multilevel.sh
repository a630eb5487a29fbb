# Multilevel models on the simulated three-level set (students in classes in schools, class labels
# that repeat across schools): the 3-level structure chosen in the panel, hours ticked as a fixed
# predictor, the model fitted off the GUI thread and staged.
importReplacing "$root/tests/fixtures/multilevel/three_level.csv"
click 155 8 1.5; click 179 249 3      # Analyze > Multilevel (outcome score, school and class seeded)
shot multilevel_setup
click 1189 210 1.5                     # Structure
xdotool type --delay 80 "3-level"; xdotool key Return; sleep 2
click 1112 503 1.5                     # fixed predictor hours
shot multilevel_three_level_setup
click 1177 724 8                       # Run multilevel model
shot multilevel_three_level
xdotool mousemove 650 500; scroll 60   # to the action bar at the end
shot multilevel_three_level_end
button "Add to report" 3 --expect "In report"
shot multilevel_in_report
