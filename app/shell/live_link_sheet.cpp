/*
 * Builds a fixed-width sheet once and then redraws it from a model. The publisher's changed signal
 * leads to refresh(), which asks the presenter for a new model, copies it into the labels and
 * buttons and ends in fitHeight(). Buttons call back through actions_, and a callback left empty
 * is skipped. Closing runs done(), which calls the stop action before the dialog itself finishes.
 */
#include "app/shell/live_link_sheet.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/review/live_link.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

namespace {

// The callers pass a label without a parent; the row adopts it here, so the label is destroyed
// with the row.
QWidget* iconLabelRow(const QString& symbol, QLabel* text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(symbolIcon(symbol, Palette::veritraceBlue()).pixmap(16, 16));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

}  // namespace

// The widgets are built without texts, then one refresh() fills model_ and the parts that change.
// The title and instructions are copied from the model once, after that, and later refreshes leave
// them alone.
LiveLinkSheet::LiveLinkSheet(LiveLinkPublisher& link, Actions actions, QWidget* parent)
    : QDialog(parent), link_(link), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("liveLinkSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* title = new QLabel(this);
    title->setFont(kitFont(20, QFont::Bold));
    title->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(title);
    auto* instructions = new QLabel(this);
    instructions->setObjectName(QStringLiteral("sheetInstructions"));
    instructions->setTextFormat(Qt::RichText);
    instructions->setWordWrap(true);
    instructions->setFont(kitFont(13));
    setSecondaryText(instructions);
    column->addWidget(instructions);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("pairCodeCard"));
    card_->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one object, so the grey rounded background does not spread to the
    // rows and labels inside the card.
    card_->setStyleSheet(QStringLiteral("#pairCodeCard { background: rgba(127, 127, 127, 0.12); border-radius: 12px; }"));
    auto* cardColumn = new QVBoxLayout(card_);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(12);
    host_ = new QLabel();
    host_->setFont(kitFont(13, QFont::DemiBold));
    cardColumn->addWidget(iconLabelRow(QStringLiteral("desktopcomputer"), host_, card_));
    auto* codeRow = new QHBoxLayout();
    codeRow->setSpacing(16);
    code_ = new QLabel(card_);
    code_->setObjectName(QStringLiteral("pairCode"));
    code_->setFont(kitDigitsFont(30));
    QFont codeFont = code_->font();
    codeFont.setBold(true);
    code_->setFont(codeFont);
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeRow->addWidget(code_);
    auto* statusColumn = new QVBoxLayout();
    statusColumn->setSpacing(4);
    codeCaption_ = new QLabel();
    codeCaption_->setFont(kitFont(13));
    statusColumn->addWidget(iconLabelRow(QStringLiteral("wifi"), codeCaption_, card_));
    status_ = new QLabel(card_);
    status_->setObjectName(QStringLiteral("linkStatus"));
    status_->setFont(kitFont(11));
    statusColumn->addWidget(status_);
    codeRow->addLayout(statusColumn, 1);
    cardColumn->addLayout(codeRow);
    // Ties the card's minimum size to its layout's, so the sheet cannot squeeze the card below
    // what its rows need.
    cardColumn->setSizeConstraint(QLayout::SetMinimumSize);
    column->addWidget(card_);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("linkProblem"));
    problem_->setWordWrap(true);
    problem_->setFont(kitFont(13));
    QPalette problemPalette = problem_->palette();
    problemPalette.setColor(QPalette::WindowText, Palette::cautionText(problem_));
    problem_->setPalette(problemPalette);
    column->addWidget(problem_);

    auto* buttons = new QHBoxLayout();
    export_ = borderedButton(QString(), QStringLiteral("ipad.and.arrow.forward"), this);
    export_->setObjectName(QStringLiteral("exportPacket"));
    connect(export_, &QPushButton::clicked, this, [this] {
        if (actions_.exportPacket) actions_.exportPacket();
    });
    buttons->addWidget(export_);
    buttons->addStretch(1);
    startAgain_ = borderedButton(QString(), QStringLiteral("arrow.triangle.2.circlepath"), this);
    startAgain_->setObjectName(QStringLiteral("startAgain"));
    connect(startAgain_, &QPushButton::clicked, this, [this] {
        if (actions_.startAgain) actions_.startAgain();
    });
    buttons->addWidget(startAgain_);
    close_ = prominentButton(QString(), QString(), this);
    close_->setObjectName(QStringLiteral("closeSheet"));
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close_);
    column->addLayout(buttons);

    connect(&link_, &LiveLinkPublisher::changed, this, &LiveLinkSheet::refresh);
    // This must come before the three lines that read model_. It also measures the sheet while the
    // title and instructions are still empty, which is why showEvent() measures again.
    refresh();
    setWindowTitle(model_.title);
    title->setText(model_.title);
    instructions->setText(model_.instructions);
    codeCaption_->setText(QStringLiteral("Pair code"));
}

void LiveLinkSheet::refresh() {
    // A missing emptyWindow callback counts as a window that is not empty.
    model_ = LiveLinkSheetPresenter::present(link_, actions_.emptyWindow && actions_.emptyWindow());
    card_->setVisible(model_.showsCard);
    host_->setText(model_.hostLine);
    code_->setText(model_.pairCode);
    status_->setText(model_.status);
    QPalette statusPalette = status_->palette();
    statusPalette.setColor(QPalette::WindowText,
                           model_.statusConnected ? Palette::successGreen() : palette().color(QPalette::PlaceholderText));
    status_->setPalette(statusPalette);
    problem_->setVisible(model_.problem.has_value());
    // Without a problem the text is cleared as well as hidden, so an earlier message cannot stay
    // in the label.
    problem_->setText(model_.problem.value_or(QString()));
    export_->setText(model_.exportButton);
    startAgain_->setText(model_.startAgainButton);
    startAgain_->setVisible(model_.offersStartAgain);
    close_->setText(model_.closeButton);
    fitHeight();
}

void LiveLinkSheet::fitHeight() {
    // The sheet is as tall as what it now shows at its fixed width (the instructions wrap); the
    // card's style sheet changes its children's sizes, so they are polished first. The card is
    // measured through its layout, never resized by hand: sized to its own hint it kept half the
    // sheet's width until something else laid the sheet out again.
    ensurePolished();
    card_->ensurePolished();
    card_->layout()->invalidate();
    layout()->invalidate();
    layout()->activate();
    // A layout with wrapped text gets its height from the fixed width; otherwise 0 drops out of
    // the maximum below. With wrapped 410, hint 380 and minimum 350 the sheet becomes 410 high.
    const int wrapped = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : 0;
    setFixedHeight(std::max({wrapped, layout()->totalSizeHint().height(), layout()->totalMinimumSize().height()}));
    // The second pass places the children within the height just set.
    layout()->activate();
}

void LiveLinkSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitHeight();
}

// The Close button's accept() and a reject from Escape or the window manager both pass through
// here, so stopping needs no other hook.
void LiveLinkSheet::done(int result) {
    // However the sheet closes, the link it shows ends with it.
    if (actions_.stop) actions_.stop();
    QDialog::done(result);
}

}  // namespace zentra
