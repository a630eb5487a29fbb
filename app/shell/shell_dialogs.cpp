#include "app/shell/shell_dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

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

namespace {

// The extension of a filter's first pattern ("Presentation packet (*.zpk)" gives "zpk").
QString defaultSuffixOf(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9]+))"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

std::optional<QString> QtShellDialogs::chooseSaveFile(QWidget* parent, const QString& title, const QString& message,
                                                      const QString& proposedPath, const QString& filter) {
    QFileDialog panel(parent, title, proposedPath, filter);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    // "mystudy" is saved as "mystudy.zpk": a file of the type the panel was asked for.
    panel.setDefaultSuffix(defaultSuffixOf(filter));
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    if (!message.isEmpty()) {
        // The platform's own panel has no room for a message: Qt's panel shows it above its buttons.
        panel.setOption(QFileDialog::DontUseNativeDialog);
        if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
            auto* note = new QLabel(message, &panel);
            note->setObjectName(QStringLiteral("saveMessage"));
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
        }
        panel.setToolTip(message);
    }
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
