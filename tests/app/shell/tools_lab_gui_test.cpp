// The lab's platform tools panel: reached only in lab mode (Help item, toolbar button), its log
// card, its PDF demo with the document's metadata, its thumbnail card and the thumbnail view;
// and where a request from the desktop lands when two windows are open. With
// ZENTRA_WRITE_SCREENSHOTS set, the panel is written at three widths.
#include "app/platform/project_thumbnails.h"
#include "app/screens/shared/import_entry.h"
#include "app/shell/intent_delivery.h"
#include "app/shell/menu_table.h"
#include "app/shell/project_thumbnail_view.h"
#include "app/shell/tools_lab_panel.h"
#include "app/state/lab_tools.h"
#include "app/state/recent_projects.h"
#include "app/state/studio_state.h"
#include "core/model/project_archive.h"
#include "tests/app/shell/shell_test_support.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>

namespace zentra {
namespace {

using testing::ShellEnvironment;

// Only the lab flag differs from the environment's platform, and only in this copy, so one test
// can open a plain and a lab window from the same environment.
WindowPlatform labPlatform(ShellEnvironment& env, bool lab) {
    WindowPlatform p = env.platform();
    p.labMode = lab;
    return p;
}

// Finds the Help menu by its raw text, mnemonic ampersand included, and returns its items in menu
// order without separators. The list is empty when no menu has that text, so callers check for
// that before they ask for the last title.
QStringList helpMenuTitles(MainWindow& w) {
    QStringList titles;
    for (QAction* menu : w.menuBar()->actions()) {
        if (menu->text() != QStringLiteral("&Help")) continue;
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator()) titles << item->text();
    }
    return titles;
}

// Writes a project of two rows and returns its path. The file is flushed and closed when f goes
// out of scope, so the path can be read as soon as this returns. A failed open is recorded as a
// test failure, but the path is still returned.
QString labProjectFile(const QString& folder, const QString& name) {
    ProjectArchive a;
    a.schemaVersion = "1.0";
    a.datasetName = "Lab study";
    a.headers = {"id", "score"};
    a.rows = {{"1", "4.5"}, {"2", "3.9"}};
    const QString path = folder + u'/' + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(ProjectArchive::encode(a)));
    return path;
}

// pdfinfo's value of one field ("Title:   x" gives "x"); the tool comes with poppler-utils.
QString pdfInfoField(const QString& output, const QString& field) {
    // The colon is part of the match, so a field name cannot match a longer one that begins the
    // same way. The first matching line wins.
    for (const QString& line : output.split(u'\n'))
        if (line.startsWith(field + u':')) return line.mid(field.size() + 1).trimmed();
    return {};
}

// Gives the tool's standard output, read as UTF-8 because the creator text holds a middle dot. The
// result is empty when the program cannot be started or is not done within 20 seconds, which the
// caller takes as a missing tool.
QString runPdfInfo(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), arguments);
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ToolsLab, OnlyInLabModeFromTheHelpMenuAndTheToolbar) {
    ShellEnvironment env;
    MainWindow plain(labPlatform(env, false));
    EXPECT_FALSE(helpMenuTitles(plain).contains(QStringLiteral("Linux Tools Demo (Lab)")));
    EXPECT_EQ(plain.shellToolbar()->findChild<QAction*>(QStringLiteral("labTools")), nullptr);
    // Asking for the panel directly must fail too: leaving out the menu item and the button is not
    // the only thing that keeps a plain window from opening it.
    plain.showToolsPanel();
    EXPECT_EQ(plain.toolsPanel(), nullptr);

    MainWindow lab(labPlatform(env, true));
    lab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lab));
    const QStringList help = helpMenuTitles(lab);
    ASSERT_FALSE(help.isEmpty());
    EXPECT_EQ(help.last(), QStringLiteral("Linux Tools Demo (Lab)"));  // after the standard items
    lab.menuAction(QStringLiteral("Linux Tools Demo (Lab)"))->trigger();
    ASSERT_NE(lab.toolsPanel(), nullptr);
    EXPECT_EQ(lab.toolsPanel()->windowTitle(), QStringLiteral("Linux Tools (SPIKE)"));
    lab.toolsPanel()->close();
    // The closed panel is destroyed by a deferred delete, which ordinary event processing may
    // leave pending outside a running event loop, so it is flushed by hand. The panel has to be
    // gone here, or the toolbar check below would pass on the one the menu opened.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(lab.toolsPanel(), nullptr);
    QAction* button = lab.shellToolbar()->findChild<QAction*>(QStringLiteral("labTools"));
    ASSERT_NE(button, nullptr);
    button->trigger();
    EXPECT_NE(lab.toolsPanel(), nullptr);
}

// Started in lab mode, the window says so in an orange strip above its workspace, whose link opens
// the tools; a plain window has no strip. Nothing in the strip is cut at any width.
TEST(ToolsLab, TheLabStripSaysLabModeAndItsLinkOpensTheTools) {
    ShellEnvironment env;
    {
        MainWindow plain(labPlatform(env, false));
        plain.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
        // Both kinds of window import the same file before the strip is looked for, so they are
        // compared in the same state, with data loaded.
        ASSERT_TRUE(plain.importEntry()->importFile(testing::fixture("study.csv")));
        EXPECT_EQ(plain.findChild<QWidget*>(QStringLiteral("labStrip")), nullptr);
    }
    for (const int width : {1024, 1320, 1920}) {
        SCOPED_TRACE(width);
        MainWindow lab(labPlatform(env, true));
        lab.resize(width, MainWindow::defaultHeight);
        lab.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&lab));
        ASSERT_TRUE(lab.importEntry()->importFile(testing::fixture("study.csv")));
        // Lets pending layout work finish, since the widths compared below are only meaningful
        // once the strip has been laid out.
        QApplication::processEvents();
        auto* strip = lab.findChild<QWidget*>(QStringLiteral("labStrip"));
        ASSERT_NE(strip, nullptr);
        ASSERT_TRUE(strip->isVisible());
        EXPECT_EQ(strip->accessibleName(), QStringLiteral("Lab mode demonstrating Linux native recommendations"));
        auto* text = strip->findChild<QLabel*>(QStringLiteral("labStripText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QStringLiteral("Lab mode: Linux-native recommendations demo"));
        // A label at least as wide as its size hint has room for its whole text; a smaller width
        // would mean the text is cut. The button below is held to the same rule.
        EXPECT_GE(text->width(), text->sizeHint().width());
        // Edge to edge across the window, above the workspace.
        EXPECT_EQ(strip->width(), strip->window()->width());
        auto* tools = strip->findChild<QPushButton*>(QStringLiteral("labStripTools"));
        ASSERT_NE(tools, nullptr);
        EXPECT_EQ(tools->text(), QStringLiteral("Linux Tools…"));
        EXPECT_GE(tools->width(), tools->sizeHint().width());
        test::writeScreenshot(lab, QStringLiteral("lab_strip_%1.png").arg(width));
        tools->click();
        EXPECT_NE(lab.toolsPanel(), nullptr);
        lab.toolsPanel()->close();
    }
}

TEST(ToolsLab, LogCardShowsThreeLinesReplacedNotAppended) {
    ShellEnvironment env;
    MainWindow w(labPlatform(env, true));
    ToolsLabPanel panel(*w.state(), env.dialogs, ProjectThumbnailCache::shared());
    const QStringList empty{
        QStringLiteral("[info] org.veritrace.zentra.spike demo: SPIKE demo event"),
        QStringLiteral("[debug] dataset loaded=false cases=0"),
        QStringLiteral("View on standard error \u2192 filter category org.veritrace.zentra.spike.demo (QT_LOGGING_RULES)"),
    };
    EXPECT_EQ(panel.logLines(), empty);  // filled when the panel opens
    // The panel already shows three lines when it opens, so two more runs that appended would
    // leave nine. Equality with the first list shows that each run replaces the lines.
    panel.emitSampleLogs();
    panel.emitSampleLogs();
    EXPECT_EQ(panel.logLines(), empty);

    // The panel was built before this import. The debug line must go from false and 0 to true and
    // 32, so the panel has to read the state when the sample is emitted and not keep what it saw
    // when it was made.
    w.state()->importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/describe/mtcars.csv"));
    ASSERT_FALSE(w.state()->dataset().headers.empty());
    panel.emitSampleLogs();
    ASSERT_EQ(panel.logLines().size(), 3);
    EXPECT_EQ(panel.logLines()[1], QStringLiteral("[debug] dataset loaded=true cases=32"));  // mtcars has 32 cars
}

TEST(ToolsLab, PdfDemoNamesFollowTheDataSet) {
    // An empty data set name falls back to "Zentra Report" in all three texts; any other name here
    // is used unchanged. Author and creator do not depend on the name, so they are checked in the
    // loop and have no column.
    const struct {
        const char* dataset;
        const char* fileName;
        const char* title;
        const char* subject;
    } cases[] = {
        {"", "Zentra Report-spike-pdf-metadata.pdf", "Zentra Report: SPIKE PDF Metadata Demo", "Statistical report: Zentra Report"},
        {"Survey 2024", "Survey 2024-spike-pdf-metadata.pdf", "Survey 2024: SPIKE PDF Metadata Demo",
         "Statistical report: Survey 2024"},
    };
    for (const auto& c : cases) {
        const LabTools::PdfDemo d = LabTools::pdfDemo(QString::fromUtf8(c.dataset));
        EXPECT_EQ(d.proposedFileName, QString::fromUtf8(c.fileName));
        EXPECT_EQ(d.title, QString::fromUtf8(c.title));
        EXPECT_EQ(d.subject, QString::fromUtf8(c.subject));
        EXPECT_EQ(d.author, QStringLiteral("Veritrace Zentra"));
        // This text, version included, is also expected in the written PDF in the next test, so
        // the two must change together.
        EXPECT_EQ(d.creator, QStringLiteral("Veritrace Zentra v0.9.92 (SPIKE \u00B7 PDF metadata)"));
    }
}

TEST(ToolsLab, PdfDemoWritesTitleAuthorAndSubject) {
    ShellEnvironment env;
    QTemporaryDir out;
    // A data set named after its file, "Survey 2024.csv": mtcars under that name.
    const QString data = out.filePath(QStringLiteral("Survey 2024.csv"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTRA_FIXTURES_DIR "/describe/mtcars.csv"), data));
    MainWindow w(labPlatform(env, true));
    w.state()->importData(data);
    // The data set keeps the file extension in its name, so the texts expected below read "Survey
    // 2024.csv" where the table above had "Survey 2024".
    ASSERT_EQ(QString::fromStdString(w.state()->dataset().name), QStringLiteral("Survey 2024.csv"));
    ToolsLabPanel panel(*w.state(), env.dialogs, ProjectThumbnailCache::shared());
    const QString initial = panel.pdfStatus();
    EXPECT_EQ(initial, QStringLiteral("Run demo to add PDF title/author/creator/subject metadata."));

    // Cancelled: nothing changes.
    panel.runPdfDemo();
    EXPECT_EQ(panel.pdfStatus(), initial);
    ASSERT_EQ(env.dialogs->saveTitles.size(), 1u);
    EXPECT_EQ(env.dialogs->saveTitles[0], QStringLiteral("Save PDF with Metadata"));

    const QString pdf = out.filePath(QStringLiteral("out.pdf"));
    // The answer must be queued before the demo runs. The status then names only the file, not its
    // folder.
    env.dialogs->saveFiles.push_back(pdf);
    panel.runPdfDemo();
    EXPECT_EQ(panel.pdfStatus(), QStringLiteral("Saved PDF with metadata \u2192 out.pdf"));
    // Stops here if nothing was written; otherwise pdfinfo's empty output would be blamed on a
    // missing tool.
    ASSERT_TRUE(QFile::exists(pdf));

    const QString info = runPdfInfo({pdf});
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo (poppler-utils) is needed";
    EXPECT_EQ(pdfInfoField(info, QStringLiteral("Title")), QStringLiteral("Survey 2024.csv: SPIKE PDF Metadata Demo"));
    EXPECT_EQ(pdfInfoField(info, QStringLiteral("Creator")), QStringLiteral("Veritrace Zentra v0.9.92 (SPIKE \u00B7 PDF metadata)"));
    // The plain call lists the document information, while -meta prints the XMP packet, so the
    // title is checked in both places. In XMP, dc:creator is the author, not the creating program
    // that pdfinfo lists as Creator. These are exact string matches, so even a change of spacing
    // in the packet breaks them.
    const QString meta = runPdfInfo({QStringLiteral("-meta"), pdf});
    EXPECT_TRUE(meta.contains(QStringLiteral("<dc:creator><rdf:Seq><rdf:li>Veritrace Zentra</rdf:li></rdf:Seq></dc:creator>")))
        << meta.toStdString();
    EXPECT_TRUE(meta.contains(QStringLiteral("<rdf:li xml:lang=\"x-default\">Statistical report: Survey 2024.csv</rdf:li>")));
    EXPECT_TRUE(meta.contains(QStringLiteral("<rdf:li xml:lang=\"x-default\">Survey 2024.csv: SPIKE PDF Metadata Demo</rdf:li>")));
    // No report yet: the one demo line is the document.
    QProcess text;
    // The dash sends the text to standard output. pdftotext ends a page with a form feed, which
    // trimmed() removes before the comparison.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(text.readAllStandardOutput()).trimmed(), LabTools::pdfFallbackText());

    // A folder that does not exist: the failure is shown.
    env.dialogs->saveFiles.push_back(out.filePath(QStringLiteral("missing/folder/x.pdf")));
    panel.runPdfDemo();
    // Only the prefix is fixed; the reason after it is left open and printed if the check fails.
    EXPECT_TRUE(panel.pdfStatus().startsWith(QStringLiteral("Export failed: "))) << panel.pdfStatus().toStdString();
}

TEST(ToolsLab, ThumbnailCardShowsTheMostRecentExistingProject) {
    ShellEnvironment env;
    MainWindow w(labPlatform(env, true));
    {
        ToolsLabPanel panel(*w.state(), env.dialogs, ProjectThumbnailCache::shared());
        EXPECT_EQ(panel.thumbnailView(), nullptr);
        EXPECT_EQ(panel.thumbnailHint(), QStringLiteral("Save or open a project (.vtq) to see a thumbnail here."));
    }
    QTemporaryDir dir;
    const QString older = labProjectFile(dir.path(), QStringLiteral("Older.vtq"));
    // This only builds a path; no file is created. The card must therefore pass over the newest
    // entry and settle on Older.vtq.
    const QString gone = dir.filePath(QStringLiteral("Gone.vtq"));
    RecentProjects::remember(*env.fakes.settings, older);
    RecentProjects::remember(*env.fakes.settings, gone);  // newest, but its file is missing
    // Built after the recent list is filled, because its view is read straight after construction.
    // The picture itself comes later, hence the wait.
    ToolsLabPanel panel(*w.state(), env.dialogs, ProjectThumbnailCache::shared());
    ASSERT_NE(panel.thumbnailView(), nullptr);
    EXPECT_EQ(panel.thumbnailView()->projectPath(), older);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.thumbnailView()->hasThumbnail(); }, 10000));
}

TEST(ProjectThumbnailView, SpinnerThenPictureOrPlaceholderAndOneLineName) {
    ShellEnvironment env;
    QTemporaryDir dir;
    // A cache of its own keeps pictures loaded by other tests out of this one. It is declared
    // before the views that use it, so it is destroyed after them.
    ProjectThumbnailCache cache;
    // Deleted: loading at first, then the placeholder; the name is still shown.
    ProjectThumbnailView missing(dir.filePath(QStringLiteral("Deleted.vtq")), cache);
    // Must come straight after construction, before any events are processed, while the result is
    // still outstanding.
    EXPECT_TRUE(missing.isLoading());
    EXPECT_FALSE(missing.showsPlaceholder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing.isLoading(); }, 10000));
    EXPECT_TRUE(missing.showsPlaceholder());
    EXPECT_EQ(missing.shownName(), QStringLiteral("Deleted.vtq"));

    const QString longName = QStringLiteral("A very long project name that cannot fit under the thumbnail at all.vtq");
    const QString path = labProjectFile(dir.path(), longName);
    ProjectThumbnailView view(path, cache);
    // At this width the long name cannot fit. It must be shortened before its end, so that the
    // ellipsis appears and the .vtq extension stays readable.
    view.resize(240, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasThumbnail(); }, 10000));
    EXPECT_FALSE(view.showsPlaceholder());
    const QString shown = view.shownName();
    EXPECT_NE(shown, longName);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".vtq")));
    EXPECT_FALSE(shown.contains(u'\n'));
}

TEST(IntentDelivery, ARequestLandsInTheWindowActiveLast) {
    ShellEnvironment env;
    MainWindow a(env.platform());
    MainWindow b(env.platform());
    IntentDelivery delivery;
    a.show();
    b.show();
    a.activateWindow();
    // Activation goes through the window system and takes effect later. Waiting for each window in
    // turn makes the order certain: first a, then b.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    b.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
    EXPECT_EQ(delivery.target(), &b);
    ASSERT_TRUE(delivery.deliver({BusRequestKind::navigate, QStringLiteral("descriptives")}));
    EXPECT_EQ(b.state()->selection(), StudioScreen::descriptives);
    EXPECT_EQ(a.state()->selection(), StudioScreen::overview);

    // Going back to the first window tells "active last" apart from "created last", which the
    // checks on b alone could not do.
    a.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    delivery.deliver({BusRequestKind::navigate, QStringLiteral("userGuide")});
    EXPECT_EQ(a.state()->selection(), StudioScreen::userGuide);
    EXPECT_EQ(b.state()->selection(), StudioScreen::descriptives);
    // Closed: the other open window takes the next request.
    a.close();
    // The closed window still exists as an object until the test ends, so the delivery has to pass
    // over windows that are closed, not just those destroyed.
    delivery.deliver({BusRequestKind::action, QStringLiteral("import")});
    EXPECT_TRUE(b.isImporterRequested());
}

TEST(ToolsLab, PanelScreenshots) {
    ShellEnvironment env;
    QTemporaryDir dir;
    // Remembered before any panel is built, so the thumbnail card has a picture to show in the
    // images.
    RecentProjects::remember(*env.fakes.settings, labProjectFile(dir.path(), QStringLiteral("Wellbeing Study 2025.vtq")));
    MainWindow w(labPlatform(env, true));
    // The sheet over a window of each width: about half of it, never below its minimum.
    const struct {
        // The window width only goes into the file names; the panel itself gets the sheet size,
        // for example 720 for a window of 1320, about 55 percent.
        int window;
        QSize sheet;
    } sizes[] = {{1024, {560, 700}}, {1320, {720, 820}}, {1920, {1040, 1000}}};
    for (const auto& size : sizes) {
        ToolsLabPanel panel(*w.state(), env.dialogs, ProjectThumbnailCache::shared());
        panel.resize(size.sheet);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        // The view is tested for null before it is asked for its picture. Waiting keeps the
        // loading spinner out of the images.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.thumbnailView() && panel.thumbnailView()->hasThumbnail(); }, 10000));
        auto* scroll = panel.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        test::writeScreenshot(panel, QStringLiteral("lab_tools_%1_top.png").arg(size.window));
        // The second image is taken scrolled to the end, to show the cards that do not fit in the
        // first.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        test::writeScreenshot(panel, QStringLiteral("lab_tools_%1_bottom.png").arg(size.window));
    }
}

}  // namespace
}  // namespace zentra
