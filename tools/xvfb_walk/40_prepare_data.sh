# Prepare Data on the Big Five sample: A1 reverse-coded in place on the 1-6 scale its answers
# bring, A2 reversed on a 1-5 scale typed by hand (its sixes lost and counted), an agreeableness mean score
# from A1 to A5, age cut into four quantile groups, a rename taken back with the card's undo,
# then the project saved through its dialog, whose transformation log must say exactly that.
# The page scrolls 60 pixels a wheel step; pageAt N puts it N steps from its top, the pointer on
# the page's right margin (over no list that would take the wheel itself).
# The wheel steps go with a pause between them, so a busy application takes each one in turn.
pageAt() {
    xdotool mousemove 1030 500
    xdotool click --repeat 40 --delay 40 4; sleep 1
    xdotool click --repeat "$1" --delay 120 5; sleep 1.5
}
importReplacing "$root/tests/fixtures/screens/bfi.csv" 12
# The sidebar may have been scrolled by an earlier segment: back to its top first.
xdotool mousemove 120 500; xdotool click --repeat 30 --delay 30 4; sleep 1
sidebar "Prepare Data" 4
shot prepare_data
pageAt 10
click 726 361 2                        # Recode: MODE Reverse (SOURCE is A1 already, its 1-6 scale the bounds)
shot prepare_reverse_bounds
click 317 456 1.5                      # Replace original
click 511 456 3                        # Apply recode
shot prepare_recoded
pageAt 18
for y in 399 447 495 543 591; do click 327 $y 0.5; done   # A1 to A5
click 645 241 1; xdotool key Down Return; sleep 1          # Method: Mean score
click 419 241 0.5; xdotool key ctrl+a; xdotool type --delay 30 "Agreeableness Mean Score"
sleep 2; click 840 241 3               # Create variable (after the typed name has landed)
shot prepare_score
pageAt 24
click 439 537 1; xdotool type --delay 80 "age"; xdotool key Return; sleep 1   # Source: age
click 577 578 3                        # Create grouped variable (Age Group, quantile, 4 groups)
shot prepare_grouped
pageAt 10
click 400 255 1; xdotool type --delay 80 "Age G"; xdotool key Return; sleep 1  # Rename: Age Group
click 590 255 0.5; xdotool type --delay 40 "age_band"; xdotool key Return; sleep 2
shot prepare_renamed
click 466 302 3                        # Undo the rename of Age Group to age_band
shot prepare_undone
pageAt 10
# A2, also answered 1 to 6, reversed into a new column on a 1-5 scale typed by hand: its 873
# answers of 6 become missing, and the outcome and the log say how many. (The card stands lower
# now, under the rename card's outcome.)
click 317 503 1.5                      # Replace original off
click 410 406 1; xdotool type --delay 80 "A2"; xdotool key Return; sleep 1   # SOURCE: A2
click 530 463 0.5; xdotool key ctrl+a; xdotool type --delay 60 "5"; xdotool key Tab; sleep 1  # SCALE MAX 5
click 721 503 3                        # Apply recode (beside the new column's name now)
shot prepare_reverse_lost
pageAt 60
shot prepare_history
dialogFrom xdotool key ctrl+s          # Save Project…: the save dialog
xdotool key ctrl+a; xdotool type --delay 20 "$work/prepared.vtq"; xdotool key Return; sleep 4
python3 - "$work/prepared.vtq" <<'PY'
import json, sys
log = json.load(open(sys.argv[1], encoding="utf-8"))["transformationLog"]
expected = [
    "Recoded A1 in place: reverse code of A1 on 1-6.",
    "Created Agreeableness Mean Score as mean score from A1, A2, A3, A4, A5 using 80% minimum completion.",
    "Created Age Group by grouping age into 4 quantile groups.",
    "Reverted the rename of Age Group to age_band.",
    "Recoded A2 into Recoded: reverse code of A2 on 1-5. 873 values outside 1-5 became missing.",
]
if log[-5:] != expected:
    sys.exit("the saved project's transformation log is %r" % log)
PY
