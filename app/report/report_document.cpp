/*
 * Builds report text in a QTextDocument: headings, sentences, pictures and APA-style tables,
 * either as a whole report or as a single table. A composer appends at the document's end through
 * one cursor, and its fresh flag says whether the last block is empty and waiting to be used. The
 * table code inserts its grid through that same cursor and must then hand back with tableInserted,
 * or later text would land inside the grid. The report builder walks the items in order, numbering
 * tables and figures in two separate sequences. Another pass edits a finished document in place so
 * that its statistics don't break across lines.
 */
#include "app/report/report_document.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextTable>
#include <QTextTableCellFormat>
#include <QTextTableFormat>
#include <QUrl>
#include <QtEndian>
#include <cmath>

#include "app/report/apa_format.h"
#include "app/report/report_column_widths.h"

namespace zentra {

using ReportStyle::Weight;

// An empty QTextDocument already holds one block. Marking it fresh lets the first paragraph take
// that block over instead of leaving a blank line above it; a document with content is appended
// to.
ReportComposer::ReportComposer(QTextDocument& document)
    : document_(document), cursor_(&document) {
    cursor_.movePosition(QTextCursor::End);
    fresh_ = document.isEmpty();
}

namespace {

// A name wider than this in a heading, caption or sentence is given its breaks (after its "_",
// "/" and ".", else where a lower-case letter meets a capital) as it is composed: the editor's
// page, narrower than a printed page's text or enlarged, would otherwise break it anywhere.
constexpr double kWidestUnbrokenName = 0.5 * ReportColumnWidths::kTextWidth;

// Wraps the text in a single run so that the table code's measuring can be used on it. Breaking
// only adds zero-width spaces inside existing runs, so the front run holds the whole result.
QString withNameBreaks(const QString& text, const QTextCharFormat& font, const QFont& documentFont) {
    ReportRun run;
    run.text = text;
    const QFont resolved = font.font().resolve(documentFont);
    // pointSizeF is -1 for a font sized in pixels, and the measuring needs a positive size in
    // points.
    run.pointSize = resolved.pointSizeF() > 0 ? resolved.pointSizeF() : 12;
    run.bold = resolved.weight() >= QFont::DemiBold;
    run.italic = resolved.italic();
    ReportParagraph paragraph;
    paragraph.runs = {run};
    const ReportParagraph broken = ReportColumnWidths::withLongNameBreaks(
        paragraph, resolved.family(), *run.pointSize, kWidestUnbrokenName, ReportColumnWidths::NameBreaks::caseChanges);
    return broken.runs.front().text;
}

}  // namespace

void ReportComposer::paragraph(const QString& given, const QTextCharFormat& font,
                               const QTextBlockFormat& block) {
    // keptWhole runs first: the no-break spaces it puts in join words into one piece, and the
    // width test must measure the pieces as they will be laid out.
    const QString text = withNameBreaks(APAFormat::keptWhole(given), font, document_.defaultFont());
    // A fresh block is restyled in place, where insertBlock would leave it behind as an empty
    // paragraph. Both formats are set because the block may carry some from earlier content.
    if (fresh_) {
        cursor_.setBlockFormat(block);
        cursor_.setBlockCharFormat(font);
    } else {
        cursor_.insertBlock(block, font);
    }
    cursor_.insertText(text, font);
    fresh_ = false;
}

// Stores the image as a document resource and refers to it by name, in a paragraph of its own.
// `size` is the shown size, independent of the image's pixels.
void ReportComposer::picture(const QImage& image, const QSizeF& size, const QTextCharFormat& font) {
    QString name;
    // The counter belongs to this composer, but the document may already hold pictures from
    // another one. Names in use are skipped so that no earlier picture is replaced.
    do {
        name = QStringLiteral("zentra-figure-%1.png").arg(++pictures_);
    } while (document_.resource(QTextDocument::ImageResource, QUrl(name)).isValid());
    document_.addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.merge(font);
    format.setName(name);
    format.setWidth(size.width());
    format.setHeight(size.height());
    // Opens the block the image goes into; without it the image would join the end of the previous
    // paragraph.
    paragraph(QString(), font);
    cursor_.insertImage(format);
}

// Leaves the grid for the block Qt keeps after a table. That block is empty, so the next paragraph
// takes it over.
void ReportComposer::tableInserted() {
    cursor_.movePosition(QTextCursor::End);
    fresh_ = true;
}

namespace ReportTableMaker {
namespace {

// Widths of the lines above and below a cell; 0 draws none.
struct Rules {
    double top = 0;
    double bottom = 0;
};

void fillCell(QTextTable* grid, int row, int column, const QString& text,
              const QTextCharFormat& font, Rules rules, bool centred) {
    QTextTableCell cell = grid->cellAt(row, column);
    // Qt keeps a cell's own format (its span, rules and padding) as the character format of
    // the cell's first block: the font of an empty cell is merged into it rather than set apart.
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    format.merge(font);
    // setBorder sets all four sides, so it has to come before the top and bottom rules or it would
    // wipe them out.
    format.setBorder(0);
    format.setTopBorder(rules.top);
    format.setBottomBorder(rules.bottom);
    format.setBorderBrush(ReportStyle::ruleColour());
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setPadding(kCellPadding);
    cell.setFormat(format);
    QTextCursor cursor = cell.firstCursorPosition();
    QTextBlockFormat block;
    if (centred) block.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(block);
    cursor.insertText(APAFormat::keptWhole(text), font);
}

// Tries the whole header, then the part before its first bracket: "M (SD)" is looked up as it
// stands and then as "M".
bool headerIsItalic(const QString& header) {
    const QString h = ReportSymbols::trimSpacesAndTabs(header);
    const qsizetype paren = h.indexOf(u'(');
    const QString base = paren < 0 ? h : ReportSymbols::trimSpacesAndTabs(h.left(paren));
    return ReportSymbols::isItalicSymbol(h) || ReportSymbols::isItalicSymbol(base);
}

}  // namespace

// Appends number, caption, grid, note and a closing empty paragraph, in that order. The table is
// taken as given: any APA normalising is the caller's job. With no columns it stops after the
// caption.
void append(ReportComposer& composer, const ReportTable& table, std::optional<int> number,
            const std::optional<QString>& caption) {
    const int columns = table.columnCount();
    if (number)
        composer.paragraph(QStringLiteral("Table %1").arg(*number), ReportStyle::font(12, Weight::Bold));
    if (caption && !caption->isEmpty())
        composer.paragraph(*caption, ReportStyle::font(12, Weight::Italic));
    if (columns < 1) return;

    const QTextCharFormat body = ReportStyle::font(11);
    const QTextCharFormat bodyBold = ReportStyle::font(11, Weight::Bold);
    const QTextCharFormat headerItalic = ReportStyle::font(11, Weight::Italic);

    // Grid rows run group row, header row, body. With both header rows and three body rows,
    // firstBody is 2, rowCount 5, last 4 and thin 1, so the thin rule falls under the column
    // headers. A thin of -1 matches no row.
    const bool groupRow = table.groupHeaders && !table.groupHeaders->isEmpty();
    const bool headerRow = !table.headers.isEmpty();
    const int firstBody = int(groupRow) + int(headerRow);
    const int rowCount = firstBody + int(table.rows.size());
    const int last = rowCount - 1;
    const int thin = groupRow ? 1 : (headerRow ? 0 : -1);
    if (rowCount < 1) return;

    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(kCellPadding);
    format.setMargin(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // The group and column header rows: a paged layout repeats them on every page the table
    // runs onto.
    format.setHeaderRowCount(firstBody);

    // Inserted at the end of the last paragraph: Qt splits there, so no empty paragraph is
    // left between the caption and the grid.
    QTextTable* grid = composer.cursor().insertTable(rowCount, columns, format);

    // The last-row test comes after the thin one so that the heavy closing rule wins. A table of
    // headers alone has thin and last both 0, and its one row ends in the heavy rule.
    auto rulesFor = [&](int row, bool topAlways, bool thinWhenRow) {
        Rules rules;
        if (topAlways) rules.top = kHeavyRule;
        if (thinWhenRow && row == thin) rules.bottom = kThinRule;
        if (row == last) rules.bottom = kHeavyRule;
        return rules;
    };

    if (groupRow) {
        int column = 0;
        for (const ReportGroupHeader& group : *table.groupHeaders) {
            if (group.span < 1 || column >= columns) continue;
            // Clips a group to the columns still free: spans of 2 and 4 over five columns become 2
            // and 3. The minimum is taken in 64 bits, before narrowing to int.
            const int span = int(std::min<qint64>(group.span, columns - column));
            Rules rules;
            rules.top = kHeavyRule;
            // Only a labelled group is underlined; a blank one over ungrouped columns gets no
            // line.
            if (!group.label.isEmpty()) rules.bottom = kThinRule;
            if (last == 0) rules.bottom = kHeavyRule;
            // Merged before filling, because fillCell starts from the cell's own format, which by
            // then carries the span.
            if (span > 1) grid->mergeCells(0, column, 1, span);
            fillCell(grid, 0, column, group.label, bodyBold, rules, true);
            column += span;
        }
    }
    if (headerRow) {
        const int row = int(groupRow);
        for (int c = 0; c < columns; ++c) {
            const QString text = c < table.headers.size() ? table.headers[c] : QString();
            fillCell(grid, row, c, text, headerIsItalic(text) ? headerItalic : bodyBold,
                     rulesFor(row, !groupRow, true), false);
        }
    }
    for (int r = 0; r < table.rows.size(); ++r) {
        const int row = firstBody + r;
        const QStringList& cells = table.rows[r];
        // The mask may be missing, have fewer rows than the table or fewer entries than the row;
        // cells it doesn't reach are set in regular type. Short rows are likewise filled out with
        // empty cells.
        const QList<bool>* mask =
            table.boldMask && r < table.boldMask->size() ? &(*table.boldMask)[r] : nullptr;
        for (int c = 0; c < columns; ++c) {
            const bool bold = mask && c < mask->size() && (*mask)[c];
            fillCell(grid, row, c, c < cells.size() ? cells[c] : QString(), bold ? bodyBold : body,
                     rulesFor(row, row == 0, true), false);
        }
    }
    composer.tableInserted();

    if (table.note && !table.note->isEmpty())
        composer.paragraph(QStringLiteral("Note. ") + *table.note, ReportStyle::font(10, Weight::Italic));
    composer.paragraph(QString(), ReportStyle::font(13));
}

std::unique_ptr<QTextDocument> apaTable(const ReportTable& table, std::optional<int> number,
                                        const std::optional<QString>& caption) {
    auto document = std::make_unique<QTextDocument>();
    // Set before composing, since each paragraph resolves its font against the document's default
    // when measuring long names.
    document->setDefaultFont(ReportExporter::baseFont());
    ReportComposer composer(*document);
    append(composer, table, number, caption);
    return document;
}

}  // namespace ReportTableMaker

namespace ReportExporter {
namespace {

// Dots per inch a PNG states in its pHYs chunk, when it states them per metre.
std::optional<double> pngDpi(const QByteArray& bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature)) return std::nullopt;
    qsizetype at = 8;
    // Walks the PNG chunks. Each has a 4-byte length, a 4-byte type, its data and a 4-byte
    // checksum, hence 12 bytes besides the data. A pHYs chunk has to come before the image data,
    // so the search ends at IDAT.
    while (at + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND") break;
        if (type == "pHYs" && length == 9 && at + 8 + 9 <= bytes.size()) {
            // The data starts 8 bytes into the chunk: horizontal density, vertical density, then
            // the unit at offset 16, where 1 means metres. Only the horizontal density is used.
            const quint32 perUnitX = qFromBigEndian<quint32>(bytes.constData() + at + 8);
            const bool metres = bytes[at + 16] == 1;
            if (!metres || perUnitX == 0) return std::nullopt;
            // Writers store whole dots per inch as dots per metre (72 dpi as 2835): undo that.
            const double dpi = perUnitX * 0.0254;
            // 2835 per metre gives 72.009, which is within 0.05 of a whole number and becomes 72.
            // A density further off is kept as computed.
            return std::abs(dpi - std::round(dpi)) < 0.05 ? std::round(dpi) : dpi;
        }
        // A length beyond the file's own size means damaged data; stopping here also keeps the
        // step below in range.
        if (length > quint32(bytes.size())) break;
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

}  // namespace

QFont baseFont() {
    QFont font(QGuiApplication::font().family());
    font.setPointSizeF(12);
    return font;
}

// Changes single characters instead of resetting each block's text, so the formatting around them
// survives. The edit block makes it all one undo step.
void keepStatisticsWhole(QTextDocument& document) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString before = block.text();
        const QString after = APAFormat::keptWhole(before);
        if (after == before) continue;
        // keptWhole only turns spaces into no-break spaces and inserts word joiners, so the two
        // texts align character by character once the joiners are skipped.
        const int start = block.position();
        qsizetype i = 0;
        for (qsizetype j = 0; j < after.size(); ++j) {
            // Everything before j already matches `after`, so j is also the offset in the edited
            // block. If "a b" is to become a, joiner, no-break space, b, the joiner goes in at 1
            // and the space, now at 2, is replaced there.
            const int at = start + int(j);
            // Tested first, so a joiner the text already holds counts as a match and is not added
            // twice.
            if (i < before.size() && before[i] == after[j]) {
                ++i;
            } else if (after[j] == QChar(APAFormat::kWordJoiner)) {
                cursor.setPosition(at);  // takes the format of the character before it
                cursor.insertText(QString(after[j]), cursor.charFormat());
            } else {
                cursor.setPosition(at);
                cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
                cursor.insertText(QString(after[j]), cursor.charFormat());
                ++i;
            }
        }
    }
    cursor.endEditBlock();
}

// Size in points, with 72 dpi assumed when the bytes state none, so that a pixel is a point. An
// image 1800 pixels wide at 300 dpi comes to 432 points.
QSizeF naturalSize(const QByteArray& bytes, const QImage& image) {
    const double dpi = pngDpi(bytes).value_or(72.0);
    return QSizeF(image.width() * 72.0 / dpi, image.height() * 72.0 / dpi);
}

std::unique_ptr<QTextDocument> attributed(const QList<ReportItem>& items, const QString& datasetName,
                                          qint64 cases) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(baseFont());
    ReportComposer composer(*document);

    const QTextCharFormat regular12 = ReportStyle::font(12);
    const QTextCharFormat italic12 = ReportStyle::font(12, Weight::Italic);
    composer.paragraph(QStringLiteral("Veritrace Zentra Report"), ReportStyle::font(20, Weight::Bold),
                       ReportStyle::spaceAfter(6));
    composer.paragraph(QStringLiteral("Dataset: ") + datasetName + QStringLiteral("   Cases: ") +
                           QString::number(cases),
                       ReportStyle::font(12, Weight::Regular, ReportStyle::secondaryLabel()),
                       ReportStyle::spaceAfter(14));

    int tableCounter = 0;
    int figureCounter = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ReportItem& item = items[i];
        composer.paragraph(QString::number(i + 1) + QStringLiteral(". ") + item.title,
                           ReportStyle::font(14, Weight::Bold), ReportStyle::spaceAfter(4));
        composer.paragraph(item.apaSummary, regular12, ReportStyle::spaceAfter(8));

        // The main table comes first, then the extra ones. The pointers refer into `items`, which
        // outlives the loop.
        QList<const ReportTable*> tables;
        if (item.table) tables.push_back(&*item.table);
        if (item.extraTables)
            for (const ReportTable& extra : *item.extraTables) tables.push_back(&extra);
        for (const ReportTable* table : tables) {
            ++tableCounter;
            // A table without a title of its own is captioned with the item's. A title that is
            // present but empty gives no caption, as append skips empty ones.
            ReportTableMaker::append(composer, APAFormat::normalize(*table), tableCounter,
                                     table->title ? table->title : std::optional(item.title));
        }

        if (item.figure) {
            QImage image;
            // The counter moves only once the image has decoded, so a figure that can't be read
            // leaves no gap in the numbering.
            if (image.loadFromData(*item.figure) && !image.isNull()) {
                ++figureCounter;
                composer.paragraph(QStringLiteral("Figure %1").arg(figureCounter),
                                   ReportStyle::font(12, Weight::Bold), ReportStyle::spaceAfter(2));
                composer.paragraph(item.figureCaption.value_or(item.title), italic12,
                                   ReportStyle::spaceAfter(6));
                const QSizeF natural = naturalSize(*item.figure, image);
                // Shrinks to kMaxFigureWidth but never enlarges: a picture one and a half times
                // that width is scaled by two thirds. Widths under a point skip the division.
                const double scale =
                    natural.width() < 1 ? 1.0 : std::min(kMaxFigureWidth / natural.width(), 1.0);
                composer.picture(image, natural * scale, regular12);
                composer.paragraph(QString(), regular12);
            }
        }
        if (item.caution)
            composer.paragraph(QStringLiteral("Caution: ") + *item.caution,
                               ReportStyle::font(12, Weight::Regular, ReportStyle::systemOrange()),
                               ReportStyle::spaceAfter(14));
    }
    return document;
}

}  // namespace ReportExporter
}  // namespace zentra
