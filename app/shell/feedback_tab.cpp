/*
 * Floats a feedback handle with a fold-out panel at the right edge of its host. The form object
 * holds the message, address and sending state; the widgets only mirror it. Typing and clicks go
 * to the form, and its changed signal brings refresh(), which copies the state back into the
 * widgets and then has place() fit the tab to its new size. The host's resize and show events lead
 * to place() as well, because the tab is in no layout of the host.
 */
#include "app/shell/feedback_tab.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QAbstractButton>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zentra {

namespace {

// The handle: "Feedback" on a brand-blue rounded box, turned to read from bottom to top.
class FeedbackHandle final : public QAbstractButton {
public:
    explicit FeedbackHandle(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Send feedback to Veritrace"));
        setAccessibleName(QStringLiteral("Send feedback"));
        setText(QStringLiteral("Feedback"));
        setFont(kitFont(11, QFont::DemiBold));
        // Measured after the font and text are set, since both decide the size. The text runs
        // upwards, so its length gives the height: 52 pixels of text make a handle 72 high, with
        // 10 free at each end.
        const QFontMetrics metrics(font());
        setFixedSize(FeedbackTab::handleWidth, metrics.horizontalAdvance(text()) + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(1, 0, -1, 0), 6, 6);
        // Filled before the painter is turned, as the box is given in the widget's own upright
        // coordinates.
        p.fillPath(box, Palette::veritraceBlue());
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(-90);
        p.setPen(Qt::white);
        p.setFont(font());
        // With the origin at the centre and the axes turned, width and height change places: a
        // handle 24 wide and 72 high gives the rectangle (-36, -12, 72, 24).
        const QRectF turned(-height() / 2.0, -width() / 2.0, height(), width());
        p.drawText(turned, Qt::AlignCenter, text());
    }
};

// The panel's box: the card colour on a rounded rectangle with a one-pixel separator border.
class FeedbackPanel final : public QWidget {
public:
    explicit FeedbackPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(box, Palette::studioCard(this));
        p.setPen(QPen(Palette::studioLine(this), 1));
        p.drawPath(box);
    }
};

}  // namespace

// Both pointers must be valid: the host becomes the parent and is watched for events, and the form
// is read before the constructor returns.
FeedbackTab::FeedbackTab(FeedbackForm* form, QWidget* host) : QWidget(host), form_(form), host_(host) {
    setObjectName(QStringLiteral("feedbackTab"));
    // Lies over the window's content by design (for the layout checks).
    setProperty("floatsOverContent", true);
    // The tab takes ownership, so the form is deleted with it and must not be freed by the caller.
    form_->setParent(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    handle_ = new FeedbackHandle(this);
    handle_->setObjectName(QStringLiteral("feedbackHandle"));
    row->addWidget(handle_, 0, Qt::AlignVCenter);

    // 300 pixels wide with 14 inside, then 8 of space before the window edge.
    auto* panelBox = new QWidget(this);
    auto* panelBoxLayout = new QHBoxLayout(panelBox);
    // Also leaves room for the shadow, which would be cut off at the box's edge: blurred by 12 and
    // moved down by 4, it reaches 8 above the panel and 16 below.
    panelBoxLayout->setContentsMargins(0, 12, 8, 16);
    panel_ = new FeedbackPanel(panelBox);
    panel_->setObjectName(QStringLiteral("feedbackPanel"));
    panel_->setFixedWidth(300);
    auto* shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setColor(QColor(0, 0, 0, 46));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    panel_->setGraphicsEffect(shadow);
    panelBoxLayout->addWidget(panel_);
    row->addWidget(panelBox, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Send feedback"), panel_);
    heading->setFont(kitFont(13, QFont::DemiBold));
    column->addWidget(heading);
    auto* note = new QLabel(
        QStringLiteral("Goes straight to the Veritrace team. Include your email if you would like a reply."), panel_);
    note->setWordWrap(true);
    note->setFont(kitFont(11));
    setSecondaryText(note);
    column->addWidget(note);
    notSetUp_ = new QLabel(FeedbackForm::notSetUpText(), panel_);
    notSetUp_->setObjectName(QStringLiteral("feedbackNotSetUp"));
    notSetUp_->setWordWrap(true);
    notSetUp_->setFont(kitFont(11, QFont::DemiBold));
    {
        QPalette pal = notSetUp_->palette();
        pal.setColor(QPalette::WindowText, Palette::cautionText(notSetUp_));
        notSetUp_->setPalette(pal);
    }
    column->addWidget(notSetUp_);
    message_ = new QPlainTextEdit(panel_);
    message_->setObjectName(QStringLiteral("feedbackMessage"));
    message_->setPlaceholderText(QStringLiteral("What is working, what is not, what is missing…"));
    // Without this, Tab would type a tab character instead of moving on to the email field.
    message_->setTabChangesFocus(true);
    {
        const int line = QFontMetrics(message_->font()).lineSpacing();
        // Six lines plus 12 for the frame and margins: a line spacing of 16 gives 108 pixels.
        message_->setFixedHeight(line * 6 + 12);  // between four and eight lines, scrolling beyond
    }
    column->addWidget(message_);
    email_ = new QLineEdit(panel_);
    email_->setObjectName(QStringLiteral("feedbackEmail"));
    email_->setPlaceholderText(QStringLiteral("Email (optional)"));
    column->addWidget(email_);
    auto* bottom = new QHBoxLayout();
    status_ = new QLabel(panel_);
    status_->setObjectName(QStringLiteral("feedbackStatus"));
    status_->setWordWrap(true);
    status_->setFont(kitFont(11));
    bottom->addWidget(status_, 1);
    send_ = new QPushButton(QStringLiteral("Send"), panel_);
    send_->setObjectName(QStringLiteral("feedbackSend"));
    // The prominent look with a faded state, so a Send that cannot send looks it.
    send_->setStyleSheet(prominentButtonStyleSheet() +
                         QStringLiteral(" QPushButton:disabled { background: rgba(%1, %2, %3, 90); color: rgba(255, 255, 255, 200); }")
                             .arg(Palette::veritraceBlue().red())
                             .arg(Palette::veritraceBlue().green())
                             .arg(Palette::veritraceBlue().blue()));
    // Bottom alignment keeps the button in place beside a status text that wraps to several lines.
    bottom->addWidget(send_, 0, Qt::AlignRight | Qt::AlignBottom);
    column->addLayout(bottom);

    connect(handle_, &QAbstractButton::clicked, form_, &FeedbackForm::toggleOpen);
    // textChanged() of this editor carries no text, so it is fetched here; the line edit's signal
    // brings its own and connects directly.
    connect(message_, &QPlainTextEdit::textChanged, this, [this] { form_->setMessage(message_->toPlainText()); });
    connect(email_, &QLineEdit::textChanged, form_, &FeedbackForm::setEmail);
    connect(send_, &QPushButton::clicked, form_, &FeedbackForm::send);
    connect(form_, &FeedbackForm::changed, this, &FeedbackTab::refresh);
    host_->installEventFilter(this);
    // Brings the widgets into line with the form's present state, which includes whether the panel
    // starts open.
    refresh();
}

bool FeedbackTab::eventFilter(QObject* watched, QEvent* event) {
    // Show counts too, since the host may get its final size only when it first appears.
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
    return QWidget::eventFilter(watched, event);
}

void FeedbackTab::place() {
    adjustSize();
    const QSize size = sizeHint();
    // Flush right and centred in height. In a host of 1200 x 800 an open tab of 330 x 400 goes to
    // (870, 200), a lone handle of 24 x 72 to (1176, 364). The handle is centred within the tab,
    // so it stays at the same height when the panel opens.
    move(host_->width() - size.width(), (host_->height() - size.height()) / 2);
    resize(size);
    raise();
}

void FeedbackTab::refresh() {
    const FeedbackForm& f = *form_;
    // Hides the surrounding box, not just the panel; otherwise its margins would still take up
    // space beside the handle.
    panel_->parentWidget()->setVisible(f.isOpen());
    const bool setUp = f.isSetUp();
    notSetUp_->setVisible(!setUp);
    // While the user types, both texts agree and the editor is left alone. Setting the text again
    // would send the cursor to the start and drop the undo history.
    if (message_->toPlainText() != f.message()) {
        // Keeps this update from being reported back to the form as if it had been typed.
        const QSignalBlocker block(message_);
        message_->setPlainText(f.message());
    }
    if (email_->text() != f.email()) {
        const QSignalBlocker block(email_);
        email_->setText(f.email());
    }
    // Locked while sending, so the text on screen stays the one being sent.
    message_->setEnabled(!f.isSending());
    email_->setEnabled(!f.isSending());
    send_->setText(f.isSending() ? QStringLiteral("Sending…") : QStringLiteral("Send"));
    send_->setEnabled(f.canSend());
    QPalette pal = status_->palette();
    // An error takes precedence over the sent notice; with neither, the line is emptied and its
    // colour no longer matters.
    if (f.errorText()) {
        status_->setText(*f.errorText());
        pal.setColor(QPalette::WindowText, Palette::violationRed());
    } else if (f.wasSent()) {
        status_->setText(QStringLiteral("✓ ") + FeedbackForm::sentText());
        pal.setColor(QPalette::WindowText, Palette::successGreen());
    } else {
        status_->clear();
    }
    status_->setPalette(pal);
    // Comes last, because the visibility and text changes above alter the size the tab asks for.
    place();
}

}  // namespace zentra
