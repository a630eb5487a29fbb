/*
 * Checks how a report table is turned into HTML and tab-separated text, and that one copy puts
 * both on the clipboard. The first three tests compare the returned strings without touching the
 * clipboard. The last goes through the application clipboard, so it needs a running
 * QGuiApplication and replaces whatever was copied before.
 */
#include "app/report/report_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "tests/app/report/report_test_support.h"

using namespace zentra;

TEST(ReportClipboard, HeaderHTMLSetsStatisticSymbolsInItalics) {
    // A symbol is set in italics when it is the whole header or stands before a parenthesis, so
    // "p" changes and "p value" does not. Inside parentheses "df" turns italic, while "SD" and "d"
    // stay upright.
    const std::pair<const char*, const char*> cases[] = {
        {"SD", "<i>SD</i>"},
        {" p ", "<i>p</i>"},
        {"Mean", "Mean"},
        {"p value", "p value"},
        {"M (SD)", "<i>M</i>(SD)"},
        {"r (df)", "<i>r</i>(<i>df</i>)"},
        {"t (df = 48)", "<i>t</i>(<i>df</i> = 48)"},
        {"R²", "<i>R²</i>"},
        {"a<b", "a&lt;b"},
        {"Effect (d)", "Effect (d)"},
    };
    for (const auto& [header, html] : cases)
        EXPECT_EQ(ReportClipboard::headerHTML(QString::fromUtf8(header)), QString::fromUtf8(html)) << header;
}

TEST(ReportClipboard, BuildsApaHtmlAndTabSeparatedText) {
    ReportTable table;
    // The spans add up to the three columns: 1 with an empty label, then 2 under "Test".
    table.groupHeaders = QList<ReportGroupHeader>{{"", 1}, {"Test", 2}};
    table.headers = {"Variable", "t", "p"};
    // The second row has one cell for three columns and is written as it is, without padding.
    // "0.032" under "p" loses its leading zero; "2.10" under "t" is unchanged.
    table.rows = {{"a<b & c", "2.10", "0.032"}, {"short"}};
    // The mask covers the first row only, so the row beyond it must come out unbolded.
    table.boldMask = QList<QList<bool>>{{false, false, true}};
    table.note = QStringLiteral("Two-sided \"exact\" tests.");
    const QString html = ReportClipboard::tableHTML(table, QStringLiteral("Table <1>"));
    const QString th =
        QStringLiteral(R"(<th style="border-bottom:1px solid #000;text-align:center;font-weight:normal">)");
    EXPECT_EQ(html,
              QStringLiteral(R"(<p style="font-style:italic">Table &lt;1&gt;</p>)"
                             R"(<table style="border-collapse:collapse;border-top:1px solid #000;border-bottom:1px solid #000" cellspacing="0" cellpadding="5">)"
                             R"(<tr><th colspan="1"></th>)"
                             R"(<th colspan="2" style="border-bottom:1px solid #000;text-align:center;font-weight:normal">Test</th></tr><tr>)") +
                  th + "Variable</th>" + th + "<i>t</i></th>" + th + "<i>p</i></th></tr>" +
                  R"(<tr><td style="text-align:left">a&lt;b &amp; c</td><td style="text-align:right">2.10</td>)"
                  R"(<td style="text-align:right;font-weight:bold">.032</td></tr>)"
                  R"(<tr><td style="text-align:left">short</td></tr></table>)"
                  R"(<p><i>Note.</i> Two-sided "exact" tests.</p>)");
    // Plain text leaves out the group header row and keeps <, > and & unescaped.
    EXPECT_EQ(ReportClipboard::tablePlainText(table, QStringLiteral("Table <1>")),
              "Table <1>\nVariable\tt\tp\na<b & c\t2.10\t.032\nshort\nNote. Two-sided \"exact\" tests.");
}

TEST(ReportClipboard, HeaderOnlyTableCopiesAnEmptyBodyAndNoNote) {
    ReportTable table;
    table.headers = {"M", "SD"};
    table.note = QString();
    // With no rows and no note, the text still ends with the newline after the headers.
    EXPECT_EQ(ReportClipboard::tablePlainText(table, "Title"), "Title\nM\tSD\n");
    EXPECT_FALSE(ReportClipboard::tableHTML(table, "Title").contains("Note."));
    EXPECT_TRUE(ReportClipboard::tableHTML(ReportTable{}, "").contains("<tr></tr></table>"));
}

TEST(ReportClipboard, CopyPutsBothFlavoursOnTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ReportTable table;
    table.headers = {"Group", "p"};
    table.rows = {{"A", "0.5"}};
    ReportClipboard::copyTable(table, "Comparison");
    // The clipboard owns this object, so the test must not delete it.
    const QMimeData* data = clipboard->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasHtml());
    EXPECT_TRUE(data->html().contains(R"(<td style="text-align:right">.5</td>)"));
    EXPECT_EQ(data->text(), "Comparison\nGroup\tp\nA\t.5");
}
