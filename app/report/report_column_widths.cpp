#include "app/report/report_column_widths.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <cmath>
#include <algorithm>
#include <map>
#include <numeric>

namespace zentra::ReportColumnWidths {
namespace {

// Text is measured on a 72-dpi device, where a pixel is a point, at this many times its size:
// at 11 pixels a hinted font rounds every advance to whole pixels, and the sum drifts from what
// a PDF or another word processor lays out.
constexpr double kColumnMeasureScale = 20;
// Headroom per column over the measured text, for the rounding of widths to twips and the small
// differences between two layout engines' advances.
constexpr double kColumnHeadroom = 2;

class ColumnTextMeasurer {
public:
    explicit ColumnTextMeasurer(const QString& family) : device_(1, 1, QImage::Format_RGB32) {
        // 72 dots per inch, stated per metre.
        device_.setDotsPerMeterX(2835);
        device_.setDotsPerMeterY(2835);
        if (!family.isEmpty()) base_.setFamilies({family});
    }

    double width(const ReportRun& run, const QString& text, double defaultPointSize) {
        if (text.isEmpty()) return 0;
        QFont font = base_;
        font.setPointSizeF(run.pointSize.value_or(defaultPointSize) * kColumnMeasureScale);
        font.setBold(run.bold);
        font.setItalic(run.italic);
        return QFontMetricsF(font, &device_).horizontalAdvance(text) / kColumnMeasureScale;
    }

private:
    QImage device_;
    QFont base_;
};

bool breaksCellTextAt(QChar c) {
    // A no-break space joins its neighbours, as a reader treats it.
    return c.isSpace() && c != QChar::Nbsp && c != QChar(0x202F);
}

bool endsCellLine(QChar c) {
    return c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool cellHasLetters(const ReportCell& cell) {
    for (const ReportParagraph& paragraph : cell.paragraphs)
        for (const ReportRun& run : paragraph.runs)
            if (run.image.isNull() && std::any_of(run.text.begin(), run.text.end(), [](QChar c) { return c.isLetter(); }))
                return true;
    return false;
}

// The cell's text widths without padding: its widest unbreakable piece and its widest line.
ColumnRange measureCellText(const ReportCell& cell, ColumnTextMeasurer& measurer, double defaultPointSize) {
    const bool breakable = cellHasLetters(cell);
    ColumnRange range;
    for (const ReportParagraph& paragraph : cell.paragraphs) {
        double line = 0;
        double piece = 0;
        const auto endPiece = [&] {
            range.minimum = std::max(range.minimum, piece);
            piece = 0;
        };
        const auto endLine = [&] {
            endPiece();
            range.natural = std::max(range.natural, line);
            if (!breakable) range.minimum = std::max(range.minimum, line);
            line = 0;
        };
        for (const ReportRun& run : paragraph.runs) {
            if (!run.image.isNull()) {
                // A picture is one unbreakable piece of its shown width.
                endPiece();
                piece = run.imageSize.width();
                line += piece;
                endPiece();
                continue;
            }
            // Runs are measured a stretch at a time, between breaks, so kerning inside a word
            // counts as a reader lays it out.
            qsizetype start = 0;
            for (qsizetype i = 0; i <= run.text.size(); ++i) {
                const bool end = i == run.text.size();
                const QChar c = end ? QChar() : run.text[i];
                if (!end && !breaksCellTextAt(c) && !endsCellLine(c)) continue;
                const double w = measurer.width(run, run.text.mid(start, i - start), defaultPointSize);
                piece += w;
                line += w;
                if (end) break;
                if (endsCellLine(c)) {
                    endLine();
                } else {
                    endPiece();
                    line += measurer.width(run, QString(c), defaultPointSize);
                }
                start = i + 1;
            }
        }
        endLine();
    }
    return range;
}

}  // namespace

QList<ColumnRange> measure(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize) {
    int columns = std::max(grid.columns, 0);
    for (const ReportCell& cell : grid.cells) columns = std::max(columns, cell.col + std::max(cell.span, 1));
    const double padding = 2 * kCellPadding + kColumnHeadroom;
    QList<ColumnRange> ranges(columns, ColumnRange{padding, padding});
    ColumnTextMeasurer measurer(fontFamily);

    // Single cells first, then spanning cells from the narrowest span, so a span widens its
    // columns only by what they still lack.
    std::multimap<int, std::pair<const ReportCell*, ColumnRange>> spanning;
    for (const ReportCell& cell : grid.cells) {
        if (cell.col < 0) continue;
        ColumnRange range = measureCellText(cell, measurer, defaultPointSize);
        range.minimum += padding;
        range.natural += padding;
        const int span = std::max(cell.span, 1);
        // A group header labels its columns in one line: wrapped, it reads as two labels.
        if (span > 1) range.minimum = range.natural;
        if (span == 1) {
            ranges[cell.col].minimum = std::max(ranges[cell.col].minimum, range.minimum);
            ranges[cell.col].natural = std::max(ranges[cell.col].natural, range.natural);
        } else {
            spanning.emplace(span, std::pair(&cell, range));
        }
    }
    for (ColumnRange& range : ranges) range.natural = std::max(range.natural, range.minimum);
    for (const auto& [span, entry] : spanning) {
        const auto& [cell, range] = entry;
        const auto first = ranges.begin() + cell->col;
        const auto last = first + span;
        const auto widen = [&](double ColumnRange::*field, double needed) {
            const double have =
                std::accumulate(first, last, 0.0, [&](double sum, const ColumnRange& r) { return sum + r.*field; });
            if (needed <= have) return;
            for (auto it = first; it != last; ++it) (*it).*field += (needed - have) / span;
        };
        widen(&ColumnRange::minimum, range.minimum);
        for (auto it = first; it != last; ++it) it->natural = std::max(it->natural, it->minimum);
        widen(&ColumnRange::natural, range.natural);
    }
    return ranges;
}

QList<double> distribute(const QList<ColumnRange>& columns, double available) {
    QList<double> widths;
    for (const ColumnRange& range : columns) widths.push_back(range.minimum);
    if (widths.isEmpty()) return widths;
    double remaining = available - std::accumulate(widths.begin(), widths.end(), 0.0);
    if (remaining <= 0) return widths;
    // Even shares up to each column's natural width, until no column can take more.
    for (;;) {
        QList<qsizetype> growing;
        for (qsizetype i = 0; i < widths.size(); ++i)
            if (columns[i].natural - widths[i] > 1e-9) growing.push_back(i);
        if (growing.isEmpty() || remaining <= 1e-9) break;
        const double share = remaining / double(growing.size());
        for (const qsizetype i : growing) {
            const double w = std::min(share, columns[i].natural - widths[i]);
            widths[i] += w;
            remaining -= w;
        }
    }
    if (remaining > 1e-9)
        for (double& width : widths) width += remaining / double(widths.size());
    return widths;
}

double scaledPointSize(double pointSize, double scale) {
    if (scale == 1) return pointSize;
    return std::max(0.5, std::round(pointSize * scale * 2) / 2);
}

ReportGrid scaled(const ReportGrid& grid, double scale, double defaultPointSize) {
    ReportGrid out = grid;
    if (scale == 1) return out;
    for (ReportCell& cell : out.cells)
        for (ReportParagraph& paragraph : cell.paragraphs)
            for (ReportRun& run : paragraph.runs)
                if (run.image.isNull()) run.pointSize = scaledPointSize(run.pointSize.value_or(defaultPointSize), scale);
    return out;
}

double fittingScale(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available) {
    const auto sum = [](const QList<ColumnRange>& ranges, double ColumnRange::*field) {
        return std::accumulate(ranges.begin(), ranges.end(), 0.0, [&](double total, const ColumnRange& r) { return total + r.*field; });
    };
    constexpr double slack = 1e-6;
    if (sum(measure(grid, fontFamily, defaultPointSize), &ColumnRange::minimum) <= available + slack) return 1;
    double largest = 0;
    for (const ReportCell& cell : grid.cells)
        for (const ReportParagraph& paragraph : cell.paragraphs)
            for (const ReportRun& run : paragraph.runs)
                if (run.image.isNull() && !run.text.isEmpty()) largest = std::max(largest, run.pointSize.value_or(defaultPointSize));
    if (!(largest > 0)) return 1;
    // Half-point steps down from the table's size, the floor itself among them.
    QList<double> sizes;
    for (double size = std::ceil(largest * 2) / 2 - 0.5; size > kTableFloorPointSize + slack; size -= 0.5) sizes.push_back(size);
    if (largest > kTableFloorPointSize) sizes.push_back(kTableFloorPointSize);
    for (double size = std::min(largest, kTableFloorPointSize) - 0.5; size >= kTableLowestPointSize - slack; size -= 0.5)
        sizes.push_back(size);
    double scale = 1;
    for (const double size : sizes) {
        scale = size / largest;
        const QList<ColumnRange> ranges = measure(scaled(grid, scale, defaultPointSize), fontFamily, defaultPointSize);
        // Above the floor the text is made small enough to keep every line whole; at and below
        // it, small enough to keep every word whole.
        const double needed = size > kTableFloorPointSize + slack ? sum(ranges, &ColumnRange::natural)
                                                                   : sum(ranges, &ColumnRange::minimum);
        if (needed <= available + slack) break;
    }
    return scale;
}

ReportGrid fitted(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available) {
    return scaled(grid, fittingScale(grid, fontFamily, defaultPointSize, available), defaultPointSize);
}

QList<double> letterWidths(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize) {
    QList<double> widths = distribute(measure(grid, fontFamily, defaultPointSize), kA4TextWidth);
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    // A table wider than A4's text keeps its minimums: stretching it would gain nothing.
    if (total <= kA4TextWidth + 1e-6)
        for (double& width : widths) width *= kLetterTextWidth / kA4TextWidth;
    return widths;
}

}  // namespace zentra::ReportColumnWidths
