#pragma once

// A file name offered in a save panel is built from a data set's name, which comes from outside
// (an imported file's name, a project, a survey package): it must name a file in the folder the
// panel shows, not one somewhere else or a hidden one.

#include <QString>

namespace zentra {

// `name` without path separators, control and format characters, line and paragraph separators
// and leading dots or blanks, cut to at most 200 bytes of UTF-8 on a character boundary (empty
// when nothing is left: the caller offers a name of its own and adds the suffix).
QString safeSuggestedFileName(const QString& name);

}  // namespace zentra
