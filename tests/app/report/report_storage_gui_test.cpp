/*
 * Exercises the stored form of a report: encode() packs a document into a zip of HTML, JSON and
 * pictures, and decode() rebuilds a document from those bytes. Documents are compared block by
 * block through ReportBlocks, and archives byte for byte, which works because storing the same
 * content gives the same bytes. The count from picturesEncoded() runs on across documents, so
 * tests compare it with an earlier reading instead of a fixed value.
 */
#include "app/report/report_storage.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "app/report/report_blocks.h"
#include "app/report/report_document.h"
#include "app/report/stored_zip_writer.h"
#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

TEST(ReportStorage, WritesHtmlPicturesAndExactRulesInAStoredZip) {
    auto document = ReportExporter::attributed({sampleItem("Agreement", true)}, "Pilot", 82);
    const QByteArray archive = ReportStorage::encode(*document);
    EXPECT_EQ(archive, ReportStorage::encode(*document));  // fixed stamps: same bytes
    // The comparison above needs no tools. What follows has the archive read by Python's own zip
    // module, so an error shared by encode() and decode() can't hide.
    if (tool("python3").isEmpty()) GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString path = writeFile(dir, "draft.zentrareport", archive);
    if (!tool("unzip").isEmpty()) {
        EXPECT_EQ(run(tool("unzip"), {"-t", path}).exitCode, 0);
    }
    // The script prints four lines, checked one by one below. If the expected picture tag is
    // absent, it prints the HTML itself, so the failure shows what was written. A cell entry
    // starts with its row and column, followed by border widths, the top one first and the bottom
    // one third.
    const ToolResult listed = run(
        tool("python3"),
        {"-c",
         "import sys, zipfile, json\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "assert z.testzip() is None\n"
         "print(' '.join(z.namelist()))\n"
         "html = z.read('content.html').decode('utf-8')\n"
         "print('img' if '<img src=\"images/image1.png\" width=\"460\" height=\"258.75\"' in html else html)\n"
         "print(z.read('images/image1.png')[:8] == b'\\x89PNG\\r\\n\\x1a\\n')\n"
         "meta = json.loads(z.read('report.json'))\n"
         "cells = meta['tables'][0]['cells']\n"
         "print(meta['format'], meta['version'], cells[1], cells[-1])\n",
         path});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QList<QByteArray> lines = listed.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << listed.out.toStdString();
    EXPECT_EQ(lines[0], "content.html report.json images/image1.png");
    EXPECT_EQ(lines[1], "img");
    EXPECT_EQ(lines[2], "True");
    // Group row cell (0,2) "Pre-test": heavy top, thin bottom; last body cell: heavy bottom.
    EXPECT_EQ(lines[3], "zentra-report 1 [0, 2, 1.5, 0, 0.75, 0] [3, 6, 0, 0, 1.5, 0]");
}

namespace {

// Compares step by step instead of with one equality, so that a failure names the block, the cell
// and the property. A fatal check leaves only this function; the calling test continues.
void expectSameBlocks(const QList<ReportBlock>& got, const QList<ReportBlock>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        if (const auto* p = std::get_if<ReportParagraph>(&want[i])) {
            // get_if gives null when the block is of the other kind, so a paragraph that came back
            // as a table stops the comparison here.
            const auto* q = std::get_if<ReportParagraph>(&got[i]);
            ASSERT_TRUE(q);
            EXPECT_EQ(q->text(), p->text());
            EXPECT_TRUE(*q == *p) << "paragraph formats differ: " << p->text().toStdString();
        } else {
            const auto* q = std::get_if<ReportGrid>(&got[i]);
            ASSERT_TRUE(q);
            const ReportGrid& w = std::get<ReportGrid>(want[i]);
            EXPECT_EQ(q->columns, w.columns);
            ASSERT_EQ(q->cells.size(), w.cells.size());
            for (qsizetype c = 0; c < w.cells.size(); ++c) {
                const ReportCell& a = q->cells[c];
                const ReportCell& b = w.cells[c];
                EXPECT_TRUE(a.row == b.row && a.col == b.col && a.span == b.span) << c;
                EXPECT_EQ(a.topBorder, b.topBorder) << c;
                EXPECT_EQ(a.bottomBorder, b.bottomBorder) << c;
                EXPECT_EQ(a.paragraphs.size(), b.paragraphs.size()) << c;
                // A differing paragraph count was recorded above without stopping, so the loop
                // ends at the shorter list to avoid reading past its end.
                for (qsizetype p = 0; p < std::min(a.paragraphs.size(), b.paragraphs.size()); ++p) {
                    const ReportParagraph& x = a.paragraphs[p];
                    const ReportParagraph& y = b.paragraphs[p];
                    EXPECT_EQ(x.text().toStdString(), y.text().toStdString()) << c;
                    EXPECT_EQ(x.centred, y.centred) << c;
                    EXPECT_EQ(x.runs.size(), y.runs.size()) << c;
                    // Only the first runs are compared in full; for later runs in a cell, the text
                    // and the number of runs have to agree.
                    if (!x.runs.isEmpty() && !y.runs.isEmpty()) {
                        EXPECT_EQ(x.runs[0].pointSize, y.runs[0].pointSize) << c;
                        EXPECT_EQ(x.runs[0].bold, y.runs[0].bold) << c;
                        EXPECT_EQ(x.runs[0].italic, y.runs[0].italic) << c;
                        EXPECT_TRUE(x.runs[0] == y.runs[0]) << c;
                    }
                }
            }
        }
    }
}

}  // namespace

TEST(ReportStorage, RoundTripKeepsTextFontsRulesAndPictureSizes) {
    ReportItem wide = sampleItem("Agreement", true);
    // The title holds markup characters and letters outside ASCII, so it survives only if the HTML
    // is escaped and its encoding is kept.
    ReportItem second = sampleItem("Ünïcode & <markup> η²", false);
    second.figure = chartPng(300, 200);
    second.figureCaption = QStringLiteral("Small chart");
    auto document = ReportExporter::attributed({wide, second}, "Pilot", 82);
    // An edit as the editor makes them: an underlined word.
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat underline = ReportStyle::font(10.5);
    underline.setFontUnderline(true);
    cursor.insertBlock();
    // HTML normally collapses white space, so the tab checks that the stored form preserves it.
    cursor.insertText(QStringLiteral("Edited\tline"), underline);

    const auto restored = ReportStorage::decode(ReportStorage::encode(*document));
    const QList<ReportBlock> before = ReportBlocks::fromDocument(*document);
    const QList<ReportBlock> after = ReportBlocks::fromDocument(*restored);
    expectSameBlocks(after, before);
    EXPECT_EQ(restored->toPlainText(), document->toPlainText());
    // A second trip gives the same archive.
    EXPECT_EQ(ReportStorage::encode(*restored), ReportStorage::encode(*document));
}

TEST(ReportStorage, BytesThatAreNoReportGiveAnError) {
    ZipWriter withoutContent;
    withoutContent.addFile("other.txt", "x");
    QByteArray truncated = ReportStorage::encode(*ReportExporter::attributed({}, "", 0));
    // A zip reader starts from the end record at the tail, 22 bytes long when it has no comment.
    // Cutting 30 bytes removes it and leaves no directory to start from.
    truncated.chop(30);
    // The inputs fail at different points: no bytes at all, bytes that are no zip, a sound zip
    // without content.html, and a zip cut short.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("{\\rtf1 not a zip}"),
                                    withoutContent.finish().value(), truncated}) {
        EXPECT_THROW(ReportStorage::decode(bytes), ReportStorage::ReportStorageError);
    }
    // A damaged picture is left out; the text still reads.
    ZipWriter damaged;
    damaged.addFile("content.html", "<p>Kept <img src=\"images/image1.png\" width=\"10\" height=\"10\"/></p>");
    damaged.addFile("images/image1.png", "not a png");
    // The table entry is impossible, with -1 rows and no table in the HTML to match, yet like the
    // bad picture it must not make decode() throw.
    damaged.addFile("report.json", "{\"format\":\"zentra-report\",\"tables\":[{\"rows\":-1}]}");
    const auto document = ReportStorage::decode(damaged.finish().value());
    EXPECT_TRUE(document->toPlainText().startsWith("Kept "));
}

namespace {

// Finds the first picture in document order and looks it up by the name in its format. The
// returned QImage shares its pixels by reference count, so it stays valid after a temporary
// document is gone.
QImage pictureOf(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return document.resource(QTextDocument::ImageResource, QUrl(it.fragment().charFormat().toImageFormat().name()))
                    .value<QImage>();
    return QImage();
}

}  // namespace

// The editor stores its report after every edit: a picture is turned into PNG bytes when it is
// new or its pixels changed, never again for a store of the same picture (nor for the first store
// after the report was read back).
TEST(ReportStorage, APictureIsEncodedAgainOnlyWhenItChanged) {
    ReportItem item = sampleItem("Agreement", false);
    item.figure = chartPng(320, 280);
    item.figureCaption = QStringLiteral("Chart");
    auto document = ReportExporter::attributed({item}, "Pilot", 82);
    // The count may already include pictures from other tests, so only the differences from this
    // reading matter.
    const std::uint64_t start = ReportStorage::picturesEncoded();
    const QByteArray first = ReportStorage::encode(*document);
    EXPECT_EQ(ReportStorage::picturesEncoded(), start + 1);
    // A text edit, stored again: the same picture bytes, nothing encoded.
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" typed"));
    const QByteArray second = ReportStorage::encode(*document);
    EXPECT_EQ(ReportStorage::picturesEncoded(), start + 1);
    // Only the picture's bytes are reused; the archive itself must change with the typed text.
    EXPECT_NE(second, first);
    EXPECT_EQ(ReportStorage::encode(*document), second);

    // Read back and stored: the bytes it was read from are written again.
    const auto reopened = ReportStorage::decode(second);
    EXPECT_EQ(ReportStorage::encode(*reopened), second);
    EXPECT_EQ(ReportStorage::picturesEncoded(), start + 1);

    // Other pixels under the same name are encoded, and are what the stored report holds.
    QImage changed = pictureOf(*reopened);
    ASSERT_FALSE(changed.isNull());
    // setPixel() detaches this copy from the shared pixels, so the document keeps the old picture
    // until addResource() replaces it below.
    changed.setPixel(5, 5, qRgb(200, 10, 10));
    for (QTextBlock block = reopened->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                reopened->addResource(QTextDocument::ImageResource,
                                      QUrl(it.fragment().charFormat().toImageFormat().name()), changed);
    const QByteArray third = ReportStorage::encode(*reopened);
    // The two encodings are the first store and this changed picture; the stores in between added
    // none.
    EXPECT_EQ(ReportStorage::picturesEncoded(), start + 2);
    EXPECT_EQ(pictureOf(*ReportStorage::decode(third)).pixel(5, 5), qRgb(200, 10, 10));
    // The earlier archive still holds the original pixel.
    EXPECT_EQ(pictureOf(*ReportStorage::decode(second)).pixel(5, 5), pictureOf(*document).pixel(5, 5));
}

// Pictures are read back in the form the screen draws without converting them on each repaint
// (the path diagram, drawn opaque on an alpha-channel image, was scanned and copied on every
// caret blink), with every pixel's colour as stored; the first store after reading them encodes
// none of them again.
TEST(ReportStorage, PicturesAreReadInTheFormTheScreenDrawsThemIn) {
    QImage opaque(48, 32, QImage::Format_ARGB32_Premultiplied);  // as the path diagram is drawn
    opaque.fill(Qt::white);
    opaque.setPixel(3, 4, qRgb(20, 90, 200));
    QImage seeThrough = opaque.convertToFormat(QImage::Format_ARGB32);
    // One fully transparent pixel is enough to need the alpha channel. The picture above has the
    // channel too, but no pixel uses it, so it is expected back as RGB32.
    seeThrough.setPixel(0, 0, qRgba(0, 0, 0, 0));
    QImage palette = opaque.convertToFormat(QImage::Format_Indexed8);
    const struct {
        const char* name;
        QImage picture;
        QImage::Format read;
    } cases[] = {{"opaque with an alpha channel", opaque, QImage::Format_RGB32},
                 {"with a transparent pixel", seeThrough, QImage::Format_ARGB32_Premultiplied},
                 {"with a palette", palette, QImage::Format_RGB32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("picture.png")), c.picture);
        QTextImageFormat format;
        // The name must equal the resource's URL, since that is how the picture is found when the
        // document is stored.
        format.setName(QStringLiteral("picture.png"));
        format.setWidth(48);
        format.setHeight(32);
        QTextCursor(&document).insertImage(format);
        const QByteArray stored = ReportStorage::encode(document);
        const auto read = ReportStorage::decode(stored);
        const QImage picture = pictureOf(*read);
        EXPECT_EQ(picture.format(), c.read);
        // QImage equality also compares formats, so both sides are converted to ARGB32 first and
        // only the pixels decide.
        EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32), c.picture.convertToFormat(QImage::Format_ARGB32));
        // Read after the first store, which may encode the picture, so that only the store of the
        // decoded document is measured. Its returned bytes are not needed.
        const std::uint64_t encoded = ReportStorage::picturesEncoded();
        ReportStorage::encode(*read);
        EXPECT_EQ(ReportStorage::picturesEncoded(), encoded);
    }
}
