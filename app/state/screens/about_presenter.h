#pragma once

// The About window's texts.

#include <QString>

namespace zentra {

struct AboutTexts {
    QString name;
    QString tagline;
    QString version;   // "Version " and the application's version
    QString locality;  // where the user's data is
};

// While a window's live link serves its findings to a tablet, the data does not stay on this
// computer, and the window says what happens instead.
AboutTexts aboutTexts(bool liveLinkRunning);

}  // namespace zentra
