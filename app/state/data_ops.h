#pragma once

// What a data operation of the preparation cards did: a change made, the last change taken back
// (undo), a refusal (nothing changed) or nothing to do (the data did not change, as when a
// shortcut only ticks items), beside the sentence the card shows. Screens choose their banner
// from the outcome; the sentence may contain any variable name, so it is never searched.

#include <QString>

namespace zentra {

enum class DataOpOutcome { applied, reverted, refused, nothingToDo };

// Which change of the manage-variable card its last applied outcome was.
enum class VariableChange { renamed, deleted };

struct DataOpResult {
    DataOpOutcome outcome = DataOpOutcome::nothingToDo;
    QString message;

    bool applied() const { return outcome == DataOpOutcome::applied; }
    friend bool operator==(const DataOpResult&, const DataOpResult&) = default;
};

}  // namespace zentra
