#pragma once

// What the workspace shows in place of a screen that needs data while nothing is loaded: the
// screen's name, a sentence saying it needs a dataset, and three ways to get one (import a file,
// start a blank grid, open the example). It keeps no state: "Import…" and "Create…" post the
// window's "import" and "createDataset" actions, "Open example" goes through the window's import
// entry; either way unsaved work is asked about first.

#include <QWidget>

class QPushButton;

namespace zentra {

class CommandBus;
class ImportEntry;

class EmptyDataView final : public QWidget {
    Q_OBJECT
public:
    EmptyDataView(const QString& screenTitle, CommandBus& bus, ImportEntry* entry, QWidget* parent = nullptr);

    // The three row buttons, top to bottom (for tests).
    QPushButton* importButton() const { return buttons_[0]; }
    QPushButton* createButton() const { return buttons_[1]; }
    QPushButton* exampleButton() const { return buttons_[2]; }

private:
    QPushButton* buttons_[3] = {};
};

}  // namespace zentra
