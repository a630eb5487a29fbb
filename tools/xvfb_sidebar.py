#!/usr/bin/env python3
"""Clicks a sidebar entry of the running application by its name and checks the screen it reached.

    tools/xvfb_sidebar.py STATE_FILE "Data Reduction" [seconds to wait after the click]

STATE_FILE is the file the application writes when started with ZENTRA_WALK_STATE set: the screen
shown and where every sidebar entry is on the screen. An entry below or above the sidebar's fold is
scrolled into view first (the mouse wheel over the sidebar). Exits with 1, saying what was reached,
when the screen after the click is not the one named, so a walk never carries on (and takes its
screenshots) on the wrong screen.
"""
import json
import subprocess
import sys
import time


def read_state(path):
    # The application replaces the file whole; a read between two writes simply tries again.
    for _ in range(20):
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            time.sleep(0.1)
    sys.exit(f"xvfb_sidebar: no walk state in {path}")


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, name = sys.argv[1], sys.argv[2]
    wait = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
    for _ in range(40):
        state = read_state(path)
        rows = [r for r in state["rows"] if r["title"] == name]
        if not rows:
            sys.exit(f"xvfb_sidebar: the sidebar has no entry named {name!r}")
        row = rows[0]
        if row["shown"]:
            break
        # Scroll toward the entry with the wheel over the sidebar's middle.
        shown = [r for r in state["rows"] if r["shown"]]
        if not shown:
            sys.exit("xvfb_sidebar: the sidebar is not on screen")
        middle = shown[len(shown) // 2]
        xdotool("mousemove", middle["x"] + middle["width"] // 2, middle["y"] + middle["height"] // 2)
        xdotool("click", 5 if row["y"] > middle["y"] else 4)
        time.sleep(0.3)
    else:
        sys.exit(f"xvfb_sidebar: could not scroll {name!r} into view")
    # A window that has just lost the keyboard to a file panel takes its first click for itself:
    # one more click when the screen did not change.
    for _ in range(2):
        xdotool("mousemove", row["x"] + row["width"] // 2, row["y"] + row["height"] // 2, "click", 1)
        time.sleep(wait)
        reached = read_state(path)["screen"]
        if reached == name:
            break
    if reached != name:
        sys.exit(f"xvfb_sidebar: clicked {name!r} but the window shows {reached!r}")


if __name__ == "__main__":
    main()
