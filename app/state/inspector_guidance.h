#pragma once

// The fixed methodological guidance of the inspector's Guide pane: per analysis screen a tip, a
// few guardrails and a short checklist. Pure constant data; screens without an entry of their
// own share the default one.

#include "app/state/studio_screen.h"

#include <QString>
#include <vector>

namespace zentra {

struct GuidanceRow {
    QString symbol;  // icon name
    QString title;
    QString detail;
    bool operator==(const GuidanceRow&) const = default;
};

struct ScreenGuidance {
    QString tip;
    std::vector<GuidanceRow> guardrails;  // under "METHODOLOGICAL GUARDRAILS"
    std::vector<QString> checks;          // under "BEFORE CONTINUING"
};

// Never fails: every screen has guidance. The returned entry lives for the whole run.
const ScreenGuidance& guidanceFor(StudioScreen screen);

}  // namespace zentra
