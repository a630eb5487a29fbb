#pragma once

// The five research roles the user chooses among on the instrument map. A role is never stored:
// choosing one writes its variable kind, and a stored kind is shown as the role it falls under,
// so the ten kinds of the engine collapse onto these five.

#include "core/model/data_variable.h"
#include "core/model/variable_kind.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

enum class UserVariableRole { outcome, independent, scaleItem, openEnded, doNotAnalyze };

// In menu order.
const std::array<UserVariableRole, 5>& allUserVariableRoles();

QString rawValue(UserVariableRole role);
// Exact, case-sensitive match of a raw value; no role for anything else.
std::optional<UserVariableRole> userVariableRoleFromRawValue(const QString& raw);

QString title(UserVariableRole role);
QString detail(UserVariableRole role);
QString symbol(UserVariableRole role);
// What choosing the role stores.
VariableKind variableKind(UserVariableRole role);
// The role that shows a stored kind.
UserVariableRole userVariableRole(VariableKind kind);

// How many variables each role holds, in role order: every variable counts under the one role
// its kind shows as, so the counts add up to the number of variables. The variable types guide
// shows them all and the instrument map its "Independent groups", so the two screens agree.
std::array<std::int64_t, 5> roleCounts(const std::vector<DataVariable>& variables);

// Its plain-language guidance on the variable types guide.
QString guideText(UserVariableRole role);

}  // namespace zentra
