# The report: mtcars again (replacing the bfi data), hp by cyl staged, assembled on
# Findings, edited, and exported as PDF from Share & export through its save dialog.
xdotool key ctrl+i; sleep 2
typePath "$root/tests/fixtures/describe/mtcars.csv"
click 607 436 8                        # Import and replace data (the staged demographics table is unsaved)
sidebar "Descriptives & Explore" 4
click 1189 207 1.5; click 1091 274     # variable: hp
click 1189 264 1.5; click 1091 287     # group by: cyl
button "Add to report" 3 --expect "In report"   # the hp by cyl card's, below its charts
click 212 8 1.5; click 290 29 3        # Report > Findings (Report Builder)
shot findings_staged
button "Assemble report" 3
click 716 444 1; xdotool key End       # the report's title
xdotool type --delay 40 " for the lab meeting"; sleep 1.5
shot findings_edited
xdotool key ctrl+e; sleep 3            # Share & export
shot export_screen
dialogFrom button "PDF" 1              # the report document card's PDF (its save dialog)
shot export_dialog
xdotool key ctrl+a; xdotool type --delay 20 "$work/Veritrace-Report.pdf"; xdotool key Return; sleep 3
# The export takes longer than the dialog under the sanitizers on a busy machine: wait for it.
for _ in $(seq 30); do
    pdftotext "$work/Veritrace-Report.pdf" - 2>/dev/null | grep -q "Veritrace Zentra Report for the lab meeting" && break
    sleep 1
done
if ! pdftotext "$work/Veritrace-Report.pdf" - | grep -q "Veritrace Zentra Report for the lab meeting"; then
    echo "the exported PDF does not hold the edited report" >&2
    exit 1
fi
shot exported
