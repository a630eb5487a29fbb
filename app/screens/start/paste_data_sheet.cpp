/*
 * Builds a modal dialog around one plain-text editor that is filled with the text handed in. Edits
 * made after construction run through a single lambda, which re-checks whether the text can be
 * imported and passes the new text out as a signal. The buttons only close the dialog with a
 * result; Import also announces the request first. Nothing is parsed or stored here beyond the
 * editor's own content.
 */
#include "app/screens/start/paste_data_sheet.h"

#include "app/kit/cards.h"
#include "app/screens/start/start_theme.h"
#include "app/state/screens/start_page_presenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

ZentraPasteDataSheet::ZentraPasteDataSheet(const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("pasteDataSheet"));
    setWindowTitle(QStringLiteral("Paste data"));
    setModal(true);
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Paste data"), this);
    title->setFont(StartFonts::title2(QFont::Bold));
    auto* help = new QLabel(QStringLiteral("Copy rows from Excel, Google Sheets, or a web table, then paste here. "
                                           "Zentra detects commas or tabs."),
                            this);
    help->setObjectName(QStringLiteral("pasteHelp"));
    help->setFont(StartFonts::subheadline());
    help->setWordWrap(true);
    setSecondaryText(help);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("pasteEditor"));
    editor_->setFont(kitDigitsFont(12));
    editor_->setMinimumHeight(220);
    // Without wrapping, one pasted row stays on one visual line, so rows and their separators can
    // be checked by eye.
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setPlainText(text);
    editor_->setAccessibleName(QStringLiteral("Pasted data"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // QDialog makes its push buttons auto-default, so Enter could press one of them; both buttons
    // opt out.
    cancel_->setAutoDefault(false);
    import_ = new QPushButton(QStringLiteral("Import"), this);
    import_->setAutoDefault(false);
    import_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                          " padding: 5px 16px; }"
                                          "QPushButton:disabled { background: %2; color: %3; }")
                               .arg(Palette::veritraceBlue().name(), StartColors::primary(this, 0.12).name(QColor::HexArgb),
                                    StartColors::primary(this, 0.4).name(QColor::HexArgb)));
    buttons->addWidget(cancel_);
    buttons->addWidget(import_);
    column->addWidget(title);
    column->addWidget(help);
    column->addWidget(editor_, 1);
    column->addLayout(buttons);

    const auto update = [this] {
        import_->setEnabled(canImportPastedText(editor_->toPlainText()));
        emit textEdited(editor_->toPlainText());
    };
    connect(editor_, &QPlainTextEdit::textChanged, this, update);
    // The initial text was set before the connection above existed, so the lambda has not run for
    // it. The button state is therefore set by hand, and textEdited is not emitted for text the
    // caller already has.
    import_->setEnabled(canImportPastedText(text));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(import_, &QPushButton::clicked, this, [this] {
        // Emitted before accept(), so directly connected receivers run while the sheet is still
        // open and text() still returns the final content.
        emit importRequested();
        accept();
    });
}

QString ZentraPasteDataSheet::text() const { return editor_->toPlainText(); }

}  // namespace zentra
