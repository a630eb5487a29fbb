#pragma once

// Settings: the appearance (applied to every window as soon as it is picked), in lab mode whether
// the recommendations panel opens on launch, the language-model server the drafting cards and the
// packet's plain-language pass ask, and the address the Feedback tab sends to. Stored in the
// user's settings; nothing is contacted until a card asks or the user sends feedback.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace zentra {

class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // `labMode` adds the "Lab mode" section.
    explicit SettingsDialog(QWidget* parent = nullptr, bool labMode = false);

    QLineEdit* serverField() const { return server_; }
    QLineEdit* modelField() const { return model_; }
    QComboBox* colorSchemePicker() const { return colorScheme_; }
    QCheckBox* adaptiveSurfacesToggle() const { return adaptive_; }
    // Null outside lab mode.
    QCheckBox* recommendationsOnLaunchToggle() const { return recommendationsOnLaunch_; }
    // Writes the fields to the settings (the dialog's OK does this).
    void save();

private:
    void refreshNote();
    void addAppearanceSections(bool labMode);

    QLineEdit* server_ = nullptr;
    QLineEdit* model_ = nullptr;
    QLineEdit* feedback_ = nullptr;
    QLabel* note_ = nullptr;
    QComboBox* colorScheme_ = nullptr;
    QCheckBox* adaptive_ = nullptr;
    QCheckBox* recommendationsOnLaunch_ = nullptr;
};

}  // namespace zentra
