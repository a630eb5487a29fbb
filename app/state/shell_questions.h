#pragma once

// The questions the window asks before it replaces the working data or brings back a session,
// decided from the state alone so they are tested without a display. The shell shows them as
// dialogs; a question that returns nothing means "go ahead without asking".

#include <QString>

#include <optional>

namespace zentra {

class StudioState;

struct ShellQuestion {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("Cancel");
    bool destructive = true;  // the confirm button throws work away

    friend bool operator==(const ShellQuestion&, const ShellQuestion&) = default;
};

// What is about to take the working data set's place.
enum class DataReplacement { importFile, reloadSample, createDataset, openProject };

// Importing and opening a project clear the report: they ask while report text or staged
// findings exist, and otherwise while the data holds unsaved changes. Reloading the sample and creating a blank
// dataset ask while anything unsaved (data, roles, staged findings, report text) would be lost.
std::optional<ShellQuestion> replacementQuestion(const StudioState& state, DataReplacement replacement);

// "Resume your last session?": confirm resumes the autosave, cancel starts fresh.
ShellQuestion resumeQuestion();

}  // namespace zentra
