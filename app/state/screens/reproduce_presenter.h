#pragma once

// The rows of the inspector's Reproduce tab: the method record of the current screen in words.
// Every row says what this window did, not what a method file could one day say: the missing-
// data handling of the screen's own analysis, and no claim that a file was written.

#include <QLocale>
#include <QString>

#include <vector>

namespace zentra {

class StudioState;

struct ReproduceRow {
    QString label;
    QString value;
    bool operator==(const ReproduceRow&) const = default;
};

namespace ReproducePresenter {

std::vector<ReproduceRow> rows(const StudioState& state, const QLocale& locale = QLocale());

}  // namespace ReproducePresenter

}  // namespace zentra
