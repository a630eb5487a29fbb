#!/usr/bin/env bash
# Walks the application as a user would, on a virtual X display, and keeps a screenshot of each
# step: agree (the first-run tip shows under the start page's Import Data), open Import Data on
# the start page, import mtcars.csv through the file panel, open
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
# agreement interferes. Sidebar entries are clicked by name (tools/xvfb_sidebar.py), and the walk
# stops when the screen reached is not the one named; buttons below a page's fold, whose places move
# whenever the content above them grows, are clicked by name too (tools/xvfb_button.py, which
# scrolls them into view). The other clicks are positions in the default 1320 x 860 window: when a
# screen's layout changes, look at the screenshots and adjust them.
#
#   tools/xvfb_user_path.sh [build/dev/app/zentra] [output folder]
#
# The walk after the first import is made of segments, tools/xvfb_walk/NN_name.sh, sourced in the
# order of their numbers; each starts from whatever data the one before it left (at least mtcars)
# and imports its own data with importReplacing. ZENTRA_WALK=name,name runs only those segments
# (after the first import), e.g. ZENTRA_WALK=bfi_roles while working on one screen.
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
        ZENTRA_WALK_STATE=$work/walk_state.json "$app" >>"$work/app.log" 2>&1 &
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
# A sidebar entry by its name (scrolled into view when below the fold), then the given wait; the
# walk stops when the window does not show that screen afterwards (the app reports its screen and
# the entries' places in $work/walk_state.json).
sidebar() { python3 "$root/tools/xvfb_sidebar.py" "$work/walk_state.json" "$1" "${2:-2}"; }
# A button by its text or accessible name, scrolled into view on its page first, then the given
# wait; --nth N for the Nth of that name from the page's top, --expect TEXT to check the button's
# text after the click (tools/xvfb_button.py). The walk stops when there is no such button.
button() { python3 "$root/tools/xvfb_button.py" "$work/walk_state.json" "$@"; }
# Runs the given click and waits (up to 20 s) until another window has the keyboard: the save
# dialog it opens comes late on a busy machine, and keys typed before it is up go nowhere.
dialogFrom() {
    local before; before=$(xdotool getwindowfocus 2>/dev/null || true)
    "$@"
    for _ in $(seq 80); do
        [ "$(xdotool getwindowfocus 2>/dev/null || true)" != "$before" ] && break
        sleep 0.25
    done
    sleep 1
}
# A pixel of the sidebar's empty lower part: darker while the computing overlay is up.
probe() { import -window root "$work/probe.png" && convert "$work/probe.png" -format '%[pixel:p{20,800}]' info:; }
# Import Data… (Ctrl+I), the file's path, and "Import and replace data" in the question that follows
# because data is already open.
importReplacing() {
    # A save dialog just closed leaves no window active: take the keyboard back first, on the
    # data set card's counts (a plain label), or Ctrl+I goes nowhere.
    xdotool key Escape; click 150 122 1
    xdotool key ctrl+i; sleep 2
    typePath "$1" 2
    click 607 436 "${2:-8}"
}

click 802 582 3                        # "I Agree"
shot import_tip                        # the first-run tip under the start page's Import Data
click 89 226                           # start page: Import Data
shot start_import_data
click 602 339 3                        # Browse…
typePath "$root/tests/fixtures/describe/mtcars.csv"
shot import_landed                     # data in: the tip has done its work and goes
sidebar "Overview" 3                   # (the window takes the keyboard back from the file panel)

for segment in "$root"/tools/xvfb_walk/[0-9]*.sh; do
    name=$(basename "$segment" .sh); name=${name#*_}
    if [ -n "${ZENTRA_WALK:-}" ] && [[ ",$ZENTRA_WALK," != *",$name,"* ]]; then continue; fi
    echo "walk: $name"
    # shellcheck source=/dev/null
    source "$segment"
done
if grep -q "ERROR: AddressSanitizer\|runtime error:" "$work/app.log"; then
    cat "$work/app.log" >&2
    exit 1
fi
echo "screenshots in $out"
