// The report section in the window: the report editor controller on a live editor, the
// Findings screen (staged list, assemble and the question before edits are replaced, exports
// that fail or are cancelled), the formatting panel in the inspector, the technical appendix
// and the export screen, and the whole road from staged bfi findings to PDF, Word, RTF and
// text files and back through a saved project. With ZENTRA_WRITE_SCREENSHOTS set, the screens
// at 1024, 1320 and 1920 pixels and two pages of the exported PDF are written there.
#include "app/kit/cards.h"
#include "app/report/apa_format.h"
#include "app/report/report_column_widths.h"
#include "app/report/report_document.h"
#include "app/report/report_document_service.h"
#include "app/report/report_storage.h"
#include "app/screens/findings/findings_view.h"
#include "app/screens/findings/report_editor_controller.h"
#include "app/screens/findings/report_format_inspector.h"
#include "app/screens/findings/report_screens.h"
#include "app/shell/inspector_view.h"
#include "app/state/screens/findings_presenter.h"
#include "app/state/studio_state.h"
#include "tests/app/report/report_test_support.h"
#include "tests/app/shell/shell_test_support.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QToolButton>

#include <functional>
#include <vector>

namespace zentra::findings_gui_test {

using testing::chartPng;
using testing::FakeServices;

const QString bfiFindingsPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/report/bfi_findings.json");
const QString mtcarsCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/describe/mtcars.csv");

QList<ReportItem> bfiFindings() {
    QFile file(bfiFindingsPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ReportItemJson::decodeList(file.readAll());
}

StudioServices servicesWithReports(const FakeServices& fakes) {
    StudioServices services = fakes.services();
    services.reportDocuments = std::make_shared<QtReportDocuments>();
    return services;
}

QByteArray storedText(const QString& text) {
    QTextDocument document;
    document.setDefaultFont(ReportExporter::baseFont());
    document.setPlainText(text);
    return ReportStorage::encode(document);
}

// Selects the first occurrence of `text` in the editor.
bool selectText(QTextEdit& editor, const QString& text) {
    QTextCursor found = editor.document()->find(text);
    if (found.isNull()) return false;
    editor.setTextCursor(found);
    return true;
}

QTextCharFormat formatAt(QTextEdit& editor, int position) {
    QTextCursor cursor(editor.document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

QList<QTextTable*> tablesOf(QTextDocument& document) {
    QList<QTextTable*> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame)) tables << table;
    return tables;
}

// What must survive a save and reopen: every run's text and font, every table cell's rules and
// every picture's size and pixels.
QStringList fingerprint(QTextDocument& document) {
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat()) {
                const QTextImageFormat image = f.toImageFormat();
                const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(image.name()));
                const QImage pixels = resource.value<QImage>().convertToFormat(QImage::Format_ARGB32);
                lines << QStringLiteral("image %1x%2 %3")
                             .arg(image.width())
                             .arg(image.height())
                             .arg(QString::fromLatin1(QCryptographicHash::hash(
                                 QByteArrayView(pixels.constBits(), pixels.sizeInBytes()), QCryptographicHash::Md5).toHex()));
                continue;
            }
            lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(fragment.text(), f.fontFamilies().toStringList().join(u','))
                         .arg(f.fontPointSize())
                         .arg(f.fontWeight())
                         .arg(f.fontItalic())
                         .arg(f.fontUnderline());
        }
    }
    for (QTextTable* table : tablesOf(document)) {
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const auto cell = table->cellAt(r, c).format().toTableCellFormat();
                lines << QStringLiteral("cell %1,%2 %3 %4 %5 %6")
                             .arg(r).arg(c).arg(cell.topBorder()).arg(cell.bottomBorder())
                             .arg(cell.leftBorder()).arg(cell.rightBorder());
            }
    }
    return lines;
}

// ---- The controller on a live editor ----

class EditorControl : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<StudioState>(servicesWithReports(fakes));
        controller = &ReportEditorController::of(*state);
    }
    void open(const QString& text) {
        editor = std::make_unique<RichTextEditor>(*controller, storedText(text), [this](const QTextDocument&) { ++changes; });
        editor->resize(700, 500);
    }
    FakeServices fakes;
    std::unique_ptr<StudioState> state;
    ReportEditorController* controller = nullptr;
    std::unique_ptr<RichTextEditor> editor;
    int changes = 0;
};

TEST_F(EditorControl, OneControllerPerWindowAndNothingWithoutAnEditor) {
    EXPECT_EQ(&ReportEditorController::of(*state), controller);
    StudioState other(servicesWithReports(fakes));
    EXPECT_NE(&ReportEditorController::of(other), controller);
    // No editor on screen: every operation is a no-op and exports read an empty report.
    controller->toggleTrait(ReportEditorController::kBoldMask);
    controller->setLineSpacing(1.6);
    controller->insertTable();
    controller->insertFigure();
    controller->setTableRules(TableRules::grid);
    controller->appendParagraph(QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_TRUE(controller->liveDocument()->isEmpty());
    EXPECT_TRUE(fakes.dialogs->shown.isEmpty());
    // The editor going away empties the reference.
    open(QStringLiteral("text"));
    EXPECT_EQ(controller->textView(), editor.get());
    editor.reset();
    EXPECT_EQ(controller->textView(), nullptr);
}

TEST_F(EditorControl, EmptySelectionChangesNothingExceptLineHeight) {
    open(QStringLiteral("First paragraph\nSecond paragraph"));
    changes = 0;
    controller->toggleTrait(ReportEditorController::kBoldMask);
    controller->toggleTrait(ReportEditorController::kItalicMask);
    controller->applyFont(17, true);
    controller->nudgeFontSize(1);
    controller->toggleUnderline();
    controller->toggleStrikethrough();
    controller->setFontFamily(QStringLiteral("Georgia"));
    controller->setTextColor(Qt::red);
    EXPECT_EQ(changes, 0);
    controller->setLineSpacing(1.0);
    EXPECT_GT(changes, 0);
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
        EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 100.0);
    }
}

TEST_F(EditorControl, TraitsSizesAndLinesFollowTheFirstSelectedCharacter) {
    open(QStringLiteral("Hello world"));
    // "Hello" bold, " world" regular: bold on the whole selection removes bold everywhere.
    ASSERT_TRUE(selectText(*editor, QStringLiteral("Hello")));
    controller->toggleTrait(ReportEditorController::kBoldMask);
    ASSERT_GE(formatAt(*editor, 0).fontWeight(), QFont::Bold);
    ASSERT_TRUE(selectText(*editor, QStringLiteral("Hello world")));
    controller->toggleTrait(ReportEditorController::kBoldMask);
    EXPECT_LT(formatAt(*editor, 0).fontWeight(), QFont::Bold);
    EXPECT_LT(formatAt(*editor, 8).fontWeight(), QFont::Bold);
    controller->toggleTrait(ReportEditorController::kBoldMask);
    EXPECT_GE(formatAt(*editor, 8).fontWeight(), QFont::Bold);

    // Runs at 7 and 6.5 points both stop at 6; increases have no ceiling.
    ASSERT_TRUE(selectText(*editor, QStringLiteral("Hello")));
    controller->applyFont(7, false);
    ASSERT_TRUE(selectText(*editor, QStringLiteral("world")));
    controller->applyFont(6.5, false);
    ASSERT_TRUE(selectText(*editor, QStringLiteral("Hello world")));
    controller->nudgeFontSize(-1);
    controller->nudgeFontSize(-1);
    EXPECT_DOUBLE_EQ(formatAt(*editor, 0).fontPointSize(), 6);
    EXPECT_DOUBLE_EQ(formatAt(*editor, 8).fontPointSize(), 6);
    for (int i = 0; i < 60; ++i) controller->nudgeFontSize(1);
    EXPECT_DOUBLE_EQ(formatAt(*editor, 0).fontPointSize(), 66);

    controller->toggleUnderline();
    EXPECT_TRUE(formatAt(*editor, 3).fontUnderline());
    controller->toggleUnderline();
    EXPECT_FALSE(formatAt(*editor, 3).fontUnderline());
    controller->toggleStrikethrough();
    EXPECT_TRUE(formatAt(*editor, 3).fontStrikeOut());
    controller->setFontFamily(QStringLiteral("Georgia"));
    EXPECT_EQ(formatAt(*editor, 3).fontFamilies().toStringList(), QStringList{QStringLiteral("Georgia")});
    // A preset replaces the family and the size.
    controller->applyFont(17, true);
    EXPECT_DOUBLE_EQ(formatAt(*editor, 3).fontPointSize(), 17);
    EXPECT_EQ(formatAt(*editor, 3).fontFamilies().toStringList(), QStringList{ReportExporter::baseFont().family()});
}

TEST_F(EditorControl, InsertionsTablesRulesFiguresAndAppendedParagraphs) {
    open(QStringLiteral("Before REPLACE after"));
    ASSERT_TRUE(selectText(*editor, QStringLiteral("REPLACE")));
    controller->insertTable();
    EXPECT_FALSE(editor->toPlainText().contains(QStringLiteral("REPLACE")));
    QList<QTextTable*> tables = tablesOf(*editor->document());
    ASSERT_EQ(tables.size(), 1);
    QTextTable* table = tables.front();
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
    QTextCursor header = table->cellAt(0, 0).firstCursorPosition();
    header.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    EXPECT_EQ(header.selectedText(), QStringLiteral("Column 1"));
    const auto rules = [&](int r, int c) {
        const auto f = table->cellAt(r, c).format().toTableCellFormat();
        return std::array<double, 4>{f.topBorder(), f.bottomBorder(), f.leftBorder(), f.rightBorder()};
    };
    // The inserted table has the APA rules; the panel can redraw them.
    EXPECT_EQ(rules(0, 1), (std::array<double, 4>{1.5, 0.75, 0, 0}));
    EXPECT_EQ(rules(2, 1), (std::array<double, 4>{0, 1.5, 0, 0}));
    editor->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    controller->setTableRules(TableRules::grid);
    EXPECT_EQ(rules(1, 1), (std::array<double, 4>{0.75, 0.75, 0.75, 0.75}));
    controller->setTableRules(TableRules::none);
    EXPECT_EQ(rules(0, 0), (std::array<double, 4>{0, 0, 0, 0}));
    controller->setTableRules(TableRules::apa);
    EXPECT_EQ(rules(0, 2), (std::array<double, 4>{1.5, 0.75, 0, 0}));
    EXPECT_EQ(rules(1, 0), (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(rules(2, 0), (std::array<double, 4>{0, 1.5, 0, 0}));

    // Figures: wider than 460 points are scaled to 460 keeping their shape; narrower keep their size.
    QTemporaryDir dir;
    const QString wide = testing::writeFile(dir, QStringLiteral("wide.png"), chartPng(920, 600));
    const QString narrow = testing::writeFile(dir, QStringLiteral("narrow.png"), chartPng(400, 250));
    const QString broken = testing::writeFile(dir, QStringLiteral("broken.png"), QByteArray("not a picture"));
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    editor->setTextCursor(end);
    fakes.dialogs->answers = {wide, narrow, broken, std::nullopt};
    for (int i = 0; i < 4; ++i) controller->insertFigure();
    QList<QTextImageFormat> images;
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) images << it.fragment().charFormat().toImageFormat();
    ASSERT_EQ(images.size(), 2);  // the unreadable file and the cancelled panel added nothing
    EXPECT_DOUBLE_EQ(images[0].width(), 460);
    EXPECT_DOUBLE_EQ(images[0].height(), 300);
    EXPECT_DOUBLE_EQ(images[1].width(), 400);

    // Appending goes to the end whatever is selected, with its italic attribution.
    ASSERT_TRUE(selectText(*editor, QStringLiteral("Before")));
    controller->appendParagraph(QStringLiteral("Drafted paragraph."), QStringLiteral("Drafted on this computer."));
    EXPECT_TRUE(editor->toPlainText().endsWith(QStringLiteral("Drafted paragraph.\nDrafted on this computer.\n")));
    EXPECT_TRUE(formatAt(*editor, editor->document()->characterCount() - 4).fontItalic());
    controller->insertBulletedLine();
    EXPECT_TRUE(editor->toPlainText().contains(QStringLiteral("\n\u2022\t")));
}

// Every command over a selection of many runs (and a paste) is one change handed back and one
// step of undo that takes all of it back.
TEST_F(EditorControl, EachCommandIsOneChangeAndOneUndoOverManyRuns) {
    open(QStringLiteral("alpha beta gamma delta epsilon\nzeta eta theta iota kappa\nlambda mu nu xi omicron"));
    // Every other word bold: a selection of many runs.
    QTextCursor words(editor->document());
    for (int i = 0; !words.atEnd(); ++i) {
        words.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        if (i % 2 == 0) {
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            words.mergeCharFormat(bold);
        }
        words.movePosition(QTextCursor::NextWord);
    }
    editor->document()->clearUndoRedoStacks();
    const QString original = editor->document()->toHtml();
    auto paste = [this] {
        auto* data = new QMimeData;
        data->setHtml(QStringLiteral("<p>one <b>two</b> three</p><p><i>four</i> five</p><p>six</p>"));
        QGuiApplication::clipboard()->setMimeData(data);
        editor->paste();
    };
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"size +1", [this] { controller->nudgeFontSize(1); }},
        {"size -1", [this] { controller->nudgeFontSize(-1); }},
        {"bold", [this] { controller->toggleTrait(ReportEditorController::kBoldMask); }},
        {"italic", [this] { controller->toggleTrait(ReportEditorController::kItalicMask); }},
        {"underline", [this] { controller->toggleUnderline(); }},
        {"strikethrough", [this] { controller->toggleStrikethrough(); }},
        {"font", [this] { controller->setFontFamily(QStringLiteral("Georgia")); }},
        {"heading", [this] { controller->applyFont(17, true); }},
        {"colour", [this] { controller->setTextColor(Qt::red); }},
        {"alignment", [this] { controller->setAlignment(Qt::AlignHCenter); }},
        {"line spacing", [this] { controller->setLineSpacing(2.0); }},
        {"bullet", [this] { controller->insertBulletedLine(); }},
        {"table", [this] { controller->insertTable(); }},
        {"paragraph", [this] { controller->appendParagraph(QStringLiteral("Drafted."), QStringLiteral("By hand.")); }},
        {"paste", paste},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        editor->selectAll();
        changes = 0;
        command();
        EXPECT_EQ(changes, 1);
        EXPECT_NE(editor->document()->toHtml(), original);
        editor->document()->undo();
        EXPECT_EQ(editor->document()->toHtml(), original);
        EXPECT_FALSE(editor->document()->isUndoAvailable());
    }
}

// ---- The screens in the window ----

class ReportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        platform = env.platform();
        platform.services = [this](QWidget*) { return servicesWithReports(env.fakes); };
        window = std::make_unique<MainWindow>(platform);
        window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        state().importData(mtcarsCsv);
        QApplication::processEvents();
    }
    StudioState& state() { return *window->state(); }
    void stageBfi() {
        for (const ReportItem& item : bfiFindings()) state().addToReport(item);
    }
    FindingsView* showFindings() {
        window->bus().navigate(QStringLiteral("findings"));
        QApplication::processEvents();
        return window->findChild<FindingsView*>();
    }
    QStringList titles() {
        QStringList out;
        for (const ReportItem& item : state().reportItems()) out << item.title;
        return out;
    }

    testing::ShellEnvironment env;
    WindowPlatform platform;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ReportWindow, FindingsAssemblesAndAsksBeforeEditsAreReplaced) {
    FindingsView* view = showFindings();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model().emptyTitle, QStringLiteral("Your report is empty"));
    EXPECT_FALSE(view->assembleButton()->isEnabled());
    EXPECT_EQ(view->button(QStringLiteral("Table")), nullptr);
    ASSERT_NE(view->button(QStringLiteral("Open draft")), nullptr);
    // The formatting panel stands in the inspector beside Findings.
    auto* panel = window->inspector()->findChild<ReportFormatInspector*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());

    stageBfi();
    ASSERT_EQ(state().reportItems().size(), 4);
    EXPECT_EQ(view->model().emptyTitle, QStringLiteral("Ready to assemble"));
    EXPECT_EQ(view->findChild<StatusPill*>(QStringLiteral("stagedPill"))->text(), QStringLiteral("4 staged"));
    view->assembleButton()->click();
    EXPECT_TRUE(env.dialogs->asked.empty());  // nothing to replace yet
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_EQ(view->assembleButton()->text(), QStringLiteral("Re-assemble"));
    for (const QString& title : titles()) EXPECT_TRUE(view->editor()->toPlainText().contains(title)) << title.toStdString();
    EXPECT_FALSE(state().reportEdited());

    // Unedited: re-assembling still asks, under its plain title.
    view->assembleButton()->click();
    ASSERT_EQ(env.dialogs->asked.size(), 1u);
    EXPECT_EQ(env.dialogs->asked.back().title, QStringLiteral("Re-assemble report?"));

    // Typing reaches the stored report.
    QTextCursor end(view->editor()->document());
    end.movePosition(QTextCursor::End);
    view->editor()->setTextCursor(end);
    view->editor()->setFocus();
    QTest::keyClicks(view->editor(), QStringLiteral("My own conclusion."));
    // Stored coalesced: a moment later, without anything else happening.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().reportEdited(); }));
    EXPECT_TRUE(ReportStorage::decode(*state().reportRTFData())->toPlainText().contains(QStringLiteral("My own conclusion.")));

    // Declining keeps the edits; confirming rebuilds from the staged findings.
    env.dialogs->answers = {false};
    view->assembleButton()->click();
    EXPECT_EQ(env.dialogs->asked.back().title, QStringLiteral("Replace your edited report?"));
    EXPECT_EQ(env.dialogs->asked.back().message,
              QStringLiteral("This rebuilds the document from your 4 staged result(s) and replaces any edits you made."));
    EXPECT_TRUE(view->editor()->toPlainText().contains(QStringLiteral("My own conclusion.")));
    env.dialogs->answers = {true};
    view->assembleButton()->click();
    EXPECT_FALSE(view->editor()->toPlainText().contains(QStringLiteral("My own conclusion.")));
    EXPECT_FALSE(ReportStorage::decode(*state().reportRTFData())->toPlainText().contains(QStringLiteral("My own conclusion.")));
    EXPECT_FALSE(state().reportEdited());

    // The staged list reorders and removes findings; the next assembly follows it.
    const QString first = titles().front();
    auto* down = view->findChild<QToolButton*>();
    for (QToolButton* b : view->findChildren<QToolButton*>())
        if (b->accessibleName() == QStringLiteral("Move down: ") + first) down = b;
    down->click();
    EXPECT_EQ(titles()[1], first);
    for (QToolButton* b : view->findChildren<QToolButton*>())
        if (b->accessibleName() == QStringLiteral("Remove: ") + first) {
            b->click();
            break;
        }
    EXPECT_EQ(state().reportItems().size(), 3);
    EXPECT_FALSE(titles().contains(first));
    env.dialogs->answers = {true};
    view->assembleButton()->click();
    const QString text = view->editor()->toPlainText();
    EXPECT_FALSE(text.contains(first));
    EXPECT_LT(text.indexOf(titles()[0]), text.indexOf(titles()[1]));
}

// A report stored before statistics were joined is joined when the editor shows it (not as an
// edit to undo), and text copied from the editor reads as typed: no invisible joiners in the
// plain flavour, no-break spaces kept in the rich one.
TEST_F(ReportWindow, EditorJoinsStatisticsOfAnOlderReportAndCopiesPlainText) {
    stageBfi();
    FindingsView* view = showFindings();
    ASSERT_NE(view, nullptr);
    view->assembleButton()->click();
    ASSERT_NE(view->editor(), nullptr);
    QTextDocument older;
    older.setDefaultFont(ReportExporter::baseFont());
    older.setPlainText(QStringLiteral("Scores differed, F(3, 683) = 165.29, p < .001, SRMR = .065."));
    ReportEditorController::of(state()).showDocument(ReportStorage::encode(older));
    EXPECT_EQ(view->editor()->document()->toRawText(), APAFormat::keptWhole(older.toRawText()));
    EXPECT_NE(view->editor()->document()->toRawText(), older.toRawText());
    EXPECT_FALSE(view->editor()->document()->isUndoAvailable());

    view->editor()->selectAll();
    view->editor()->copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), older.toPlainText());
    EXPECT_TRUE(copied->html().contains(QStringLiteral("F(3,\u00A0683)\u00A0=\u00A0165.29"))) << copied->html().toStdString();
}

TEST_F(ReportWindow, ExportsWriteWholeFilesSayWhenTheyFailAndCancelQuietly) {
    stageBfi();
    FindingsView* view = showFindings();
    ASSERT_NE(view, nullptr);
    view->assembleButton()->click();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    env.fakes.dialogs->answers = {pdf};
    view->exportAs(ReportExportFormat::pdf);
    ASSERT_FALSE(env.fakes.dialogs->shown.isEmpty());
    EXPECT_EQ(env.fakes.dialogs->shown.back().title, QStringLiteral("Export"));
    EXPECT_EQ(env.fakes.dialogs->shown.back().suggestedName, QStringLiteral("Veritrace-Report.pdf"));
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("%PDF"));
    EXPECT_FALSE(state().projectError());

    // A folder that does not exist: the failure is said, and no file (partial or whole) is left.
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/out.docx"));
    env.fakes.dialogs->answers = {missing};
    view->exportAs(ReportExportFormat::docx);
    ASSERT_TRUE(state().projectError());
    EXPECT_TRUE(state().projectError()->startsWith(QStringLiteral("Export failed: "))) << state().projectError()->toStdString();
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});

    // Cancelling writes nothing and says nothing.
    state().projectError.set(std::nullopt);
    env.fakes.dialogs->answers = {std::nullopt};
    view->exportAs(ReportExportFormat::rtf);
    EXPECT_FALSE(state().projectError());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ReportWindow, AppendixAndExportScreensFollowTheState) {
    window->bus().navigate(QStringLiteral("technicalAppendix"));
    QApplication::processEvents();
    auto* appendix = window->findChild<TechnicalAppendixView*>();
    ASSERT_NE(appendix, nullptr);
    QStringList values;
    for (ValueRow* row : appendix->findChildren<ValueRow*>()) values << row->label() + u'=' + row->value();
    ASSERT_EQ(values.size(), 5);
    EXPECT_EQ(values[0], QStringLiteral("analysis_type=project review"));
    EXPECT_EQ(values[3], QStringLiteral("engine_version=Veritrace native 0.1.0"));
    // A write to a record the appendix does not describe leaves the page as it is (an import
    // writes up to every record, and each write used to rebuild the whole page).
    const ValueRow* firstRow = appendix->findChildren<ValueRow*>().front();
    state().svEstimand.set(QStringLiteral("total"));
    QApplication::processEvents();
    ASSERT_FALSE(appendix->findChildren<ValueRow*>().isEmpty());
    EXPECT_EQ(appendix->findChildren<ValueRow*>().front(), firstRow);

    window->bus().navigate(QStringLiteral("export"));
    QApplication::processEvents();
    auto* exports = window->findChild<ExportView*>();
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(exports->model().reportBlock, ExportReportBlock::none);
    stageBfi();
    EXPECT_EQ(exports->model().reportBlock, ExportReportBlock::assembleFirst);
    QPushButton* openFindings = nullptr;
    for (QPushButton* b : exports->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Open Findings")) openFindings = b;
    ASSERT_NE(openFindings, nullptr);
    openFindings->click();
    QApplication::processEvents();
    EXPECT_EQ(state().selection(), StudioScreen::findings);
    state().assembleReport();
    window->bus().navigate(QStringLiteral("export"));
    QApplication::processEvents();
    exports = window->findChild<ExportView*>();
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(exports->model().reportBlock, ExportReportBlock::exportDocument);
    QTemporaryDir dir;
    const QString md = dir.filePath(QStringLiteral("report.md"));
    env.fakes.dialogs->answers = {md};
    auto* mdButton = exports->findChild<QPushButton*>(QStringLiteral("Veritrace-Report.md"));
    ASSERT_NE(mdButton, nullptr);
    mdButton->click();
    QFile file(md);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    qsizetype at = -1;
    for (const QString& title : titles()) {
        const qsizetype next = text.indexOf(title);
        EXPECT_GT(next, at) << title.toStdString();
        at = next;
    }
}

// Each point size of the editor's text, character by character (13 where a run states none).
std::vector<double> pointSizes(const QTextDocument& document) {
    std::vector<double> sizes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const double points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : 13;
            sizes.insert(sizes.end(), size_t(it.fragment().length()), points);
        }
    }
    return sizes;
}

// A size step over the whole bfi report with a figure, then typing: each reaches the stored
// report as one store (every character one point larger), and no store encodes the figure again.
TEST_F(ReportWindow, EditsReachTheStoredReportOnceWithoutEncodingTheFigureAgain) {
    QList<ReportItem> items = bfiFindings();
    ASSERT_FALSE(items.isEmpty());
    items[0].figure = chartPng(640, 560);
    items[0].figureCaption = QStringLiteral("Agreeableness by gender");
    for (const ReportItem& item : items) state().addToReport(item);
    FindingsView* view = showFindings();
    ASSERT_NE(view, nullptr);
    view->assembleButton()->click();
    ASSERT_NE(view->editor(), nullptr);
    QTextEdit& editor = *view->editor();
    const std::vector<double> before = pointSizes(*editor.document());

    int stores = 0;
    QByteArray stored = state().reportRTFData().value_or(QByteArray());
    const QMetaObject::Connection counting = QObject::connect(&state(), &StudioState::reportChanged, &editor, [&] {
        if (state().reportRTFData() && *state().reportRTFData() != stored) {
            ++stores;
            stored = *state().reportRTFData();
        }
    });
    const std::uint64_t encoded = ReportStorage::picturesEncoded();
    const auto settle = [&](int wanted) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return stores >= wanted; }));
        QTest::qWait(int(ReportEditorController::kStoreInterval.count()) * 2);
    };

    editor.selectAll();
    ReportEditorController::of(state()).nudgeFontSize(1);
    settle(1);
    EXPECT_EQ(stores, 1);
    const std::vector<double> after = pointSizes(*editor.document());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) ASSERT_DOUBLE_EQ(after[i], before[i] + 1) << i;
    const auto reread = ReportStorage::decode(*state().reportRTFData());
    EXPECT_EQ(reread->toPlainText(), editor.toPlainText());
    EXPECT_DOUBLE_EQ(pointSizes(*reread).front(), after.front());
    editor.document()->undo();  // one step takes it all back
    EXPECT_EQ(pointSizes(*editor.document()), before);
    editor.document()->redo();
    settle(1);
    EXPECT_EQ(stores, 1);  // the same document as stored

    // Twenty keys: stored as they go, not once a key.
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    editor.setTextCursor(end);
    editor.setFocus();
    QElapsedTimer typing;
    typing.start();
    QTest::keyClicks(&editor, QStringLiteral("Twenty keys of text."));
    const qint64 typed = typing.elapsed();
    settle(2);
    EXPECT_LE(stores - 1, 1 + typed / ReportEditorController::kStoreInterval.count());
    EXPECT_TRUE(ReportStorage::decode(*state().reportRTFData())->toPlainText().endsWith(QStringLiteral("Twenty keys of text.")));
    EXPECT_EQ(ReportStorage::picturesEncoded(), encoded);
    QObject::disconnect(counting);
}

// Text typed just before the autosave is in the autosaved project: a later window resuming that
// session shows it.
TEST_F(ReportWindow, TextTypedBeforeTheAutosaveIsThereInTheResumedSession) {
    stageBfi();
    FindingsView* view = showFindings();
    ASSERT_NE(view, nullptr);
    view->assembleButton()->click();
    ASSERT_NE(view->editor(), nullptr);
    QTextCursor end(view->editor()->document());
    end.movePosition(QTextCursor::End);
    view->editor()->setTextCursor(end);
    view->editor()->setFocus();
    QTest::keyClicks(view->editor(), QStringLiteral("Typed last."));
    state().autosave();
    window.reset();  // gone without its close, so only the autosave above kept the work

    env.dialogs->answers.push_back(true);  // "Resume"
    window = std::make_unique<MainWindow>(platform);
    window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
    ASSERT_EQ(state().projectMessage(), QStringLiteral("Restored your last session."));
    view = showFindings();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_TRUE(view->editor()->toPlainText().contains(QStringLiteral("Typed last."))) << view->editor()->toPlainText().toStdString();
}

// Each cell's four rules of a table, "row,column top right bottom left".
QStringList cellRules(QTextTable& table) {
    QStringList rules;
    for (int r = 0; r < table.rows(); ++r)
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            if (cell.row() != r || cell.column() != c) continue;
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            rules << QStringLiteral("%1,%2 %3 %4 %5 %6")
                         .arg(r).arg(c).arg(format.topBorder()).arg(format.rightBorder())
                         .arg(format.bottomBorder()).arg(format.leftBorder());
        }
    return rules;
}

// The whole report copied and pasted at its end: the pasted tables keep the APA rules of the
// ones they were copied from (the rich form, HTML, rounds the rules to whole units), in the stored
// report too; one undo takes the paste back.
TEST_F(ReportWindow, APastedCopyOfTheReportKeepsItsTablesRules) {
    stageBfi();
    FindingsView* view = showFindings();
    ASSERT_NE(view, nullptr);
    view->assembleButton()->click();
    ASSERT_NE(view->editor(), nullptr);
    QTextEdit& editor = *view->editor();
    const qsizetype copied = ReportStorage::tablesOf(*editor.document()).size();
    ASSERT_GE(copied, 2);
    editor.selectAll();
    editor.copy();
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    editor.setTextCursor(end);
    editor.paste();
    state().flushReportEdits();

    const auto stored = ReportStorage::decode(*state().reportRTFData());
    const QList<QTextTable*> tables = ReportStorage::tablesOf(*stored);
    ASSERT_EQ(tables.size(), 2 * copied);
    for (qsizetype t = 0; t < copied; ++t) {
        SCOPED_TRACE(t);
        const QStringList original = cellRules(*tables[t]);
        EXPECT_TRUE(original.join(u' ').contains(QStringLiteral(" 1.5 ")));  // the heavy rule, as assembled
        EXPECT_EQ(cellRules(*tables[t + copied]), original);
    }
    editor.document()->undo();
    EXPECT_EQ(ReportStorage::tablesOf(*editor.document()).size(), copied);
}

TEST_F(ReportWindow, OpeningADraftOverEditsAsksFromTheMenuAndFromTheScreen) {
    stageBfi();
    FindingsView* view = showFindings();
    ASSERT_NE(view, nullptr);
    view->assembleButton()->click();
    // Unedited: the draft panel opens without a question.
    env.fakes.dialogs->answers = {std::nullopt};
    window->bus().action(QStringLiteral("openReport"));
    EXPECT_TRUE(env.dialogs->asked.empty());
    EXPECT_EQ(env.fakes.dialogs->shown.size(), 1);
    view->editor()->textCursor().insertText(QStringLiteral("An edit."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().reportEdited(); }));
    env.dialogs->answers = {false, false};
    window->bus().action(QStringLiteral("openReport"));
    view->button(QStringLiteral("Open draft"))->click();
    ASSERT_EQ(env.dialogs->asked.size(), 2u);
    EXPECT_EQ(env.dialogs->asked[0].title, QStringLiteral("Replace your edited report?"));
    EXPECT_EQ(env.dialogs->asked[1].title, QStringLiteral("Replace your edited report?"));
    EXPECT_EQ(env.fakes.dialogs->shown.size(), 1);  // declined: no panel
    EXPECT_TRUE(view->editor()->toPlainText().contains(QStringLiteral("An edit.")));
    env.dialogs->answers = {true};
    env.fakes.dialogs->answers = {std::nullopt};
    view->button(QStringLiteral("Open draft"))->click();
    EXPECT_EQ(env.fakes.dialogs->shown.size(), 2);
    EXPECT_TRUE(view->editor()->toPlainText().contains(QStringLiteral("An edit.")));  // the panel was cancelled
}

// Each line of each table cell that the editor lays out and starts inside a word or number
// ("Variab | le", "2, | 784"): a cell line may end only at a space, a zero-width space or the
// hyphen between two words; and, as the writers break names, inside a word as long as a name
// only in a table whose type is already at the floor.
QStringList cellLinesBrokenInsideAWord(QTextDocument& document) {
    QStringList broken;
    for (QTextTable* table : tablesOf(document))
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                for (QTextBlock block = cell.firstCursorPosition().block();
                     block.isValid() && block.position() <= cell.lastCursorPosition().position(); block = block.next()) {
                    const QString text = block.text();
                    for (int i = 1; i < block.layout()->lineCount(); ++i) {
                        const int start = block.layout()->lineAt(i).textStart();
                        const QChar before = text[start - 1];
                        const bool hyphen = before == u'-' && start >= 2 && text[start - 2].isLetter() && text[start].isLetter();
                        qsizetype from = start;
                        while (from > 0 && !text[from - 1].isSpace()) --from;
                        qsizetype to = start;
                        while (to < text.size() && !text[to].isSpace()) ++to;
                        QTextCursor at(&document);
                        at.setPosition(block.position() + start);
                        const bool nameAtTheFloor =
                            to - from >= ReportColumnWidths::kShortestRunTogetherName &&
                            at.charFormat().fontPointSize() <= ReportColumnWidths::kTableFloorPointSize;
                        if (!before.isSpace() && before != QChar(0x200B) && !hyphen && !nameAtTheFloor)
                            broken << QStringLiteral("\"%1\" | \"%2\"").arg(text.left(start), text.mid(start));
                    }
                }
            }
    return broken;
}

// The editor's tables are fitted as the writers fit theirs: at the widths the window is used at,
// with the bfi findings and a table naming a long variable, no cell breaks inside a word or a
// number, as assembled and after eight Size steps over the whole report; and the steps remain
// the only edits to undo. With ZENTRA_WRITE_SCREENSHOTS set, the editor is written there.
TEST_F(ReportWindow, EditorTablesBreakNoWordOrNumberInsideACell) {
    stageBfi();
    ReportItem named;
    named.title = QStringLiteral("Descriptives: long names");
    named.apaSummary = QStringLiteral("Agreement was high, M = 4.65, SD = 1.24, range 1 to 6.");
    named.table = testing::sevenColumnTable(testing::kLongItemName);
    named.table->rows.push_back({testing::kLongCamelCaseName, "2790", "4.15", "1.44", "4.00", "1.00", "6.00"});
    state().addToReport(named);
    FindingsView* view = showFindings();
    ASSERT_NE(view, nullptr);
    view->assembleButton()->click();
    RichTextEditor* editor = view->editor();
    ASSERT_NE(editor, nullptr);
    ReportEditorController& controller = ReportEditorController::of(state());
    for (const int steps : {0, 8}) {
        if (steps > 0) {
            editor->selectAll();
            for (int i = 0; i < steps; ++i) controller.nudgeFontSize(1);
        }
        for (const int width : {1024, 1320, 1920}) {
            window->resize(width, 900);
            QApplication::processEvents();
            editor->document()->pageCount();  // lays the whole document out now
            SCOPED_TRACE(QStringLiteral("%1 px, Size + %2, text %3 px").arg(width).arg(steps).arg(editor->document()->textWidth()).toStdString());
            const QStringList broken = cellLinesBrokenInsideAWord(*editor->document());
            EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
            if (width == 1024 && steps == 8) {
                // Shown smaller, stored as given: 11 + 8 points.
                controller.flushEdits();
                const auto stored = ReportStorage::decode(*state().reportRTFData());
                QTextCursor cell = tablesOf(*stored).front()->cellAt(1, 0).firstCursorPosition();
                cell.movePosition(QTextCursor::NextCharacter);
                EXPECT_EQ(cell.charFormat().fontPointSize(), 19);
                cell = tablesOf(*editor->document()).front()->cellAt(1, 0).firstCursorPosition();
                cell.movePosition(QTextCursor::NextCharacter);
                EXPECT_LT(cell.charFormat().fontPointSize(), 19);
            }
            // The page scrolled to its first table, and to the end of its last (the long names).
            for (const QTextTable* table : {tablesOf(*editor->document()).front(), tablesOf(*editor->document()).back()}) {
                QTextCursor at(editor->document());
                at.setPosition(table == tablesOf(*editor->document()).front() ? table->firstPosition() : table->lastPosition());
                editor->setTextCursor(at);
                editor->ensureCursorVisible();
                zentra::test::writeScreenshot(*editor, QStringLiteral("findings_editor_table%1_%2_plus%3.png")
                                                           .arg(table == tablesOf(*editor->document()).front() ? 1 : 2)
                                                           .arg(width)
                                                           .arg(steps));
            }
        }
    }
    // The fitting is no edit: undoing the eight steps brings the assembled sizes back, and
    // nothing is left to undo after them.
    for (int i = 0; i < 8; ++i) editor->document()->undo();
    EXPECT_FALSE(editor->document()->isUndoAvailable());
}


// Numbers without their leading zero (".813") must not wrap after their point, nor a statistic
// around its "=", nor a statistic's hyphenated or two-word name, an interval, a qualifier before
// a relation or a range's last number: at every width the staged list's text breaks only between statistics.
TEST(FindingsStagedList, AStatisticIsNeverBrokenInsideItself) {
    const QStringList summaries{
        QStringLiteral("Pearson correlation between A1 and A2: r(2434) = -.340, p < .001, R² = .116, 95% CI "
                       "[-.374, -.305]; Cronbach's α = .813 and ω = .818."),
        QStringLiteral("Gender and education were related, chi-square(4, N = 2577) = 21.67, p < .001; the one-factor model "
                       "fit poorly, chi-square(35) = 2231.12."),
        QStringLiteral("The design-based weighted mean of api00 was 662.29 (SE = 9.54, 95% CI [643.481, 681.093]), "
                       "design effect (vs. weights only) = 0.99."),
        QStringLiteral("Descriptive statistics for A1: M = 2.41, SD = 1.41, N = 2784, range 1 to 6."),
    };
    QFont font = kitFont(12);
    for (const QString& summary : summaries) {
        const QString shown = FindingsPresenter::keptWhole(summary);
        for (int width = 30; width <= 420; width += 3) {
            QTextLayout layout(shown, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QStringList lines;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                lines << shown.mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                QString end = lines[i].trimmed();
                end.remove(QChar(0x2060));
                SCOPED_TRACE(QStringLiteral("%1 px: \"%2\" | \"%3\"").arg(width).arg(lines[i], lines[i + 1]).toStdString());
                for (const QString& cut : {QStringLiteral("="), QStringLiteral("<"), QStringLiteral(".")}) {
                    if (cut == u"." && !lines[i + 1].isEmpty() && !lines[i + 1].at(0).isDigit() && lines[i + 1].at(0) != QChar(0x2060))
                        continue;
                    EXPECT_FALSE(end.endsWith(cut));
                }
                EXPECT_FALSE(lines[i + 1].startsWith(QLatin1Char('=')) || lines[i + 1].startsWith(QChar(0x00A0)));
                EXPECT_FALSE(end.endsWith(QStringLiteral("chi-")));  // the name's hyphen
                EXPECT_FALSE(end.lastIndexOf(u'[') > end.lastIndexOf(u']'));  // inside an interval
                EXPECT_FALSE(end.endsWith(QStringLiteral("CI")) || end.endsWith(u'%'));  // an interval's name alone
                EXPECT_FALSE(end.endsWith(QStringLiteral("effect")));  // a qualifier parted from its word
                EXPECT_FALSE(end.endsWith(QStringLiteral("design")));  // a two-word name parted
                EXPECT_FALSE(end.endsWith(QStringLiteral(" to")));  // a range's last number parted from "to"
                EXPECT_FALSE(end.contains(QStringLiteral("(vs.")) && !end.contains(QStringLiteral("0.99")));
            }
        }
        // The staged row shows the summary with those joins, and its words are the same.
        QString plain = shown;
        plain.replace(QChar(0x00A0), QLatin1Char(' '));
        plain.remove(QChar(0x2060));
        EXPECT_EQ(plain, summary);
    }
}

}  // namespace zentra::findings_gui_test
