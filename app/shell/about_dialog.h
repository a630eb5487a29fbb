#pragma once

// The About window: the brand mark, the product's name, its tagline and version, and where the
// user's data is. Return (or OK) closes it.

#include <QDialog>

namespace zentra {

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    // `liveLinkRunning`: a window's live link serves findings to a tablet right now.
    explicit AboutDialog(bool liveLinkRunning, QWidget* parent = nullptr);
};

}  // namespace zentra
