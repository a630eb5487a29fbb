# Help > About Veritrace Zentra opens the About window and Return closes it; Settings (Ctrl+,)
# switches the whole application to Dark at once (the settings window and the main window behind
# it), then back to System, and closes.
windowOpen() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
xdotool key Escape; click 150 122 1    # the keyboard back on the main window
xdotool key alt+h; sleep 1             # Help
xdotool key Up Return; sleep 2         # its last item: About Veritrace Zentra
windowOpen "About Veritrace Zentra" || { echo "walk: the About window did not open" >&2; exit 1; }
shot about_window
xdotool key Return; sleep 1.5
if windowOpen "About Veritrace Zentra"; then echo "walk: Return left the About window open" >&2; exit 1; fi
click 150 122 1                        # the keyboard back on the main window
xdotool key ctrl+comma; sleep 2        # Settings; the color scheme picker has the focus
windowOpen "^Settings$" || { echo "walk: Settings did not open" >&2; exit 1; }
light=$(probe)
xdotool key d; sleep 2                 # Dark
shot settings_dark
dark=$(probe)
[ "$light" != "$dark" ] || { echo "walk: Dark left the main window as it was ($light)" >&2; exit 1; }
xdotool key s; sleep 2                 # System
shot settings_system
[ "$(probe)" = "$light" ] || { echo "walk: System did not bring the main window back" >&2; exit 1; }
xdotool key Escape; sleep 1.5
if windowOpen "^Settings$"; then echo "walk: Settings stayed open" >&2; exit 1; fi
