// What the current screen works on, for its method record and the technical appendix.

#include "app/state/studio_state.h"

namespace zentra {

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

}  // namespace zentra
