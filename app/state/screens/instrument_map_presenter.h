#pragma once

// The instrument map and the variable types guide: the role summary with its readiness verdict,
// one row per variable with its role, scale, inclusion boxes, warnings and hover text, and the
// count of variables per role. Worked out from the window's state on every redraw; QtCore only.

#include "app/state/screens/screen_blocks.h"
#include "app/state/screens/variable_roles.h"
#include "core/model/data_variable.h"
#include "core/model/scale_item_classifier.h"
#include "core/model/uuid.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

class StudioState;


// The detected-scale badge under a variable's name.
enum class BadgeTint { brand, secondary, orange };
struct ScaleBadge {
    QString text;  // "Detected: Scale", ...
    BadgeTint tint = BadgeTint::brand;
    bool operator==(const ScaleBadge&) const = default;
};

struct InstrumentRow {
    Uuid id;
    QString name;
    QString secondLine;  // label, else the first sample value; empty for none
    std::optional<ScaleBadge> badge;
    UserVariableRole role = UserVariableRole::doNotAnalyze;
    QString scaleText;
    bool reliabilityIncluded = false;
    bool reliabilityEnabled = false;
    bool descriptivesIncluded = false;
    QString warnings;  // joined with single spaces
    bool hasWarnings = false;
    QString tooltip;
    bool operator==(const InstrumentRow&) const = default;
};

struct RoleListCounts {
    std::int64_t reliability = 0;
    std::int64_t descriptives = 0;
    std::int64_t outcomes = 0;
    std::int64_t groupings = 0;
};

struct InstrumentMapModel {
    std::vector<TileText> tiles;  // the four role-list counts
    bool ready = false;
    QString readinessText;
    QString variablesTag;  // "<n> variables"
    std::vector<InstrumentRow> rows;  // empty: the card shows its empty state
};

namespace InstrumentMapPresenter {

bool isAnalysisReady(const RoleListCounts& counts);
// "Descriptives, Cronbach, and ANOVA are ready", or "Needs " and the first two missing parts.
QString roleReadinessText(const RoleListCounts& counts);

// Whether the variable's reliability box can be ticked: an item kind, or a numeric field that
// is not left out of analysis.
bool canJoinReliability(const DataVariable& variable);

// Value-label codes in display order: codes that read as decimal numbers by value first (equal
// values by their text), then the others in code-point order. A strict total order, so the
// list is the same whatever order the labels came in.
std::vector<std::string> sortedValueLabelCodes(const std::map<std::string, std::string>& labels);
// The row's hover text: name, label, then up to 12 value labels and "… k more".
QString variableTooltip(const DataVariable& variable);

std::optional<ScaleBadge> scaleBadge(const std::optional<ScaleItemClassification>& classification);

InstrumentRow row(const DataVariable& variable, const std::optional<ScaleItemClassification>& classification);
InstrumentMapModel present(const StudioState& state);

}  // namespace InstrumentMapPresenter

// The variable types guide: one tile per role with its count, then the role's guidance.
struct VariableTypesModel {
    std::array<std::int64_t, 5> counts{};  // in role order; they sum to the variable count
    std::vector<TileText> tiles;
    std::vector<LineText> guide;
};

namespace VariableTypesPresenter {
VariableTypesModel present(const std::vector<DataVariable>& variables);
}

}  // namespace zentra
