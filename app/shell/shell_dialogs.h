#pragma once

// The window's own dialogs: Qt's file panel and message boxes behind the ShellDialogs interface.

#include "app/screens/shared/shell_dialogs.h"

#include <QStringList>

namespace zentra {

QStringList importNameFilters();

// QFileDialog and QMessageBox.
class QtShellDialogs final : public ShellDialogs {
public:
    std::optional<QString> chooseImportFile(QWidget* parent) override;
    bool ask(QWidget* parent, const ShellQuestion& question) override;
    void alert(QWidget* parent, const QString& title, const QString& message) override;
    std::optional<QString> chooseSaveFile(QWidget* parent, const QString& title, const QString& message,
                                          const QString& proposedPath, const QString& filter) override;
};

}  // namespace zentra
