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
button missingnessGroupPicker 1        # Missingness by group: Group by
xdotool type --delay 80 "gen"; xdotool key Return; sleep 4
xdotool mousemove 650 500; scroll 4    # the card's table of groups under it
shot data_quality
sidebar "Descriptives & Explore" 6
xdotool mousemove 600 500; scroll 60   # down to the demographics table
button A1 1 --set off; button A2 1 --set off
button gender 1 --set on; button education 1 --set on
button demographicsGroupPicker 1       # Group by
xdotool type --delay 80 "gen"; xdotool key Return; sleep 3
shot demographics
button "Add to report" 3 --nth -1 --expect "In report"   # the demographics table's (the page's last)
shot demographics_in_report
