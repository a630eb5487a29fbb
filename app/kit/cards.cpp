#include "app/kit/cards.h"

#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/wrapping_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zentra {

QFont kitFont(int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont fittedFont(QFont font, const QString& text, int room) {
    // Kit fonts carry a pixel size; a point-sized font is measured in pixels the same way.
    if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
    while (QFontMetricsF(font).horizontalAdvance(text) > room && font.pixelSize() > 9) font.setPixelSize(font.pixelSize() - 1);
    return font;
}

QFont kitDigitsFont(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

void setSecondaryText(QLabel* label) { label->setForegroundRole(QPalette::PlaceholderText); }
void setTertiaryText(QLabel* label) { label->setForegroundRole(QPalette::Mid); }

QPushButton* prominentButton(const QString& text, const QString& symbol, QWidget* parent) {
    auto* button = new WrappingButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kitFont(13, QFont::DemiBold));
    if (!symbol.isEmpty()) button->setIcon(symbolIcon(symbol, Qt::white));
    button->setIconSize(QSize(15, 15));
    button->setStyleSheet(prominentButtonStyleSheet());
    return button;
}

QString prominentButtonStyleSheet() {
    const QColor blue = Palette::veritraceBlue();
    // Disabled: the same blue at half strength, so it reads as unavailable on light and dark.
    QColor faded = blue;
    faded.setAlphaF(0.45);
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 7px; "
                          "padding: 6px 14px; } QPushButton:hover { background: %2; } "
                          "QPushButton:pressed { background: %3; } "
                          "QPushButton:disabled { background: %4; color: rgba(255, 255, 255, 190); }")
        .arg(blue.name(), blue.lighter(110).name(), blue.darker(115).name(), faded.name(QColor::HexArgb));
}

QPushButton* borderedButton(const QString& text, const QString& symbol, QWidget* parent) {
    auto* button = new WrappingButton(text, parent);
    button->setFont(kitFont(13));
    if (!symbol.isEmpty()) button->setIcon(symbolIcon(symbol, Palette::veritraceBlueMark(parent)));
    button->setIconSize(QSize(15, 15));
    button->setMinimumHeight(28);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

ColorSource fixedColor(QColor color) {
    return [color](const QWidget*) { return color; };
}

namespace {

QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent, bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A 1-point hairline along the bottom of a rectangle.
void paintBottomHairline(QPainter& p, const QRect& r, const QColor& color) {
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
}

void paintIconTile(QPainter& p, const QRectF& tile, qreal radius, const QColor& fill, const QString& symbol,
                   const QColor& tint, qreal iconEdge) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, radius, radius);
    const QRectF icon(tile.center().x() - iconEdge / 2, tile.center().y() - iconEdge / 2, iconEdge, iconEdge);
    paintSymbol(p, icon, symbol, tint);
}

// A wrapped text shown on at most `maxLines` lines: what does not fit ends the last line with an
// ellipsis, and the whole text becomes the tooltip. Its height follows its width, so a layout
// that honours heightForWidth gives it exactly the lines it draws.
class LineLimitedLabel final : public QLabel {
public:
    LineLimitedLabel(QString text, int maxLines, QWidget* parent)
        : QLabel(parent), whole_(std::move(text)), maxLines_(std::max(1, maxLines)) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setText(whole_);
    }

    QSize sizeHint() const override {
        const int w = QFontMetrics(font()).horizontalAdvance(whole_) + 1;
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).lineSpacing()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        if (whole_.isEmpty()) return 0;
        const int lines = std::min(maxLines_, static_cast<int>(wrap(width).size()));
        return lines * QFontMetrics(font()).lineSpacing() + 1;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QList<int> starts = wrap(event->size().width());
        QString shown = whole_;
        if (starts.size() > maxLines_) {
            QStringList kept;
            for (int i = 0; i + 1 < maxLines_; ++i) kept << whole_.mid(starts[i], starts[i + 1] - starts[i]).trimmed();
            const QString rest = whole_.mid(starts[maxLines_ - 1]).simplified();
            kept << QFontMetrics(font()).elidedText(rest, Qt::ElideRight, event->size().width());
            shown = kept.join(QLatin1Char('\n'));
        }
        setToolTip(shown == whole_ ? QString() : whole_);
        if (shown != text()) setText(shown);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) updateGeometry();
        QLabel::changeEvent(event);
    }

private:
    // Where each line starts when the whole text wraps at a width, as a wrapped label breaks it.
    QList<int> wrap(int width) const {
        QTextLayout layout(whole_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QList<int> starts;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            starts << line.textStart();
        }
        layout.endLayout();
        return starts;
    }

    QString whole_;
    int maxLines_;
};

// A card's title on one line: where the card is narrower than the title (a variable's long name
// in it), the title is shortened in its middle, the whole title its tooltip, rather than
// widening the card past its page. A screen that wraps its titles (setWordWrap) gets a plain
// wrapped label.
class CardTitleLabel final : public QLabel {
public:
    // Shortened, it keeps at least `keptCharacters` characters' width (all of a shorter text).
    CardTitleLabel(QString title, const QFont& font, int keptCharacters, QWidget* parent)
        : QLabel(parent), whole_(std::move(title)), keptCharacters_(keptCharacters) {
        setFont(font);
        setTextFormat(Qt::PlainText);
        setText(whole_);
    }

    void setWhole(const QString& title) {
        whole_ = title;
        setText(title);
        updateGeometry();
    }

    QSize minimumSizeHint() const override {
        if (wordWrap()) return QLabel::minimumSizeHint();
        const QFontMetrics metrics(font());
        const QMargins m = contentsMargins();
        return {std::min(metrics.horizontalAdvance(whole_) + 1, keptCharacters_ * metrics.averageCharWidth()) + m.left() + m.right(),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QString shown = wordWrap() ? wrappableText(whole_) : elidedName(QFontMetrics(font()), whole_, contentsRect().width());
        setToolTip(shown == whole_ || wordWrap() ? QString() : whole_);
        if (shown != text()) setText(shown);
    }

private:
    QString whole_;
    int keptCharacters_;
};

}  // namespace

// ---- StatusPill ----

StatusPill::StatusPill(QString text, ColorSource tint, std::optional<QString> symbol, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tint_(std::move(tint)), symbol_(std::move(symbol)) {
    setFont(kitFont(12, QFont::Bold));
    setAccessibleName(QStringLiteral("Status: ") + text_);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize StatusPill::sizeHint() const {
    const QFontMetrics fm(font());
    const int icon = symbol_ ? 12 + 6 : 0;
    // One pixel of slack: the advance is rounded, and a text that exactly fills its room elides.
    return {9 + icon + fm.horizontalAdvance(text_) + 1 + 9, fm.height() + 10};
}

QSize StatusPill::minimumSizeHint() const { return {40, sizeHint().height()}; }

void StatusPill::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
    QWidget::changeEvent(event);
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tint_(this);
    QColor fill = tint;
    fill.setAlphaF(0.11f);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The fill keeps the tint; text and symbol in the blue or orange that reads on this surface
    // (the caution symbol keeps its orange).
    const QColor text = Palette::textTint(tint, this);
    int x = 9;
    if (symbol_) {
        paintSymbol(p, QRectF(x, (height() - 12) / 2.0, 12, 12), *symbol_, Palette::markTint(tint, this));
        x += 18;
    }
    p.setPen(text);
    p.setFont(font());
    const QRect textRect(x, 0, width() - x - 9, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font()).elidedText(text_, Qt::ElideRight, textRect.width()));
}

// ---- StudioCard ----

StudioCard::StudioCard(QString title, std::optional<QString> tag, QWidget* parent)
    : QFrame(parent), title_(std::move(title)) {
    setAccessibleName(title_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 4);  // border, and room for the soft shadow below
    outer->setSpacing(0);

    header_ = new QWidget(this);
    headerLayout_ = new QHBoxLayout(header_);
    headerLayout_->setContentsMargins(16, 12, 16, 13);
    auto* titleLabel = new CardTitleLabel(title_, kitFont(15, QFont::DemiBold), 10, header_);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    headerLayout_->addWidget(titleLabel);
    headerLayout_->addStretch(1);
    outer->addWidget(header_);

    auto* bodyHost = new QWidget(this);
    body_ = new QVBoxLayout(bodyHost);
    body_->setContentsMargins(16, 16, 16, 16);
    body_->setSpacing(10);
    outer->addWidget(bodyHost, 1);
    setTag(std::move(tag));
}

void StudioCard::setTag(std::optional<QString> tag) {
    tag_ = std::move(tag);
    if (!tag_) {
        delete tagLabel_;
        tagLabel_ = nullptr;
        return;
    }
    if (!tagLabel_) {
        // A tag of a word or two stays whole beside a long title, which gives way first.
        tagLabel_ = new CardTitleLabel(QString(), kitFont(12, QFont::Bold), 18, header_);
        tagLabel_->setObjectName(QStringLiteral("cardTag"));
        tagLabel_->setContentsMargins(9, 4, 9, 4);
        tagLabel_->setAutoFillBackground(false);
        setSecondaryText(tagLabel_);
        headerLayout_->addWidget(tagLabel_);
    }
    static_cast<CardTitleLabel*>(tagLabel_)->setWhole(*tag_);
    tagLabel_->setAccessibleName(QStringLiteral("Tag: ") + *tag_);
    tagLabel_->setMinimumHeight(QFontMetrics(tagLabel_->font()).height() + 8);
    update();
}

void StudioCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -3.5);
    // Soft shadow: black at low opacity, a few pixels below. Only its bottom edge shows past the
    // opaque card, so only that strip is filled (filling the whole card three times made a
    // window full of cards slow to repaint).
    p.save();
    p.setClipRect(QRectF(0, box.bottom() - 10, width(), height()));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 4));
    for (int i = 1; i <= 3; ++i) p.drawRoundedRect(box.translated(0, i), 8, 8);
    p.restore();
    p.setBrush(Palette::studioCard(this));
    p.setPen(QPen(Palette::studioLine(this), 1));
    p.drawRoundedRect(box, 8, 8);
    const QRect header = header_->geometry();
    paintBottomHairline(p, QRect(1, header.top(), width() - 2, header.height()), Palette::studioLine(this));
    if (tagLabel_) {
        const QRectF tag = QRectF(tagLabel_->geometry()).translated(header.topLeft());
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::studioBackground(this));
        p.drawRoundedRect(tag, tag.height() / 2, tag.height() / 2);
    }
}

// ---- MetricTile ----

MetricTile::MetricTile(QString title, QString value, QString detail, QString symbol, QWidget* parent)
    : QFrame(parent), symbol_(std::move(symbol)) {
    setAccessibleName(title + QStringLiteral(": ") + value + QStringLiteral(", ") + detail);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14 + 30 + 8, 14, 14);
    layout->setSpacing(6);
    valueFont_ = kitFont(24, QFont::Bold);
    valueFont_.setStyleHint(QFont::SansSerif);
    auto* valueLabel = makeLabel(value, valueFont_, this);
    value_ = valueLabel;
    valueLabel->setObjectName(QStringLiteral("tileValue"));
    valueLabel->setWordWrap(true);  // a list of values wraps in a narrow tile
    auto* titleLabel = makeLabel(title, kitFont(12, QFont::DemiBold), this);
    // The detail keeps to two lines; a longer one ends in an ellipsis.
    auto* detailLabel = new LineLimitedLabel(detail, 2, this);
    detailLabel->setFont(kitFont(12));
    detailLabel->setObjectName(QStringLiteral("tileDetail"));
    setSecondaryText(detailLabel);
    layout->addWidget(valueLabel);
    layout->addWidget(titleLabel);
    layout->addWidget(detailLabel);
    layout->addStretch(1);
}

void MetricTile::keepValueOnOneLine(int smallestPixelSize) {
    smallestValueSize_ = std::max(1, std::min(smallestPixelSize, valueFont_.pixelSize()));
    value_->setWordWrap(false);
    // The tile, not the label, decides the width: a long value shrinks rather than widens it.
    value_->setSizePolicy(QSizePolicy::Ignored, value_->sizePolicy().verticalPolicy());
    value_->setMinimumWidth(0);
    fitValue();
}

int MetricTile::oneLineMinimumWidth() const {
    QFont smallest = valueFont_;
    smallest.setPixelSize(smallestValueSize_ > 0 ? smallestValueSize_ : valueFont_.pixelSize());
    const QMargins margins = layout()->contentsMargins();
    return static_cast<int>(std::ceil(QFontMetricsF(smallest).horizontalAdvance(value_->text()))) + 1 + margins.left() +
           margins.right();
}

void MetricTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fitValue();
}

void MetricTile::fitValue() {
    if (smallestValueSize_ <= 0) return;
    const QMargins margins = layout()->contentsMargins();
    // One pixel of slack: the advance is rounded, and a text that exactly fills its room elides.
    const int room = width() - margins.left() - margins.right() - 1;
    QFont font = valueFont_;
    while (QFontMetricsF(font).horizontalAdvance(value_->text()) > room && font.pixelSize() > smallestValueSize_)
        font.setPixelSize(font.pixelSize() - 1);
    if (font != value_->font()) value_->setFont(font);
}

void MetricTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Palette::studioCard(this));
    p.setPen(QPen(Palette::studioLine(this), 1));
    p.drawRoundedRect(box, 8, 8);
    paintIconTile(p, QRectF(14, 14, 30, 30), 7, Palette::veritraceBlueSoft(this), symbol_, Palette::veritraceBlue(), 18);
}

// ---- EvidenceLine ----

EvidenceLine::EvidenceLine(QString symbol, QString title, QString detail, ColorSource tint,
                           std::optional<QString> statistic, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(std::move(tint)), statistic_(std::move(statistic)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28 + 11, 0, 0, 0);
    layout->setSpacing(3);
    title_ = makeLabel(wrappableText(title), kitFont(13, QFont::DemiBold), this, true);
    title_->setObjectName(QStringLiteral("evidenceTitle"));
    layout->addWidget(title_);
    if (statistic_) {
        QFont mono = kitFont(12);
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        auto* stat = makeLabel(*statistic_, mono, this, true);
        stat->setObjectName(QStringLiteral("evidenceStatistic"));
        setSecondaryText(stat);
        layout->addWidget(stat);
    }
    detail_ = makeLabel(wrappableText(detail), kitFont(12), this, true);
    detail_->setObjectName(QStringLiteral("evidenceDetail"));
    setSecondaryText(detail_);
    layout->addWidget(detail_);
    // Height a layout gives beyond the text's own goes below it: the title stays level with
    // its icon and the detail right under the title.
    layout->addStretch(1);
    setMinimumHeight(28);
    setAccessibleName(title);
    setAccessibleDescription(detail);
}

QString EvidenceLine::titleText() const { return title_->text().remove(QChar(0x200B)); }
QString EvidenceLine::detailText() const { return detail_->text().remove(QChar(0x200B)); }

void EvidenceLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor tint = tint_(this);
    QColor fill = tint;
    fill.setAlphaF(0.11f);
    paintIconTile(p, QRectF(0, 0, 28, 28), 7, fill, symbol_, tint, 16);
}

// ---- EmptyStateView ----

EmptyStateView::EmptyStateView(QString symbol, QString title, QString detail, ColorSource tint, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new EvidenceLine(std::move(symbol), std::move(title), std::move(detail), std::move(tint),
                                       std::nullopt, this));
    actions_ = new QHBoxLayout();
    actions_->setContentsMargins(39, 0, 0, 0);
    actions_->setSpacing(8);
    layout->addLayout(actions_);
    actions_->addStretch(1);
}

// ---- WorkspaceHeader ----

WorkspaceHeader::WorkspaceHeader(QString eyebrow, QString title, QString subtitle, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* eyebrowLabel = makeLabel(eyebrow, kitFont(13, QFont::DemiBold), this);
    setSecondaryText(eyebrowLabel);
    auto* titleLabel = makeLabel(title, kitFont(28, QFont::Bold), this, true);
    titleLabel->setObjectName(QStringLiteral("headerTitle"));
    auto* subtitleLabel = makeLabel(subtitle, kitFont(14), this, true);
    setSecondaryText(subtitleLabel);
    layout->addWidget(eyebrowLabel);
    layout->addWidget(titleLabel);
    layout->addWidget(subtitleLabel);
}

// ---- ValueRow ----

ValueRow::ValueRow(QString label, QString value, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(std::move(value)) {
    setAccessibleName(label_ + QStringLiteral(": ") + value_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 6);
    auto* labelWidget = makeLabel(label_, kitFont(13), this);
    setSecondaryText(labelWidget);
    QFont valueFont = kitFont(11);
    auto* valueWidget = makeLabel(value_, valueFont, this);
    valueWidget->setObjectName(QStringLiteral("rowValue"));
    valueWidget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(labelWidget);
    layout->addStretch(1);
    layout->addWidget(valueWidget);
}

void ValueRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBottomHairline(p, rect(), Palette::studioLine(this));
}

}  // namespace zentra
