#pragma once

// The lab's recommendations panel: the fixed list of what makes Zentra behave like a native Linux
// desktop application, each row with its status. Read-only; "Done" closes it.

#include <QDialog>

namespace zentra {

class RecommendationsPanel final : public QDialog {
    Q_OBJECT
public:
    explicit RecommendationsPanel(QWidget* parent = nullptr);
};

}  // namespace zentra
