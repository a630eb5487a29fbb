/*
 * Turns the field lists and the two stored names into the entries and current indexes of two
 * pickers, or into a lone warning when no numeric field is on offer.
 */
#include "app/state/screens/descriptives_setup_presenter.h"

namespace zentra::DescriptivesSetupPresenter {

namespace {

// Gives the position of the first entry whose tag equals the stored name exactly, case included;
// labels play no part in the match.
std::optional<int> indexOf(const std::vector<DescriptivesSetupEntry>& entries, const QString& tag) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].tag == tag) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace

DescriptivesSetupModel present(const std::vector<DataVariable>& descriptiveNumericVariables,
                               const std::vector<DataVariable>& groupingVariables, const QString& selectedVariableName,
                               const QString& selectedGroupName) {
    DescriptivesSetupModel model;
    // Leaving here keeps both entry lists empty and both indexes unset, even when grouping fields
    // exist.
    if (descriptiveNumericVariables.empty()) {
        model.showsWarning = true;
        model.warningTitle = QStringLiteral("No numeric fields");
        model.warningDetail = QStringLiteral("Mark numeric fields for descriptives in Variable Roles.");
        return model;
    }
    for (const DataVariable& v : descriptiveNumericVariables) {
        const QString name = QString::fromStdString(v.name);
        model.variableEntries.push_back({name, name});
    }
    // The empty tag stands for no split, so an empty stored group name selects index 0 and real
    // fields start at index 1.
    model.groupEntries.push_back({QStringLiteral("No grouping"), QString()});
    for (const DataVariable& v : groupingVariables) {
        const QString name = QString::fromStdString(v.name);
        model.groupEntries.push_back({name, name});
    }
    // A stored name that is not offered shows as no selection; it is never rewritten here.
    model.variableIndex = indexOf(model.variableEntries, selectedVariableName);
    model.groupIndex = indexOf(model.groupEntries, selectedGroupName);
    return model;
}

}  // namespace zentra::DescriptivesSetupPresenter
