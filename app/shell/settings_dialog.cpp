#include "app/shell/settings_dialog.h"

#include "app/kit/cards.h"
#include "app/platform/language_model_server.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

namespace zentra {

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(14);
    auto* heading = new QLabel(QStringLiteral("Veritrace Intelligence"), this);
    heading->setFont(kitFont(15, QFont::DemiBold));
    column->addWidget(heading);
    auto* intro = new QLabel(QStringLiteral("The drafting cards explain results and draft Results paragraphs with a "
                                            "language-model server on this computer, such as a local llama.cpp or Ollama "
                                            "server with an OpenAI-compatible chat endpoint. Leave the address empty to "
                                            "turn them off."),
                             this);
    intro->setWordWrap(true);
    setSecondaryText(intro);
    column->addWidget(intro);

    QSettings settings;
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    server_ = new QLineEdit(settings.value(LanguageModelServerBackend::addressKey()).toString(), this);
    server_->setObjectName(QStringLiteral("serverField"));
    server_->setPlaceholderText(QStringLiteral("http://127.0.0.1:8080"));
    form->addRow(QStringLiteral("Server address"), server_);
    model_ = new QLineEdit(settings.value(LanguageModelServerBackend::modelKey()).toString(), this);
    model_->setObjectName(QStringLiteral("modelField"));
    model_->setPlaceholderText(QStringLiteral("the server's default model"));
    form->addRow(QStringLiteral("Model"), model_);
    column->addLayout(form);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("serverNote"));
    note_->setWordWrap(true);
    setSecondaryText(note_);
    column->addWidget(note_);
    connect(server_, &QLineEdit::textChanged, this, &SettingsDialog::refreshNote);
    refreshNote();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void SettingsDialog::refreshNote() {
    const QString address = server_->text().trimmed();
    if (address.isEmpty()) {
        note_->setText(QStringLiteral("No server is set: the drafting cards say so and send nothing."));
        return;
    }
    const QString reason = LanguageModelServerBackend(QUrl(address), model_->text()).unavailableReason();
    note_->setText(reason.isEmpty() ? QStringLiteral("Runs on this computer: nothing you draft is uploaded.") : reason);
}

void SettingsDialog::save() {
    QSettings settings;
    const QString address = server_->text().trimmed();
    if (address.isEmpty()) settings.remove(LanguageModelServerBackend::addressKey());
    else settings.setValue(LanguageModelServerBackend::addressKey(), address);
    const QString model = model_->text().trimmed();
    if (model.isEmpty()) settings.remove(LanguageModelServerBackend::modelKey());
    else settings.setValue(LanguageModelServerBackend::modelKey(), model);
}

}  // namespace zentra
