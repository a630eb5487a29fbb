#pragma once

// The sheet in which pasted tabular text is checked and edited before it is imported. It only
// edits the text and reports the choice; parsing and every message belong to the window state.

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace zentra {

class ZentraPasteDataSheet final : public QDialog {
    Q_OBJECT
public:
    explicit ZentraPasteDataSheet(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    // Every change of the text, so the page keeps it whichever way the sheet closes.
    void textEdited(const QString& text);
    void importRequested();

private:
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace zentra
