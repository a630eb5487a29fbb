/*
 * Shows the licence agreement and records its acceptance. The flag lives in the user settings and
 * is read from there on each query; a single shared object announces the change. The view does not
 * close or replace itself: agreeing only goes through the flag, and quitting only emits a signal,
 * so its owner has to react to both. The button and the Return key lead to the same call, as do
 * Quit and Escape.
 */
#include "app/shell/agreement_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace zentra {

AgreementFlag& AgreementFlag::instance() {
    // Created on first use and shared from then on, so a window connected to its signal hears of
    // an acceptance made in any other window.
    static AgreementFlag flag;
    return flag;
}

QString AgreementFlag::settingsKey() { return QStringLiteral("zentra.app.eulaAccepted"); }

// Nothing is cached, and a missing key reads as not accepted. The default QSettings constructor
// relies on the application's organisation and name being set beforehand.
bool AgreementFlag::isAccepted() const { return QSettings().value(settingsKey(), false).toBool(); }

void AgreementFlag::accept() {
    // Stored before the signal goes out, so a slot that asks isAccepted() already gets true. A
    // second call writes and signals again.
    QSettings().setValue(settingsKey(), true);
    emit acceptedChanged();
}

namespace {

// The adjoining literals form one string; "\n\n" makes the paragraph breaks in the label.
const char* agreementText =
    "By pressing \"I Agree\" you accept the Terms of Use and the Privacy Policy of Veritrace Zentra.\n\n"
    "Your analysis data stays on this computer. Nothing you import, compute or write is sent anywhere unless "
    "you choose to export or share it yourself.\n\n"
    "The statistics are provided as an aid to your own judgement. Check the assumptions and the readiness notes "
    "of each result before you report it.";

// Address of a page on the maker's web site; empty until the site is configured.
QUrl makerPage(const QString& path) {
    // The setting holds a bare host name, since the scheme is put in front here, and the path must
    // bring its own leading slash. Trimming makes a value of blanks count as empty.
    const QString host = QSettings().value(QStringLiteral("zentra.web.host")).toString().trimmed();
    if (host.isEmpty()) return {};
    return QUrl(QStringLiteral("https://") + host + path);
}

}  // namespace

AgreementView::AgreementView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("agreementView"));
    auto* outer = new QVBoxLayout(this);
    // Equal stretches above and below, and left and right in the row, keep the card centred at any
    // window size.
    outer->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* column = new StudioCard(QStringLiteral("Veritrace Zentra"), std::nullopt, this);
    column->setFixedWidth(440);
    column->setAccessibleName(QStringLiteral("License agreement"));
    auto* body = column->bodyLayout();
    body->setContentsMargins(28, 20, 28, 24);
    body->setSpacing(18);

    auto* heading = new QLabel(QStringLiteral("License agreement"), column);
    heading->setFont(kitFont(14, QFont::DemiBold));
    setSecondaryText(heading);
    body->addWidget(heading);

    auto* scroll = new QScrollArea(column);
    scroll->setFixedHeight(200);
    // Lets the label take the width of the viewport, so its text wraps there and only the height
    // scrolls; with the horizontal bar off, wider text could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Needs no parent, because setWidget() below hands it to the scroll area.
    auto* text = new QLabel(QString::fromUtf8(agreementText));
    text->setObjectName(QStringLiteral("agreementText"));
    text->setWordWrap(true);
    text->setContentsMargins(4, 0, 4, 0);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setFont(kitFont(13));
    setSecondaryText(text);
    scroll->setWidget(text);
    body->addWidget(scroll);

    auto* links = new QHBoxLayout();
    links->setSpacing(16);
    for (const auto& [title, path] : {std::pair{QStringLiteral("Terms of Use"), QStringLiteral("/terms.html")},
                                      std::pair{QStringLiteral("Privacy Policy"), QStringLiteral("/privacy.html")}}) {
        auto* link = new QPushButton(title, column);
        link->setFlat(true);
        link->setFont(kitFont(13, QFont::DemiBold));
        link->setCursor(Qt::PointingHandCursor);
        QPalette p = link->palette();
        p.setColor(QPalette::ButtonText, Palette::veritraceBlue());
        link->setPalette(p);
        // A named copy, because before C++20 a lambda cannot capture a structured binding; it also
        // outlives the loop's temporary list.
        const QString pagePath = path;
        connect(link, &QPushButton::clicked, this, [pagePath] {
            // The address is put together at each click, so a host set later works without
            // rebuilding the view. With no host the empty QUrl is invalid and the click does
            // nothing.
            const QUrl url = makerPage(pagePath);
            if (url.isValid()) QDesktopServices::openUrl(url);
        });
        links->addWidget(link);
    }
    links->addStretch(1);
    body->addLayout(links);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* quit = new QPushButton(QStringLiteral("Quit"), column);
    quit->setObjectName(QStringLiteral("quitButton"));
    auto* agree = new QPushButton(QStringLiteral("I Agree"), column);
    agree->setObjectName(QStringLiteral("agreeButton"));
    agree->setDefault(true);
    agree->setAutoDefault(true);
    QPalette ap = agree->palette();
    ap.setColor(QPalette::Button, Palette::veritraceBlue());
    ap.setColor(QPalette::ButtonText, Qt::white);
    agree->setPalette(ap);
    agree->setMinimumWidth(96);
    quit->setMinimumWidth(80);
    buttons->addWidget(quit);
    buttons->addWidget(agree);
    body->addLayout(buttons);

    auto* notice = new QLabel(QStringLiteral("© Veritrace. Statistics for survey, questionnaire and measurement research."), column);
    notice->setFont(kitFont(11));
    notice->setWordWrap(true);
    setTertiaryText(notice);
    body->addWidget(notice);

    row->addWidget(column);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    // Reaches the windows only through acceptedChanged(); nothing in this view changes on its own.
    connect(agree, &QPushButton::clicked, this, [] { AgreementFlag::instance().accept(); });
    connect(quit, &QPushButton::clicked, this, &AgreementView::quitRequested);
    // The default button picks up Return from other widgets only inside a QDialog, and this is a
    // plain widget, so the key gets a shortcut. Shortcuts act window-wide by default, wherever the
    // focus is, as long as the view is visible and enabled.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(enter, &QShortcut::activated, this, [] { AgreementFlag::instance().accept(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &AgreementView::quitRequested);
}

void AgreementView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Palette::studioBackground(this));
}

}  // namespace zentra
