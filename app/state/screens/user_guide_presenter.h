#pragma once

// The fixed texts of the User Guide screen: a header, four numbered step cards, the keyboard
// shortcuts and the principles. Written for the Linux desktop (Ctrl shortcuts, "this computer").

#include <QString>
#include <vector>

namespace zentra {

struct GuideLine {
    QString symbol;
    QString title;
    QString detail;
    bool warning = false;  // tinted orange instead of the brand blue
    bool operator==(const GuideLine&) const = default;
};

struct GuideShortcut {
    QString keys;
    QString description;
};

struct GuideCard {
    QString title;
    QString tag;
    std::vector<GuideLine> lines;          // empty for the shortcuts card
    std::vector<GuideShortcut> shortcuts;  // only the shortcuts card
};

struct UserGuideModel {
    QString eyebrow;
    QString title;
    QString subtitle;
    std::vector<GuideCard> cards;
};

const UserGuideModel& userGuide();

}  // namespace zentra
