#include "app/shell/shell_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zentra {

QStringList importNameFilters() {
    return {QStringLiteral("Data files (*.csv *.txt *.tsv *.xlsx *.numbers *.sav *.dta *.ordo *.ordofield)"),
            QStringLiteral("All files (*)")};
}

std::optional<QString> QtShellDialogs::chooseImportFile(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Import Data"), QString(),
                                                      importNameFilters().join(QStringLiteral(";;")));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtShellDialogs::chooseSaveFile(QWidget* parent, const QString& title, const QString& message,
                                                      const QString& proposedPath, const QString& filter) {
    QFileDialog panel(parent, title, proposedPath, filter);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    panel.setToolTip(message);
    panel.selectFile(proposedPath);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    QString path = panel.selectedFiles().constFirst();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

bool QtShellDialogs::ask(QWidget* parent, const ShellQuestion& question) {
    QMessageBox box(parent);
    box.setIcon(question.destructive ? QMessageBox::Warning : QMessageBox::Question);
    box.setWindowTitle(question.title);
    box.setText(question.title);
    box.setInformativeText(question.message);
    QPushButton* confirm = box.addButton(question.confirmLabel,
                                         question.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(question.cancelLabel, QMessageBox::RejectRole);
    // Enter never throws work away: it picks the safe answer of a destructive question.
    box.setDefaultButton(question.destructive ? cancel : confirm);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == confirm;
}

void QtShellDialogs::alert(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(message);
    box.setTextFormat(Qt::PlainText);  // shown verbatim: file names may hold markup characters
    box.addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box.exec();
}

}  // namespace zentra
