/*
 * Lays out the About window as one centred column, from brand mark to OK button. The texts come
 * ready-made from the presenter, asked once during construction, so an open dialog keeps what it
 * showed when the live link starts or stops.
 */
#include "app/shell/about_dialog.h"

#include "app/kit/cards.h"
#include "app/screens/shared/brand_icon.h"
#include "app/state/screens/about_presenter.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

QLabel* aboutLine(const QString& text, const char* name, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    // Plain text keeps the label from guessing at rich text, so characters such as < or & appear
    // as they are.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

AboutDialog::AboutDialog(bool liveLinkRunning, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Veritrace Zentra"));
    // Blocks only the parent window and its ancestors; other windows of the application stay
    // usable.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);
    const AboutTexts texts = aboutTexts(liveLinkRunning);
    auto* column = new QVBoxLayout(this);
    // Of the fixed 400, these margins leave 400 - 2 * 28 = 344 for the texts to wrap in.
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    column->addWidget(new ZentraBrandIconView(88, this), 0, Qt::AlignHCenter);
    column->addWidget(aboutLine(texts.name, "aboutName", kitFont(22, QFont::Bold), this));
    auto* tagline = aboutLine(texts.tagline, "aboutTagline", kitFont(14), this);
    setSecondaryText(tagline);
    column->addWidget(tagline);
    QFont versionFont = kitDigitsFont(13);
    versionFont.setWeight(QFont::DemiBold);
    column->addWidget(aboutLine(texts.version, "aboutVersion", versionFont, this));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    // A plain horizontal line is drawn in the foreground colour, so the role is what tones it
    // down.
    divider->setForegroundRole(QPalette::Mid);
    auto* dividerRow = new QHBoxLayout();
    dividerRow->setContentsMargins(24, 0, 24, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);
    auto* locality = aboutLine(texts.locality, "aboutLocality", kitFont(13), this);
    setSecondaryText(locality);
    auto* localityRow = new QHBoxLayout();
    // A layout of its own narrows this text further than the others, to 344 - 2 * 28 = 288.
    localityRow->setContentsMargins(28, 0, 28, 0);
    localityRow->addWidget(locality);
    column->addLayout(localityRow);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setMinimumWidth(88);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignHCenter);
}

}  // namespace zentra
