#pragma once

// The modal pieces the shell shows: the importer's file panel, questions and alerts. The window
// reaches them through this interface so tests hand in a fake that answers at once and records
// what was shown.

#include "app/state/shell_questions.h"

#include <QString>

#include <optional>

class QWidget;

namespace zentra {

class ShellDialogs {
public:
    virtual ~ShellDialogs() = default;
    // One file to import; nothing when the panel was cancelled or failed.
    virtual std::optional<QString> chooseImportFile(QWidget* parent) = 0;
    // True when the user chose the question's confirm button.
    virtual bool ask(QWidget* parent, const ShellQuestion& question) = 0;
    // A message with one "OK" button.
    virtual void alert(QWidget* parent, const QString& title, const QString& message) = 0;
    // A file to save to, proposed as `proposedPath`; nothing when the panel was cancelled. A
    // window without a save panel (a test's fake dialogs) saves nothing.
    virtual std::optional<QString> chooseSaveFile(QWidget* parent, const QString& title, const QString& message,
                                                  const QString& proposedPath, const QString& filter) {
        (void)parent, (void)title, (void)message, (void)proposedPath, (void)filter;
        return std::nullopt;
    }
};

}  // namespace zentra
