/*
 * Turns a QTextDocument into a flat list of paragraphs and grids, then answers questions about
 * that list. collectFrame walks the frames: a table becomes one grid through gridFor, whose cells
 * go to collectCell, and that calls collectFrame again for whatever is nested; each text block
 * ends in paragraphFor. plainText, isHeading and keptWithNext read only the finished list, so they
 * need no access to the document. The functions keep no state between calls beyond two constant
 * patterns.
 */
#include "app/report/report_blocks.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <algorithm>

#include "app/report/apa_format.h"

namespace zentra {

QString ReportParagraph::text() const {
    QString text;
    for (const ReportRun& run : runs) text += run.text;
    return text;
}

namespace ReportBlocks {
namespace {

// A resource may be held as a decoded image or as the encoded bytes of one. Anything else gives a
// null image, and keptWithNext then does not count the run as a picture.
QImage resourceImage(const QTextDocument& document, const QString& name) {
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.canConvert<QImage>()) return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QByteArray) return QImage::fromData(resource.toByteArray());
    return QImage();
}

ReportRun runFor(const QTextDocument& document, const QTextCharFormat& format) {
    ReportRun run;
    // The fragment's format names only what was set on it; resolve fills the rest from the
    // document's default font, so size and family are the effective ones.
    const QFont font = format.font().resolve(document.defaultFont());
    // A font sized in pixels reports -1 here, and the run's size then stays unset.
    if (font.pointSizeF() > 0) run.pointSize = font.pointSizeF();
    if (font.family() != document.defaultFont().family()) run.family = font.family();
    run.bold = font.weight() >= QFont::DemiBold;
    run.italic = font.italic();
    run.underline = format.fontUnderline() || font.underline();
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        run.colour = format.foreground().color();
    return run;
}

ReportParagraph paragraphFor(const QTextDocument& document, const QTextBlock& block) {
    ReportParagraph paragraph;
    const QTextBlockFormat format = block.blockFormat();
    // Only horizontal centring is carried over; left, right and justified text all come out as not
    // centred.
    paragraph.centred = (format.alignment() & Qt::AlignHCenter) != 0;
    paragraph.spaceAfter = format.bottomMargin();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid()) continue;
        const QTextCharFormat charFormat = fragment.charFormat();
        ReportRun base = runFor(document, charFormat);
        if (charFormat.isImageFormat()) {
            // Adjacent pictures of one format share a fragment: one run per picture.
            const QTextImageFormat image = charFormat.toImageFormat();
            base.image = resourceImage(document, image.name());
            QSizeF size(image.width(), image.height());
            // A missing side follows from the other by the picture's own proportions: a 400 by 200
            // picture with only a height of 100 set becomes 400 * 100 / 200 = 200 wide. With both
            // sides missing the natural size is used, and for an image that did not load that is 0
            // by 0.
            if (size.width() <= 0 || size.height() <= 0) {
                const QSizeF natural = base.image.size();
                if (size.width() <= 0 && size.height() > 0 && natural.height() > 0)
                    size.setWidth(natural.width() * size.height() / natural.height());
                else if (size.height() <= 0 && size.width() > 0 && natural.width() > 0)
                    size.setHeight(natural.height() * size.width() / natural.width());
                else
                    size = natural;
            }
            base.imageSize = size;
            for (QChar c : fragment.text()) {
                ReportRun picture = base;
                picture.text = QString(c);
                paragraph.runs.push_back(picture);
            }
            continue;
        }
        base.text = fragment.text();
        paragraph.runs.push_back(base);
    }
    // Alignment of an empty paragraph shows nothing, and Qt's HTML form does not keep it.
    if (paragraph.runs.isEmpty()) paragraph.centred = false;
    return paragraph;
}

// Declared ahead because the calls form a ring: collectFrame, gridFor, collectCell and back to
// collectFrame.
void collectFrame(const QTextDocument& document, QTextFrame* frame, QList<ReportBlock>& out);

// Paragraphs of a cell, tables nested in it flattened row by row.
void collectCell(const QTextDocument& document, QTextFrame::iterator it, QList<ReportParagraph>& out) {
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            QList<ReportBlock> nested;
            collectFrame(document, child, nested);
            // One level of unpacking is enough: a deeper table was already flattened when the
            // nested grid's own cells went through this function, so a cell holds nothing but
            // paragraphs.
            for (const ReportBlock& block : nested) {
                if (const auto* paragraph = std::get_if<ReportParagraph>(&block))
                    out.push_back(*paragraph);
                else
                    for (const ReportCell& cell : std::get<ReportGrid>(block).cells)
                        out.append(cell.paragraphs);
            }
        } else if (it.currentBlock().isValid()) {
            out.push_back(paragraphFor(document, it.currentBlock()));
        }
    }
}

// A width set on the cell, even 0, wins over the table's border, and a style of none on the cell
// wins over both. With a table border of 1, a cell that sets nothing gets 1. Negative widths
// become 0.
double edge(const QTextTableCellFormat& cell, QTextFormat::Property width,
            QTextFormat::Property style, double tableBorder) {
    const double w = cell.hasProperty(width) ? cell.doubleProperty(width) : tableBorder;
    if (cell.hasProperty(style) &&
        cell.intProperty(style) == int(QTextFrameFormat::BorderStyle_None))
        return 0;
    return w > 0 ? w : 0;
}

ReportGrid gridFor(const QTextDocument& document, QTextTable* table) {
    ReportGrid grid;
    grid.columns = table->columns();
    const QTextTableFormat format = table->format();
    // Keeps the header count within the rows the table has, so a writer can use it as a row bound.
    grid.headerRows = std::clamp(format.headerRowCount(), 0, table->rows());
    const double tableBorder =
        format.borderStyle() == QTextFrameFormat::BorderStyle_None ? 0 : format.border();
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt returns the same cell for every position it spans, and only its top left one
            // passes. A cell at column 1 spanning two columns comes back at column 2 with column()
            // still 1 and is skipped. Covered positions therefore have no entry in cells: place a
            // cell by its row and col, not by its index.
            if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;  // covered
            ReportCell out;
            out.row = r;
            out.col = c;
            out.span = std::max(cell.columnSpan(), 1);
            const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            out.topBorder = edge(cellFormat, QTextFormat::TableCellTopBorder,
                                 QTextFormat::TableCellTopBorderStyle, tableBorder);
            out.bottomBorder = edge(cellFormat, QTextFormat::TableCellBottomBorder,
                                    QTextFormat::TableCellBottomBorderStyle, tableBorder);
            collectCell(document, cell.begin(), out.paragraphs);
            grid.cells.push_back(std::move(out));
        }
    }
    return grid;
}

}  // namespace

ReportGrid gridOf(const QTextDocument& document, QTextTable* table) { return gridFor(document, table); }

namespace {

void collectFrame(const QTextDocument& document, QTextFrame* frame, QList<ReportBlock>& out) {
    // The table test must come first, because a QTextTable is a frame too and walking it as one
    // would lose its rows and columns. Other frames leave no trace: their content joins the list
    // in place.
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        out.push_back(gridFor(document, table));
        return;
    }
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame())
            collectFrame(document, child, out);
        else if (it.currentBlock().isValid())
            out.push_back(paragraphFor(document, it.currentBlock()));
    }
}

}  // namespace

QList<ReportBlock> fromDocument(const QTextDocument& document) {
    QList<ReportBlock> blocks;
    // A QTextDocument holds at least one block even when empty, so without this return the list
    // would have one blank paragraph.
    if (document.isEmpty()) return blocks;
    collectFrame(document, document.rootFrame(), blocks);
    return blocks;
}

QString plainText(const QList<ReportBlock>& blocks) {
    QString text;
    auto add = [&text](const ReportParagraph& paragraph) {
        for (const ReportRun& run : paragraph.runs) text += run.text;
        text += u'\n';
    };
    for (const ReportBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<ReportParagraph>(&block)) {
            add(*paragraph);
        } else {
            for (const ReportCell& cell : std::get<ReportGrid>(block).cells)
                for (const ReportParagraph& paragraph : cell.paragraphs) add(paragraph);
        }
    }
    // Only the picture's character goes; the line feed of its paragraph stays.
    text.remove(QChar::ObjectReplacementCharacter);
    // The joiners that keep a statistic on one line are invisible where text is laid out, but
    // some plain-text editors show them as codes; the no-break spaces read as spaces.
    text.remove(QChar(APAFormat::kWordJoiner));
    // So too the zero-width spaces that break long names.
    text.remove(QChar(0x200B));
    // A line break inside a paragraph becomes a line feed as well, so in the result it looks the
    // same as the end of a paragraph.
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

bool isTableNumber(const QString& paragraphText) {
    // Anchored at both ends: "Table 3" matches, while "Table 3. Means" and a sentence that
    // mentions Table 3 do not.
    static const QRegularExpression number(QStringLiteral("^Table \\d+$"));
    return number.match(paragraphText.trimmed()).hasMatch();
}

bool isFigureNumber(const QString& paragraphText) {
    static const QRegularExpression number(QStringLiteral("^Figure \\d+$"));
    return number.match(paragraphText.trimmed()).hasMatch();
}

bool isHeading(const ReportParagraph& paragraph) {
    bool text = false;
    for (const ReportRun& run : paragraph.runs) {
        if (!run.image.isNull()) return false;
        // Blank runs are passed over, so a plain space between two bold words does not spoil a
        // heading. They do not count as text either: a paragraph of blanks alone is no heading.
        if (APAFormat::plainSpacing(run.text).trimmed().isEmpty()) continue;
        if (!run.bold) return false;
        text = true;
    }
    // The length counts all the runs, blanks included: 300 characters still pass, 301 do not.
    return text && paragraph.text().size() <= kLongestHeading;
}

// Headings are marked by their own look. Number lines and captions are marked by looking back from
// the table or picture they open, up to two blocks. A heading that ends the list is marked too,
// though no block follows it.
QList<bool> keptWithNext(const QList<ReportBlock>& blocks) {
    QList<bool> kept(blocks.size(), false);
    // Gives null for a grid and for an index outside the list, so the looks back to i - 1 and i -
    // 2 need no checks at the start.
    const auto paragraphAt = [&blocks](qsizetype i) {
        return i >= 0 && i < blocks.size() ? std::get_if<ReportParagraph>(&blocks[i]) : nullptr;
    };
    const auto holdsPicture = [&](qsizetype i) {
        const ReportParagraph* paragraph = paragraphAt(i);
        return paragraph &&
               std::any_of(paragraph->runs.begin(), paragraph->runs.end(), [](const ReportRun& run) { return !run.image.isNull(); });
    };
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (const ReportParagraph* paragraph = paragraphAt(i); paragraph && isHeading(*paragraph)) kept[i] = true;
        // What the number lines open: a table, or the paragraph of a picture.
        const bool table = std::holds_alternative<ReportGrid>(blocks[i]);
        if (!table && !holdsPicture(i)) continue;
        const auto numberAt = [&](qsizetype at) {
            const ReportParagraph* paragraph = paragraphAt(at);
            // The number must suit what it opens: a "Figure 2" line before a table does not count
            // as that table's number.
            return paragraph && (table ? isTableNumber(paragraph->text()) : isFigureNumber(paragraph->text()));
        };
        if (numberAt(i - 1)) {
            // With the number directly before, the block ahead of it is not examined.
            kept[i - 1] = true;
        } else if (paragraphAt(i - 1) && !holdsPicture(i - 1) && numberAt(i - 2)) {
            // For "Table 1", a caption and a grid at 0, 1 and 2, the grid finds no number at 1 but
            // one at 0, so both 0 and 1 are kept. A paragraph with a picture at i - 1 is not taken
            // for a caption, since the number above belongs to that picture.
            kept[i - 2] = true;
            kept[i - 1] = true;
        }
    }
    return kept;
}

}  // namespace ReportBlocks
}  // namespace zentra
