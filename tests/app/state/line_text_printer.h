#pragma once
// Readable failures for presenters' evidence lines, found by argument-dependent lookup. One
// definition for every test file, since unity builds put several of them in one translation unit.

#include "app/state/screens/screen_blocks.h"

#include <ostream>

namespace zentra {
inline void PrintTo(const LineText& line, std::ostream* os) {
    *os << '{' << line.symbol.toStdString() << " | " << line.title.toStdString() << " | " << line.detail.toStdString()
        << " | " << static_cast<int>(line.tint) << '}';
}
}  // namespace zentra
