/*
 * Builds two help pages out of text models. The guide screen turns its cards into widgets once, in
 * the constructor, while the pane remembers one screen and replaces its whole content widget when
 * setScreen names another. Both show their entries as EvidenceLine widgets, and local helpers
 * supply the shortcut rows, headings and wrapped text.
 */
#include "app/screens/user_guide/user_guide_screen.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/state/inspector_guidance.h"
#include "app/state/screens/user_guide_presenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zentra {

namespace {

ColorSource brandBlue() { return fixedColor(Palette::veritraceBlue()); }

// Plain text format keeps Qt from reading characters such as < as markup, and word wrap lets the
// label grow in height where the column is narrow.
QLabel* wrappedText(const QString& text, int size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(size));
    return label;
}

// One shortcut row: the keys in a fixed 72-pixel column (wide enough for "Ctrl+Alt+I"), then
// what they do.
QWidget* shortcutRow(const GuideShortcut& shortcut, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* keys = new QLabel(shortcut.keys, row);
    QFont keyFont = kitDigitsFont(12);
    keyFont.setBold(true);
    keys->setFont(keyFont);
    keys->setFixedWidth(84);
    keys->setObjectName(QStringLiteral("shortcutKeys"));
    QPalette pal = keys->palette();
    pal.setColor(QPalette::WindowText, Palette::veritraceBlue());
    keys->setPalette(pal);
    layout->addWidget(keys);
    auto* description = new QLabel(shortcut.description, row);
    description->setFont(kitFont(12));
    setSecondaryText(description);
    layout->addWidget(description);
    layout->addStretch(1);
    return row;
}

QLabel* paneHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(12, QFont::Bold));
    setTertiaryText(label);
    return label;
}

}  // namespace

// The column from beginContent sits on a content widget, which becomes the parent of the header
// and cards. The closing stretch takes the spare height so the cards stay at the top, and
// finishContent comes last, once everything is in the column.
UserGuideView::UserGuideView(QWidget* parent) : DataScreenPage(parent) {
    setObjectName(QStringLiteral("userGuideView"));
    const UserGuideModel& model = userGuide();
    QVBoxLayout* column = beginContent(18);
    QWidget* content = column->parentWidget();
    column->addWidget(new WorkspaceHeader(model.eyebrow, model.title, model.subtitle, content));
    for (const GuideCard& cardModel : model.cards) {
        auto* card = new StudioCard(cardModel.title, cardModel.tag, content);
        // Cards that list shortcuts pack their rows at 6 pixels, the others at 10.
        card->bodyLayout()->setSpacing(cardModel.shortcuts.empty() ? 10 : 6);
        for (const GuideLine& line : cardModel.lines) {
            card->bodyLayout()->addWidget(new EvidenceLine(
                line.symbol, line.title, line.detail,
                line.warning ? fixedColor(Palette::cautionOrange()) : brandBlue(), std::nullopt, card));
        }
        for (const GuideShortcut& shortcut : cardModel.shortcuts) card->bodyLayout()->addWidget(shortcutRow(shortcut, card));
        column->addWidget(card);
    }
    column->addStretch(1);
    finishContent();
}

// Builds a page at once for the default screen, so the pane is filled before setScreen is first
// called.
GuidePane::GuidePane(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("guidePane"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rebuild();
}

// Asking for the screen already on display does nothing, which keeps the current widgets and the
// scroll position.
void GuidePane::setScreen(StudioScreen screen) {
    if (built_ && screen == screen_) return;
    screen_ = screen;
    rebuild();
}

// Fills a new content widget completely before swapping it in. An empty list drops its heading
// too, so a screen without guardrails and checks shows just the tip.
void GuidePane::rebuild() {
    built_ = true;
    const ScreenGuidance& guidance = guidanceFor(screen_);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto* tip = wrappedText(guidance.tip, 13, content);
    tip->setObjectName(QStringLiteral("guidanceTip"));
    setSecondaryText(tip);
    column->addWidget(tip);
    if (!guidance.guardrails.empty()) {
        column->addWidget(paneHeading(QStringLiteral("METHODOLOGICAL GUARDRAILS"), content));
        for (const GuidanceRow& row : guidance.guardrails) {
            column->addWidget(new EvidenceLine(row.symbol, row.title, row.detail, brandBlue(), std::nullopt, content));
        }
    }
    if (!guidance.checks.empty()) {
        column->addWidget(paneHeading(QStringLiteral("BEFORE CONTINUING"), content));
        for (const QString& check : guidance.checks) {
            auto* row = new QWidget(content);
            row->setObjectName(QStringLiteral("guidanceCheck"));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            auto* icon = new QLabel(row);
            icon->setPixmap(symbolIcon(QStringLiteral("checkmark.circle"), QColor(128, 128, 128)).pixmap(14, 14));
            // Aligned to the top so the tick stays beside the first line when the check wraps.
            layout->addWidget(icon, 0, Qt::AlignTop);
            auto* text = wrappedText(check, 13, row);
            layout->addWidget(text, 1);
            column->addWidget(row);
        }
    }
    column->addStretch(1);
    // setWidget deletes the widget it replaces on the spot, so the old page is taken out first and
    // deleted later from the event loop. On the first build takeWidget returns null.
    QWidget* old = takeWidget();
    setWidget(content);
    if (old) old->deleteLater();
}

}  // namespace zentra
