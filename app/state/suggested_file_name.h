#pragma once

// A file name offered in a save panel is built from a data set's name, which comes from outside
// (an imported file's name, a project, a survey package): it must name a file in the folder the
// panel shows, not one somewhere else or a hidden one.

#include <QString>

namespace zentra {

// `name` without path separators, control characters and leading dots or blanks (empty when
// nothing is left: the caller offers a name of its own).
QString safeSuggestedFileName(const QString& name);

}  // namespace zentra
