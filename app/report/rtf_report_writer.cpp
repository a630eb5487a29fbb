#include "app/report/rtf_report_writer.h"

#include <QBuffer>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "app/report/report_column_widths.h"
#include "app/report/report_document.h"

namespace zentra::RtfReportWriter {
namespace {

// A run without a size is written at 12 points.
constexpr double kRtfDefaultPointSize = 12;
// Half the gap between two cells, in twips: the cell padding of the report's tables.
constexpr int kRtfHalfGap = int(ReportColumnWidths::kCellPadding * 20);

// Letter's text height less one-inch margins: a picture taller than the page would be cut.
constexpr double kTextHeight = 792 - 2 * 72;

int twips(double points) { return int(std::lround(points * 20)); }

class Writer {
public:
    explicit Writer(const QString& family) : family_(family) {}

    QByteArray finish(const QList<ReportBlock>& blocks) {
        // A heading stays whole and with what follows it; a table's or figure's number and caption
        // stay with the table or picture.
        const QList<bool> kept = ReportBlocks::keptWithNext(blocks);
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const ReportBlock& block = blocks[i];
            if (const auto* paragraph = std::get_if<ReportParagraph>(&block)) {
                body_ += "\\pard\\plain";
                if (kept[i]) body_ += "\\keepn";
                if (ReportBlocks::isHeading(*paragraph)) body_ += "\\keep";
                paragraphBody(ReportColumnWidths::withLongNameBreaks(*paragraph, family_, kRtfDefaultPointSize,
                                                                     ReportColumnWidths::kLongNameWidth,
                                                                     ReportColumnWidths::NameBreaks::caseChanges));
                body_ += "\\par\n";
            } else {
                grid(std::get<ReportGrid>(block));
            }
        }
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil " +
                         escape(family_) + ";}}\n{\\colortbl;";
        for (const QColor& colour : colours_)
            out += "\\red" + QByteArray::number(colour.red()) + "\\green" +
                   QByteArray::number(colour.green()) + "\\blue" + QByteArray::number(colour.blue()) +
                   ";";
        out += "}\n\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
        out += body_;
        out += "}";
        return out;
    }

private:
    int colourIndex(const QColor& colour) {
        const QColor opaque = colour.toRgb();
        for (qsizetype i = 0; i < colours_.size(); ++i)
            if (colours_[i].rgb() == opaque.rgb()) return int(i) + 1;
        colours_.push_back(opaque);
        return int(colours_.size());
    }

    void paragraphBody(const ReportParagraph& paragraph) {
        if (paragraph.centred) body_ += "\\qc";
        if (paragraph.spaceAfter > 0) body_ += "\\sa" + QByteArray::number(twips(paragraph.spaceAfter));
        body_ += ' ';
        for (const ReportRun& run : paragraph.runs) {
            body_ += "{\\f0\\fs" + QByteArray::number(run.pointSize ? std::lround(*run.pointSize * 2) : 24);
            if (run.bold) body_ += "\\b";
            if (run.italic) body_ += "\\i";
            if (run.underline) body_ += "\\ul";
            if (run.colour) body_ += "\\cf" + QByteArray::number(colourIndex(*run.colour));
            body_ += ' ';
            if (!run.image.isNull())
                picture(run);
            else
                body_ += escape(run.text);
            body_ += '}';
        }
    }

    void picture(const ReportRun& run) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!run.image.save(&buffer, "PNG")) return;
        QSizeF size = run.imageSize;
        if (!(size.width() > 0 && size.height() > 0)) size = run.image.size();
        // Made smaller to fit the text when wider or taller: the width the tables are fitted to,
        // so the document prints on A4 as on Letter.
        size *= std::min({ReportColumnWidths::kTextWidth / size.width(), kTextHeight / size.height(), 1.0});
        body_ += "{\\pict\\pngblip\\picw" + QByteArray::number(run.image.width()) + "\\pich" +
                 QByteArray::number(run.image.height()) + "\\picwgoal" + QByteArray::number(twips(size.width())) +
                 "\\pichgoal" + QByteArray::number(twips(size.height())) + "\n";
        const QByteArray hex = png.toHex();
        for (qsizetype at = 0; at < hex.size(); at += 128) body_ += hex.mid(at, 128) + '\n';
        body_ += '}';
    }

    static QByteArray border(const char* edge, double points, int colour) {
        if (!(points > 0)) return QByteArray();
        // \brdrw is in twips and at most 75.
        const int width = std::clamp(twips(points), 1, 75);
        return QByteArray("\\clbrdr") + edge + "\\brdrs\\brdrw" + QByteArray::number(width) +
               "\\brdrcf" + QByteArray::number(colour);
    }

    void grid(const ReportGrid& given) {
        // A table too wide for the text has its type made smaller (ReportColumnWidths::fit). Every
        // run is written in the one family of the font table.
        const ReportGrid grid = ReportColumnWidths::fitted(ReportColumnWidths::inOneFamily(given), family_,
                                                           kRtfDefaultPointSize, ReportColumnWidths::kTextWidth);
        int columns = grid.columns;
        for (const ReportCell& cell : grid.cells) columns = std::max(columns, cell.col + std::max(cell.span, 1));
        if (columns < 1) return;
        // Text colours used earlier (the grey data line) come first in the table.
        const int black = colourIndex(Qt::black);
        // Columns sized from their text, so no word breaks inside itself; right edges in
        // twips, rounded once so the columns add up to the table.
        const QList<double> widths = ReportColumnWidths::widths(grid, family_, kRtfDefaultPointSize, ReportColumnWidths::kTextWidth);
        QList<long> edges{0};
        double sum = 0;
        for (const double width : widths) edges.push_back(std::lround((sum += width) * 20));

        std::map<int, std::map<int, const ReportCell*>> rows;
        for (const ReportCell& cell : grid.cells) rows[cell.row].emplace(cell.col, &cell);
        const int lastRow = rows.empty() ? 0 : rows.rbegin()->first;
        for (const auto& [row, cells] : rows) {
            // Header rows repeat on every page the table runs onto, and stay (each row whole)
            // with the first two rows below them.
            const bool header = row < grid.headerRows && row < lastRow;
            const bool keepNext = grid.headerRows > 0 && row <= grid.headerRows && row < lastRow;
            const QByteArray cellParagraph = keepNext ? "\\pard\\plain\\intbl\\keepn" : "\\pard\\plain\\intbl";
            // Columns no cell starts in get an empty cell, so the others stay in place.
            QList<std::pair<int, const ReportCell*>> laidOut;  // right edge column, cell
            int column = 0;
            for (const auto& [col, cell] : cells) {
                if (col < column) continue;  // overlapped by a wider cell
                while (column < col) laidOut.push_back({++column, nullptr});
                column = col + std::max(cell->span, 1);
                laidOut.push_back({column, cell});
            }
            while (column < columns) laidOut.push_back({++column, nullptr});

            body_ += "\\trowd\\trgaph" + QByteArray::number(kRtfHalfGap) + "\\trleft0";
            if (header) body_ += "\\trhdr";
            if (keepNext) body_ += "\\trkeep\\trkeepfollow";
            for (const auto& [right, cell] : laidOut) {
                if (cell) body_ += border("t", cell->topBorder, black) + border("b", cell->bottomBorder, black);
                body_ += "\\cellx" + QByteArray::number(edges[std::min<qsizetype>(right, edges.size() - 1)]);
            }
            body_ += '\n';
            for (const auto& [right, cell] : laidOut) {
                body_ += cellParagraph;
                if (cell) {
                    for (qsizetype p = 0; p < cell->paragraphs.size(); ++p) {
                        if (p > 0) body_ += "\\par" + cellParagraph;
                        paragraphBody(cell->paragraphs[p]);
                    }
                }
                body_ += "\\cell\n";
            }
            body_ += "\\row\n";
        }
        body_ += "\\pard\n";
    }

    QString family_;
    QByteArray body_;
    QList<QColor> colours_;
};

}  // namespace

QByteArray escape(const QString& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == u'-' && i + 2 < text.size() && text[i + 1] == QChar(0x2060) && text[i + 2].isLetterOrNumber()) {
            // A hyphen joined to the word or number after it ("chi-square", "[-0.58"): readers
            // that ignore \zwnbo break there, none breaks at RTF's non-breaking hyphen.
            out += "\\_";
            ++i;
        } else if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == QChar::Nbsp) {
            out += "\\~";  // RTF's own no-break space
        } else if (u == 0x2060) {
            out += "\\zwnbo ";  // zero-width non-break: the word joiner
        } else if (u == u'\n' || u == QChar::LineSeparator || u == QChar::ParagraphSeparator) {
            out += "\\line ";
        } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter) {
            continue;  // controls, and a picture whose image is gone
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // \uN takes a signed 16-bit value; each half of a surrogate pair is written alone.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

QByteArray rtf(const QList<ReportBlock>& blocks, const QString& fontFamily) {
    return Writer(fontFamily).finish(blocks);
}

QByteArray rtf(const QTextDocument& document) {
    // Statistics typed into the editor are joined too, so no reader breaks a line inside one.
    const std::unique_ptr<QTextDocument> joined(document.clone());
    ReportExporter::keepStatisticsWhole(*joined);
    return rtf(ReportBlocks::fromDocument(*joined), document.defaultFont().family());
}

}  // namespace zentra::RtfReportWriter
