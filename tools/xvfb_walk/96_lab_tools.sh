# The lab's tools panel and the desktop's intents. The application is started again with the lab
# argument, on settings and a runtime folder of its own (so no other instance on this machine
# shares its intent socket): the agreement, the panel from Help ▸ Linux Tools Demo (Lab), the PDF
# demo saved through the file panel and read back with pdfinfo (no data: the window's empty data
# set, "No dataset", names it); then `zentra --intent descriptives` hands its request to the
# running window and exits 0, and the window shows Descriptives.
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
lab=$work/lab
mkdir -p "$lab/home" "$lab/config" "$lab/run"
chmod 700 "$lab/run"
labRun() {
    HOME=$lab/home XDG_CONFIG_HOME=$lab/config XDG_DATA_HOME=$lab/home/.local XDG_RUNTIME_DIR=$lab/run \
        ASAN_OPTIONS=detect_leaks=0 "$app" "$@"
}
labRun -ZentraNavigationSplitShellSpike >>"$work/app.log" 2>&1 &
app_pid=$!
sleep 8
click 802 582 3                        # "I Agree"
xdotool key alt+h; sleep 1             # Help
xdotool key Up Return; sleep 3         # its last item: Linux Tools Demo (Lab)
shot lab_tools_panel
xdotool mousemove 650 400; scroll 6   # down to the PDF and log cards
shot lab_tools_panel_pdf
dialogFrom click 440 490 1             # Demo PDF Metadata Export: the save panel
shot lab_tools_save_panel
xdotool key ctrl+a; xdotool type --delay 30 "$lab/demo.pdf"; xdotool key Return; sleep 3
shot lab_tools_pdf_saved
pdfinfo "$lab/demo.pdf" | grep -E '^(Title|Creator|Producer):'
pdfinfo -meta "$lab/demo.pdf" | grep -E 'dc:creator|dc:description|<rdf:li'
pdfinfo "$lab/demo.pdf" | grep -q '^Title: *No dataset: SPIKE PDF Metadata Demo$'
pdfinfo -meta "$lab/demo.pdf" | grep -q 'Statistical report: No dataset'
xdotool key Escape; sleep 1            # the panel closes
# A second start with an intent: handed to the window above, which shows Descriptives.
labRun --intent descriptives >>"$work/app.log" 2>&1
sleep 3
shot lab_intent_descriptives
