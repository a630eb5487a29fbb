// From staged findings of the bfi data (descriptives, reliability, a t-test and a regression,
// their numbers from R: tools/bfi_findings_reference.R) to the files a researcher hands on:
// assemble, edit a paragraph and a table cell, change the font, add figures (one taller than a
// page), export PDF, Word, RTF and text, read them back with poppler and LibreOffice, then save
// the project and reopen it: the edited report is the same. Also the report screens in the
// window at 1024, 1320 and 1920 pixels.
#include "app/report/report_blocks.h"
#include "app/report/report_document.h"
#include "app/report/report_document_service.h"
#include "app/report/report_storage.h"
#include "app/screens/findings/findings_view.h"
#include "app/screens/findings/report_editor_controller.h"
#include "app/screens/findings/report_format_inspector.h"
#include "app/screens/findings/report_screens.h"
#include "app/shell/inspector_view.h"
#include "app/state/studio_state.h"
#include "tests/app/report/report_test_support.h"
#include "tests/app/shell/shell_test_support.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

namespace zentra::report_road_test {

using testing::chartPng;

QList<ReportItem> bfiItems(const char* fixture = "bfi_findings.json") {
    QFile file(QStringLiteral(ZENTRA_FIXTURES_DIR "/report/") + QString::fromLatin1(fixture));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ReportItemJson::decodeList(file.readAll());
}

// The PostScript names of the fonts a PDF embeds, from pdffonts.
QStringList pdfFontNames(const QString& pdf) {
    QStringList names;
    const QStringList lines =
        QString::fromUtf8(testing::run(testing::tool(QStringLiteral("pdffonts")), {pdf}).out).split(u'\n', Qt::SkipEmptyParts);
    // Two header lines; a subset's name carries a six-letter tag ("BAAAAA+LiberationSerif").
    for (qsizetype i = 2; i < lines.size(); ++i) names << lines[i].section(u' ', 0, 0).section(u'+', -1);
    return names;
}

// Texts that must appear, in this order, in every exported form.
QStringList expectedOrder(const QList<ReportItem>& items) {
    QStringList order;
    for (const ReportItem& item : items) order << item.title;
    return order;
}

// Where each text is in `haystack` (spaces and line breaks folded, as PDF text extraction
// breaks lines anywhere); -1 when missing.
qsizetype foldedIndex(const QString& haystack, const QString& needle, qsizetype from = 0) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString h = haystack;
    QString n = needle;
    h.replace(space, QStringLiteral(" "));
    n.replace(space, QStringLiteral(" "));
    return h.indexOf(n, from);
}

void expectInOrder(const QString& text, const QStringList& order, const char* what) {
    qsizetype at = -1;
    for (const QString& needle : order) {
        const qsizetype found = foldedIndex(text, needle, std::max<qsizetype>(at, 0));
        EXPECT_GT(found, at) << what << ": " << needle.toStdString();
        if (found >= 0) at = found;
    }
}

QStringList documentFingerprint(QTextDocument& document) {
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat()) {
                const QTextImageFormat image = f.toImageFormat();
                const QImage pixels = document.resource(QTextDocument::ImageResource, QUrl(image.name()))
                                          .value<QImage>()
                                          .convertToFormat(QImage::Format_ARGB32);
                lines << QStringLiteral("image %1x%2 %3 %4")
                             .arg(image.width())
                             .arg(image.height())
                             .arg(pixels.width())
                             .arg(QString::fromLatin1(
                                 QCryptographicHash::hash(QByteArrayView(pixels.constBits(), pixels.sizeInBytes()),
                                                          QCryptographicHash::Md5)
                                     .toHex()));
                continue;
            }
            // The font as drawn: the run's own settings over the document's default font.
            const QFont font = f.font().resolve(document.defaultFont());
            lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(fragment.text(), font.family())
                         .arg(font.pointSizeF())
                         .arg(font.weight())
                         .arg(font.italic())
                         .arg(f.foreground().color().name());
        }
    }
    QList<QTextTable*> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame)) tables << table;
    for (QTextTable* table : tables)
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const auto cell = table->cellAt(r, c).format().toTableCellFormat();
                lines << QStringLiteral("cell %1,%2 %3/%4").arg(r).arg(c).arg(cell.topBorder()).arg(cell.bottomBorder());
            }
    return lines;
}

class ReportRoad : public ::testing::Test {
protected:
    void SetUp() override {
        platform = env.platform();
        platform.services = [this](QWidget*) {
            StudioServices services = env.fakes.services();
            services.reportDocuments = std::make_shared<QtReportDocuments>();
            return services;
        };
    }
    std::unique_ptr<MainWindow> openWindow(int width = MainWindow::defaultWidth, int height = MainWindow::defaultHeight) {
        auto window = std::make_unique<MainWindow>(platform);
        window->resize(width, height);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    static FindingsView* findingsOf(MainWindow& window) {
        window.bus().navigate(QStringLiteral("findings"));
        QApplication::processEvents();
        return window.findChild<FindingsView*>();
    }

    testing::ShellEnvironment env;
    WindowPlatform platform;
    QTemporaryDir dir;
};

TEST_F(ReportRoad, BfiFindingsToPdfWordRtfTextAndBackThroughTheProject) {
    // The four findings, then two wide tables as the window stages them (ten columns; a
    // spanner header and a starred p value).
    const QList<ReportItem> items = bfiItems() + bfiItems("bfi_wide_findings.json");
    ASSERT_EQ(items.size(), 6);
    auto window = openWindow();
    StudioState& state = *window->state();
    state.importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/describe/mtcars.csv"));
    for (const ReportItem& item : items) state.addToReport(item);
    FindingsView* view = findingsOf(*window);
    ASSERT_NE(view, nullptr);
    view->assembleButton()->click();
    RichTextEditor* editor = view->editor();
    ASSERT_NE(editor, nullptr);
    ReportEditorController& controller = ReportEditorController::of(state);

    // Edit a paragraph of the t-test finding.
    QTextCursor words = editor->document()->find(QStringLiteral("scored higher than men"));
    ASSERT_FALSE(words.isNull());
    words.insertText(QStringLiteral("scored reliably higher than men"));
    // Edit a table cell: the variable of the descriptives table.
    QTextTable* first = nullptr;
    for (QTextFrame* frame : editor->document()->rootFrame()->childFrames())
        if ((first = qobject_cast<QTextTable*>(frame))) break;
    ASSERT_NE(first, nullptr);
    QTextCursor cell = first->cellAt(1, 0).firstCursorPosition();
    cell.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    ASSERT_EQ(cell.selectedText(), QStringLiteral("Agreeableness"));
    cell.insertText(QStringLiteral("Agreeableness (A1-A5)"));
    // A figure, then one taller than a page, then a closing line after it.
    const QString chart = testing::writeFile(dir, QStringLiteral("chart.png"), chartPng(920, 600));
    const QString tall = testing::writeFile(dir, QStringLiteral("tall.png"), chartPng(300, 1400));
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    editor->setTextCursor(end);
    ASSERT_TRUE(controller.insertFigureFile(chart));
    ASSERT_TRUE(controller.insertFigureFile(tall));
    editor->textCursor().insertText(QStringLiteral("End of report."));
    // Set the whole report in Times New Roman through the formatting panel, as a user picks it:
    // the panel shows it first, so another family comes before it.
    auto* panel = window->inspector()->findChild<ReportFormatInspector*>();
    ASSERT_NE(panel, nullptr);
    editor->selectAll();
    for (const int index : {1, 0}) {
        panel->fontPicker()->setCurrentIndex(index);
        emit panel->fontPicker()->activated(index);
    }
    ASSERT_EQ(panel->fontPicker()->currentText(), QStringLiteral("Times New Roman"));
    // The edits reach the stored report a moment later (coalesced while the user edits).
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.reportEdited(); }));
    const QStringList before = documentFingerprint(*editor->document());
    EXPECT_TRUE(before.join(u'\n').contains(QStringLiteral("|Times New Roman|")));

    QStringList order = expectedOrder(items);
    order.insert(3, QStringLiteral("scored reliably higher than men"));
    order.insert(1, QStringLiteral("Agreeableness (A1-A5)"));
    order << QStringLiteral("End of report.");

    // The four exports, each through its save dialog.
    const QString pdf = dir.filePath(QStringLiteral("Veritrace-Report.pdf"));
    const QString docx = dir.filePath(QStringLiteral("Veritrace-Report.docx"));
    const QString rtf = dir.filePath(QStringLiteral("Veritrace-Report.rtf"));
    const QString md = dir.filePath(QStringLiteral("Veritrace-Report.md"));
    env.fakes.dialogs->answers = {pdf, docx, rtf, md};
    for (const ReportExportFormat format :
         {ReportExportFormat::pdf, ReportExportFormat::docx, ReportExportFormat::rtf, ReportExportFormat::markdown})
        view->exportAs(format);
    EXPECT_FALSE(state.projectError());
    for (const QString& path : {pdf, docx, rtf, md}) EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();

    QFile mdFile(md);
    ASSERT_TRUE(mdFile.open(QIODevice::ReadOnly));
    expectInOrder(QString::fromUtf8(mdFile.readAll()), order, "markdown");

    // poppler and LibreOffice's word processor are test dependencies (debian-packages.txt).
    const QString pdftotext = testing::tool(QStringLiteral("pdftotext"));
    const QString soffice = testing::tool(QStringLiteral("soffice"));
    ASSERT_FALSE(pdftotext.isEmpty() || testing::tool(QStringLiteral("pdffonts")).isEmpty() ||
                 testing::tool(QStringLiteral("pdftoppm")).isEmpty())
        << "needs poppler-utils (./zentra.sh test installs it)";
    ASSERT_FALSE(soffice.isEmpty()) << "needs libreoffice-writer-nogui (./zentra.sh test installs it)";
    const auto text = testing::run(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0);
    expectInOrder(QString::fromUtf8(text.out), order, "pdf");
    // Times New Roman is not on a Linux desktop: fontconfig sets Liberation Serif, its
    // metric-compatible stand-in (fonts-liberation), rather than falling back to a sans. The
    // zero-width joiners that keep statistics on one line, which Liberation does not have, come
    // from DejaVu Serif and draw nothing.
    const QStringList fonts = pdfFontNames(pdf);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& font : fonts)
        EXPECT_TRUE(font.startsWith(QStringLiteral("LiberationSerif")) || font.startsWith(QStringLiteral("DejaVuSerif")))
            << fonts.join(u' ').toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSerif")));

    // Another office suite opens the Word and RTF files (one LibreOffice run for both): every
    // paragraph and every table row is there in order, each row on one line, so no header or
    // cell broke inside a word or wrapped. The two exports share a name, and so would their
    // conversions: each is copied under its own.
    QTemporaryDir converted;
    const QStringList formats{QStringLiteral("docx"), QStringLiteral("rtf")};
    QStringList inputs;
    for (const QString& format : formats) {
        inputs << converted.filePath(QStringLiteral("bfi_") + format + QStringLiteral(".") + format);
        ASSERT_TRUE(QFile::copy(format == u"docx" ? docx : rtf, inputs.last()));
    }
    const auto conversion =
        testing::libreOfficeToPdf(soffice, converted.filePath(QStringLiteral("profile")), inputs, converted.path());
    const QList<ReportBlock> blocks = ReportBlocks::fromDocument(*editor->document());
    const QString shots = qEnvironmentVariable("ZENTRA_WRITE_SCREENSHOTS");
    for (const QString& format : formats) {
        const QString result = converted.filePath(QStringLiteral("bfi_") + format + QStringLiteral(".pdf"));
        ASSERT_TRUE(QFile::exists(result)) << format.toStdString() << conversion.out.toStdString() << conversion.err.toStdString();
        const QString layout = testing::pdfLayoutText(result);
        qsizetype at = 0;
        for (const QString& line : testing::documentLines(blocks, false)) {
            const qsizetype found = layout.indexOf(line, at);
            EXPECT_GE(found, 0) << format.toStdString() << ": missing, broken or out of order: " << line.toStdString();
            if (found >= 0) at = found + line.size();
        }
        // A group header wraps between its words rather than make the table's type smaller: each
        // of its pieces is there, whole.
        for (const ReportBlock& block : blocks) {
            const auto* grid = std::get_if<ReportGrid>(&block);
            if (!grid) continue;
            for (const ReportCell& cell : grid->cells) {
                if (cell.span < 2) continue;
                for (const ReportParagraph& paragraph : cell.paragraphs)
                    for (const QString& piece : paragraph.text().split(u' ', Qt::SkipEmptyParts))
                        EXPECT_TRUE(layout.contains(QString(piece).replace(QChar(0x00A0), u' ').remove(QChar(0x2060))))
                            << format.toStdString() << ": " << piece.toStdString();
            }
        }
        // Its pages, to look at (written with the screenshots).
        if (!shots.isEmpty()) {
            const auto pages = testing::run(testing::tool(QStringLiteral("pdftoppm")),
                                            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                                             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"), result,
                                             shots + QStringLiteral("/report_bfi_") + format + QStringLiteral("_page")});
            EXPECT_EQ(pages.exitCode, 0);
        }
    }
    // Page images of the PDF, to look at (written with the screenshots).
    if (!shots.isEmpty()) {
        const auto pages = testing::run(testing::tool(QStringLiteral("pdftoppm")),
                                        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"), pdf,
                                         shots + QStringLiteral("/report_bfi_pdf_page")});
        EXPECT_EQ(pages.exitCode, 0);
    }

    // Save the project, reopen it in a new window: the edited report is the same.
    const QString project = dir.filePath(QStringLiteral("bfi.vtq"));
    env.fakes.dialogs->answers = {project};
    state.saveProject(true);
    ASSERT_TRUE(QFile::exists(project)) << (state.projectError() ? state.projectError()->toStdString() : "");
    auto reopened = openWindow();
    reopened->state()->openProject(project);
    QApplication::processEvents();
    ASSERT_TRUE(reopened->state()->reportRTFData());
    FindingsView* again = findingsOf(*reopened);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->editor(), nullptr);
    const QStringList after = documentFingerprint(*again->editor()->document());
    EXPECT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < std::min(after.size(), before.size()); ++i)
        EXPECT_EQ(after[i], before[i]) << "run " << i;
    EXPECT_EQ(reopened->state()->reportItems(), state.reportItems());
}

// The three report screens at the widths the window is used at: nothing reaches past the
// screen's right edge, and the screenshots are written for a look.
TEST_F(ReportRoad, ScreensFitAt1024And1320And1920) {
    for (const int width : {1024, 1320, 1920}) {
        auto window = openWindow(width, 900);
        StudioState& state = *window->state();
        state.importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/describe/mtcars.csv"));
        for (const ReportItem& item : bfiItems()) state.addToReport(item);
        FindingsView* view = findingsOf(*window);
        ASSERT_NE(view, nullptr);
        zentra::test::writeScreenshot(*window, QStringLiteral("findings_staged_%1.png").arg(width));
        view->assembleButton()->click();
        QApplication::processEvents();
        auto* content = view->findChild<QWidget*>(QStringLiteral("findingsContent"));
        ASSERT_NE(content, nullptr);
        EXPECT_LE(content->minimumSizeHint().width(), view->width()) << width;
        zentra::test::writeScreenshot(*window, QStringLiteral("findings_report_%1.png").arg(width));

        for (const char* screen : {"technicalAppendix", "export"}) {
            window->bus().navigate(QString::fromLatin1(screen));
            QApplication::processEvents();
            QWidget* page = screen[0] == 't' ? static_cast<QWidget*>(window->findChild<TechnicalAppendixView*>())
                                             : static_cast<QWidget*>(window->findChild<ExportView*>());
            ASSERT_NE(page, nullptr) << screen;
            auto* pageContent = static_cast<DataScreenPage*>(page)->content();
            ASSERT_NE(pageContent, nullptr);
            EXPECT_LE(pageContent->minimumSizeHint().width(), page->width()) << screen << " at " << width;
            zentra::test::writeScreenshot(*window, QStringLiteral("%1_%2.png").arg(QString::fromLatin1(screen)).arg(width));
        }
    }
}

}  // namespace zentra::report_road_test
