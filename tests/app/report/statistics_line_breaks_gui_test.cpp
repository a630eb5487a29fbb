// A statistic is read as one unit: a line must never end inside "p < .001", "F(3, 683) = 165.29",
// "χ²(35) = 2231.12" or "SRMR = .065", nor between a sign and its number. Checked on the lines
// the report document lays out (what the editor shows and the PDF draws) at every width that
// brings a statistic to a line end, and end to end on the text of exported files.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPdfWriter>
#include <QTextTable>
#include <numeric>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextLayout>

#include "app/report/apa_format.h"
#include "app/report/docx_report_exporter.h"
#include "app/report/pdf_report_exporter.h"
#include "app/report/report_clipboard.h"
#include "app/report/report_column_widths.h"
#include "app/report/report_document.h"
#include "app/report/report_storage.h"
#include "app/report/rtf_report_writer.h"
#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

namespace {

// Each holds the forms a reader trips over: a relation, a number without its leading zero,
// degrees of freedom with a comma, a sample size, a hyphen-minus, a minus sign and a plus.
const QStringList kSentences{
    QStringLiteral("The one-factor model fit poorly, χ²(35) = 2231.12, p < .001, CFI = .595, SRMR = .065."),
    QStringLiteral("Agreement differed across the four education levels, F(3, 683) = 165.29, p < .001, η²p = .42."),
    QStringLiteral("A1 and C1 correlated, r(2434) = -.340, p < .001, and gender with education, χ²(4, N = 2577) = 21.67."),
    QStringLiteral("The slope of age was negative, b = −0.35, z = −2.41, p = .016, and the mean change +.12, p > .05."),
    // A hyphenated name, intervals with and without their name, a qualifier before a relation.
    QStringLiteral("Gender and education were related, chi-square(4, N = 2577) = 21.67, p < .001, and the one-factor model "
                   "fit poorly, chi-square(35) = 2231.12, p < .001."),
    QStringLiteral("Women agreed more, d = -0.47, 95% CI [-0.58, -0.36], and the weighted mean was 662.29 (SE = 9.54, "
                   "95% CI [643.481, 681.093]), design effect (vs. weights only) = 0.99, bounds [643.481, 681.093]."),
    // A range's two numbers, as the descriptives screen stages them.
    QStringLiteral("Descriptive statistics for A1: M = 2.41, SD = 1.41, N = 2784, range 1 to 6."),
    QStringLiteral("The weighted totals: M = 662.29, SD = 98.40, range 398 to 893, and the ages range 3 to 86."),
};

// The statistic's characters that stay in a line's text: joiners are invisible.
QString visible(QString text) {
    text.remove(QChar(APAFormat::kWordJoiner));
    return text;
}

// A line narrower than a statistic breaks it anywhere, whatever joins it: the sweeps start at
// the widest statistic of the sentences (with the punctuation after it).
double narrowestLine() {
    const QFontMetricsF metrics(ReportExporter::baseFont());
    double widest = 0;
    for (const char* statistic : {"χ²(35) = 2231.12,", "F(3, 683) = 165.29,", "r(2434) = -.340,", "χ²(4, N = 2577) = 21.67.",
                                  "z = −2.41,", "SRMR = .065.", "chi-square(4, N = 2577) = 21.67,", "95% CI [-0.58, -0.36],",
                                  "95% CI [643.481, 681.093]),", "design effect (vs. weights only) = 0.99,", "1 to 6.", "398 to 893,"})
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(statistic)));
    return std::ceil(widest) + 1;
}

// Why the break between `line` and `next` falls inside a statistic, or nothing.
std::optional<QString> breaksAStatistic(const QString& line, const QString& next) {
    static const QRegularExpression dangling(QStringLiteral("[=<>≤≥(]$"));
    static const QRegularExpression barePoint(QStringLiteral("[\\s\\x{00A0}]\\.$"));
    static const QRegularExpression sign(QStringLiteral("[-−+]$"));
    static const QRegularExpression arguments(QStringLiteral("[\\p{L}²]\\([^)]*$"));
    static const QRegularExpression number(QStringLiteral("^[0-9.]"));
    static const QRegularExpression hyphenatedName(QStringLiteral("\\bchi[-\\x{2011}]$"));
    static const QRegularExpression openInterval(QStringLiteral("\\[[^\\]]*$"));
    static const QRegularExpression intervalName(QStringLiteral("(%|\\bCI)$"));
    static const QRegularExpression nameOfInterval(QStringLiteral("^(CI[\\s\\x{00A0}]*)?\\["));
    static const QRegularExpression openQualifier(QStringLiteral("\\([^)]*$"));
    static const QRegularExpression qualifierEnd(QStringLiteral("^[^()]*\\)[\\s\\x{00A0}]*[=<>≤≥]"));
    static const QRegularExpression wholeQualifier(QStringLiteral("^\\([^()]*\\)[\\s\\x{00A0}]*[=<>≤≥]"));
    static const QRegularExpression rangeTo(QStringLiteral("[0-9][\\s\\x{00A0}]+to$"));
    static const QRegularExpression rangeFrom(QStringLiteral("[0-9]$"));
    static const QRegularExpression toNumber(QStringLiteral("^to[\\s\\x{00A0}]+[-−+.]*[0-9]"));
    const QString end = visible(line).trimmed();
    const QString start = visible(next).trimmed();
    if (hyphenatedName.match(end).hasMatch()) return QStringLiteral("breaks a statistic's name at its hyphen");
    if (openInterval.match(end).hasMatch()) return QStringLiteral("ends inside an interval");
    if (intervalName.match(end).hasMatch() && nameOfInterval.match(start).hasMatch())
        return QStringLiteral("parts an interval from its name");
    if (openQualifier.match(end).hasMatch() && qualifierEnd.match(start).hasMatch())
        return QStringLiteral("ends inside a qualifier before a relation");
    if (wholeQualifier.match(start).hasMatch()) return QStringLiteral("parts a qualifier from the word before it");
    if (end.endsWith(QStringLiteral("design")) && start.startsWith(QStringLiteral("effect")))
        return QStringLiteral("parts a two-word statistic's name");
    if (rangeTo.match(end).hasMatch() && number.match(start).hasMatch()) return QStringLiteral("parts a range's last number from \"to\"");
    if (rangeFrom.match(end).hasMatch() && toNumber.match(start).hasMatch())
        return QStringLiteral("parts a range's first number from \"to\"");
    if (dangling.match(end).hasMatch()) return QStringLiteral("ends in a relation or parenthesis");
    if (barePoint.match(end).hasMatch()) return QStringLiteral("ends in a bare point");
    if (sign.match(end).hasMatch() && number.match(start).hasMatch()) return QStringLiteral("ends in a sign");
    if (arguments.match(end).hasMatch()) return QStringLiteral("ends inside a statistic's parentheses");
    return std::nullopt;
}

// Every line of every paragraph of the document (table cells included) at its current width.
void expectNoStatisticBroken(const QTextDocument& document, const std::string& where) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QTextLine next = layout->lineAt(i + 1);
            const QString a = text.mid(line.textStart(), line.textLength());
            const QString b = text.mid(next.textStart(), next.textLength());
            if (const auto why = breaksAStatistic(a, b))
                ADD_FAILURE() << where << ": " << why->toStdString() << ": \"" << visible(a).toStdString() << "\" | \""
                              << visible(b).toStdString() << "\"";
        }
    }
}

// Lays the document out at every width from `narrowest` to the widest line it has, 1 pt apart.
void sweepWidths(QTextDocument& document, double narrowest, const std::string& what) {
    document.setTextWidth(-1);
    const double widest = std::ceil(document.idealWidth());
    ASSERT_GT(widest, narrowest);
    for (double width = narrowest; width <= widest; width += 1) {
        document.setTextWidth(width);
        document.pageCount();  // lays the whole document out now; the layout is otherwise lazy
        expectNoStatisticBroken(document, what + " at " + std::to_string(int(width)) + " pt");
        if (::testing::Test::HasFailure()) return;  // one width's story is enough
    }
}

}  // namespace

// The assembled report (summaries, cautions, table cells), and text typed into the editor, which
// the writers join just before they lay it out.
TEST(StatisticsKeptWhole, NoLineOfTheReportEndsInsideAStatisticAtAnyWidth) {
    QList<ReportItem> items;
    for (const QString& sentence : kSentences) {
        ReportItem item;
        item.title = QStringLiteral("Finding");
        item.apaSummary = sentence;
        item.caution = sentence;
        items.push_back(item);
    }
    auto assembled = ReportExporter::attributed(items, QStringLiteral("bfi"), 2800);
    assembled->setDocumentMargin(0);
    sweepWidths(*assembled, narrowestLine(), "assembled report");
    // Table cells, from the width at which the seven columns hold their widest cell.
    ReportItem tabled = sampleItem(QStringLiteral("Cells"), false);
    tabled.table->rows.push_back({"Overall", "82", "3.20", "0.87", "3.61", "0.79", "< .001"});
    auto cells = ReportExporter::attributed({tabled}, QStringLiteral("bfi"), 82);
    cells->setDocumentMargin(0);
    sweepWidths(*cells, 300, "table cells");

    QTextDocument typed;
    typed.setDefaultFont(ReportExporter::baseFont());
    typed.setDocumentMargin(0);
    typed.setPlainText(kSentences.join(u'\n'));
    ReportExporter::keepStatisticsWhole(typed);
    sweepWidths(typed, narrowestLine(), "typed text, joined");

    // The joins change no word and no width: joiners draw nothing, no-break spaces are spaces.
    EXPECT_EQ(APAFormat::plainSpacing(typed.toRawText()), kSentences.join(QChar::ParagraphSeparator));
    const QFontMetricsF metrics(ReportExporter::baseFont());
    for (const QString& sentence : kSentences)
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(APAFormat::keptWhole(sentence)), metrics.horizontalAdvance(sentence));
    // Joining again changes nothing, and a stored report keeps its joins.
    const QString once = typed.toRawText();
    ReportExporter::keepStatisticsWhole(typed);
    EXPECT_EQ(typed.toRawText(), once);
    EXPECT_EQ(ReportStorage::decode(ReportStorage::encode(*assembled))->toRawText(), assembled->toRawText());
}

// Without the joins the same sweep finds broken statistics: the check above can fail.
TEST(StatisticsKeptWhole, TheSweepFindsBreaksInUnjoinedText) {
    QTextDocument raw;
    raw.setDefaultFont(ReportExporter::baseFont());
    raw.setDocumentMargin(0);
    raw.setPlainText(kSentences.join(u'\n'));
    int broken = 0;
    for (double width = narrowestLine(); width <= 520; width += 1) {
        raw.setTextWidth(width);
        raw.pageCount();
        for (QTextBlock block = raw.begin(); block.isValid(); block = block.next())
            for (int i = 0; i + 1 < block.layout()->lineCount(); ++i) {
                const QTextLine a = block.layout()->lineAt(i);
                const QTextLine b = block.layout()->lineAt(i + 1);
                broken += breaksAStatistic(block.text().mid(a.textStart(), a.textLength()),
                                           block.text().mid(b.textStart(), b.textLength()))
                              .has_value();
            }
    }
    EXPECT_GT(broken, 0);
}

namespace {

// Each sentence behind a first word of 0 to 200 "i"s, so across the paragraphs every statistic
// comes to the end of a line of any writer's text width.
std::unique_ptr<QTextDocument> sweepReport() {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(ReportExporter::baseFont());
    ReportComposer composer(*document);
    for (const QString& sentence : kSentences)
        for (int shift = 0; shift <= 200; shift += 1)
            composer.paragraph(QString(shift + 1, u'i') + u' ' + sentence, ReportStyle::font(12), ReportStyle::spaceAfter(6));
    return document;
}

// The lines of a PDF as pdftotext -layout gives them, without blank ones.
QStringList pdfLines(const QString& pdf) {
    const QString text = QString::fromUtf8(run(tool(QStringLiteral("pdftotext")), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out);
    QStringList lines;
    for (QString line : text.split(QRegularExpression(QStringLiteral("[\\n\\f]")))) {
        // Ligatures read as their letters ("effect"), a non-breaking hyphen as a hyphen.
        line.replace(QChar(0xFB00), QStringLiteral("ff")).replace(QChar(0xFB01), QStringLiteral("fi"));
        line.replace(QChar(0xFB02), QStringLiteral("fl")).replace(QChar(0xFB03), QStringLiteral("ffi"));
        line.replace(QChar(0xFB04), QStringLiteral("ffl")).replace(QChar(0x2011), u'-');
        if (!line.trimmed().isEmpty()) lines << line;
    }
    return lines;
}

void expectPdfLinesWhole(const QStringList& lines, const std::string& what) {
    ASSERT_GT(lines.size(), 800) << what;
    int failures = 0;
    for (qsizetype i = 0; i + 1 < lines.size() && failures < 5; ++i)
        if (const auto why = breaksAStatistic(lines[i], lines[i + 1])) {
            ++failures;
            ADD_FAILURE() << what << ": " << why->toStdString() << ": \"" << lines[i].toStdString() << "\" | \""
                          << lines[i + 1].toStdString() << "\"";
        }
    // The joins leave nothing visible behind: each statistic reads as written.
    const QString text = lines.join(u' ').simplified();
    for (const char* statistic : {"χ²(35) = 2231.12", "p < .001", "SRMR = .065", "F(3, 683) = 165.29", "r(2434) = -.340",
                                  "χ²(4, N = 2577) = 21.67", "b = −0.35", "+.12", "chi-square(4, N = 2577) = 21.67",
                                  "chi-square(35) = 2231.12", "95% CI [-0.58, -0.36]", "95% CI [643.481, 681.093]",
                                  "design effect (vs. weights only) = 0.99", "range 1 to 6.", "range 398 to 893,"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(statistic))) << what << ": " << statistic;
}

}  // namespace

TEST(StatisticsKeptWhole, ExportedPdfBreaksNoStatistic) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString path = writeFile(dir, "sweep.pdf", PDFReportExporter::pdf(*sweepReport()));
    expectPdfLinesWhole(pdfLines(path), "PDF");
}

// Another office suite reading our Word and RTF files lays the same paragraphs out at its own
// width and in its own font: no statistic is broken there either.
TEST(StatisticsKeptWhole, WordAndRtfAsAnOfficeSuiteLaysThemOut) {
    const QString soffice = tool("soffice");
    if (soffice.isEmpty() || tool("pdftotext").isEmpty())
        GTEST_SKIP() << "needs LibreOffice (soffice) and poppler's pdftotext on PATH";
    const auto document = sweepReport();
    QTemporaryDir dir;
    const QString docx = writeFile(dir, "sweep_docx.docx", DocxReportExporter::docx(*document));
    const QString rtf = writeFile(dir, "sweep_rtf.rtf", RtfReportWriter::rtf(*document));
    libreOfficeToPdf(soffice, dir.filePath("profile"), {docx, rtf}, dir.filePath("out"));
    for (const char* format : {"docx", "rtf"}) {
        const QString pdf = dir.filePath(QStringLiteral("out/sweep_%1.pdf").arg(QString::fromLatin1(format)));
        if (!QFile::exists(pdf)) GTEST_SKIP() << "LibreOffice converted nothing here";
        expectPdfLinesWhole(pdfLines(pdf), format);
    }
}

// What each writer puts in its file for the joins: the format's own no-break forms.
TEST(StatisticsKeptWhole, EachWriterWritesTheJoinsInItsOwnForm) {
    QTextDocument document;
    document.setDefaultFont(ReportExporter::baseFont());
    document.setPlainText(QStringLiteral("Typed: p < .001 and r = -.34, chi-square(35) = 2.1, 95% CI [-0.58, -0.36]."));
    const QString docx = DocxReportExporter::buildDocumentXML(document);
    EXPECT_TRUE(docx.contains(QStringLiteral("p\u00A0&lt;\u00A0.\u2060001 and r\u00A0=\u00A0-\u2060.\u206034"))) << docx.toStdString();
    EXPECT_TRUE(docx.contains(QStringLiteral("chi-\u2060square(35)\u00A0=\u00A02.1, 95%\u00A0CI\u00A0[-\u20600.58,\u00A0-\u20600.36]")))
        << docx.toStdString();
    // An office suite ignores RTF's zero-width non-break after a hyphen: the hyphen itself is RTF's non-breaking one.
    const QByteArray rtf = RtfReportWriter::rtf(document);
    EXPECT_TRUE(rtf.contains("p\\~<\\~.\\zwnbo 001 and r\\~=\\~-\\zwnbo .\\zwnbo 34")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("chi\\_square(35)\\~=\\~2.1, 95%\\~CI\\~[\\_0.58,\\~\\_0.36]")) << rtf.toStdString();
    // Plain text is never wrapped by us: no invisible joiners there, the no-break spaces read as spaces.
    auto assembled = ReportExporter::attributed({sampleItem(QStringLiteral("A"), false)}, QStringLiteral("d"), 1);
    const QString plain = ReportBlocks::plainText(ReportBlocks::fromDocument(*assembled));
    EXPECT_FALSE(plain.contains(QChar(APAFormat::kWordJoiner)));
    EXPECT_TRUE(plain.contains(QStringLiteral("t(80)\u00A0=\u00A03.87, p\u00A0<\u00A0.001")));
    // A copied table's cells and note are joined in the HTML a word processor lays out, and left
    // as they are in the tab-separated text a spreadsheet reads.
    ReportTable table;
    table.headers = {"Test", "p"};
    table.rows = {{"Welch", "< .001"}};
    table.note = QStringLiteral("F(3, 683) = 165.29.");
    const auto data = ReportClipboard::mimeData(table, QStringLiteral("Tests"));
    EXPECT_TRUE(data->html().contains(QStringLiteral("&lt;&nbsp;.001"))) << data->html().toStdString();
    EXPECT_TRUE(data->html().contains(QStringLiteral("F(3,&nbsp;683)&nbsp;=&nbsp;165.29."))) << data->html().toStdString();
    EXPECT_EQ(data->text(), QStringLiteral("Tests\nTest\tp\nWelch\t< .001\nNote. F(3, 683) = 165.29."));
}

namespace {

// A bfi report of a Welch t-test and a chi-square test with their tables: Table 1 of ten columns
// (words, numbers, a starred p value and an interval), Table 2 of two.
std::unique_ptr<QTextDocument> tabledReport() {
    ReportItem welch;
    welch.title = QStringLiteral("Agreeableness by gender");
    welch.apaSummary = QStringLiteral("Women agreed more than men, t(1763.0) = -11.29, p < .001, d = -0.47, 95% CI [-0.58, -0.36].");
    ReportTable table;
    table.headers = {"Variable", "Group", "n", "M", "SD", "t", "df", "p", "d", "95% CI"};
    table.rows = {{"Agreeableness", "Women", "1881", "4.78", "0.85", "-11.29", "1763.0", "< .001***", "-0.47", "[-0.58, -0.36]"},
                  {"Conscientiousness", "Men", "919", "4.39", "0.93", "-4.17", "1690.4", ".012*", "-0.17", "[-0.25, -0.09]"}};
    table.note = QStringLiteral("Welch's t-test; d is Cohen's d.");
    welch.table = table;
    ReportItem chi;
    chi.title = QStringLiteral("Gender and education");
    chi.apaSummary = QStringLiteral("Gender and education were related, chi-square(4, N = 2577) = 21.67, p < .001.");
    ReportTable counts;
    counts.headers = {"Statistic", "Value"};
    counts.rows = {{"chi-square", "21.67"}, {"df", "4"}, {"p", "< .001"}};
    chi.table = counts;
    return ReportExporter::attributed({welch, chi}, QStringLiteral("bfi"), 2800);
}

// Size "+" pressed `steps` times over the whole document: every run one point larger a step.
std::unique_ptr<QTextDocument> enlarged(const QTextDocument& source, int steps) {
    std::unique_ptr<QTextDocument> document(source.clone());
    QTextCursor cursor(document.get());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QList<std::pair<QTextFragment, double>> fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            fragments.push_back({it.fragment(), it.fragment().charFormat().font().resolve(document->defaultFont()).pointSizeF()});
        for (const auto& [fragment, size] : fragments) {
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat larger;
            larger.setFontPointSize(size + steps);
            cursor.mergeCharFormat(larger);
        }
    }
    return document;
}

// The largest and smallest type of a table's text, from the blocks of `table`.
std::pair<double, double> typeRange(QTextTable* table) {
    double largest = 0;
    double smallest = 1e9;
    for (QTextBlock block = table->firstCursorPosition().block(); block.isValid() && block.position() < table->lastPosition();
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (!visible(it.fragment().text()).isEmpty()) {
                const double size = it.fragment().charFormat().fontPointSize();
                largest = std::max(largest, size);
                smallest = std::min(smallest, size);
            }
    return {largest, smallest};
}

QList<int> twipsOf(const QString& text, const QString& pattern) {
    QList<int> values;
    const QRegularExpression re(pattern);
    for (auto it = re.globalMatch(text); it.hasNext();) values.push_back(it.next().captured(1).toInt());
    return values;
}

// The PDF's tables as laid out, and the Word and RTF tables as written: each inside the text (the
// PDF's laid-out width, Word's grid and RTF's right edges within 9,360 twips), no cell broken
// inside a word but after a name's identifier break, no statistic broken, and the type of every
// table at or above the floor. A picture in a cell fits its cell. The PDF's layout is returned
// for further checks.
std::unique_ptr<QTextDocument> expectTablesInsideTheText(const QTextDocument& document, qsizetype tableCount) {
    constexpr int kTextTwips = 12240 - 2 * 1440;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    PDFReportExporter::setUp(writer);
    auto laidOut = PDFReportExporter::paginated(document, writer);
    laidOut->pageCount();
    QList<QTextTable*> tables;
    for (auto it = laidOut->rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) tables.push_back(table);
    EXPECT_EQ(tables.size(), tableCount);
    for (QTextTable* table : tables) {
        // Qt rounds each column of a full-width table to whole points: up to half a point a
        // column either way (a ten-column table measures 518 pt against the body's 516).
        EXPECT_LE(laidOut->documentLayout()->frameBoundingRect(table).width(),
                  PDFReportExporter::kPageWidth - 2 * PDFReportExporter::kMargin + 0.5 * table->columns());
        EXPECT_GE(typeRange(table).second, ReportColumnWidths::kTableFloorPointSize);
        for (QTextBlock block = table->firstCursorPosition().block(); block.isValid() && block.position() < table->lastPosition();
             block = block.next())
            for (int i = 1; i < block.layout()->lineCount(); ++i) {
                const int start = block.layout()->lineAt(i).textStart();
                // Between words, after a name's break, or beside a picture.
                const QChar before = block.text()[start - 1];
                EXPECT_TRUE(before == u' ' || before == QChar(0x200B) || before == QChar::ObjectReplacementCharacter ||
                            block.text()[start] == QChar::ObjectReplacementCharacter)
                    << "a cell of table " << tables.indexOf(table) + 1 << " broken inside a word: \"" << block.text().toStdString()
                    << "\" at " << block.charFormat().fontPointSize() << " pt, table width "
                    << laidOut->documentLayout()->frameBoundingRect(table).width();
            }
    }
    expectNoStatisticBroken(*laidOut, "PDF");

    const QString docx = DocxReportExporter::buildDocumentXML(document);
    EXPECT_FALSE(docx.contains(QStringLiteral(R"(w:type="dxa"/><w:tblLayout)")));  // no table width in twips
    EXPECT_EQ(docx.count(QStringLiteral("<w:tbl>")), tableCount);
    for (const QString& table : docx.split(QStringLiteral("<w:tbl>")).mid(1)) {
        const QString grid = table.left(table.indexOf(QStringLiteral("</w:tbl>")));
        const QList<int> columns = twipsOf(grid.left(grid.indexOf(QStringLiteral("</w:tblGrid>"))),
                                           QStringLiteral(R"re(<w:gridCol w:w="(\d+)"/>)re"));
        EXPECT_LE(std::accumulate(columns.begin(), columns.end(), 0), kTextTwips) << "docx";
        for (const int size : twipsOf(grid, QStringLiteral(R"re(<w:sz w:val="(\d+)"/>)re"))) EXPECT_GE(size, 16) << "docx";
        // A picture no wider than its cell less the cell's margins (twips to EMU: 635).
        for (const QString& cell : grid.split(QStringLiteral("<w:tc>")).mid(1)) {
            const QList<int> width = twipsOf(cell, QStringLiteral(R"re(<w:tcW w:w="(\d+)")re"));
            for (const int extent : twipsOf(cell, QStringLiteral(R"re(<wp:extent cx="(\d+)")re")))
                EXPECT_LE(extent, (width.value(0) - 200) * 635) << "docx picture";
        }
    }
    const QString rtf = QString::fromLatin1(RtfReportWriter::rtf(document));
    const QList<int> edges = twipsOf(rtf, QStringLiteral(R"re(\\cellx(\d+))re"));
    EXPECT_FALSE(edges.isEmpty());
    if (!edges.isEmpty()) {
        EXPECT_LE(*std::max_element(edges.begin(), edges.end()), kTextTwips) << "rtf";
    }
    for (const QString& row : rtf.split(QStringLiteral("\\trowd")).mid(1)) {
        const QString cells = row.left(row.indexOf(QStringLiteral("\\row")));
        for (const int size : twipsOf(cells, QStringLiteral(R"re(\\fs(\d+))re"))) EXPECT_GE(size, 16) << "rtf";
        // A picture no wider than its cell less the gap on both sides: the cells' texts follow
        // their right edges, one "\cell" each.
        const QList<int> rights = twipsOf(cells, QStringLiteral(R"re(\\cellx(\d+))re"));
        const QStringList texts = cells.mid(cells.indexOf(u'\n')).split(QStringLiteral("\\cell\n"));
        for (qsizetype i = 0; i < std::min(rights.size(), texts.size()); ++i)
            for (const int goal : twipsOf(texts[i], QStringLiteral(R"re(\\picwgoal(\d+))re")))
                EXPECT_LE(goal, rights[i] - (i ? rights[i - 1] : 0) - 200) << "rtf picture";
    }
    return laidOut;
}

}  // namespace

// After Size "+" one to eight times over the whole report, no writer lets a table run past the
// text: the PDF (its laid-out lines) sets the wide table's type smaller, down to the floor,
// breaks no cell inside a word and no statistic anywhere, and leaves the text around the table at
// its size; the Word and RTF grids stay inside the 9,360 twips between Letter's margins. So too
// the tables with a long name, a long group header and a picture in a cell, as they are and
// enlarged, their type never below the floor.
TEST(StatisticsKeptWhole, EnlargedReportKeepsTablesInsideTheTextAndStatisticsWhole) {
    const auto report = tabledReport();
    for (int steps = 1; steps <= 8; ++steps) {
        SCOPED_TRACE("Size + " + std::to_string(steps));
        const auto document = enlarged(*report, steps);
        const auto laidOut = expectTablesInsideTheText(*document, 2);
        QList<QTextTable*> tables;
        for (auto it = laidOut->rootFrame()->begin(); !it.atEnd(); ++it)
            if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) tables.push_back(table);
        ASSERT_EQ(tables.size(), 2);
        // The ten columns are set smaller (not below the floor here), the two at their size; the
        // paragraphs keep theirs.
        EXPECT_LE(typeRange(tables[0]).first, 11 + steps);
        EXPECT_EQ(typeRange(tables[1]).first, 11 + steps);
        for (QTextBlock block = laidOut->begin(); block.isValid(); block = block.next())
            if (block.text().startsWith(QStringLiteral("Women agreed"))) {
                EXPECT_EQ(block.begin().fragment().charFormat().fontPointSize(), 12 + steps);
            }
        // ZENTRA_KEEP_PDF_DIR keeps the enlarged reports' PDFs for a look at the pages.
        if (const QString keep = qEnvironmentVariable("ZENTRA_KEEP_PDF_DIR"); !keep.isEmpty()) {
            QFile file(keep + QStringLiteral("/enlarged_plus%1.pdf").arg(steps));
            if (file.open(QIODevice::WriteOnly)) file.write(PDFReportExporter::pdf(*document));
        }
        if (::testing::Test::HasFailure()) return;
    }
    const auto hard = hardToFitTablesReport();
    for (const int steps : {0, 4, 8}) {
        SCOPED_TRACE("three hard tables, Size + " + std::to_string(steps));
        const auto document = enlarged(*hard, steps);
        const auto laidOut = expectTablesInsideTheText(*document, 3);
        if (const QString keep = qEnvironmentVariable("ZENTRA_KEEP_PDF_DIR"); !keep.isEmpty()) {
            QFile file(keep + QStringLiteral("/hard_tables_plus%1.pdf").arg(steps));
            if (file.open(QIODevice::WriteOnly)) file.write(PDFReportExporter::pdf(*document));
        }
        if (::testing::Test::HasFailure()) return;
    }
}

// The same report enlarged as another office suite lays out our Word and RTF files: every table
// row whole on one line, no column lost past the margin, each statistic as written. The three
// hard tables, as they are and enlarged by eight steps: every word inside the text area, every
// row's numbers whole and side by side, the picture in its cell shown no wider than the text.
TEST(StatisticsKeptWhole, EnlargedWordAndRtfTablesAsAnOfficeSuiteLaysThemOut) {
    const QString soffice = tool("soffice");
    if (soffice.isEmpty() || tool("pdftotext").isEmpty())
        GTEST_SKIP() << "needs LibreOffice (soffice) and poppler's pdftotext on PATH";
    const auto report = tabledReport();
    const auto hard = hardToFitTablesReport();
    QTemporaryDir dir;
    QStringList inputs;
    QStringList hardInputs;
    for (const int steps : {4, 8}) {
        const auto document = enlarged(*report, steps);
        inputs << writeFile(dir, QStringLiteral("plus%1_docx.docx").arg(steps),
                            DocxReportExporter::docx(*document))
               << writeFile(dir, QStringLiteral("plus%1_rtf.rtf").arg(steps), RtfReportWriter::rtf(*document));
    }
    for (const int steps : {0, 8}) {
        const auto document = enlarged(*hard, steps);
        hardInputs << writeFile(dir, QStringLiteral("hard%1_docx.docx").arg(steps), DocxReportExporter::docx(*document))
                   << writeFile(dir, QStringLiteral("hard%1_rtf.rtf").arg(steps), RtfReportWriter::rtf(*document));
    }
    libreOfficeToPdf(soffice, dir.filePath("profile"), inputs + hardInputs, dir.filePath("out"));
    const QStringList lines = documentLines(ReportBlocks::fromDocument(*report));
    for (const QString& input : inputs) {
        const QString name = QFileInfo(input).completeBaseName();
        const QString pdf = dir.filePath(QStringLiteral("out/%1.pdf").arg(name));
        if (!QFile::exists(pdf)) GTEST_SKIP() << "LibreOffice converted nothing here";
        QString text = pdfLayoutText(pdf);
        text.replace(QChar(0x2011), u'-').replace(QChar(0xFB00), QStringLiteral("ff"));
        qsizetype at = 0;
        for (const QString& line : lines) {
            const qsizetype found = text.indexOf(line, at);
            ASSERT_GE(found, 0) << name.toStdString() << ": missing or out of order: " << line.toStdString()
                                << "\nafter: " << text.mid(at, 300).toStdString();
            at = found + line.size();
        }
    }
    for (const QString& input : hardInputs) {
        const QString name = QFileInfo(input).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        const QString pdf = dir.filePath(QStringLiteral("out/%1.pdf").arg(name));
        ASSERT_TRUE(QFile::exists(pdf));
        // ZENTRA_KEEP_PDF_DIR keeps the conversions for a look at the pages.
        if (const QString keep = qEnvironmentVariable("ZENTRA_KEEP_PDF_DIR"); !keep.isEmpty()) {
            QFile::remove(keep + QStringLiteral("/%1_libreoffice.pdf").arg(name));
            QFile::copy(pdf, keep + QStringLiteral("/%1_libreoffice.pdf").arg(name));
        }
        // Every word between Letter's one-inch margins (72 and 540 points).
        const QString boxes = QString::fromUtf8(run(tool(QStringLiteral("pdftotext")), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}).out);
        static const QRegularExpression word(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
        int words = 0;
        for (auto it = word.globalMatch(boxes); it.hasNext(); ++words) {
            const QRegularExpressionMatch match = it.next();
            EXPECT_GE(match.captured(1).toDouble(), 72 - 1) << match.captured(3).toStdString();
            EXPECT_LE(match.captured(2).toDouble(), 540 + 1) << match.captured(3).toStdString();
        }
        EXPECT_GT(words, 100);
        // The numbers of each table's rows whole, on the first line of their row.
        QString text = pdfLayoutText(pdf);
        text.remove(QChar(0x200B));
        EXPECT_EQ(text.count(QStringLiteral("2784 4.65 1.24 5.00 1.00 6.00")), 3) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("2773 4.80 1.17 5.00 1.00 6.00")), 3) << text.toStdString();
        const QStringList laidOut = pdfLines(pdf);
        for (qsizetype i = 0; i + 1 < laidOut.size(); ++i)
            if (const auto why = breaksAStatistic(laidOut[i], laidOut[i + 1]))
                ADD_FAILURE() << why->toStdString() << ": \"" << laidOut[i].toStdString() << "\" | \"" << laidOut[i + 1].toStdString() << "\"";
        // The picture in its cell, shown narrower than the text (its pixels over its resolution;
        // LibreOffice may hand on fewer pixels than it was given).
        if (!tool("pdfimages").isEmpty()) {
            const QStringList images = QString::fromUtf8(run(tool("pdfimages"), {"-list", pdf}).out).split(u'\n', Qt::SkipEmptyParts);
            ASSERT_EQ(images.size(), 3) << images.join(u'\n').toStdString();
            const QStringList fields = images[2].simplified().split(u' ');
            ASSERT_GE(fields.size(), 14);
            const double shown = fields[3].toDouble() / fields[12].toDouble() * 72;
            EXPECT_LT(shown, 468 - 60) << images.join(u'\n').toStdString();
            EXPECT_GT(shown, 36) << images.join(u'\n').toStdString();
        }
    }
}

namespace {

// A report naming two long variables in headings, sentences and figure captions, behind a first
// finding of `fillerWords` words, so across the reports a heading comes to a page's foot.
std::unique_ptr<QTextDocument> longNamesReport(int fillerWords) {
    ReportItem filler;
    filler.title = QStringLiteral("Sample");
    filler.apaSummary = QStringList(fillerWords + 1, QStringLiteral("filler")).join(u' ') + u'.';
    QList<ReportItem> items{filler};
    for (const QString& name : {kLongItemName, kLongCamelCaseName}) {
        ReportItem item;
        item.title = QStringLiteral("Descriptives: ") + name;
        item.apaSummary = name + QStringLiteral(" had M = 4.65, SD = 1.24, range 1 to 6.");
        item.figure = chartPng(320, 120);
        item.figureCaption = QStringLiteral("Distribution of ") + name;
        items.push_back(item);
    }
    return ReportExporter::attributed(items, QStringLiteral("bfi"), 2800);
}

// Where a line may end inside the long names: after "_" in the snake_case name, between a
// lower-case letter and a capital in the camelCase one.
bool nameBreaksAllowedAt(QChar before, QChar after) {
    return before == u'_' || (before.isLower() && after.isUpper());
}

// Each long name as a laid-out text shows it `occurrences` times, lines or pages apart: every
// break inside it where nameBreaksAllowedAt allows, and its heading ("Descriptives: name") whole
// on one page.
void expectNamesBrokenOnlyAtTheirBreaks(const QString& laidOut, int occurrences, const std::string& what) {
    QString text = laidOut;
    text.remove(QChar(0x200B));
    // Ligatures read as their letters ("indifferent", "Satisfied").
    text.replace(QChar(0xFB00), QStringLiteral("ff")).replace(QChar(0xFB01), QStringLiteral("fi"));
    text.replace(QChar(0xFB02), QStringLiteral("fl")).replace(QChar(0xFB03), QStringLiteral("ffi"));
    text.replace(QChar(0xFB04), QStringLiteral("ffl"));
    for (const QString& name : {kLongItemName, kLongCamelCaseName}) {
        QString pattern;
        for (const QChar c : name) pattern += QRegularExpression::escape(QString(c)) + QStringLiteral("(\\s*)");
        pattern.chop(5);
        int found = 0;
        for (auto it = QRegularExpression(pattern).globalMatch(text); it.hasNext(); ++found) {
            const QRegularExpressionMatch match = it.next();
            for (int i = 1; i <= match.lastCapturedIndex(); ++i) {
                if (match.captured(i).isEmpty()) continue;
                EXPECT_TRUE(nameBreaksAllowedAt(name[i - 1], name[i]))
                    << what << ": \"" << name.left(i).toStdString() << "\" | \"" << name.mid(i).toStdString() << "\"";
            }
        }
        EXPECT_EQ(found, occurrences) << what << ": " << name.toStdString();
        // The heading on one page.
        int headings = 0;
        for (const QString& page : text.split(u'\f'))
            headings += page.contains(QRegularExpression(QStringLiteral("Descriptives:\\s+") + pattern));
        EXPECT_EQ(headings, 1) << what << ": " << name.toStdString();
    }
}

}  // namespace

// A long name in a heading, sentence or caption breaks only after its "_" (or, without one,
// between a lower-case letter and a capital): as the report document lays it out at any width
// (the editor), in the PDF, and in Word and RTF as another office suite lays them out, at the
// default size and seven steps larger; and its heading is never split across two pages.
TEST(LongNames, BreakOnlyAtTheirBreaksAndHeadingsStayOnOnePage) {
    const auto plain = longNamesReport(0);
    for (double width = 200; width <= 520; width += 10) {
        plain->setTextWidth(width);
        plain->pageCount();
        for (QTextBlock block = plain->begin(); block.isValid(); block = block.next())
            for (int i = 1; i < block.layout()->lineCount(); ++i) {
                const QString text = block.text();
                const int start = block.layout()->lineAt(i).textStart();
                const auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
                EXPECT_FALSE(word(text[start - 1]) && word(text[start]))
                    << width << " pt: \"" << text.left(start).toStdString() << "\" | \"" << text.mid(start).toStdString() << "\"";
            }
        if (::testing::Test::HasFailure()) return;
    }
    QTemporaryDir dir;
    QStringList inputs;
    for (int words = 0; words <= 300; words += 30)
        for (const int steps : {0, 7}) {
            if (steps == 0 && words > 0) continue;
            const auto document = enlarged(*longNamesReport(words), steps);
            const QString stem = QStringLiteral("names%1_plus%2").arg(words).arg(steps);
            const QString pdf = writeFile(dir, stem + QStringLiteral("_ours.pdf"), PDFReportExporter::pdf(*document));
            if (!tool("pdftotext").isEmpty())
                expectNamesBrokenOnlyAtTheirBreaks(
                    QString::fromUtf8(run(tool("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out), 3,
                    stem.toStdString() + " PDF");
            inputs << writeFile(dir, stem + QStringLiteral("_docx.docx"), DocxReportExporter::docx(*document))
                   << writeFile(dir, stem + QStringLiteral("_rtf.rtf"), RtfReportWriter::rtf(*document));
        }
    const QString soffice = tool("soffice");
    if (soffice.isEmpty() || tool("pdftotext").isEmpty())
        GTEST_SKIP() << "needs LibreOffice (soffice) and poppler's pdftotext on PATH";
    libreOfficeToPdf(soffice, dir.filePath("profile"), inputs, dir.filePath("out"));
    for (const QString& input : inputs) {
        const QString name = QFileInfo(input).completeBaseName();
        const QString pdf = dir.filePath(QStringLiteral("out/%1.pdf").arg(name));
        ASSERT_TRUE(QFile::exists(pdf)) << name.toStdString();
        expectNamesBrokenOnlyAtTheirBreaks(
            QString::fromUtf8(run(tool("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out), 3,
            name.toStdString());
    }
}
