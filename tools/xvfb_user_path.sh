#!/usr/bin/env bash
# Walks the application as a user would, on a virtual X display, and keeps a screenshot of each
# step: agree, open Import Data on the start page, import mtcars.csv through the file panel, open
# Descriptives & Explore, pick hp grouped by cyl, add it to the report, import survey.xlsx through
# the Import Data screen (answering the question), preview it, create a blank grid, type a cell,
# add a column, remove one with the stepper and undo; then, a few seconds after the last edit,
# kill the application (kill -9, as a crash would), start it again and resume the grid it offers;
# then import a generated 1,000,000-row CSV through the Import Data screen: the computing overlay
# with Cancel shows while it reads, a cancelled import leaves the grid as it was, and the second
# try lands and is summarised on Descriptives & Explore (the summaries of a million rows run in
# the background too). Then the Big Five sample lands on the instrument map, a role is changed,
# Data Quality is grouped by gender and a demographics table is staged. Last, the report: mtcars
# imported again, a finding staged and assembled on Findings, its title edited, and the report
# exported as PDF from Share & export.
#
# Needs Xvfb, xdotool, ImageMagick and pdftotext; a fresh settings folder is used so no earlier session or
# agreement interferes. The clicks are positions in the default 1320 x 860 window: when a screen's
# layout changes, look at the screenshots and adjust them.
#
#   tools/xvfb_user_path.sh [build/dev/app/zentra] [output folder]
set -euo pipefail
app=$(realpath "${1:-build/dev/app/zentra}")
out=$(realpath -m "${2:-docs/screenshots}")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill $app_pid $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$out" "$work/home" "$work/config"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1500x950x24 >/dev/null 2>&1 &
xvfb_pid=$!
sleep 2
export DISPLAY=$display
start() {
    HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/home/.local ASAN_OPTIONS=detect_leaks=0 \
        "$app" >>"$work/app.log" 2>&1 &
    app_pid=$!
    sleep 8
}
start

shot() { import -window root "$work/shot.png" && convert "$work/shot.png" -crop 1320x860+0+0 +repage "$out/xvfb_$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-2}"; }
typePath() {  # into the file panel's name field
    click 647 542 0.5
    xdotool type --delay 30 "$1"
    sleep 0.5
    xdotool key Return
    sleep "${2:-6}"
}
scroll() { for _ in $(seq "$1"); do xdotool click 5; done; sleep 1.5; }
# A pixel of the sidebar's empty lower part: darker while the computing overlay is up.
probe() { import -window root "$work/probe.png" && convert "$work/probe.png" -format '%[pixel:p{20,800}]' info:; }

click 802 582 3                        # "I Agree"
click 89 226                           # start page: Import Data
shot start_import_data
click 602 339 3                        # Browse…
typePath "$root/tests/fixtures/describe/mtcars.csv"
shot import_landed
click 113 571 4                        # Descriptives & Explore
click 1189 207 1.5; click 1091 274     # variable: hp
click 1189 264 1.5; click 1091 287     # group by: cyl
xdotool mousemove 600 500; scroll 13
shot descriptives_charts
scroll 12
click 341 663                          # Add to report
shot descriptives_in_report
click 78 286 3                         # Import Data screen
click 596 433 2                        # Import Excel or CSV
typePath "$root/tests/fixtures/xlsx/survey.xlsx" 3
shot import_question
click 607 436 3                        # Import and clear report
click 78 315 3                         # Data Preview
shot preview_xlsx
click 115 182 3                        # Create new dataset
shot grid_new
xdotool mousemove 409 306 click --repeat 2 --delay 80 1; sleep 1
xdotool type --delay 50 "42"; xdotool key Return; sleep 1.5
click 1213 636                         # Add column
shot grid_edited
click 1296 187 1.5; click 1296 187     # Columns stepper down, twice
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
typePath "$work/large.csv" 2
click 607 436 1                        # Import and replace data
shot overlay_import
click 660 480 2                        # Cancel
shot overlay_cancelled
xdotool key ctrl+i; sleep 2            # and again
typePath "$work/large.csv" 2
click 607 436 1
for _ in $(seq 150); do                # until the overlay is gone (minutes in a dev build)
    sleep 2
    [ "$(probe)" = "$undimmed" ] && break
done
shot large_landed
click 113 571 4                        # Descriptives & Explore
sleep 20
shot descriptives_large
# The Big Five sample (R psych's bfi): the import lands on the instrument map, where education,
# coded 1 to 5 like the 25 items and so taken for one, becomes an independent group; then Data
# Quality grouped by gender, and a demographics table staged on Descriptives & Explore.
xdotool key ctrl+i; sleep 2
typePath "$root/tests/fixtures/screens/bfi.csv" 2
click 607 436 12                       # Import and replace data
shot instrument_map
xdotool mousemove 650 300; scroll 6    # the page, down to the variable table
xdotool mousemove 650 600; scroll 30   # the variable rows, to their end
click 545 658                          # education's role menu
shot role_menu
xdotool key Down Down Return; sleep 3  # Independent / group
shot role_changed
click 80 515 4                         # Data Quality
click 467 251 1                        # Group by
xdotool type --delay 80 "gen"; xdotool key Return; sleep 4
shot data_quality
click 113 571 6                        # Descriptives & Explore
xdotool mousemove 600 500; scroll 60   # down to the demographics table
click 312 550 1; click 489 550 1       # A1 and A2 off
click 489 700 1; click 666 700 1       # gender and education on
click 437 732 1                        # Group by
xdotool type --delay 80 "gen"; xdotool key Return; sleep 3
shot demographics
click 358 766 3                        # Add to report
shot demographics_in_report
# The report: mtcars again (replacing the bfi data), hp by cyl staged, assembled on
# Findings, edited, and exported as PDF from Share & export through its save dialog.
xdotool key ctrl+i; sleep 2
typePath "$root/tests/fixtures/describe/mtcars.csv"
click 607 436 8                        # Import and replace data (the staged demographics table is unsaved)
click 113 571 4                        # Descriptives & Explore
click 1189 207 1.5; click 1091 274     # variable: hp
click 1189 264 1.5; click 1091 287     # group by: cyl
xdotool mousemove 600 500; scroll 25
click 341 682                          # Add to report
click 212 8 1.5; click 290 29 3        # Report > Findings (Report Builder)
shot findings_staged
click 572 169 3                        # Assemble report
click 716 444 1; xdotool key End       # the report's title
xdotool type --delay 40 " for the lab meeting"; sleep 1.5
shot findings_edited
xdotool key ctrl+e; sleep 3            # Share & export
shot export_screen
click 391 716 3                        # PDF
shot export_dialog
xdotool key ctrl+a; xdotool type --delay 20 "$work/Veritrace-Report.pdf"; xdotool key Return; sleep 3
if ! pdftotext "$work/Veritrace-Report.pdf" - | grep -q "Veritrace Zentra Report for the lab meeting"; then
    echo "the exported PDF does not hold the edited report" >&2
    exit 1
fi
shot exported
if grep -q "ERROR: AddressSanitizer\|runtime error:" "$work/app.log"; then
    cat "$work/app.log" >&2
    exit 1
fi
echo "screenshots in $out"
