# The Big Five sample (R psych's bfi): the import lands on the instrument map, where education,
# coded 1 to 5 like the 25 items and so taken for one, becomes an independent group; then Data
# Quality grouped by gender, and a demographics table staged on Descriptives & Explore.
xdotool key ctrl+i; sleep 2
typePath "$root/tests/fixtures/screens/bfi.csv" 2
click 607 436 12                       # Import and replace data
shot instrument_map
xdotool mousemove 650 300; scroll 6    # the page, down to the variable table
xdotool mousemove 650 600; scroll 80   # the variable rows, to their end
click 545 632                          # education's role menu
shot role_menu
xdotool key Down Down Return; sleep 3  # Independent / group
shot role_changed
sidebar "Data Quality" 4
click 467 251 1                        # Group by
xdotool type --delay 80 "gen"; xdotool key Return; sleep 4
shot data_quality
sidebar "Descriptives & Explore" 6
xdotool mousemove 600 500; scroll 60   # down to the demographics table
click 312 550 1; click 489 550 1       # A1 and A2 off
click 489 700 1; click 666 700 1       # gender and education on
click 437 732 1                        # Group by
xdotool type --delay 80 "gen"; xdotool key Return; sleep 3
shot demographics
click 358 766 3                        # Add to report
shot demographics_in_report
