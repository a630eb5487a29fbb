// The SEM & CFA screen in a real window: the Holzinger-Swineford three-factor CFA typed into the
// setup panel, previewed, fitted and staged with its path diagram, at 1024, 1320 and 1920 pixels
// wide, light and dark (screenshots with ZENTRA_WRITE_SCREENSHOTS). Also the diagram's PNG and
// the export of "path-diagram.png".

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/result_actions.h"
#include "app/screens/sem/sem_path_diagram.h"
#include "app/screens/sem/sem_screen.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"

#include "tests/support/screen_window.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace zentra::sem_gui_test {
namespace {

using test::expectCardsInside;
using test::shownCard;
using test::shownChild;

// ZENTRA_FIXTURES_DIR must expand to a string literal, because QStringLiteral joins it with the
// file name at compile time.
const QString semGuiHsCsv = QStringLiteral(ZENTRA_FIXTURES_DIR "/sem/holzinger_swineford.csv");
// The leading comment line goes through the parser with the rest of the text. The nine indicators
// give the nine diagram rows that the PNG height below is worked out from.
const QString semGuiHsModel = QStringLiteral("# Holzinger-Swineford three-factor CFA\nvisual =~ x1 + x2 + x3\n"
                                             "textual =~ x4 + x5 + x6\nspeed =~ x7 + x8 + x9");

// Adds nothing to the base fixture; it gives the window tests their suite name.
class SemWindow : public test::ScreenWindowTest {};

// lavaan's standardized solution of a model of tools/sem_reference.R, and its syntax.
std::pair<SEMParsedSpec, std::vector<SemDiagramParameter>> semGuiLavaanFit(const QString& model) {
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns nothing. If the file
    // did not open, the JSON lookups would go on over empty objects and give an empty syntax and
    // no parameters.
    QFile file(QStringLiteral(ZENTRA_FIXTURES_DIR "/sem/sem_reference.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject m = QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("models")].toObject()[model].toObject();
    std::vector<SemDiagramParameter> parameters;
    for (const QJsonValue& value : m[QStringLiteral("parameters")].toArray()) {
        const QJsonObject p = value.toObject();
        parameters.push_back({p[QStringLiteral("lhs")].toString().toStdString(), p[QStringLiteral("op")].toString().toStdString(),
                              p[QStringLiteral("rhs")].toString().toStdString(), p[QStringLiteral("std_all")].toDouble()});
    }
    // The syntax and the estimates come from the same fixture entry, so the names in the
    // parameters match those in the parsed model.
    return {SEMModelSpecParser::parse(m[QStringLiteral("syntax")].toString().toStdString()), parameters};
}

// The PNG of a fitted diagram holds all of it: its lanes and labels on the right are inside
// the image, with white beyond them. PoliticalDemocracy's is written with the screenshots.
TEST(SemDiagramPng, TheFittedDiagramIsNeverCutOff) {
    const auto [spec, fitted] = semGuiLavaanFit(QStringLiteral("political_democracy"));
    const auto png = renderSemDiagramPng(spec, fitted, 640);
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
    // The PNG has two pixels to the point, so it must be at least twice the diagram's full width,
    // even though 640 was asked for. The cast cuts off a fraction, and the -1 leaves one pixel for
    // rounding.
    EXPECT_GE(image.width(), static_cast<int>(2 * SemDiagram::fullWidth(spec, fitted)) - 1);
    int rightmost = 0;
    // Each row is read from the right edge inwards and stops at the rightmost mark found so far,
    // so a later row can only push that column further right. The conversion to RGB32 above makes
    // the comparison one of colour alone, without alpha.
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() - 1; x > rightmost; --x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) rightmost = x;
    // Eight pixels are four points at the doubled scale. A diagram cut off at the right would have
    // ink up to the edge and fail here.
    EXPECT_LT(rightmost, image.width() - 8);  // the margin stays white
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(image));
    shown.resize(image.size());
    zentra::test::writeScreenshot(shown, QStringLiteral("sem_diagram_political_democracy.png"));
}



TEST(SemDiagramPng, RenderedAtTwiceTheWidthOnWhite) {
    const SEMParsedSpec spec = SEMModelSpecParser::parse(semGuiHsModel.toStdString());
    const auto png = renderSemDiagramPng(spec, std::nullopt, 640);
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG");
    // 640 points at two pixels each. The height follows from the nine indicators: 9 rows of 52
    // points plus 40 make 508 points, so 1016 pixels.
    EXPECT_EQ(image.width(), 1280);
    EXPECT_EQ(image.height(), 2 * (9 * 52 + 40));

    // An empty model: 144 points high and blank white.
    const auto blank = renderSemDiagramPng(SEMParsedSpec{}, std::nullopt, 640);
    ASSERT_TRUE(blank);
    const QImage white = QImage::fromData(*blank, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(white.size(), QSize(1280, 288));
    bool allWhite = true;
    // Looks at every seventh pixel of every seventh row, which is 183 by 42 samples instead of
    // 368,640 pixels, and stops going down the rows once a sample is not white.
    for (int y = 0; y < white.height() && allWhite; y += 7) {
        for (int x = 0; x < white.width(); x += 7) allWhite = allWhite && white.pixel(x, y) == qRgb(255, 255, 255);
    }
    EXPECT_TRUE(allWhite);
}

TEST(SemDiagramPng, FailedWriteSaysExportFailed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty optional means the write succeeded. The bytes are written as they come: these three
    // letters are not an image and are still accepted.
    EXPECT_EQ(writeSemDiagramFile(dir.path() + QStringLiteral("/path-diagram.png"), QByteArray("png")), std::nullopt);
    // The folders in this path do not exist, and the writer is expected to report that rather than
    // create them.
    const auto failed = writeSemDiagramFile(dir.path() + QStringLiteral("/missing/folder/path-diagram.png"), QByteArray("png"));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->startsWith(QStringLiteral("Export failed: "))) << failed->toStdString();
    // Something must follow the prefix, so the user also gets a reason.
    EXPECT_GT(failed->size(), QStringLiteral("Export failed: ").size());
}

// Six rounds, three widths by two appearances, each with a new window and so a new state. Each
// round goes through the same chain: import, preview, fit, results, staging. A later step relies
// on the earlier ones, which is why the links between them are ASSERTs.
TEST_F(SemWindow, ThreeFactorCfaPreviewFitStageAndExport) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(width);
            // The palette belongs to the application and is set before the window is built, so the
            // widgets come up in the right colours.
            QApplication::setPalette(Palette::widgetPalette(appearance));
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window;
            window.resize(width, 860);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            StudioState& state = *window.state();
            state.importData(semGuiHsCsv);
            // Import and fit are handed to a task runner, so each is followed by settle before the
            // test looks at what it produced.
            settle(state);
            window.bus().navigate(QStringLiteral("sem"));
            QApplication::processEvents();
            QTest::qWait(20);
            auto* view = shownChild<SemView>(window);
            auto* panel = shownChild<SemSetupPanel>(window);
            ASSERT_NE(view, nullptr);
            ASSERT_NE(panel, nullptr);
            // Seeded as the panel came up.
            EXPECT_TRUE(state.semModel().endsWith(QStringLiteral("factor =~ x1 + x2 + x3")));
            ASSERT_NE(panel->chip(QStringLiteral("x9")), nullptr);

            // The preview with a structural path too, whose line carries its arrow.
            const QString previewModel = semGuiHsModel + QStringLiteral("\nspeed ~ visual");
            // The text goes into the editor, not into the state, so the check after the events
            // have run covers the link from editor to state as well.
            panel->editor()->setPlainText(previewModel);
            QApplication::processEvents();
            EXPECT_EQ(state.semModel(), previewModel);
            const auto& lines = view->page().lines;
            // The line is found by its detail text, since the lines of the three factors come
            // before it and its index would depend on them.
            const auto path = std::find_if(lines.begin(), lines.end(), [](const auto& line) { return line.detail == QLatin1String("structural path"); });
            ASSERT_NE(path, lines.end());
            EXPECT_EQ(path->title, QStringLiteral("speed regressed on visual"));
            // The view data holds just a symbol name. Drawing it at 16 by 16 shows that the icon
            // kit has a picture for that name.
            EXPECT_FALSE(symbolIcon(path->symbol, Qt::black).pixmap(16, 16).isNull()) << path->symbol.toStdString();
            StudioCard* preview = shownCard(*view, QStringLiteral("semPreviewCard"));
            ASSERT_NE(preview, nullptr);
            auto* diagram = preview->findChild<SemPathDiagramWidget*>();
            ASSERT_NE(diagram, nullptr);
            // The whole diagram is drawn inside its card, scaled down where the card is narrower.
            const SEMParsedSpec shownSpec = SEMModelSpecParser::parse(previewModel.toStdString());
            // The full width times the scale must not pass the widget's width, give or take half a
            // pixel. A diagram of 600 points in a widget 480 wide, for example, needs a scale of
            // at most 0.8.
            EXPECT_LE(SemDiagram::fullWidth(shownSpec) * diagram->scaleAt(diagram->width()), diagram->width() + 0.5);
            // The height depends on the width, so a layout that gave the widget some other height
            // would cut the diagram or leave a gap.
            EXPECT_EQ(diagram->height(), diagram->heightForWidth(diagram->width()));
            // This closing line also shows that the names in the model were found among the
            // columns; otherwise the unknown-field line would stand in its place.
            EXPECT_EQ(view->page().lines.back().title, QStringLiteral("Ready to fit"));
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("sem_preview") + suffix);
            // Back to the plain CFA, without the structural path, because the numbers checked
            // below are lavaan's for that model.
            panel->editor()->setPlainText(semGuiHsModel);
            QApplication::processEvents();

            // A click on a disabled button does nothing, so without this stop the failure would
            // show up later as a missing result.
            ASSERT_TRUE(panel->fitButton()->isEnabled());
            panel->fitButton()->click();
            settle(state);
            ASSERT_TRUE(state.semResult());
            EXPECT_EQ(view->page().kind, SemPageKind::results);
            ASSERT_NE(shownCard(*view, QStringLiteral("semDiagramCard")), nullptr);
            ASSERT_NE(shownCard(*view, QStringLiteral("semTable_Factor loadings")), nullptr);
            // The standardized column reads as the report prints it (lavaan's std.all: visual =~ x1
            // .772, x1 ~~ x1 .404, visual ~~ visual 1).
            QMap<QString, QString> standardized;
            // Pools the rows of the tables under their parameter text. The operator is part of
            // that text, so a loading and a variance of the same variable get different keys. The
            // last cell of a row is the standardized value.
            for (const SemParamTable& table : view->page().tables)
                for (const QStringList& row : table.rows) standardized.insert(row[0], row.last());
            // The first loading of a factor is fixed to 1 to set the scale, and its label says so
            // after two spaces. Its standardized value is still estimated and differs from 1.
            EXPECT_EQ(standardized.value(QStringLiteral("visual =~ x1  (fixed)")), QStringLiteral(".772"));
            EXPECT_EQ(standardized.value(QStringLiteral("x1 ~~ x1")), QStringLiteral(".404"));
            EXPECT_EQ(standardized.value(QStringLiteral("visual ~~ visual")), QStringLiteral("1.000"));
            expectCardsInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("sem_results") + suffix);
            // The tiles, the verdict and the tables further down.
            auto* scroll = view->findChild<QScrollArea*>();
            QWidget* tiles = view->findChild<QWidget*>(QStringLiteral("semFitTiles"));
            ASSERT_NE(tiles, nullptr);
            // The position of the tiles is taken within the scrolled content, not the window, and
            // 12 pixels are left above them: tiles at 700 scroll to 688.
            scroll->verticalScrollBar()->setValue(tiles->mapTo(scroll->widget(), QPoint(0, 0)).y() - 12);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("sem_results_tables") + suffix);

            auto* stage = view->findChild<QPushButton*>(QStringLiteral("semAddWithDiagram"));
            ASSERT_NE(stage, nullptr);
            stage->click();
            QApplication::processEvents();
            ASSERT_EQ(state.reportItems().size(), 1);
            const ReportItem& item = state.reportItems().front();
            ASSERT_TRUE(item.figure);
            // 640 points doubled, in each of the six rounds: the staged picture does not follow
            // the width of the window or of the card on screen.
            EXPECT_EQ(QImage::fromData(*item.figure, "PNG").width(), 1280);
            EXPECT_EQ(item.figureCaption, std::optional(SemPresenter::figureCaption));
            ASSERT_TRUE(item.semDiagram);
            EXPECT_EQ(item.semDiagram->latent.size(), 3);

            // One round is enough for the export, as its outcome does not depend on width or
            // colours.
            if (width == 1320 && appearance == Appearance::light) {
                // Export: a folder that is not there fails with a sentence; a real one gets the PNG.
                view->setExportPathChooser([this] { return settingsDir_.path() + QStringLiteral("/none/path-diagram.png"); });
                // The chooser set above answers in place of a file dialog, so nothing waits for a
                // user.
                view->exportDiagram();
                ASSERT_TRUE(view->exportMessage());
                EXPECT_TRUE(view->exportMessage()->startsWith(QStringLiteral("Export failed: ")));
                auto* message = view->findChild<QLabel*>(QStringLiteral("semExportMessage"));
                ASSERT_NE(message, nullptr);
                EXPECT_EQ(message->text(), *view->exportMessage());
                const QString good = settingsDir_.path() + QStringLiteral("/path-diagram.png");
                view->setExportPathChooser([good] { return good; });
                view->exportDiagram();
                // The failure came first on purpose: a later success has to clear its message.
                EXPECT_FALSE(view->exportMessage());
                EXPECT_EQ(QImage(good).width(), 1280);
                // Cancelled: nothing written.
                view->setExportPathChooser([] { return QString(); });
                // The file of the successful export has to go first; otherwise its presence below
                // would say nothing about the cancelled one.
                QFile::remove(good);
                view->exportDiagram();
                EXPECT_FALSE(QFile::exists(good));

                // Editing the text returns the screen to the preview.
                panel->editor()->setPlainText(semGuiHsModel + QStringLiteral("\nvisual ~~ speed"));
                QApplication::processEvents();
                EXPECT_FALSE(state.semResult());
                EXPECT_EQ(view->page().kind, SemPageKind::preview);
            }
        }
    }
}

// One factor over the agreeableness and conscientiousness items of bfi fails every cutoff: the
// verdict under the tiles says so rather than calling the model marginal.
TEST_F(SemWindow, AModelOutsideEveryCutoffReadsPoorFit) {
    MainWindow window;
    window.resize(1024, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    state.importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv"));
    settle(state);
    window.bus().navigate(QStringLiteral("sem"));
    QApplication::processEvents();
    QTest::qWait(20);
    auto* view = shownChild<SemView>(window);
    auto* panel = shownChild<SemSetupPanel>(window);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(panel, nullptr);
    panel->editor()->setPlainText(QStringLiteral("g =~ A1 + A2 + A3 + A4 + A5 + C1 + C2 + C3 + C4 + C5"));
    QApplication::processEvents();
    panel->fitButton()->click();
    settle(state);
    ASSERT_TRUE(state.semResult());
    // Both bounds are needed for the verdict: a CFI below .90 or an RMSEA above .10 alone would
    // read as marginal.
    EXPECT_LT(state.semResult()->fit.cfi, 0.90);
    EXPECT_GT(state.semResult()->fit.rmsea, 0.10);
    QStringList titles;
    // isVisibleTo asks whether a label would show with the view, so a title scrolled out of sight
    // still counts and a hidden one does not.
    for (const QLabel* label : view->findChildren<QLabel*>(QStringLiteral("evidenceTitle")))
        if (label->isVisibleTo(view)) titles << label->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Poor fit"))) << titles.join(u'|').toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("Marginal fit")));
}

}  // namespace
}  // namespace zentra::sem_gui_test
