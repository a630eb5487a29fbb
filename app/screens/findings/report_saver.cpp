/*
 * Saves report text by way of QSaveFile: saveText asks for the destination, encodes the text and
 * hands the bytes to writeFile, whose result it returns unchanged. An empty result from saveText
 * therefore means either written or cancelled.
 */
#include "app/screens/findings/report_saver.h"

#include <QFileDialog>
#include <QSaveFile>

namespace zentra::ReportSaver {

std::optional<QString> writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The tests run in order and stop at the first failure; a short write skips commit, so
    // QSaveFile drops its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Export failed: ") + file.errorString();
    return std::nullopt;
}

std::optional<QString> saveText(QWidget* parent, const QString& text, const QString& suggestedName) {
    QFileDialog dialog(parent, QStringLiteral("Export"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return writeFile(dialog.selectedFiles().first(), text.toUtf8());
}

}  // namespace zentra::ReportSaver
