#pragma once

// View data shared by the data screens' presenters: the text of a metric tile and of an
// evidence line, with the tint named rather than given as a colour so presenters stay free of
// the palette.

#include <QString>

namespace zentra {

struct TileText {
    QString title;
    QString value;
    QString detail;
    QString symbol;
    bool operator==(const TileText&) const = default;
};

// gray: an absent input (nothing to check), neither a finding nor a problem.
enum class LineTint { brand, orange, green, red, gray };

struct LineText {
    QString symbol;
    QString title;
    QString detail;
    LineTint tint = LineTint::brand;
    bool operator==(const LineText&) const = default;
};

}  // namespace zentra
