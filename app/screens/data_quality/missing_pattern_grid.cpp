/*
 * Draws a table of tick and dash marks in two painted widgets: a block of marks that can scroll
 * sideways and a column of case counts that stays in place. The grid's constructor fills both from
 * the model and offers no way to change them later, so a new model needs a new grid. The two
 * widgets share just the font and height helpers below, which keep each count level with its
 * pattern. Signals in both directions hold the visible scroll bar and the scroll area's hidden one
 * at the same value.
 */
#include "app/screens/data_quality/missing_pattern_grid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <utility>

#include "app/kit/cards.h"
#include "app/kit/palette.h"

namespace zentra {

namespace {

const QString patternPresentMark = QStringLiteral("✓");
const QString patternMissingMark = QStringLiteral("—");

// These fonts serve both measuring and painting. A font changed in one place alone would leave
// text clipped or off centre in cells sized for another.
QFont patternHeadFont() { return kitDigitsFont(12); }
QFont patternMarkFont() { return kitDigitsFont(14); }
QFont patternCountFont() { return kitFont(13); }

// Space on either side of a column's widest text.
constexpr int patternColumnPadding = 5;
// Space between rows, and between the header and the first row.
constexpr int patternRowGap = 4;
// Space between the last column (or the scrolling area's edge) and the case counts.
constexpr int patternCountsGap = 16;

// The taller of the mark and count fonts sets the row height for both widgets. With font heights
// of 17 and 16 a row is 17 + 4 = 21 pixels.
int patternRowHeight() {
    return std::max(QFontMetrics(patternMarkFont()).height(), QFontMetrics(patternCountFont()).height()) + patternRowGap;
}

// The marks widget fills this band with names, while the counts widget leaves the same band blank
// so that its first row starts level with the first pattern.
int patternHeaderHeight() { return QFontMetrics(patternHeadFont()).height() + patternRowGap; }

// The case counts, right-aligned, each on its pattern's row.
class PatternCounts final : public QWidget {
  public:
    PatternCounts(QStringList counts, QWidget* parent) : QWidget(parent), counts_(std::move(counts)) {
        setObjectName(QStringLiteral("patternCounts"));
        const QFontMetrics metrics(patternCountFont());
        int widest = 0;
        for (const QString& count : counts_) widest = std::max(widest, metrics.horizontalAdvance(count));
        // The gap is part of the widget's width. With a widest count of 30 pixels the widget is 46
        // wide, and right alignment leaves the spare 16 on the left, next to the columns.
        setFixedSize(widest + patternCountsGap,
                     patternHeaderHeight() + static_cast<int>(counts_.size()) * patternRowHeight());
        setAccessibleName(QStringLiteral("Cases per pattern"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(patternCountFont());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const int rowHeight = patternRowHeight();
        for (qsizetype r = 0; r < counts_.size(); ++r) {
            // Rows start below the blank header band. With a header of 19 and rows of 21, the
            // third count (r = 2) starts at 19 + 42 = 61.
            const QRect cell(0, patternHeaderHeight() + static_cast<int>(r) * rowHeight, width(), rowHeight);
            painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, counts_[r]);
        }
    }

  private:
    QStringList counts_;
};

// Scrolls sideways only and is exactly as high as its content: its scroll bar is the grid's,
// which stands above the names, where it is in view wherever the page is scrolled to (below 50
// patterns it would be out of sight).
class PatternSidewaysScroll final : public QScrollArea {
  public:
    explicit PatternSidewaysScroll(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("patternScroll"));
        // The grid gives this area exactly the height of the marks, so a frame would take pixels
        // from the last row.
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // This policy hides the bar but does not stop it working: it still keeps its range and
        // value, which the grid's visible bar copies and drives.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        viewport()->setAutoFillBackground(false);
        // The columns never widen the card: what does not fit scrolls.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
};

}  // namespace

MissingPatternMarks::MissingPatternMarks(QStringList heads, QStringList names, std::vector<std::vector<bool>> rows,
                                         QWidget* parent)
    : QWidget(parent), heads_(std::move(heads)), names_(std::move(names)), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("patternMarks"));
    const QFontMetrics headMetrics(patternHeadFont());
    const QFontMetrics markMetrics(patternMarkFont());
    // All columns share one width, taken from the widest head or mark, so that columnAt() can find
    // a column by a plain division. A widest text of 24 pixels gives columns of 24 + 2 * 5 = 34.
    int widest = std::max(markMetrics.horizontalAdvance(patternPresentMark), markMetrics.horizontalAdvance(patternMissingMark));
    for (const QString& head : heads_) widest = std::max(widest, headMetrics.horizontalAdvance(head));
    columnWidth_ = widest + 2 * patternColumnPadding;
    headerHeight_ = patternHeaderHeight();
    rowHeight_ = patternRowHeight();
    setFixedSize(columnWidth_ * static_cast<int>(heads_.size()),
                 headerHeight_ + rowHeight_ * static_cast<int>(rows_.size()));
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Missing-data patterns: ") + names_.join(QStringLiteral(", ")));
}

QRect MissingPatternMarks::columnRect(int column) const { return {column * columnWidth_, 0, columnWidth_, height()}; }

// A negative row selects the header. Otherwise row and column index rows_ without a bounds check,
// so callers must keep both in range.
QRect MissingPatternMarks::textRect(int row, int column) const {
    const bool head = row < 0;
    const QString& text = head ? heads_.value(column)
                               : (rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] ? patternPresentMark
                                                                                                         : patternMissingMark);
    const QFontMetrics metrics(head ? patternHeadFont() : patternMarkFont());
    const int top = head ? 0 : headerHeight_ + row * rowHeight_;
    const QRect cell(column * columnWidth_, top, columnWidth_, head ? headerHeight_ : rowHeight_);
    // The result is as large as the text, not the cell: a text 10 pixels wide in a 34 pixel column
    // starts 12 pixels in. paintEvent() draws into this same rectangle, so what it reports is
    // where the text lands.
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(metrics.horizontalAdvance(text), metrics.height()),
                               cell);
}

int MissingPatternMarks::columnAt(int x) const {
    // Negative x is turned away before the division, because integer division rounds towards zero
    // and -5 / 34 would name column 0. With three columns of 34, x = 70 gives column 2 and x = 102
    // gives -1.
    if (x < 0 || columnWidth_ <= 0) return -1;
    const int column = x / columnWidth_;
    return column < columnCount() ? column : -1;
}

bool MissingPatternMarks::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int column = columnAt(help->pos().x());
        if (column < 0) {
            QToolTip::hideText();
        } else {
            QString tip = names_.value(column);
            // Above the first row the difference is negative and may also round to 0: with a
            // header of 19 and rows of 21, y = 10 gives -9 / 21 = 0. The test of y against the
            // header height below keeps such a point from being reported as the first pattern, so
            // over a name the tip is the name alone.
            const int row = (help->pos().y() - headerHeight_) / std::max(1, rowHeight_);
            if (help->pos().y() >= headerHeight_ && row >= 0 && row < static_cast<int>(rows_.size())) {
                tip += rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] ? QStringLiteral(": present")
                                                                                              : QStringLiteral(": missing");
            }
            QToolTip::showText(help->globalPos(), tip, this);
        }
        // Returning true ends the handling here, so QWidget's own tooltip code does not run for
        // the same event.
        return true;
    }
    return QWidget::event(event);
}

void MissingPatternMarks::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The painter's font has to match the one textRect() measures with: the head font for row -1,
    // the mark font for the rest.
    painter.setFont(patternHeadFont());
    painter.setPen(palette().color(QPalette::Mid));
    for (int c = 0; c < columnCount(); ++c) painter.drawText(textRect(-1, c), Qt::AlignCenter, heads_[c]);
    painter.setFont(patternMarkFont());
    const QColor present = palette().color(QPalette::WindowText);
    const QColor missing = Palette::cautionOrange();
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const auto& row = rows_[static_cast<std::size_t>(r)];
        for (int c = 0; c < columnCount() && c < static_cast<int>(row.size()); ++c) {
            const bool here = row[static_cast<std::size_t>(c)];
            painter.setPen(here ? present : missing);
            painter.drawText(textRect(r, c), Qt::AlignCenter, here ? patternPresentMark : patternMissingMark);
        }
    }
}

MissingPatternGrid::MissingPatternGrid(const MissingDataCardModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("patternGrid"));
    std::vector<std::vector<bool>> rows;
    QStringList counts;
    for (const PatternRowText& pattern : model.patterns) {
        std::vector<bool> present = pattern.present;
        // Brings every pattern to one flag per head, since the marks widget indexes rows by
        // column. Three flags under five heads gain two that read as present, and surplus flags
        // are cut off.
        present.resize(static_cast<std::size_t>(model.patternHeads.size()), true);
        rows.push_back(std::move(present));
        counts.append(pattern.cases);
    }
    // The columns with their scroll bar above them, then the counts, bottom-aligned with the
    // columns so each count stays on its pattern's line whether the bar shows or not.
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* columns = new QWidget(this);
    columns->setObjectName(QStringLiteral("patternColumns"));
    auto* column = new QVBoxLayout(columns);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    sideways_ = new QScrollBar(Qt::Horizontal, columns);
    sideways_->setObjectName(QStringLiteral("patternSideways"));
    sideways_->setAccessibleName(QStringLiteral("Scroll the pattern columns"));
    column->addWidget(sideways_);
    scroll_ = new PatternSidewaysScroll(columns);
    marks_ = new MissingPatternMarks(model.patternHeads, model.patternNames, std::move(rows), scroll_);
    scroll_->setWidget(marks_);
    // This has to follow setWidget(), which turns the background filling on for the widget it
    // receives.
    marks_->setAutoFillBackground(false);
    scroll_->setFixedHeight(marks_->height());
    column->addWidget(scroll_);
    // As wide as the columns at most: the counts follow them rather than the card's far edge.
    columns->setMaximumWidth(marks_->width());
    // The ignored width lets the columns shrink below their natural size in a narrow card, which
    // is what makes them scroll instead of pushing the counts out.
    columns->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    counts_ = new PatternCounts(std::move(counts), this);
    line->addWidget(columns, 1);
    line->addWidget(counts_, 0, Qt::AlignBottom);
    line->addStretch(0);

    // The bar above the names drives the hidden one of the area, and follows its range.
    QScrollBar* inner = scroll_->horizontalScrollBar();
    // Copies the hidden bar's range and steps, and shows the visible bar when there is something
    // to scroll. Columns 400 pixels wide in a 250 pixel viewport give a range of 0 to 150; once
    // all of them fit, the maximum is 0 and the bar disappears.
    const auto follow = [this, inner] {
        sideways_->setRange(inner->minimum(), inner->maximum());
        sideways_->setPageStep(inner->pageStep());
        sideways_->setSingleStep(inner->singleStep());
        sideways_->setVisible(inner->maximum() > 0);
    };
    connect(inner, &QScrollBar::rangeChanged, this, follow);
    // The two value connections call each other but do not loop, because setValue() emits nothing
    // when the value is unchanged.
    connect(inner, &QScrollBar::valueChanged, sideways_, &QScrollBar::setValue);
    connect(sideways_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // Sets the bar's first state by hand, since rangeChanged tells of later changes only.
    follow();
}

}  // namespace zentra
