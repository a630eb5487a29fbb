/*
 * Edits the stored preferences in two different ways. The appearance and lab controls act at once
 * through ShellAppearance, so Cancel does not take them back. The server, model and feedback
 * fields are only read from QSettings when the dialog is built and written by save() when OK is
 * pressed. A note under the server fields is recomputed as the address is typed.
 */
#include "app/shell/settings_dialog.h"

#include "app/kit/cards.h"
#include "app/platform/language_model_server.h"
#include "app/shell/shell_appearance.h"
#include "app/state/feedback_form.h"
#include "app/state/shell_preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

#include <utility>

namespace zentra {

namespace {

QLabel* settingsHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setFont(kitFont(15, QFont::DemiBold));
    return heading;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent, bool labMode) : QDialog(parent) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(14);
    // Needs the column layout installed above, because it fetches that layout from the dialog.
    // Calling it here also puts the appearance controls first.
    addAppearanceSections(labMode);
    column->addWidget(settingsHeading(QStringLiteral("Veritrace Intelligence"), this));
    auto* intro = new QLabel(QStringLiteral("The drafting cards explain results and draft Results paragraphs with a "
                                            "language-model server on this computer, such as a local llama.cpp or Ollama "
                                            "server with an OpenAI-compatible chat endpoint. Leave the address empty to "
                                            "turn them off."),
                             this);
    intro->setWordWrap(true);
    setSecondaryText(intro);
    column->addWidget(intro);

    // A key that was never stored reads as an empty string, so the field then shows its
    // placeholder.
    QSettings settings;
    auto* form = new QFormLayout();
    // Lets the line edits fill the dialog's width, where the style's default might keep them at
    // their hinted size.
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
    // Connected after note_ exists, since refreshNote() writes to it. The initial text was set
    // before this connection, so the call below produces the first note.
    connect(server_, &QLineEdit::textChanged, this, &SettingsDialog::refreshNote);
    refreshNote();

    column->addWidget(settingsHeading(QStringLiteral("Feedback"), this));
    auto* feedbackForm = new QFormLayout();
    feedbackForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    feedback_ = new QLineEdit(settings.value(FeedbackForm::kHostKey).toString(), this);
    feedback_->setObjectName(QStringLiteral("feedbackField"));
    feedback_->setPlaceholderText(QStringLiteral("https://feedback.example.org"));
    feedbackForm->addRow(QStringLiteral("Feedback address"), feedback_);
    column->addLayout(feedbackForm);
    auto* feedbackNote = new QLabel(QStringLiteral("Where the Feedback tab sends your message (https only). Empty: the tab "
                                                   "says feedback is not set up and sends nothing."),
                                    this);
    feedbackNote->setWordWrap(true);
    setSecondaryText(feedbackNote);
    column->addWidget(feedbackNote);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Stores before closing, so code that runs once the dialog returns already reads the new
    // values.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    // Drops the edits in the three text fields simply by never calling save().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void SettingsDialog::addAppearanceSections(bool labMode) {
    // The cast relies on the constructor having installed a QVBoxLayout; with no layout yet,
    // column would be null.
    auto* column = static_cast<QVBoxLayout*>(layout());
    const ShellPreferences stored = ShellPreferences::read();
    column->addWidget(settingsHeading(QStringLiteral("Appearance"), this));
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    colorScheme_ = new QComboBox(this);
    colorScheme_->setObjectName(QStringLiteral("colorSchemePicker"));
    // Each item carries the stored word as its data, apart from the label, so a label can be
    // reworded without touching saved preferences.
    for (const auto& [label, raw] : {std::pair{"System", "system"}, std::pair{"Light", "light"}, std::pair{"Dark", "dark"}})
        colorScheme_->addItem(QString::fromLatin1(label), QString::fromLatin1(raw));
    // A stored text that names no choice shows no choice (and, like "system", follows the
    // desktop) until the user picks one.
    colorScheme_->setCurrentIndex(colorScheme_->findData(stored.appearanceRaw));
    form->addRow(QStringLiteral("Color scheme"), colorScheme_);
    column->addLayout(form);
    // Stored and applied at once: every window, this one included, switches as the choice changes.
    connect(colorScheme_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) ShellAppearance::instance().setAppearanceRaw(colorScheme_->itemData(index).toString());
    });
    adaptive_ = new QCheckBox(QStringLiteral("Use adaptive Qt surfaces (Dark Mode)"), this);
    adaptive_->setObjectName(QStringLiteral("adaptiveSurfacesToggle"));
    // Set before the connection below, so showing the stored value does not count as a change by
    // the user.
    adaptive_->setChecked(stored.useAdaptiveSurfaces);
    connect(adaptive_, &QCheckBox::toggled, this, [](bool on) { ShellAppearance::instance().setUseAdaptiveSurfaces(on); });
    column->addWidget(adaptive_);
    // Outside lab mode the checkbox below is not created, so code that uses
    // recommendationsOnLaunch_ has to allow for that.
    if (!labMode) return;
    column->addWidget(settingsHeading(QStringLiteral("Lab mode"), this));
    recommendationsOnLaunch_ = new QCheckBox(QStringLiteral("Show recommendations panel on launch"), this);
    recommendationsOnLaunch_->setObjectName(QStringLiteral("recommendationsOnLaunchToggle"));
    recommendationsOnLaunch_->setChecked(stored.showRecommendationsOnLaunch);
    connect(recommendationsOnLaunch_, &QCheckBox::toggled, this,
            [](bool on) { ShellAppearance::instance().setShowRecommendationsOnLaunch(on); });
    column->addWidget(recommendationsOnLaunch_);
}

// Picks one of three notes: no address, the backend's reason for being unavailable, or the text
// for a usable server. The address is trimmed as in save(), so the note judges what OK would
// store.
void SettingsDialog::refreshNote() {
    const QString address = server_->text().trimmed();
    if (address.isEmpty()) {
        note_->setText(QStringLiteral("No server is set: the drafting cards say so and send nothing."));
        return;
    }
    // A temporary backend is built from the current fields just to ask for its reason; an empty
    // reason means it has no objection.
    const QString reason = LanguageModelServerBackend(QUrl(address), model_->text()).unavailableReason();
    note_->setText(reason.isEmpty() ? QStringLiteral("Runs on this computer: nothing you draft is uploaded.") : reason);
}

// Each field is trimmed, and a blank one removes its key instead of storing an empty text. A model
// typed as " abc " is stored as "abc", while one of spaces only clears the setting, so the next
// dialog shows the placeholder again.
void SettingsDialog::save() {
    QSettings settings;
    const QString address = server_->text().trimmed();
    if (address.isEmpty()) settings.remove(LanguageModelServerBackend::addressKey());
    else settings.setValue(LanguageModelServerBackend::addressKey(), address);
    const QString model = model_->text().trimmed();
    if (model.isEmpty()) settings.remove(LanguageModelServerBackend::modelKey());
    else settings.setValue(LanguageModelServerBackend::modelKey(), model);
    // Uses the same key the constructor reads, so the two must change together.
    const QString feedback = feedback_->text().trimmed();
    if (feedback.isEmpty()) settings.remove(FeedbackForm::kHostKey);
    else settings.setValue(FeedbackForm::kHostKey, feedback);
}

}  // namespace zentra
