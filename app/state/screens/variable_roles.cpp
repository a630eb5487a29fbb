/*
 * Maps between the five roles and the engine's ten variable kinds and supplies the texts shown for
 * each role. One table, indexed by role, answers the text lookups and gives the kind to store; a
 * second, indexed by kind, gives the role to show. Both depend on order, so a change to either
 * enum has to be carried into the tables here.
 */
#include "app/state/screens/variable_roles.h"

#include <cstddef>

namespace zentra {

namespace {

// One role with its stable raw key, its display texts, its symbol name and the kind that choosing
// it stores.
struct RoleRow {
    UserVariableRole role;
    const char* raw;
    const char* title;
    const char* detail;
    const char* symbol;
    VariableKind kind;
    const char* guide;
};

// The rows must stay in the enum's declaration order because rowOf indexes by the role's value:
// scaleItem has value 2 and so reads the third row.
constexpr std::array<RoleRow, 5> roleRows{{
    {UserVariableRole::outcome, "outcome", "Outcome", "A dependent variable, score, rating, or result.", "target",
     VariableKind::outcome,
     "Use this for the thing you are measuring or comparing, such as a test score, performance score, satisfaction "
     "score, or total scale score."},
    {UserVariableRole::independent, "independent", "Independent / group", "A group, demographic, condition, or predictor.",
     "person.2", VariableKind::grouping,
     "Use this for the thing that separates people into groups or predicts differences, such as gender, education, age "
     "group, role level, school, treatment, or tenure."},
    {UserVariableRole::scaleItem, "scaleItem", "Scale item",
     "An item that can join other items for Cronbach alpha or a total score.", "diamond.lefthalf.filled",
     VariableKind::psychometricItem,
     "Use this only for individual survey/test items that should combine into Cronbach alpha or a total score."},
    {UserVariableRole::openEnded, "openEnded", "Open-ended text", "Written response text, not a numeric stats field.",
     "text.quote", VariableKind::textResponse,
     "Use this for written responses. Veritrace keeps them visible but does not treat them as numeric stats fields."},
    {UserVariableRole::doNotAnalyze, "doNotAnalyze", "Do not analyze", "IDs, names, dates, or fields to leave out.",
     "xmark.seal", VariableKind::exclude,
     "Use this for IDs, names, dates, emails, or columns you want excluded from evidence screens."},
}};

// Indexed by the kind's declaration order: demographicBackground, status, psychometricItem,
// testItem, rubricItem, outcome, grouping, textResponse, administrative, exclude.
constexpr std::array<UserVariableRole, 10> roleOfKind{
    UserVariableRole::independent, UserVariableRole::independent, UserVariableRole::scaleItem,
    UserVariableRole::scaleItem,   UserVariableRole::scaleItem,   UserVariableRole::outcome,
    UserVariableRole::independent, UserVariableRole::openEnded,   UserVariableRole::doNotAnalyze,
    UserVariableRole::doNotAnalyze};

// There is no range check, so the role must be one of the five enumerators; a number cast from
// elsewhere could read past the table.
const RoleRow& rowOf(UserVariableRole role) { return roleRows[static_cast<std::size_t>(role)]; }

}  // namespace

const std::array<UserVariableRole, 5>& allUserVariableRoles() {
    static constexpr std::array<UserVariableRole, 5> roles{UserVariableRole::outcome, UserVariableRole::independent,
                                                           UserVariableRole::scaleItem, UserVariableRole::openEnded,
                                                           UserVariableRole::doNotAnalyze};
    return roles;
}

QString rawValue(UserVariableRole role) { return QString::fromLatin1(rowOf(role).raw); }

// The result comes from the role field of the matching row and not from its position, so this
// lookup does not depend on row order.
std::optional<UserVariableRole> userVariableRoleFromRawValue(const QString& raw) {
    for (const RoleRow& row : roleRows) {
        if (raw == QLatin1String(row.raw)) return row.role;
    }
    return std::nullopt;
}

QString title(UserVariableRole role) { return QString::fromUtf8(rowOf(role).title); }
QString detail(UserVariableRole role) { return QString::fromUtf8(rowOf(role).detail); }
QString symbol(UserVariableRole role) { return QString::fromLatin1(rowOf(role).symbol); }
VariableKind variableKind(UserVariableRole role) { return rowOf(role).kind; }
QString guideText(UserVariableRole role) { return QString::fromUtf8(rowOf(role).guide); }

// Finds the kind's position in allVariableKinds and uses it as the index into roleOfKind, so the
// two lists must run in the same order. A testItem at position 3 shows as scaleItem; choosing
// scaleItem again would store psychometricItem, so the trip from kind to role and back can change
// the kind.
UserVariableRole userVariableRole(VariableKind kind) {
    const auto& kinds = allVariableKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == kind) return roleOfKind[i];
    }
    // A kind that is not in the list is shown as left out of analysis.
    return UserVariableRole::doNotAnalyze;
}

// The braces start all five counts at zero, so an empty list gives five zeros. One outcome and two
// grouping variables give 1, 2, 0, 0, 0.
std::array<std::int64_t, 5> roleCounts(const std::vector<DataVariable>& variables) {
    std::array<std::int64_t, 5> counts{};
    for (const DataVariable& variable : variables) ++counts[static_cast<std::size_t>(userVariableRole(variable.assignedType))];
    return counts;
}

}  // namespace zentra
