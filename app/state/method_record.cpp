// What the current screen works on, and its method record for the inspector and the technical
// appendix.

#include "app/state/studio_state.h"

#include "core/model/engine_version.h"
#include "core/model/method_file.h"

#include <algorithm>
#include <chrono>

namespace zentra {

// Puts the analyzed variable before its grouping variable. A screen without a case gives an empty
// list, as does a listed one with nothing selected. activeMethodFile copies the names into the
// record in this order.
QStringList StudioState::activeVariablesUsed() const {
    QStringList names;
    const auto add = [&names](const std::optional<DataVariable>& variable) {
        if (variable) names.append(QString::fromStdString(variable->name));
    };
    switch (selection()) {
    case StudioScreen::scalesReliability:
        for (const auto& variable : reliabilityVariables()) names.append(QString::fromStdString(variable.name));
        break;
    case StudioScreen::descriptives:
        add(selectedDescriptiveVariable());
        add(selectedDescriptiveGroupingVariable());
        break;
    case StudioScreen::groupPatterns:
        add(selectedANOVAOutcomeVariable());
        add(selectedANOVAGroupingVariable());
        break;
    default: break;
    }
    return names;
}

QString StudioState::missingDataHandling() const {
    switch (selection()) {
    case StudioScreen::scalesReliability:
        // No default here, so a compiler that checks enum switches can point out a newly added
        // rule.
        switch (reliabilityMissingDataRule()) {
        case ReliabilityMissingDataRule::listwiseDeletion: return QStringLiteral("listwise deletion");
        case ReliabilityMissingDataRule::availableItemMean: return QStringLiteral("available-item mean");
        case ReliabilityMissingDataRule::excludeIfMissingMoreThanThreshold:
            return QStringLiteral("exclude case if missing more than threshold");
        }
        break;
    case StudioScreen::descriptives: {
        // Each variable is summarised over its own non-missing values: no case is dropped for a
        // gap in another variable.
        QString text = QStringLiteral("available cases per variable");
        // With 95 filled cells for a variable "age" in 100 rows, this adds "(age: n = 95 of 100)".
        // Without a selected variable the count is left out.
        if (const auto variable = selectedDescriptiveVariable()) {
            const auto cells = dataset().numericValues(variable->name);
            const auto n = std::count_if(cells.begin(), cells.end(), [](const auto& cell) { return cell.has_value(); });
            text += QStringLiteral(" (") + QString::fromStdString(variable->name) + QStringLiteral(": n = ") +
                    QString::number(n) + QStringLiteral(" of ") + QString::number(dataset().rowCount()) + u')';
        }
        if (selectedDescriptiveGroupingVariable()) text += QStringLiteral("; rows without a group are left out of the groups");
        return text;
    }
    default: break;
    }
    return QStringLiteral("none (no analysis on this screen)");
}

MethodFile StudioState::activeMethodFile() const {
    // When firstExistingName yields nothing, the option is recorded as an empty string; its key
    // stays in the record.
    const auto nameIn = [](const std::vector<DataVariable>& candidates, const QString& name) {
        return firstExistingName(name, candidates).value_or(QString()).toStdString();
    };
    QStringList reverseCoded(reverseCodedItemNames().begin(), reverseCodedItemNames().end());
    // Plain text order, so q10 comes before q2.
    std::sort(reverseCoded.begin(), reverseCoded.end());
    const auto groupings = anovaGroupingVariables();

    MethodFile record;
    // Each call draws a new id, so two records of an unchanged screen still differ.
    record.id = Uuid::random();
    record.analysisType = methodName(selection()).toStdString();
    for (const auto& name : activeVariablesUsed()) record.variablesUsed.push_back(name.toStdString());
    record.missingDataRule = missingDataHandling().toStdString();
    // Written in full whichever screen is current, so the ANOVA choices also appear in a
    // descriptives record. Completion has two fixed decimals: 0.8 becomes "0.80".
    record.options = {
        {"screen", title(selection()).toStdString()},
        {"scale_score", scaleScoreMethod() == ScaleScoreMethod::sum ? "sum" : "mean"},
        {"minimum_item_completion", QString::number(minimumItemCompletion(), 'f', 2).toStdString()},
        {"reverse_coded_items", reverseCoded.join(QStringLiteral(", ")).toStdString()},
        {"transformation_count", std::to_string(transformationLog().size())},
        {"descriptive_variable", selectedDescriptiveVariableName().toStdString()},
        {"descriptive_group", nameIn(groupings, selectedDescriptiveGroupName())},
        {"anova_outcome", nameIn(anovaOutcomeVariables(), selectedANOVAOutcomeName())},
        {"anova_group", nameIn(groupings, selectedANOVAGroupName())},
    };
    // A supplied clock lets the caller control the timestamp; otherwise system time is used.
    // Milliseconds since the epoch name the same instant in any time zone, so a clock reporting
    // local time does not shift the record.
    const QDateTime now = services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
    record.timestamp = DateTime{std::chrono::milliseconds{now.toMSecsSinceEpoch()}};
    record.engineVersion = std::string(VeritraceEngine::version);
    return record;
}

// The title doubles as the key by which staging and the staged check find a screen's note, so both
// build it here. With a changed wording, a note staged under the old title would no longer be
// found, and staging would append a second item.
QString StudioState::researcherNoteTitle(StudioScreen screen) {
    return QStringLiteral("Researcher Notes: ") + title(screen);
}

void StudioState::stageResearcherNote(StudioScreen screen) {
    const QString note = researcherNotes().value(rawValue(screen)).trimmed();
    // A blank note stages nothing and leaves an item staged earlier as it was.
    if (note.isEmpty()) return;
    const QString noteTitle = researcherNoteTitle(screen);
    const auto& items = reportItems();
    const auto found = std::find_if(items.begin(), items.end(), [&](const ReportItem& item) { return item.title == noteTitle; });
    if (found != items.end()) {
        // The edit gets an index, not the iterator, because writing to the list may detach it and
        // invalidate iterators. Only the text is replaced, so the item keeps its place and its
        // other fields.
        const auto at = found - items.begin();
        reportItems.edit([&](QList<ReportItem>& list) { list[at].apaSummary = note; });
        return;
    }
    ReportItem item;
    item.title = noteTitle;
    item.apaSummary = note;
    reportItems.edit([&](QList<ReportItem>& list) { list.append(std::move(item)); });
}

bool StudioState::researcherNoteIsStaged(StudioScreen screen) const {
    // Trimmed as in stageResearcherNote, so extra outer spaces still count as staged, while a
    // change to the text itself gives false until it is staged again.
    const QString note = researcherNotes().value(rawValue(screen)).trimmed();
    if (note.isEmpty()) return false;
    const QString noteTitle = researcherNoteTitle(screen);
    return std::any_of(reportItems().begin(), reportItems().end(), [&](const ReportItem& item) {
        return item.title == noteTitle && item.apaSummary == note;
    });
}

}  // namespace zentra
