#pragma once

// Writes an exported report to a file the user picks.

#include <QByteArray>
#include <QString>
#include <optional>

class QWidget;

namespace zentra::ReportSaver {

// Writes atomically: a failed write leaves any earlier file intact. Returns the message to
// show when the file could not be written, nothing on success.
std::optional<QString> writeFile(const QString& path, const QByteArray& bytes);

// Asks for a destination ("Export" save dialog, any file type) and writes the text as UTF-8.
// Cancelling writes nothing and returns nothing.
std::optional<QString> saveText(QWidget* parent, const QString& text, const QString& suggestedName);

}  // namespace zentra::ReportSaver
