/*
 * Puts a report table on the clipboard as HTML and as plain text at once, so the program pasted
 * into can take the form it reads. copyTable calls mimeData, which builds both forms from the same
 * source table; each builder normalizes it by itself, so callers pass the table as it is. In the
 * HTML, header labels go through headerHTML and the title, cells and note through joined, and both
 * escape the text before adding markup.
 */
#include "app/report/report_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/report/apa_format.h"

namespace zentra::ReportClipboard {
namespace {

// Quotation marks stay as they are: the text only ever lands in element content.
QString escaped(QString text) {
    // The ampersand has to go first; later it would turn the "&lt;" just written into "&amp;lt;".
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

// Body text as a word processor lays it out: a statistic's parts joined by no-break spaces
// (written as the entity, which every HTML reader knows). Word processors do not break between a
// sign or a point and its digits, so the zero-width joiners are left out.
QString joined(const QString& text) {
    QString out = escaped(APAFormat::keptWhole(text));
    out.remove(QChar(APAFormat::kWordJoiner));
    // Must follow the escaping, which would otherwise turn the entity's own ampersand into
    // "&amp;".
    out.replace(QChar::Nbsp, QStringLiteral("&nbsp;"));
    return out;
}

// Starts with a space because it is appended straight after a tag name or an attribute's closing
// quote.
const QString kRuledHeaderStyle =
    QStringLiteral(R"( style="border-bottom:1px solid #000;text-align:center;font-weight:normal")");

}  // namespace

// Sets a symbol in italics, alone or before a parenthesis. If "t" is such a symbol, "t(df)"
// becomes an italic t, a plain parenthesis and an italic df. Any other header is only trimmed and
// escaped.
QString headerHTML(const QString& header) {
    const QString h = ReportSymbols::trimSpacesAndTabs(header);
    if (ReportSymbols::isItalicSymbol(h)) return QStringLiteral("<i>") + escaped(h) + QStringLiteral("</i>");
    const qsizetype paren = h.indexOf(u'(');
    if (paren >= 0) {
        const QString base = ReportSymbols::trimSpacesAndTabs(h.left(paren));
        if (ReportSymbols::isItalicSymbol(base)) {
            QString rest = escaped(h.mid(paren));
            // The tags go in after the escaping, or they would show as text.
            rest.replace(QStringLiteral("df"), QStringLiteral("<i>df</i>"));
            return QStringLiteral("<i>") + escaped(base) + QStringLiteral("</i>") + rest;
        }
    }
    return escaped(h);
}

QString tableHTML(const ReportTable& source, const QString& title) {
    const ReportTable table = APAFormat::normalize(source);
    QString html = QStringLiteral(R"(<p style="font-style:italic">)") + joined(title) +
                   QStringLiteral("</p>") +
                   QStringLiteral(
                       R"(<table style="border-collapse:collapse;border-top:1px solid #000;border-bottom:1px solid #000" cellspacing="0" cellpadding="5">)");
    if (table.groupHeaders && !table.groupHeaders->isEmpty()) {
        html += QStringLiteral("<tr>");
        for (const ReportGroupHeader& group : *table.groupHeaders) {
            html += QStringLiteral(R"(<th colspan=")") + QString::number(group.span) + u'"';
            // A group without a label still takes up its columns but gets no line beneath it.
            if (!group.label.isEmpty()) html += kRuledHeaderStyle;
            html += u'>' + headerHTML(group.label) + QStringLiteral("</th>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("<tr>");
    for (const QString& header : table.headers)
        html += QStringLiteral("<th") + kRuledHeaderStyle + u'>' + headerHTML(header) +
                QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        html += QStringLiteral("<tr>");
        const QStringList& row = table.rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            html += QStringLiteral(R"(<td style="text-align:)") +
                    (c == 0 ? QStringLiteral("left") : QStringLiteral("right"));
            // The mask is optional and may be shorter than the table in either direction; cells
            // beyond its end are not bold. Its indices are those of the normalized rows.
            if (table.boldMask && r < table.boldMask->size() && c < (*table.boldMask)[r].size() &&
                (*table.boldMask)[r][c])
                html += QStringLiteral(";font-weight:bold");
            html += QStringLiteral(R"(">)") + joined(row[c]) + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    if (table.note && !table.note->isEmpty())
        html += QStringLiteral("<p><i>Note.</i> ") + joined(*table.note) + QStringLiteral("</p>");
    return html;
}

// Tabs part the columns and line feeds the rows, with no line feed at the end. Group headers and
// bold type have no place in this form and are left out.
QString tablePlainText(const ReportTable& source, const QString& title) {
    const ReportTable table = APAFormat::normalize(source);
    QStringList rows;
    for (const QStringList& row : table.rows) rows.push_back(row.join(u'\t'));
    QString text = title + u'\n' + table.headers.join(u'\t') + u'\n' + rows.join(u'\n');
    if (table.note && !table.note->isEmpty()) text += QStringLiteral("\nNote. ") + *table.note;
    return text;
}

std::unique_ptr<QMimeData> mimeData(const ReportTable& table, const QString& title) {
    auto data = std::make_unique<QMimeData>();
    data->setHtml(tableHTML(table, title));
    data->setText(tablePlainText(table, title));
    return data;
}

void copyTable(const ReportTable& table, const QString& title, QClipboard* clipboard) {
    // A null clipboard means the application's own, which needs a running QGuiApplication.
    if (!clipboard) clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // QClipboard takes ownership of the data, hence the release; deleting it here as well would
    // free it twice.
    clipboard->setMimeData(mimeData(table, title).release());
}

}  // namespace zentra::ReportClipboard
