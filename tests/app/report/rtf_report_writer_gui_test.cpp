#include "app/report/rtf_report_writer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/report/report_document.h"
#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

namespace {

// The text an RTF reader shows: groups of pictures, fonts and colours skipped, paragraph and
// cell ends as line feeds, \uN as its character.
QString rtfText(const QByteArray& rtf) {
    QString text;
    int depth = 0;
    int skipBelow = -1;  // depth of a skipped destination group
    for (qsizetype i = 0; i < rtf.size();) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            ++i;
            continue;
        }
        if (c == '}') {
            if (depth == skipBelow) skipBelow = -1;
            --depth;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (skipBelow < 0) text += QChar(uchar(c));
            ++i;
            continue;
        }
        const char next = i + 1 < rtf.size() ? rtf[i + 1] : 0;
        if (next == '\\' || next == '{' || next == '}') {
            if (skipBelow < 0) text += QChar(next);
            i += 2;
            continue;
        }
        if (next == '~') {  // the no-break space
            if (skipBelow < 0) text += QChar(QChar::Nbsp);
            i += 2;
            continue;
        }
        qsizetype j = i + 1;
        while (j < rtf.size() && std::isalpha(uchar(rtf[j]))) ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        qsizetype k = j;
        if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(uchar(rtf[k])))) ++k;
        while (k < rtf.size() && std::isdigit(uchar(rtf[k]))) ++k;
        const QByteArray number = rtf.mid(j, k - j);
        if (k < rtf.size() && rtf[k] == ' ') ++k;
        i = k;
        if (word == "pict" || word == "fonttbl" || word == "colortbl") skipBelow = depth;
        if (skipBelow >= 0) continue;
        if (word == "par" || word == "cell" || word == "line") text += u'\n';
        if (word == "tab") text += u'\t';
        // "zwnbo", the zero-width joiner that keeps a statistic on one line, draws nothing.
        if (word == "u") {
            text += QChar(char16_t(number.toShort()));
            if (i < rtf.size() && rtf[i] == '?') ++i;
        }
    }
    return text;
}

}  // namespace

TEST(RtfReportWriter, EscapesTextForRtf) {
    EXPECT_EQ(RtfReportWriter::escape(QStringLiteral("a{b}\\c\td")), "a\\{b\\}\\\\c\\tab d");
    EXPECT_EQ(RtfReportWriter::escape(QStringLiteral("η² — ✓")), "\\u951?\\u178? \\u8212? \\u10003?");
    EXPECT_EQ(RtfReportWriter::escape(QStringLiteral("𝛽")), "\\u-10187?\\u-8451?");  // surrogates
    EXPECT_EQ(RtfReportWriter::escape(QString(QChar(0x01)) + QChar(QChar::ObjectReplacementCharacter)), "");
}

TEST(RtfReportWriter, ReportReadsAsTheSameTextAsThePlainExport) {
    const QList<ReportItem> items{sampleItem("Agreement {by} group", true),
                                  sampleItem("Ünïcode η² check", false)};
    auto document = ReportExporter::attributed(items, "Pilot", 82);
    const QByteArray rtf = RtfReportWriter::rtf(*document);
    ASSERT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    ASSERT_TRUE(rtf.endsWith("}"));
    EXPECT_EQ(rtf.count('{') - rtf.count("\\{"), rtf.count('}') - rtf.count("\\}"));
    EXPECT_TRUE(rtf.contains("\\paperw12240\\paperh15840"));
    EXPECT_TRUE(rtf.contains("\\clbrdrt\\brdrs\\brdrw30"));  // 1.5-point rules
    // The rules are black, though the grey data line took the colour table's first entry.
    EXPECT_TRUE(QString::fromLatin1(rtf).contains(
        QRegularExpression(R"(\{\\colortbl;\\red\d+\\green\d+\\blue\d+;\\red0\\green0\\blue0;)")));
    EXPECT_GT(rtf.count("\\brdrcf2"), 0);
    EXPECT_EQ(rtf.count("\\brdrcf"), rtf.count("\\brdrcf2"));
    EXPECT_TRUE(rtf.contains("\\clbrdrb\\brdrs\\brdrw15"));  // 0.75-point rule
    // The 460-point figure fitted to the width the tables are (the narrower of A4's and Letter's
    // text, 451.28 points: 9,026 twips), so both print inside on either paper.
    EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw640\\pich360\\picwgoal9026\\pichgoal5077"));
    int widest = 0;
    static const QRegularExpression cellx(R"(\\cellx(\d+))");
    for (auto it = cellx.globalMatch(QString::fromLatin1(rtf)); it.hasNext();) widest = std::max(widest, it.next().captured(1).toInt());
    EXPECT_EQ(widest, 9026);
    // A heading (its lines together), a table's and a figure's number and caption stay with what
    // follows them.
    const auto paragraphOf = [&rtf](const QByteArray& text) {
        const qsizetype at = rtf.indexOf(text);
        return at < 0 ? QByteArray() : rtf.mid(rtf.lastIndexOf("\\pard", at), at - rtf.lastIndexOf("\\pard", at));
    };
    struct Kept {
        const char* text;
        bool withNext;
        bool lines;
    };
    const Kept kept[] = {
        {"\\b 1. Agreement \\{by\\} group}", true, true},
        {"\\b Table 1}", true, true},
        {"\\i Agreement \\{by\\} group}", true, false},  // the table's caption
        {"\\b Figure 1}", true, true},
        {"\\i Mean agreement by group}", true, false},  // the figure's caption
        {" Caution: Groups", false, false},
    };
    for (const Kept& k : kept) {
        const QString paragraph = QString::fromLatin1(paragraphOf(k.text));
        ASSERT_FALSE(paragraph.isEmpty()) << k.text;
        EXPECT_EQ(paragraph.contains("\\keepn"), k.withNext) << k.text << paragraph.toStdString();
        EXPECT_EQ(paragraph.contains(QRegularExpression(R"(\\keep(?!n))")), k.lines) << k.text << paragraph.toStdString();
    }
    EXPECT_TRUE(rtf.contains("\\fs40\\b "));
    EXPECT_EQ(rtfText(rtf), ReportBlocks::plainText(ReportBlocks::fromDocument(*document)));
}
