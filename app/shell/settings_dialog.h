#pragma once

// Settings: the language-model server the drafting cards and the packet's plain-language pass
// ask, and the address the Feedback tab sends to. Stored in the user's settings; nothing is
// contacted until a card asks or the user sends feedback.

#include <QDialog>

class QLabel;
class QLineEdit;

namespace zentra {

class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    QLineEdit* serverField() const { return server_; }
    QLineEdit* modelField() const { return model_; }
    // Writes the fields to the settings (the dialog's OK does this).
    void save();

private:
    void refreshNote();

    QLineEdit* server_ = nullptr;
    QLineEdit* model_ = nullptr;
    QLineEdit* feedback_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace zentra
