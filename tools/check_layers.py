#!/usr/bin/env python3
"""Fails when a file of the application includes a layer it must not use.

The layers and what each may include (besides itself, core/ and Qt):
  report   -
  state    report
  kit      -
  platform state, report
  screens  state, kit, report
  review   state, report
  shell    every layer
Inside state, the window state (app/state/*.{h,cpp}) does not include the presenters of
app/state/screens/, which build on it. And app/state/studio_state.h, which nearly every file of
the application includes, takes from the engine only the records of core/model: an edit of an
analysis header then rebuilds the files that use that analysis, not the whole application.
"""
import pathlib
import re
import sys

ALLOWED = {
    "report": set(),
    "state": {"report"},
    "kit": set(),
    "platform": {"state", "report"},
    "screens": {"state", "kit", "report"},
    "review": {"state", "report"},
    "shell": {"report", "state", "kit", "platform", "screens", "review"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"app/([a-z_]+)/([^"]*)"', re.M)
ENGINE_INCLUDE = re.compile(r'^\s*#\s*include\s+"core/([a-z_]+)/([^"]*)"', re.M)
# Headers included nearly everywhere: from the engine they include core/model only.
ENGINE_MODEL_ONLY = {"state/studio_state.h"}


def main(root: pathlib.Path) -> int:
    faults = []
    app = root / "app"
    for path in sorted(app.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == app:
            continue
        rel = path.relative_to(app)
        layer = rel.parts[0]
        if layer not in ALLOWED:
            faults.append(f"app/{rel}: folder '{layer}' is no known layer")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for used, rest in INCLUDE.findall(text):
            if used != layer and used not in ALLOWED[layer]:
                faults.append(f"app/{rel}: the {layer} layer includes app/{used}/{rest}")
            if (layer == "state" and used == "state" and len(rel.parts) == 2
                    and rest.startswith("screens/")):
                faults.append(f"app/{rel}: the window state includes its presenter app/state/{rest}")
        if rel.as_posix() in ENGINE_MODEL_ONLY:
            for folder, rest in ENGINE_INCLUDE.findall(text):
                if folder != "model":
                    faults.append(f"app/{rel}: includes the engine header core/{folder}/{rest} (only core/model may be included)")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layer order")
        return 1
    print("app layers: every include follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
