/*
 * Derives the contents of two setup panels from the window's state and, for the nonparametric one,
 * writes the user's choices back. The reliability part only reads: it filters the variables to
 * candidates and looks up each one's marks by name. The nonparametric part ties every control to a
 * Field; fieldOf maps that to a member of the stored choices, so reading in valueOf and writing in
 * choose go through the same mapping. A write lowers npHasRun, and seeding has to follow the write
 * because the category choices depend on the group just stored.
 */
#include "app/state/screens/evidence_setup_presenter.h"

#include "app/state/screens/nonparametric_presenter.h"
#include "app/state/studio_state.h"

#include <cmath>

namespace zentra {

namespace ReliabilitySetupPresenter {

namespace {

// The three item kinds qualify by their assigned type alone, even without a numeric summary. Other
// variables need a numeric summary and must not be administrative or excluded.
bool canJoinReliability(const DataVariable& v) {
    const bool item = v.assignedType == VariableKind::psychometricItem || v.assignedType == VariableKind::testItem ||
                      v.assignedType == VariableKind::rubricItem;
    const bool numeric = v.numericSummary.has_value() && v.assignedType != VariableKind::administrative &&
                         v.assignedType != VariableKind::exclude;
    return item || numeric;
}

}  // namespace

QString flagButtonLabel(qsizetype excluded) {
    if (excluded == 1) return QStringLiteral("Flag removed item as unreliable");
    return QStringLiteral("Flag ") + QString::number(excluded) + QStringLiteral(" removed items as unreliable");
}

// The small addition makes up for binary rounding before the floor: 0.29 * 100 comes out just
// under 29 and would otherwise print as 28%. It is far too small to lift a real fraction, so
// 0.6499 still gives 64%.
QString percentLabel(double value) {
    return QString::number(static_cast<long long>(std::floor(value * 100.0 + 1e-9))) + QStringLiteral("%");
}

// The match is case-sensitive, so a creation message that reports success has to keep the
// lowercase word.
bool messageIsSuccess(const QString& message) { return message.contains(QStringLiteral("added")); }

Model present(const StudioState& state) {
    Model model;
    qsizetype included = 0;
    for (const auto& v : state.dataset().variables) {
        if (!canJoinReliability(v)) continue;
        ItemRow row;
        row.name = QString::fromStdString(v.name);
        row.id = v.id;
        row.included = v.includeInReliability;
        // Flagged and reversed marks are looked up by name, not by id, so they follow the name
        // text of the variable.
        row.flagged = state.unreliableItemNames().contains(row.name);
        // The range is tested before its ends are read, since a variable may have none. A row left
        // out of the scale gets no reverse control even when its range is complete, though its
        // reversed mark is still filled in below.
        row.showReverse = row.included && v.scaleRange && v.scaleRange->minimum && v.scaleRange->maximum;
        row.reversed = state.reverseCodedItemNames().contains(row.name);
        if (row.included) ++included;
        model.rows.push_back(row);
    }
    model.countText = QString::number(included) + QStringLiteral(" selected");
    // Only scale items taken out of the scale can be flagged, not every candidate left out.
    const qsizetype removed = state.removedScaleItemNames().size();
    if (removed > 0) model.flagButton = flagButtonLabel(removed);
    // Counts the state's own reliability variables rather than the included rows above; the label
    // and this condition come from separate sources.
    model.canCreateScore = state.reliabilityVariables().size() >= 2;
    return model;
}

}  // namespace ReliabilitySetupPresenter

namespace NonparametricSetupPresenter {

namespace {

QStringList namesOf(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const auto& v : variables) names << QString::fromStdString(v.name);
    return names;
}

// The nonparametric choice a single-variable control writes.
QString NonparametricChoices::* fieldOf(Field field) {
    switch (field) {
    case Field::outcome: return &NonparametricChoices::npOutcome;
    case Field::group: return &NonparametricChoices::npGroup;
    case Field::g1: return &NonparametricChoices::npG1;
    case Field::g2: return &NonparametricChoices::npG2;
    case Field::before: return &NonparametricChoices::npBefore;
    case Field::after: return &NonparametricChoices::npAfter;
    case Field::rowCat: return &NonparametricChoices::npRowCat;
    case Field::colCat: return &NonparametricChoices::npColCat;
    case Field::gofVar: return &NonparametricChoices::npGoFVar;
    // The Friedman items are a set of names, not one string, so no member pointer fits. Callers
    // must test for null before using the result.
    case Field::friedmanItems: return nullptr;
    }
    return nullptr;
}

// Options double as labels here because a field name is both stored and shown. The flag passed as
// reseed is only recorded; it takes effect when handed back to choose.
Control variable(const StudioState& s, const QString& caption, Field field, const QStringList& options, bool reseed = false) {
    Control c;
    c.caption = caption;
    c.field = field;
    c.options = options;
    c.labels = options;
    c.value = valueOf(s, field);
    c.reseed = reseed;
    return c;
}

// Offers the categories of the grouping variable currently stored, so the list is out of date once
// npGroup changes and the model must be built again. The stored option is the bare category while
// the label adds its count: "Female" with 52 cases shows as "Female (n=52)".
Control category(const StudioState& s, const QString& caption, Field field) {
    Control c;
    c.caption = caption;
    c.field = field;
    for (const auto& cat : s.npCategories(s.npGroup())) {
        c.options << cat.value;
        c.labels << cat.value + QStringLiteral(" (n=") + QString::number(cat.n) + QStringLiteral(")");
    }
    c.value = valueOf(s, field);
    return c;
}

}  // namespace

// Gives an empty string for friedmanItems, whose picks travel in Control::checked instead.
QString valueOf(const StudioState& state, Field field) {
    const auto member = fieldOf(field);
    return member ? state.nonparametric().*member : QString();
}

Model present(const StudioState& s) {
    Model model;
    const NPTest test = s.npTest();
    model.title = NonparametricPresenter::title(test);
    model.runLabel = QStringLiteral("Run ") + model.title;
    const QStringList numeric = namesOf(s.numericVariables());
    const QStringList grouping = namesOf(s.anovaGroupingVariables());
    switch (test) {
    case NPTest::mannWhitney:
        // Grouping is the one control that asks for reseeding, because the two category pickers
        // after it draw on the group it writes.
        model.controls = {variable(s, QStringLiteral("OUTCOME (numeric)"), Field::outcome, numeric),
                          variable(s, QStringLiteral("GROUPING"), Field::group, grouping, true),
                          category(s, QStringLiteral("GROUP 1"), Field::g1), category(s, QStringLiteral("GROUP 2"), Field::g2)};
        break;
    case NPTest::wilcoxon:
        model.controls = {variable(s, QStringLiteral("BEFORE (numeric)"), Field::before, numeric),
                          variable(s, QStringLiteral("AFTER (numeric)"), Field::after, numeric)};
        break;
    case NPTest::kruskalWallis:
        // Writes the same npOutcome and npGroup as Mann-Whitney, so picks carry over between the
        // two tests. With no category pickers here, the grouping control does not ask for a
        // reseed.
        model.controls = {variable(s, QStringLiteral("OUTCOME (numeric)"), Field::outcome, numeric),
                          variable(s, QStringLiteral("GROUPING"), Field::group, grouping)};
        break;
    case NPTest::friedman: {
        Control c;
        c.caption = QStringLiteral("REPEATED-MEASURE ITEMS (3+)");
        c.field = Field::friedmanItems;
        c.options = numeric;
        c.labels = numeric;
        c.checked = s.npFriedmanItems();
        model.controls = {c};
        break;
    }
    case NPTest::chiSquare:
    case NPTest::fisher:
        model.controls = {variable(s, QStringLiteral("ROW CATEGORY"), Field::rowCat, grouping),
                          variable(s, QStringLiteral("COLUMN CATEGORY"), Field::colCat, grouping)};
        break;
    case NPTest::goodnessOfFit: {
        Control c = variable(s, QStringLiteral("CATEGORICAL FIELD"), Field::gofVar, grouping);
        c.note = QStringLiteral("Tested against equal expected proportions across categories.");
        model.controls = {c};
        break;
    }
    case NPTest::mcnemar:
        // Shares npBefore and npAfter with Wilcoxon but also offers grouping fields, so a name
        // picked here may be absent from Wilcoxon's numeric list.
        model.controls = {variable(s, QStringLiteral("BEFORE (binary)"), Field::before, numeric + grouping),
                          variable(s, QStringLiteral("AFTER (binary)"), Field::after, numeric + grouping)};
        break;
    }
    return model;
}

void choose(StudioState& state, Field field, const QString& value, bool reseed) {
    const auto member = fieldOf(field);
    // Picking the current value again does nothing: the has-run flag stays up and no reseeding
    // happens. The null test also keeps friedmanItems out; those go through setFriedmanItem.
    if (!member || state.nonparametric().*member == value) return;
    state.nonparametric.edit([&](NonparametricChoices& choices) { choices.*member = value; });
    state.npHasRun.set(false);
    if (reseed) {
        state.npSeed();
    }
}

// Unlike choose, this lowers the has-run flag on every call, even when the name was already in the
// requested state.
void setFriedmanItem(StudioState& state, const QString& name, bool on) {
    state.npFriedmanItems.edit([&](QSet<QString>& items) {
        if (on) items.insert(name);
        else items.remove(name);
    });
    state.npHasRun.set(false);
}

// Finds out whether seeding mattered by building the model before and after it and comparing the
// bound values and checks. Only controls of the current test appear in the model, so a seeded
// choice belonging to another test leaves the flag alone, as do changes in options or labels.
void seedOnShow(StudioState& state) {
    const Model before = present(state);
    state.npSeed();
    const Model after = present(state);
    bool changed = false;
    for (size_t i = 0; i < before.controls.size() && i < after.controls.size(); ++i) {
        if (before.controls[i].value != after.controls[i].value || before.controls[i].checked != after.controls[i].checked)
            changed = true;
    }
    if (changed) state.npHasRun.set(false);
}

}  // namespace NonparametricSetupPresenter
}  // namespace zentra
