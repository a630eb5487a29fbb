/*
 * Chooses the question by what the replacement would lose, and returns nothing when there is
 * nothing to ask about. The state is only read: the caller has to ask before it replaces the data,
 * and carry out the answer itself. Import and open test the report first and unsaved work second,
 * while the other two replacements test unsaved work alone.
 */
#include "app/state/shell_questions.h"

#include "app/state/studio_state.h"

namespace zentra {

namespace {

// Report text that is present but empty does not count. Whether the report has been saved plays no
// part, so import and open ask about a saved one too.
bool hasReport(const StudioState& state) {
    return !state.reportItems().isEmpty() || (state.reportRTFData() && !state.reportRTFData()->isEmpty());
}

}  // namespace

std::optional<ShellQuestion> replacementQuestion(const StudioState& state, DataReplacement replacement) {
    switch (replacement) {
    case DataReplacement::importFile:
        // The first match wins, so a state with both a report and unsaved data gets this one
        // question, not two in a row.
        if (hasReport(state)) {
            // Three values are given, so the cancel label stays "Cancel" and the question stays
            // marked destructive.
            return ShellQuestion{QStringLiteral("Import new data?"),
                                 QStringLiteral("Importing a new dataset clears the current report and staged findings. "
                                                "Save the report first if you want to keep it."),
                                 QStringLiteral("Import and clear report")};
        }
        if (state.hasUnsavedWork()) {
            return ShellQuestion{QStringLiteral("Import new data?"),
                                 QStringLiteral("Importing a new dataset replaces the current data, and its unsaved "
                                                "changes are lost. Save the project first if you want to keep them."),
                                 QStringLiteral("Import and replace data")};
        }
        return std::nullopt;
    case DataReplacement::openProject:
        if (hasReport(state)) {
            return ShellQuestion{QStringLiteral("Open a project?"),
                                 QStringLiteral("Opening a project replaces the current data and clears the current "
                                                "report and staged findings. Save the report first if you want to keep it."),
                                 QStringLiteral("Open and clear report")};
        }
        if (state.hasUnsavedWork()) {
            return ShellQuestion{QStringLiteral("Open a project?"),
                                 QStringLiteral("Opening a project replaces the current data, and its unsaved changes "
                                                "are lost. Save the project first if you want to keep them."),
                                 QStringLiteral("Open and replace data")};
        }
        return std::nullopt;
    case DataReplacement::reloadSample:
        // Nothing unsaved means no question, even when a report exists.
        if (!state.hasUnsavedWork()) return std::nullopt;
        return ShellQuestion{QStringLiteral("Reload the sample?"),
                             QStringLiteral("Reloading the sample replaces the current data and clears the report and "
                                            "staged findings. Save the project first if you want to keep them."),
                             QStringLiteral("Reload sample")};
    case DataReplacement::createDataset:
        if (!state.hasUnsavedWork()) return std::nullopt;
        return ShellQuestion{QStringLiteral("Create a new dataset?"),
                             QStringLiteral("Creating a new dataset replaces the current data and clears the report and "
                                            "staged findings. Save the project first if you want to keep them."),
                             QStringLiteral("Create new dataset")};
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new replacement kind lacks a case.
    return std::nullopt;
}

ShellQuestion resumeQuestion() {
    // The final false overrides the destructive default: confirming here brings work back, and it
    // is the other button that leaves it behind.
    return {QStringLiteral("Resume your last session?"),
            QStringLiteral("Your previous work was saved automatically. Resume where you left off, or start fresh."),
            QStringLiteral("Resume"), QStringLiteral("Start fresh"), false};
}

}  // namespace zentra
