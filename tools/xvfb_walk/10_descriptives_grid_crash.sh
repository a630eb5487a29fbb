# Descriptives on mtcars, the xlsx import with its question, a blank grid edited, a crash and resume,
# and the million-row import with its overlay and Cancel.
sidebar "Descriptives & Explore" 4
click 1189 207 1.5; click 1091 274     # variable: hp
click 1189 264 1.5; click 1091 287     # group by: cyl
xdotool mousemove 600 500; scroll 13
shot descriptives_charts
button "Add to report" 3 --expect "In report"   # the hp by cyl card's, below its charts
shot descriptives_in_report
sidebar "Import Data" 3                # the screen
click 596 433 2                        # Import Excel or CSV
typePath "$root/tests/fixtures/xlsx/survey.xlsx" 3
shot import_question
click 607 436 3                        # Import and clear report
sidebar "Data Preview" 3
shot preview_xlsx
click 115 182 3                        # Create new dataset
shot grid_new
xdotool mousemove 409 306 click --repeat 2 --delay 80 1; sleep 1
xdotool type --delay 50 "42"; xdotool key Return; sleep 1.5
click 1213 636                         # Add column
shot grid_edited
click 1255 187 1.5; click 1255 187     # Columns stepper down, twice
shot grid_before_undo
click 1187 635                         # Undo the removal of 1 column(s)
shot grid_after_undo
# The autosave follows the edits once they pause (no focus change, no quit): a crash now loses none.
sleep 8
autosave=$(find "$work/home" -name 'autosave*.vtq' | head -n 1)
if [ -z "$autosave" ] || ! grep -q '"42"' "$autosave"; then
    echo "the edits were not autosaved" >&2
    exit 1
fi
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null || true
start
shot resume_question
xdotool key Return; sleep 3           # "Resume" is the default answer
shot resumed_grid
python3 "$root/tools/make_large_csv.py" "$work/large.csv"
undimmed=$(probe)
xdotool key Escape; click 404 113 1   # the resumed grid has the keyboard: leave it first
xdotool key ctrl+i; sleep 2            # Import Data… (its shortcut)
typePath "$work/large.csv" 4
click 607 436 1                        # Import and replace data
shot overlay_import
click 660 480 2                        # Cancel
shot overlay_cancelled
xdotool key ctrl+i; sleep 2            # and again
typePath "$work/large.csv" 4
# The question can come late after a cancelled import: a second click falls on the overlay's
# text if the first one already answered it.
click 607 436 3; click 607 436 1
for _ in $(seq 150); do                # until the overlay is gone (minutes in a dev build)
    sleep 2
    [ "$(probe)" = "$undimmed" ] && break
done
shot large_landed
sidebar "Descriptives & Explore" 4
sleep 20
shot descriptives_large
