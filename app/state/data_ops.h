#pragma once

// What a data operation of the preparation cards did: a change made, a refusal (nothing
// changed) or nothing to do, beside the sentence the card shows. Screens choose their banner
// from the outcome; the sentence may contain any variable name, so it is never searched.

#include <QString>

namespace zentra {

enum class DataOpOutcome { applied, refused, nothingToDo };

struct DataOpResult {
    DataOpOutcome outcome = DataOpOutcome::nothingToDo;
    QString message;

    bool applied() const { return outcome == DataOpOutcome::applied; }
    friend bool operator==(const DataOpResult&, const DataOpResult&) = default;
};

}  // namespace zentra
