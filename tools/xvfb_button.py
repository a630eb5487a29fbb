#!/usr/bin/env python3
"""Clicks a button, tick box or picker of the running application by name, scrolled into view.

    tools/xvfb_button.py STATE_FILE NAME [seconds to wait after the click]
                         [--nth N] [--expect TEXT] [--set on|off]

NAME is the control's text (a button's label, a tick box's, a picker's current choice), its
accessible name or its object name. STATE_FILE is the file the application writes when started
with ZENTRA_WALK_STATE set; besides the sidebar it lists every enabled or disabled control the
window shows, where it is, and whether it lies whole inside its page's viewport. A control scrolled
out of view is brought in with the mouse wheel over its page's scroll bar, one step at a time.

  --nth N        the Nth enabled control of that name from the top (1, the first, by default;
                 -1 the last)
  --expect TEXT  the control's text after the click, checked (e.g. "In report" once staged)
  --set on|off   a tick box: clicked only when it is not so already, and checked afterwards

Exits with 1, saying why, when there is no such control, when it cannot be scrolled into view, or
when it does not read as expected after the click, so a walk never carries on (and takes its
screenshots) after a click that hit nothing.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_sidebar import read_state, xdotool  # noqa: E402


def controls(state):
    return state.get("controls", [])


def by_id(state, ident):
    return next((c for c in controls(state) if c["id"] == ident), None)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("state")
    parser.add_argument("name")
    parser.add_argument("wait", nargs="?", type=float, default=2.0)
    parser.add_argument("--nth", type=int, default=1)
    parser.add_argument("--expect")
    parser.add_argument("--set", choices=["on", "off"])
    args = parser.parse_args()

    def named(state):
        # With --set only tick boxes count: a picker showing the same name is not one.
        return [c for c in controls(state) if args.name in (c["text"], c["name"], c["object"]) and c["enabled"]
                and (args.set is None or "checked" in c)]

    def pick(state):
        found = sorted(named(state), key=lambda c: (c["y"], c["x"]))
        if args.nth == 0 or len(found) < abs(args.nth):
            return None
        return found[args.nth - 1 if args.nth > 0 else args.nth]

    def find(state):
        found = pick(state)
        if found is None:
            names = sorted({c["text"] or c["name"] for c in controls(state) if c["enabled"] and (c["text"] or c["name"])})
            sys.exit(f"xvfb_button: {state['screen']!r} shows {len(named(state))} enabled control(s) named "
                     f"{args.name!r}, wanted number {args.nth}; it shows: {', '.join(names)}")
        return found

    state = read_state(args.state)
    control = find(state)
    ident = control["id"]
    print(f"button: {args.name!r} on {state['screen']!r} (number {args.nth} of {len(named(state))})", flush=True)
    for _ in range(150):
        if control["shown"]:
            break
        scroller = control.get("scroller")
        if not scroller:
            sys.exit(f"xvfb_button: {args.name!r} is out of view and on no scrolling page")
        xdotool("mousemove", scroller["x"], scroller["y"])
        xdotool("click", 4 if control["y"] < scroller["top"] else 5)
        # Until the page has moved (the state is written four times a second), so that a busy
        # application is never sent wheel steps it has not shown yet.
        before = control["y"]
        for _ in range(20):
            time.sleep(0.15)
            moved = by_id(read_state(args.state), ident)
            if moved is None or moved["y"] != before:
                break
        state = read_state(args.state)
        control = by_id(state, ident) or find(state)
        ident = control["id"]
    else:
        sys.exit(f"xvfb_button: could not scroll {args.name!r} into view")
    time.sleep(0.5)  # the page settles after its last wheel step
    control = by_id(read_state(args.state), ident) or control
    wanted = None if args.set is None else args.set == "on"
    at = (control["x"] + control["width"] // 2, control["y"] + control["height"] // 2)

    def after_click():
        state = read_state(args.state)
        after = by_id(state, ident)
        # A card that rebuilds itself after the click: a tick box is known again by its name, a
        # button whose text changed by its place.
        if after is None and wanted is not None:
            after = pick(state)
        if after is None:
            after = next((c for c in controls(state)
                          if abs(c["x"] - control["x"]) <= 4 and abs(c["y"] - control["y"]) <= 4), None)
        return after

    if wanted is None:
        xdotool("mousemove", *at, "click", 1)
        time.sleep(args.wait)
    else:
        # A busy application (one still taking the keys typed before) may show the change late:
        # its state is watched for a while before one more click, and a field that had the
        # keyboard may take the first click for itself.
        for _ in range(2):
            if control["checked"] == wanted:
                break
            xdotool("mousemove", *at, "click", 1)
            time.sleep(args.wait)
            for _ in range(40):
                control = after_click() or control
                if control["checked"] == wanted:
                    break
                time.sleep(0.25)
            ident = control["id"]
            at = (control["x"] + control["width"] // 2, control["y"] + control["height"] // 2)
    if args.expect is None and wanted is None:
        return
    after = after_click()
    if after is None:
        sys.exit(f"xvfb_button: {args.name!r} is gone after the click")
    if args.expect is not None and after["text"] != args.expect:
        sys.exit(f"xvfb_button: after {args.name!r} the control reads {after['text']!r}, not {args.expect!r}")
    if wanted is not None and after.get("checked") != wanted:
        sys.exit(f"xvfb_button: {args.name!r} is still {'off' if wanted else 'on'} after the click")


if __name__ == "__main__":
    main()
