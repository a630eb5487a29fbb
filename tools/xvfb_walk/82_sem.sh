# SEM & CFA on the Holzinger-Swineford data: the three-factor CFA typed into the setup panel and
# previewed live, fitted, staged with its path diagram, assembled on Findings and exported as a
# PDF that must hold the diagram as a figure.
importReplacing "$root/tests/fixtures/sem/holzinger_swineford.csv"
click 155 8 1.5; click 182 205 3       # Analyze > SEM & CFA (the panel seeds a one-factor model)
shot sem_seeded
click 1182 450 1                       # the model syntax
xdotool key ctrl+a BackSpace; sleep 0.5
xdotool type --delay 25 "visual =~ x1 + x2 + x3"; xdotool key Return
xdotool type --delay 25 "textual =~ x4 + x5 + x6"; xdotool key Return
xdotool type --delay 25 "speed =~ x7 + x8 + x9"
sleep 2
shot sem_preview
button "Fit model" 6
shot sem_results
xdotool mousemove 650 500; scroll 250  # to the staging button at the end
shot sem_results_end
button "Add to report (with path diagram)" 3   # (keeps its label: the PDF below shows it staged)
shot sem_staged
click 212 8 1.5; click 290 29 3        # Report > Findings (Report Builder)
button "Assemble report" 4             # (replacing the data emptied the report)
shot sem_assembled
xdotool key ctrl+e; sleep 3            # Share & export
xdotool mousemove 650 500; scroll 20   # down the page: the data card ends it
shot sem_export_screen
dialogFrom button "PDF" 1              # the report document card's, above the data card
xdotool key ctrl+a; xdotool type --delay 20 "$work/SEM-Report.pdf"; xdotool key Return; sleep 4
shot sem_exported
# (The PDF sets "fi" as a ligature: the caption is matched around it.)
if ! pdftotext "$work/SEM-Report.pdf" - | grep -q "Path diagram of the .*tted model (standardized loadings)."; then
    echo "the exported PDF does not hold the path diagram's caption" >&2
    exit 1
fi
# The diagram itself: a 1,280-pixel-wide image (640 points at scale 2) among the PDF's images.
if ! pdfimages -list "$work/SEM-Report.pdf" | awk 'NR > 2 && $4 == 1280 { found = 1 } END { exit !found }'; then
    echo "the exported PDF does not hold the path diagram" >&2
    exit 1
fi
