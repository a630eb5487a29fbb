/*
 * Covers its parent with a dimmed sheet and a progress card while the state reports a run. The
 * overlay decides nothing about the run: refresh() reads the state and shows or hides the sheet,
 * so it has to be called whenever a run starts, ends or changes its label. While shown, a timer
 * polls the progress between those calls. Cancel only passes the request on; the card stays until
 * a refresh finds no run.
 */
#include "app/shell/computing_overlay.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/state/studio_state.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zentra {

namespace {

// Paints itself because a rounded, slightly see-through box needs its corners left to the dimmed
// sheet behind.
class OverlayCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        QColor fill = Palette::studioCard(this);
        fill.setAlphaF(0.97f);
        p.fillPath(path, fill);
        p.setPen(QPen(Palette::studioLine(this), 1));
        p.drawPath(path);
    }
};

}  // namespace

// Keeps a reference to the state, which must outlive the overlay, and needs a real parent, since
// it takes its size and resize events from it.
ComputingOverlay::ComputingOverlay(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("computingOverlay"));
    // Takes the clicks and keys meant for the dimmed content.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    card_ = new OverlayCard(this);
    card_->setMinimumWidth(240);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter);
    progress_ = new QProgressBar(card_);
    progress_->setObjectName(QStringLiteral("computingProgress"));
    progress_->setRange(0, 0);  // indeterminate until the run says how far it got
    progress_->setTextVisible(false);
    progress_->setFixedSize(180, 8);
    column->addWidget(progress_, 0, Qt::AlignHCenter);
    // The work reports progress through a shared counter, not through signals: read it a few
    // times a second while the card is up.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &ComputingOverlay::showProgress);
    label_ = new QLabel(card_);
    label_->setObjectName(QStringLiteral("computingLabel"));
    label_->setFont(kitFont(14, QFont::Medium));
    label_->setAlignment(Qt::AlignCenter);
    setSecondaryText(label_);
    column->addWidget(label_, 0, Qt::AlignHCenter);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), card_);
    cancel_->setObjectName(QStringLiteral("computingCancel"));
    cancel_->setFont(kitFont(12));
    connect(cancel_, &QPushButton::clicked, this, [this] { state_.cancelComputing(); });
    column->addWidget(cancel_, 0, Qt::AlignHCenter);
    outer->addWidget(card_, 0, Qt::AlignCenter);
    // The overlay is in no layout of its parent, so it watches the parent's resize events to keep
    // covering it.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

QString ComputingOverlay::labelText() const { return label_->text(); }

void ComputingOverlay::refresh(bool startPageShown) {
    // On the start page only a data load counts: any other run leaves the overlay hidden there,
    // but shows it elsewhere.
    const bool shown = state_.isComputing() && (!startPageShown || state_.isRunning(RunKind::loadData));
    if (shown) {
        // Read at once, so the card does not open with the last run's progress until the first
        // tick 100 ms later.
        showProgress();
        progressTimer_->start();
        const QString label = state_.computingLabel();
        label_->setText(label.isEmpty() ? QStringLiteral("Working…") : label);
        cancel_->setVisible(state_.computingCancellable());
        setGeometry(parentWidget()->rect());
        // Siblings created after the overlay would otherwise lie above it.
        raise();
        // Focus is taken only on the change from hidden to shown; taking it at every refresh would
        // pull it away from the Cancel button.
        if (isHidden()) {
            show();
            setFocus();
        }
    } else {
        progressTimer_->stop();
        hide();
    }
}

void ComputingOverlay::showProgress() {
    const auto fraction = state_.computingProgress();
    if (!fraction) {
        progress_->setRange(0, 0);
        return;
    }
    // The range goes first, as setValue() ignores a value outside it. A fraction of 0.375 becomes
    // 375 of 1000.
    progress_->setRange(0, 1000);
    progress_->setValue(qRound(*fraction * 1000));
}

void ComputingOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // 0.18 * 255 is 45.9, rounded to an alpha of 46.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.18 * 255)));
}

bool ComputingOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The event is only observed: passing it on lets the parent handle its own resize.
    return QWidget::eventFilter(watched, event);
}

}  // namespace zentra
