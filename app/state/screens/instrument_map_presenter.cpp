/*
 * Turns the dataset's variables and the state's role lists into the instrument map, and the same
 * variables into the role guide. The map first counts the role lists, derives the tiles and the
 * readiness verdict from those counts, then pairs each variable with its scale classification by
 * name and builds one row from the two. Row building relies on the smaller functions here for the
 * badge, the hover text and the reliability rule. The guide needs just the variables and walks the
 * roles in a fixed order.
 */
#include "app/state/screens/instrument_map_presenter.h"

#include "app/state/studio_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zentra {

namespace {

// A variable with 15 value labels lists 12 of them and then "… 3 more"; one with exactly 12 gets
// no closing line.
constexpr std::size_t tooltipCodeLimit = 12;

bool isItemRoleKind(VariableKind kind) {
    return kind == VariableKind::psychometricItem || kind == VariableKind::testItem || kind == VariableKind::rubricItem;
}

// A code that is a decimal number as a whole (no sign other than "-", no spaces, finite).
std::optional<double> codeNumber(const std::string& code) {
    // from_chars ignores the locale and skips no leading spaces, so the same code reads the same
    // on every machine.
    double value = 0;
    const char* end = code.data() + code.size();
    const auto [ptr, ec] = std::from_chars(code.data(), end, value, std::chars_format::general);
    // The end check turns away partial reads such as "3a", and an empty code fails with an error.
    // "inf" and "nan" do parse, so they are dropped by the finite check; a NaN would also break
    // the ordering that sortedValueLabelCodes needs.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString joinedWarnings(const DataVariable& variable) {
    QStringList parts;
    for (const auto& warning : variable.warnings) parts << QString::fromStdString(warning);
    return parts.join(QLatin1Char(' '));
}

}  // namespace

namespace InstrumentMapPresenter {

// The thresholds are repeated one by one in roleReadinessText. Change both together, or a map that
// is not ready could end up with nothing to name after "Needs".
bool isAnalysisReady(const RoleListCounts& counts) {
    return counts.reliability >= 2 && counts.descriptives >= 1 && counts.outcomes >= 1 && counts.groupings >= 1;
}

QString roleReadinessText(const RoleListCounts& counts) {
    if (isAnalysisReady(counts)) return QStringLiteral("Descriptives, Cronbach, and ANOVA are ready");
    QStringList missing;
    // The order of these checks is the order of importance in the text, since just the first two
    // entries are used. With 1 reliability item, no descriptives, no outcomes and 2 groupings,
    // three parts are missing and the text is "Needs 2 reliability items and a descriptive field".
    if (counts.reliability < 2) missing << QStringLiteral("2 reliability items");
    if (counts.descriptives == 0) missing << QStringLiteral("a descriptive field");
    if (counts.outcomes == 0) missing << QStringLiteral("a dependent variable");
    if (counts.groupings == 0) missing << QStringLiteral("an independent group");
    // mid(0, 2) also accepts a list of one, in which case no "and" appears.
    return QStringLiteral("Needs ") + missing.mid(0, 2).join(QStringLiteral(" and "));
}

bool canJoinReliability(const DataVariable& variable) {
    // Item kinds pass even without a numeric summary; the conditions below apply to the other
    // kinds.
    if (isItemRoleKind(variable.assignedType)) return true;
    return variable.numericSummary.has_value() && variable.assignedType != VariableKind::administrative &&
           variable.assignedType != VariableKind::exclude;
}

std::vector<std::string> sortedValueLabelCodes(const std::map<std::string, std::string>& labels) {
    struct Keyed {
        std::optional<double> number;
        std::string code;
    };
    // The number is parsed once per code and kept beside it, so the comparisons during the sort do
    // no parsing.
    std::vector<Keyed> keyed;
    keyed.reserve(labels.size());
    for (const auto& entry : labels) keyed.push_back({codeNumber(entry.first), entry.first});
    // The codes "a", "10", "2" and "02" come out as "02", "2", "10", "a": numbers lead, 2 sorts
    // before 10 by value, and the two codes worth 2 are settled by their text. Map keys are
    // unique, so that last comparison never meets two equal codes.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.number.has_value() != b.number.has_value()) return a.number.has_value();
        // Past the line above, both sides have a number or neither has, so checking a alone is
        // enough before reading b.
        if (a.number && *a.number != *b.number) return *a.number < *b.number;
        return a.code < b.code;  // byte order of UTF-8 is code-point order
    });
    std::vector<std::string> codes;
    codes.reserve(keyed.size());
    // The strings are moved out, which leaves keyed unusable; it is not read again.
    for (auto& entry : keyed) codes.push_back(std::move(entry.code));
    return codes;
}

QString variableTooltip(const DataVariable& variable) {
    QStringList lines{QString::fromStdString(variable.name)};
    if (variable.label && !variable.label->empty()) lines << QString::fromStdString(*variable.label);
    if (variable.valueLabels && !variable.valueLabels->empty()) {
        const auto& labels = *variable.valueLabels;
        // The empty string becomes a blank line between the name and label above and the values
        // below.
        lines << QString() << QStringLiteral("Values:");
        const auto codes = sortedValueLabelCodes(labels);
        for (std::size_t i = 0; i < codes.size() && i < tooltipCodeLimit; ++i) {
            // at() finds every code because the codes were taken from the keys of this same map.
            lines << QString::fromStdString(codes[i]) + QStringLiteral(" = ") + QString::fromStdString(labels.at(codes[i]));
        }
        if (codes.size() > tooltipCodeLimit) {
            lines << QStringLiteral("\u2026 ") + QString::number(codes.size() - tooltipCodeLimit) + QStringLiteral(" more");
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// No classification means no badge, which differs from an unclear one: that gets the orange
// "Detected: Review".
std::optional<ScaleBadge> scaleBadge(const std::optional<ScaleItemClassification>& classification) {
    if (!classification) return std::nullopt;
    using C = ScaleItemClassification::Category;
    switch (classification->category) {
    case C::likelyScale: return ScaleBadge{QStringLiteral("Detected: Scale"), BadgeTint::brand};
    case C::likelyInformational: return ScaleBadge{QStringLiteral("Detected: Info"), BadgeTint::secondary};
    case C::likelyIDMetadata: return ScaleBadge{QStringLiteral("Detected: ID"), BadgeTint::secondary};
    case C::unclear: return ScaleBadge{QStringLiteral("Detected: Review"), BadgeTint::orange};
    }
    return std::nullopt;
}

InstrumentRow row(const DataVariable& variable, const std::optional<ScaleItemClassification>& classification) {
    InstrumentRow r;
    r.id = variable.id;
    r.name = QString::fromStdString(variable.name);
    // An empty label counts as no label. With neither a label nor a sample value the second line
    // stays empty.
    if (variable.label && !variable.label->empty()) r.secondLine = QString::fromStdString(*variable.label);
    else if (!variable.sampleValues.empty()) r.secondLine = QString::fromStdString(variable.sampleValues.front());
    r.badge = scaleBadge(classification);
    r.role = userVariableRole(variable.assignedType);
    r.scaleText = variable.scaleRange ? QString::fromStdString(variable.scaleRange->displayText()) : QStringLiteral("Not set");
    r.reliabilityIncluded = variable.includeInReliability;
    // Included and enabled are independent: a variable already marked for reliability keeps its
    // tick even if its kind no longer lets the box be changed.
    r.reliabilityEnabled = canJoinReliability(variable);
    r.descriptivesIncluded = variable.includeInDescriptives;
    r.warnings = joinedWarnings(variable);
    r.hasWarnings = !variable.warnings.empty();
    r.tooltip = variableTooltip(variable);
    return r;
}

InstrumentMapModel present(const StudioState& state) {
    RoleListCounts counts;
    counts.reliability = static_cast<std::int64_t>(state.reliabilityVariables().size());
    counts.descriptives = static_cast<std::int64_t>(state.descriptiveNumericVariables().size());
    counts.outcomes = static_cast<std::int64_t>(state.anovaOutcomeVariables().size());
    // The variables in the "Independent / group" role, counted as the variable types guide
    // counts them (items, which can also split groups, are counted as items there and here).
    counts.groupings = roleCounts(state.dataset().variables)[static_cast<std::size_t>(UserVariableRole::independent)];

    InstrumentMapModel model;
    model.tiles = {
        {QStringLiteral("Reliability items"), QString::number(counts.reliability), QStringLiteral("Selected for Cronbach alpha"),
         QStringLiteral("diamond.lefthalf.filled")},
        {QStringLiteral("Descriptives"), QString::number(counts.descriptives), QStringLiteral("Numeric fields included"),
         QStringLiteral("sum")},
        {QStringLiteral("Dependent variables"), QString::number(counts.outcomes), QStringLiteral("Numeric measures for ANOVA"),
         QStringLiteral("target")},
        {QStringLiteral("Independent groups"), QString::number(counts.groupings), QStringLiteral("Categorical predictors"),
         QStringLiteral("person.2")},
    };
    // The flag and the text come from the same counts as the tiles, so the three cannot disagree.
    model.ready = isAnalysisReady(counts);
    model.readinessText = roleReadinessText(counts);
    const auto& variables = state.dataset().variables;
    model.variablesTag = QString::number(variables.size()) + QStringLiteral(" variables");
    // The first classification of a name counts when two columns share it.
    std::map<std::string, const ScaleItemClassification*> byName;
    // emplace leaves an existing entry alone, which is what makes the first classification win.
    for (const auto& item : state.scaleClassifications()) byName.emplace(item.columnName, &item);
    model.rows.reserve(variables.size());
    for (const DataVariable& variable : variables) {
        // Matching is by name, so columns that share a name get the same badge, and a variable
        // without a classification gets none.
        const auto found = byName.find(variable.name);
        model.rows.push_back(row(variable, found == byName.end() ? std::nullopt
                                                                  : std::optional<ScaleItemClassification>(*found->second)));
    }
    return model;
}

}  // namespace InstrumentMapPresenter

namespace VariableTypesPresenter {

VariableTypesModel present(const std::vector<DataVariable>& variables) {
    VariableTypesModel model;
    // Counts are indexed by the role's enumerator value, so those values have to stay within the
    // array's five places.
    model.counts = roleCounts(variables);
    for (const UserVariableRole role : allUserVariableRoles()) {
        // The tile and the guide line are added in the same pass, which keeps both lists in the
        // same role order.
        model.tiles.push_back({title(role), QString::number(model.counts[static_cast<std::size_t>(role)]), detail(role),
                               symbol(role)});
        model.guide.push_back({symbol(role), title(role), guideText(role), LineTint::brand});
    }
    return model;
}

}  // namespace VariableTypesPresenter

}  // namespace zentra
