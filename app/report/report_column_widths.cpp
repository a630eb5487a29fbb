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
constexpr QChar kBreakOpportunity(0x200B);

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
        // A run in a family of its own is measured in it.
        if (!run.family.isEmpty()) font.setFamilies({run.family});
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
    // A no-break space joins its neighbours, as a reader treats it; a zero-width space is a break
    // that shows nothing.
    return (c.isSpace() && c != QChar::Nbsp && c != QChar(0x202F)) || c == kBreakOpportunity;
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

// What a measure counts.
struct Counting {
    // A picture's shown width counts towards its column's natural width (its minimum is nothing:
    // a picture is made smaller to fit its column). Without, a picture counts for nothing, as the
    // type of a table is fitted to its text alone.
    bool pictures = true;
    // A cell spanning columns (a group header) on one line: its minimum is its whole line.
    // Without, it wraps between its words.
    bool spansWhole = true;
    // Without, a spanning cell widens its columns' natural widths only as far as its words need:
    // the header wraps before the type under it is made smaller.
    bool spanNaturals = true;
    // Only the cells without letters: the numbers, p values and intervals.
    bool numbersOnly = false;
};

// The cell's text widths without padding: its widest unbreakable piece and its widest line.
ColumnRange measureCellText(const ReportCell& cell, ColumnTextMeasurer& measurer, double defaultPointSize,
                            const Counting& counting) {
    const bool breakable = cellHasLetters(cell);
    ColumnRange range;
    if (counting.numbersOnly && breakable) return range;
    for (const ReportParagraph& paragraph : cell.paragraphs) {
        double line = 0;
        double text = 0;  // the line's text alone, without its pictures
        double piece = 0;
        const auto endPiece = [&] {
            range.minimum = std::max(range.minimum, piece);
            piece = 0;
        };
        const auto endLine = [&] {
            endPiece();
            range.natural = std::max(range.natural, line);
            if (!breakable) range.minimum = std::max(range.minimum, text);
            line = 0;
            text = 0;
        };
        for (const ReportRun& run : paragraph.runs) {
            if (!run.image.isNull()) {
                // A picture ends the piece before it, and is made smaller to fit its column.
                endPiece();
                if (counting.pictures) line += run.imageSize.width();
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
                text += w;
                if (end) break;
                if (endsCellLine(c)) {
                    endLine();
                } else {
                    endPiece();
                    const double space = measurer.width(run, QString(c), defaultPointSize);
                    line += space;
                    text += space;
                }
                start = i + 1;
            }
        }
        endLine();
    }
    return range;
}

QList<ColumnRange> measureCounting(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize,
                                   const Counting& counting) {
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
        ColumnRange range = measureCellText(cell, measurer, defaultPointSize, counting);
        range.minimum += padding;
        range.natural += padding;
        const int span = std::max(cell.span, 1);
        if (span > 1 && counting.spansWhole) range.minimum = range.natural;
        if (span > 1 && !counting.spanNaturals) range.natural = range.minimum;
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

double sumOf(const QList<ColumnRange>& ranges, double ColumnRange::*field) {
    return std::accumulate(ranges.begin(), ranges.end(), 0.0, [&](double total, const ColumnRange& r) { return total + r.*field; });
}

constexpr double kSlack = 1e-6;

// Whether the group headers of `grid` keep to one line in `available`: when the columns' widest
// words fit beside them so. Otherwise they wrap between their words.
bool spansStayWhole(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available) {
    return sumOf(measureCounting(grid, fontFamily, defaultPointSize, Counting{}), &ColumnRange::minimum) <= available + kSlack;
}

template <typename Visit>
void forEachParagraph(ReportGrid& grid, Visit visit) {
    for (ReportCell& cell : grid.cells)
        for (ReportParagraph& paragraph : cell.paragraphs) visit(cell, paragraph);
}

}  // namespace

QList<qsizetype> nameBreaks(const QString& text, NameBreaks how) {
    QList<qsizetype> at;
    if (how == NameBreaks::none) return at;
    const auto joinsIdentifier = [](QChar c) { return c.isLetterOrNumber(); };
    qsizetype start = 0;
    for (qsizetype end = 0; end <= text.size(); ++end) {
        if (end < text.size() && !breaksCellTextAt(text[end]) && !endsCellLine(text[end])) continue;
        const QStringView piece = QStringView(text).mid(start, end - start);
        // A name holds a letter; a bracketed interval is one piece, whatever it holds.
        const bool name = std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetter(); }) &&
                          !piece.contains(u'[') && !piece.contains(u']');
        // Only a word as long as a name run together breaks inside its letters: a header's or
        // label's ordinary words stay whole.
        const bool runTogether = piece.size() >= kShortestRunTogetherName;
        for (qsizetype i = start; name && i + 1 < end; ++i) {
            const QChar c = text[i];
            const QChar after = text[i + 1];
            if (c == u'_' || c == u'/' || c == u'.') {
                if (i == start) continue;
                const QChar before = text[i - 1];
                // Inside the name, and never inside a number ("2.5" in "v2.5").
                if (!joinsIdentifier(before) || !(joinsIdentifier(after) || after == u'_')) continue;
                if (before.isDigit() && after.isDigit()) continue;
                at.push_back(i);
            } else if (runTogether && how >= NameBreaks::caseChanges && c.isLower() && after.isUpper()) {
                at.push_back(i);
            } else if (runTogether && how >= NameBreaks::letters && c.isLetterOrNumber() && after.isLetterOrNumber() &&
                       !(c.isDigit() && after.isDigit())) {
                at.push_back(i);
            }
        }
        start = end + 1;
    }
    return at;
}

QList<qsizetype> identifierBreaks(const QString& text) { return nameBreaks(text, NameBreaks::separators); }

namespace {

// A zero-width space after each of `breaks`, positions in the paragraph's text.
void insertBreaks(ReportParagraph& paragraph, const QList<qsizetype>& breaks) {
    if (breaks.isEmpty()) return;
    qsizetype offset = 0;  // of the run in the paragraph's text
    qsizetype next = 0;    // the first break not yet placed
    for (ReportRun& run : paragraph.runs) {
        const qsizetype length = run.text.size();
        QString text;
        for (qsizetype i = 0; i < length; ++i) {
            text += run.text[i];
            if (next < breaks.size() && breaks[next] == offset + i) {
                text += kBreakOpportunity;
                ++next;
            }
        }
        if (run.image.isNull()) run.text = text;
        offset += length;
    }
}

}  // namespace

ReportGrid withNameBreaks(const ReportGrid& grid, NameBreaks how) {
    ReportGrid out = grid;
    if (how == NameBreaks::none) return out;
    forEachParagraph(out, [how](ReportCell&, ReportParagraph& paragraph) { insertBreaks(paragraph, nameBreaks(paragraph.text(), how)); });
    return out;
}

QList<qsizetype> longNameBreaks(const ReportParagraph& paragraph, const QString& fontFamily, double defaultPointSize,
                                double width, NameBreaks deepest) {
    QList<qsizetype> at;
    const QString text = paragraph.text();
    QList<const ReportRun*> runOf;  // the run of each character
    for (const ReportRun& run : paragraph.runs)
        for (qsizetype i = 0; i < run.text.size(); ++i) runOf.push_back(&run);
    ColumnTextMeasurer measurer(fontFamily);
    qsizetype start = 0;
    for (qsizetype end = 0; end <= text.size(); ++end) {
        if (end < text.size() && !breaksCellTextAt(text[end]) && !endsCellLine(text[end])) continue;
        const ReportRun* run = start < end ? runOf[start] : nullptr;
        const QString piece = text.mid(start, end - start);
        // No character is as wide as one and a half times the type's size: a shorter word is not measured.
        const bool couldBeWider = run && double(piece.size()) * 1.5 * run->pointSize.value_or(defaultPointSize) > width;
        if (couldBeWider && run->image.isNull() && measurer.width(*run, piece, defaultPointSize) > width) {
            for (const NameBreaks how : {NameBreaks::separators, NameBreaks::caseChanges, NameBreaks::letters}) {
                if (how > deepest) break;
                const QList<qsizetype> breaks = nameBreaks(piece, how);
                qsizetype from = 0;
                double widest = 0;
                for (qsizetype i = 0; i <= breaks.size(); ++i) {
                    const qsizetype to = i < breaks.size() ? breaks[i] + 1 : piece.size();
                    widest = std::max(widest, measurer.width(*run, piece.mid(from, to - from), defaultPointSize));
                    from = to;
                }
                if (breaks.isEmpty() || (widest > width && how < deepest)) continue;
                for (const qsizetype i : breaks) at.push_back(start + i);
                break;
            }
        }
        start = end + 1;
    }
    return at;
}

ReportParagraph withLongNameBreaks(const ReportParagraph& paragraph, const QString& fontFamily, double defaultPointSize,
                                   double width, NameBreaks deepest) {
    ReportParagraph out = paragraph;
    insertBreaks(out, longNameBreaks(paragraph, fontFamily, defaultPointSize, width, deepest));
    return out;
}

ReportGrid withIdentifierBreaks(const ReportGrid& grid) { return withNameBreaks(grid, NameBreaks::separators); }

QList<ColumnRange> measure(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, bool spansWrap) {
    Counting counting;
    counting.spansWhole = !spansWrap;
    return measureCounting(grid, fontFamily, defaultPointSize, counting);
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

TableFit fit(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available) {
    // The type is fitted to the text: pictures are made smaller to fit their columns instead.
    Counting text;
    text.pictures = false;
    // A group header on one line, then wrapped between its words, before the type is made smaller.
    if (sumOf(measureCounting(grid, fontFamily, defaultPointSize, text), &ColumnRange::minimum) <= available + kSlack) return {};
    text.spansWhole = false;
    text.spanNaturals = false;
    if (sumOf(measureCounting(grid, fontFamily, defaultPointSize, text), &ColumnRange::minimum) <= available + kSlack) return {};
    double largest = 0;
    for (const ReportCell& cell : grid.cells)
        for (const ReportParagraph& paragraph : cell.paragraphs)
            for (const ReportRun& run : paragraph.runs)
                if (run.image.isNull() && !run.text.isEmpty()) largest = std::max(largest, run.pointSize.value_or(defaultPointSize));
    if (!(largest > 0)) return {};
    const auto needs = [&](double size, const Counting& counting, NameBreaks breaks) {
        const ReportGrid at = scaled(grid, size / largest, defaultPointSize);
        return sumOf(measureCounting(withNameBreaks(at, breaks), fontFamily, defaultPointSize, counting), &ColumnRange::minimum);
    };
    // Half-point steps down from the table's size to the floor: the largest size at which every
    // word fits, the cells wrapping between words. Whole lines are what the width left over gives.
    for (double size = std::ceil(largest * 2) / 2 - 0.5; size > kTableFloorPointSize + kSlack; size -= 0.5)
        if (needs(size, text, NameBreaks::none) <= available + kSlack) return {size / largest, NameBreaks::none};
    // At the floor, every word whole; else names broken, each way only when the one before does
    // not fit.
    const double floor = std::min(largest, kTableFloorPointSize);
    for (const NameBreaks breaks : {NameBreaks::none, NameBreaks::separators, NameBreaks::caseChanges, NameBreaks::letters})
        if (needs(floor, text, breaks) <= available + kSlack) return {floor / largest, breaks};
    // Only a table whose numbers alone do not fit at the floor is set smaller still, until its
    // pieces fit, down to the lowest size.
    Counting numbers = text;
    numbers.numbersOnly = true;
    if (needs(floor, numbers, NameBreaks::none) <= available + kSlack) return {floor / largest, NameBreaks::letters};
    double scale = floor / largest;
    for (double size = floor - 0.5; size >= kTableLowestPointSize - kSlack; size -= 0.5) {
        scale = size / largest;
        if (needs(size, text, NameBreaks::letters) <= available + kSlack) break;
    }
    return {scale, NameBreaks::letters};
}

double fittingScale(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available) {
    return fit(grid, fontFamily, defaultPointSize, available).scale;
}

ReportGrid fitted(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available) {
    const TableFit how = fit(grid, fontFamily, defaultPointSize, available);
    ReportGrid out = scaled(grid, how.scale, defaultPointSize);
    out = withNameBreaks(out, how.names);
    // Each picture no wider than its cell's share of the width, less the cell's padding.
    bool pictures = false;
    for (const ReportCell& cell : out.cells)
        for (const ReportParagraph& paragraph : cell.paragraphs)
            for (const ReportRun& run : paragraph.runs) pictures = pictures || !run.image.isNull();
    if (!pictures) return out;
    const QList<double> widths = ReportColumnWidths::widths(out, fontFamily, defaultPointSize, available);
    forEachParagraph(out, [&](ReportCell& cell, ReportParagraph& paragraph) {
        double share = -(2 * kCellPadding + kColumnHeadroom);
        for (int c = std::max(cell.col, 0); c < std::min<qsizetype>(cell.col + std::max(cell.span, 1), widths.size()); ++c)
            share += widths[c];
        share = std::max(share, 1.0);
        for (ReportRun& run : paragraph.runs)
            if (!run.image.isNull() && run.imageSize.width() > share) run.imageSize *= share / run.imageSize.width();
    });
    return out;
}

ReportGrid inOneFamily(const ReportGrid& grid) {
    ReportGrid out = grid;
    forEachParagraph(out, [](ReportCell&, ReportParagraph& paragraph) {
        for (ReportRun& run : paragraph.runs) run.family.clear();
    });
    return out;
}

bool spansWrap(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available) {
    return !spansStayWhole(grid, fontFamily, defaultPointSize, available);
}

QList<double> widths(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available) {
    return distribute(measure(grid, fontFamily, defaultPointSize, spansWrap(grid, fontFamily, defaultPointSize, available)),
                      available);
}

}  // namespace zentra::ReportColumnWidths
