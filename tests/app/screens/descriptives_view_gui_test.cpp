// The Descriptives & Explore screen and its setup panel as widgets, alone and inside a real main
// window: what they draw from the presenter's model, what they ask of the window, a user's path
// from import to the report, and screenshots in both appearances.
#include "app/kit/box_plot_chart.h"
#include "app/kit/cards.h"
#include "app/kit/histogram_chart.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/result_actions.h"
#include "app/screens/descriptives/descriptives_setup.h"
#include "app/screens/descriptives/descriptives_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/state/screens/descriptives_presenter.h"
#include "app/state/screens/descriptives_setup_presenter.h"
#include "app/state/studio_state.h"

#include "core/import/spreadsheet_importer.h"

#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Helpers live in a namespace of their own: the folder's test files may share one translation unit.
namespace zentra::descriptives_view_test {

const QString mtcarsPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/describe/mtcars.csv");

ImportedDataset mtcars() { return SpreadsheetImporter{}.importData(mtcarsPath.toStdString()); }

std::vector<DataVariable> numericOf(const ImportedDataset& dataset) {
    std::vector<DataVariable> out;
    for (const auto& v : dataset.variables) {
        if (v.numericSummary) out.push_back(v);
    }
    return out;
}

std::optional<DataVariable> named(const ImportedDataset& dataset, const std::string& name) {
    for (const auto& v : dataset.variables) {
        if (v.name == name) return v;
    }
    return std::nullopt;
}

template <class T>
QList<T*> visible(QWidget& root) {
    QList<T*> out;
    for (T* w : root.findChildren<T*>()) {
        if (w->isVisibleTo(&root)) out << w;
    }
    return out;
}

QStringList labelTexts(QWidget& root) {
    QStringList texts;
    for (QLabel* label : visible<QLabel>(root)) texts << label->text();
    return texts;
}

QStringList cardTitles(QWidget& root) {
    QStringList titles;
    for (StudioCard* card : visible<StudioCard>(root)) titles << card->title();
    return titles;
}

QPushButton* buttonNamed(QWidget& root, const QString& text) {
    for (QPushButton* b : visible<QPushButton>(root)) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

// What a user does with a combo box: opens it and picks the entry showing `text`.
void pick(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

TEST(DescriptivesView, DrawsTheModelWithTheKitAndHandsRequestsToTheWindow) {
    // The view alone, without the companion card a window registers for every result (a window
    // test earlier in this process leaves its factory set).
    ResultActions::setCompanionFactory({});
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
    const ImportedDataset dataset = mtcars();
    DescriptivesSnapshot snapshot;
    snapshot.dataset = &dataset;
    snapshot.numericVariables = numericOf(dataset);
    snapshot.descriptiveNumericVariables = snapshot.numericVariables;
    snapshot.selectedVariableName = QStringLiteral("mpg");

    QStringList navigated;
    QList<ReportItem> staged;
    QList<std::pair<ReportTable, QString>> copied;
    int shown = 0;
    DescriptivesView::Actions actions;
    actions.navigate = [&](const QString& screen) { navigated << screen; };
    actions.isInReport = [&](const QString& title, const QString& apa) {
        return std::any_of(staged.begin(), staged.end(),
                           [&](const ReportItem& i) { return i.title == title && i.apaSummary == apa; });
    };
    actions.addToReport = [&](const ReportItem& item) { staged << item; };
    actions.copyTable = [&](const ReportTable& table, const QString& caption) { copied.append({table, caption}); };
    actions.shown = [&] { ++shown; };

    DescriptivesView view(actions);
    view.resize(1000, 900);
    view.setModel(DescriptivesPresenter::present(snapshot));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(cardTitles(view), (QStringList{"Choose variable", "Plain-language readout", "Distribution", "Normality",
                                             "Stem-and-leaf", "Included numeric summaries"}));
    EXPECT_EQ(visible<MetricTile>(view).size(), 9);
    const QStringList texts = labelTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("Descriptive statistics")));
    EXPECT_TRUE(texts.contains(QStringLiteral("20.09")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Shapiro-Wilk W = .948, p = .123")));
    ASSERT_EQ(visible<HistogramChart>(view).size(), 1);
    EXPECT_EQ(visible<HistogramChart>(view).front()->accessibleName(),
              QStringLiteral("Histogram of 32 values across 6 bins."));
    ASSERT_EQ(visible<BoxPlotChart>(view).size(), 1);

    ResultActions* bar = view.resultActions();
    ASSERT_NE(bar, nullptr);
    bar->stageButton()->click();
    ASSERT_EQ(staged.size(), 1);
    EXPECT_EQ(staged.front().title, QStringLiteral("Descriptives: mpg"));
    EXPECT_EQ(bar->stageButton()->text(), QStringLiteral("In report"));
    bar->stageButton()->click();  // already staged: nothing more
    EXPECT_EQ(staged.size(), 1);
    bar->copyTableButton()->menu()->actions().front()->trigger();
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied.front().second, QStringLiteral("Descriptives: mpg"));
    EXPECT_EQ(copied.front().first.rows.size(), 9);
    bar->copyApaButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Descriptive statistics for mpg: M = 20.09, SD = 6.03, N = 32, range 10.40 to 33.90."));

    // Grouped: box plot first, the grouped card after the stem-and-leaf card.
    snapshot.groupingVariable = named(dataset, "cyl");
    view.setModel(DescriptivesPresenter::present(snapshot));
    EXPECT_EQ(cardTitles(view), (QStringList{"Choose variable", "Plain-language readout", "Distribution", "Normality",
                                             "Stem-and-leaf", "Grouped descriptives", "Included numeric summaries"}));
    ASSERT_EQ(visible<BoxPlotChart>(view).size(), 1);
    EXPECT_EQ(visible<BoxPlotChart>(view).front()->boxes().size(), 3u);
    EXPECT_TRUE(labelTexts(view).contains(QStringLiteral("Box plot of mpg by cyl")));
    EXPECT_TRUE(labelTexts(view).contains(QStringLiteral("26.66")));  // mean mpg of the 4-cylinder cars

    // No numeric variable: the import button asks for the import screen; no variable block.
    view.setModel(DescriptivesPresenter::present(DescriptivesSnapshot{&dataset, {}, {}, {}, std::nullopt}));
    QApplication::processEvents();
    QPushButton* import = buttonNamed(view, QStringLiteral("Import data"));
    ASSERT_NE(import, nullptr);
    import->click();
    EXPECT_EQ(navigated, QStringList{"importData"});
    EXPECT_TRUE(visible<HistogramChart>(view).isEmpty());
    EXPECT_EQ(view.resultActions(), nullptr);

    // Numeric fields but none included: the roles button.
    view.setModel(DescriptivesPresenter::present(
        DescriptivesSnapshot{&dataset, numericOf(dataset), {}, {}, std::nullopt}));
    QApplication::processEvents();
    QPushButton* roles = buttonNamed(view, QStringLiteral("Open Variable Roles"));
    ASSERT_NE(roles, nullptr);
    roles->click();
    EXPECT_EQ(navigated.back(), QStringLiteral("instrumentMap"));
}

// A refresh rebuilds only what changed: the same presentation again (a new report-item id and
// nothing else) keeps every widget; grouping rebuilds the distribution but keeps the tiles and
// the included-fields rows; an edited column changes its row's figures in the same widgets.
TEST(DescriptivesView, ARefreshKeepsTheWidgetsOfWhatDidNotChange) {
    // The view alone, without the companion card a window registers for every result (a window
    // test earlier in this process leaves its factory set).
    ResultActions::setCompanionFactory({});
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
    ImportedDataset dataset = mtcars();
    DescriptivesSnapshot snapshot;
    snapshot.dataset = &dataset;
    snapshot.numericVariables = numericOf(dataset);
    snapshot.descriptiveNumericVariables = snapshot.numericVariables;
    snapshot.selectedVariableName = QStringLiteral("mpg");
    DescriptivesView view(DescriptivesView::Actions{});
    view.resize(1000, 900);
    view.setModel(DescriptivesPresenter::present(snapshot));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const auto widgets = [&view] {
        QList<QWidget*> all = view.findChildren<QWidget*>();
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto cardTitled = [&view](const QString& title) -> QPointer<StudioCard> {
        for (StudioCard* card : visible<StudioCard>(view)) {
            if (card->title() == title) return card;
        }
        return nullptr;
    };
    const auto hpRow = [&view]() -> QPointer<QWidget> {
        for (QWidget* w : visible<QWidget>(view)) {
            if (w->accessibleName() == QStringLiteral("hp")) return w;
        }
        return nullptr;
    };
    const QList<QWidget*> before = widgets();
    const QPointer<QWidget> tiles = view.findChild<ReflowGrid*>(QStringLiteral("descriptivesTiles"));
    const QPointer<StudioCard> distribution = cardTitled(QStringLiteral("Distribution"));
    const QPointer<StudioCard> list = cardTitled(QStringLiteral("Included numeric summaries"));
    const QPointer<QWidget> row = hpRow();
    ASSERT_TRUE(tiles && distribution && list && row);
    const QPointer<ResultActions> bar = view.resultActions();

    DescriptivesScreenModel again = DescriptivesPresenter::present(snapshot);
    ASSERT_NE(again.block->reportItem->id, view.model().block->reportItem->id);
    view.setModel(again);
    QApplication::processEvents();
    EXPECT_EQ(widgets(), before);
    EXPECT_EQ(view.resultActions(), bar.data());

    snapshot.groupingVariable = named(dataset, "cyl");
    view.setModel(DescriptivesPresenter::present(snapshot));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tiles && tiles->isVisible());
    EXPECT_TRUE(list && list->isVisible());
    EXPECT_TRUE(row && row->isVisible());
    EXPECT_TRUE(distribution.isNull());
    EXPECT_NE(cardTitled(QStringLiteral("Grouped descriptives")), nullptr);
    // The page still reads in its order.
    EXPECT_EQ(cardTitles(view), (QStringList{"Choose variable", "Plain-language readout", "Distribution", "Normality",
                                             "Stem-and-leaf", "Grouped descriptives", "Included numeric summaries"}));

    // hp of the first car from 110 to 1110: its row's mean moves by 1000 / 32 = 31.25.
    dataset.setCell(0, *dataset.columnIndex("hp"), "1110");
    view.setModel(DescriptivesPresenter::present(snapshot));
    QApplication::processEvents();
    ASSERT_TRUE(row);
    EXPECT_EQ(hpRow(), row.data());
    QStringList rowTexts;
    for (QLabel* label : row->findChildren<QLabel*>()) rowTexts << label->text();
    EXPECT_TRUE(rowTexts.contains(QStringLiteral("177.94"))) << rowTexts.join(u' ').toStdString();  // 146.6875 + 31.25
    EXPECT_FALSE(rowTexts.contains(QStringLiteral("146.69")));
    EXPECT_TRUE(list && tiles);
}

TEST(DescriptivesSetup, RefillingWritesNothingAndAUserPickWritesItsName) {
    const ImportedDataset dataset = mtcars();
    DescriptivesSetup setup;
    QSignalSpy chosen(&setup, &DescriptivesSetup::variableChosen);
    QSignalSpy grouped(&setup, &DescriptivesSetup::groupChosen);
    setup.setModel(DescriptivesSetupPresenter::present(numericOf(dataset), {*named(dataset, "cyl")}, "hp", ""));
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(setup.variablePicker()->currentText(), QStringLiteral("hp"));
    EXPECT_EQ(setup.groupPicker()->currentText(), QStringLiteral("No grouping"));
    setup.setModel(DescriptivesSetupPresenter::present(numericOf(dataset), {}, "gone", ""));
    EXPECT_EQ(setup.variablePicker()->currentIndex(), -1);
    setup.setModel(DescriptivesSetupPresenter::present(numericOf(dataset), {*named(dataset, "cyl")}, "hp", ""));
    emit setup.groupPicker()->activated(1);
    ASSERT_EQ(grouped.count(), 1);
    EXPECT_EQ(grouped.front().front().toString(), QStringLiteral("cyl"));
    emit setup.groupPicker()->activated(0);
    EXPECT_EQ(grouped.back().front().toString(), QString());
    EXPECT_EQ(chosen.count(), 0);
}

class DescriptivesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
    }
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    // The window's import command, answered as the file dialog would with the mtcars CSV.
    static void importMtcars(MainWindow& window) {
        QObject::connect(&window, &MainWindow::importerRequested, &window,
                         [&window] { window.state()->importData(mtcarsPath); });
        window.bus().action(QStringLiteral("import"));
        QApplication::processEvents();
    }

    static void openDescriptivesFromSidebar(MainWindow& window) {
        QListWidget* sidebar = window.sidebarList();
        for (int i = 0; i < sidebar->count(); ++i) {
            if (sidebar->item(i)->text() == QStringLiteral("Descriptives & Explore")) sidebar->setCurrentRow(i);
        }
        QApplication::processEvents();
    }

    QTemporaryDir dir_;
};

// Start, import a CSV, open Descriptives & Explore, pick a variable, group it, add it to the
// report: all through the window's own widgets.
TEST_F(DescriptivesWindow, UsersPathFromImportToTheReport) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.currentPageName(), QStringLiteral("start"));
    importMtcars(window);
    ASSERT_EQ(window.state()->dataset().rowCount(), 32);
    EXPECT_EQ(window.currentPageName(), QStringLiteral("workspace"));

    openDescriptivesFromSidebar(window);
    ASSERT_EQ(window.state()->selection(), StudioScreen::descriptives);
    auto* view = window.findChild<DescriptivesView*>();
    auto* setup = window.inspector()->findChild<DescriptivesSetup*>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(view->isVisible());
    ASSERT_TRUE(setup->isVisible());
    // Coming on screen seeded the first included variable.
    EXPECT_EQ(window.state()->selectedDescriptiveVariableName(), QStringLiteral("mpg"));
    EXPECT_EQ(setup->variablePicker()->currentText(), QStringLiteral("mpg"));
    ASSERT_TRUE(view->model().block);
    EXPECT_EQ(view->model().block->variableName, QStringLiteral("mpg"));

    pick(setup->variablePicker(), QStringLiteral("hp"));
    EXPECT_EQ(window.state()->selectedDescriptiveVariableName(), QStringLiteral("hp"));
    ASSERT_TRUE(view->model().block);
    EXPECT_EQ(view->model().block->tiles[1].value, QStringLiteral("146.69"));  // R: mean(mtcars$hp)
    EXPECT_TRUE(labelTexts(*view).contains(QStringLiteral("146.69")));

    pick(setup->groupPicker(), QStringLiteral("cyl"));
    EXPECT_EQ(window.state()->selectedDescriptiveGroupName(), QStringLiteral("cyl"));
    EXPECT_EQ(view->model().block->distributionTag, QStringLiteral("By group"));
    EXPECT_TRUE(cardTitles(*view).contains(QStringLiteral("Grouped descriptives")));

    ResultActions* bar = view->resultActions();
    ASSERT_NE(bar, nullptr);
    bar->stageButton()->click();
    ASSERT_EQ(window.state()->reportItems().size(), 1);
    // Grouped on screen, grouped in the report. R: tapply(mtcars$hp, mtcars$cyl, mean / sd / length).
    EXPECT_EQ(window.state()->reportItems().front().title, QStringLiteral("Descriptives: hp by cyl"));
    EXPECT_EQ(window.state()->reportItems().front().apaSummary,
              QStringLiteral("Descriptive statistics for hp by cyl: cyl 4: M = 82.64, SD = 20.93, n = 11; cyl 6: "
                             "M = 122.29, SD = 24.26, n = 7; cyl 8: M = 209.21, SD = 50.98, n = 14."));
    ASSERT_TRUE(window.state()->reportItems().front().table);
    EXPECT_EQ(window.state()->reportItems().front().table->rows, view->model().block->groupedTable->rows);
    EXPECT_EQ(bar->stageButton()->text(), QStringLiteral("In report"));

    // A redraw builds the item anew with another id; staging it again replaces, not appends.
    window.state()->addToReport(*view->model().block->reportItem);
    EXPECT_EQ(window.state()->reportItems().size(), 1);
    // Clearing the report elsewhere offers "Add to report" again.
    window.state()->clearReport();
    EXPECT_EQ(view->resultActions()->stageButton()->text(), QStringLiteral("Add to report"));

    // "Edit roles" goes through the window's command bus to the variable-roles screen.
    QPushButton* editRoles = buttonNamed(*setup, QStringLiteral("Edit roles"));
    ASSERT_NE(editRoles, nullptr);
    editRoles->click();
    EXPECT_EQ(window.state()->selection(), StudioScreen::instrumentMap);
}

TEST_F(DescriptivesWindow, EmptyStateButtonNavigatesThroughTheWindow) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.bus().action(QStringLiteral("createDataset"));  // a blank grid: no numeric variable
    window.bus().navigate(QStringLiteral("descriptives"));
    QApplication::processEvents();
    auto* view = window.findChild<DescriptivesView*>();
    ASSERT_NE(view, nullptr);
    QPushButton* import = buttonNamed(*view, QStringLiteral("Import data"));
    ASSERT_NE(import, nullptr);
    import->click();
    EXPECT_EQ(window.state()->selection(), StudioScreen::importData);
    // The setup panel shows its warning alone.
    window.bus().navigate(QStringLiteral("descriptives"));
    QApplication::processEvents();
    auto* setup = window.inspector()->findChild<DescriptivesSetup*>();
    ASSERT_NE(setup, nullptr);
    EXPECT_FALSE(setup->variablePicker()->isVisibleTo(setup));
    EXPECT_TRUE(labelTexts(*setup).contains(QStringLiteral("No numeric fields")));
}

// The screen inside the real window (sidebar, toolbar, inspector), light and dark, with the
// histogram and the box plot in view.
TEST_F(DescriptivesWindow, ScreenshotsInTheWindowLightAndDark) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const bool grouped : {false, true}) {
            QApplication::setPalette(Palette::widgetPalette(appearance));
            QSettings().clear();
            AgreementFlag::instance().accept();
            MainWindow window;
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            window.state()->importData(mtcarsPath);
            window.bus().navigate(QStringLiteral("descriptives"));
            QApplication::processEvents();
            auto* setup = window.inspector()->findChild<DescriptivesSetup*>();
            ASSERT_NE(setup, nullptr);
            pick(setup->variablePicker(), QStringLiteral("hp"));
            if (grouped) pick(setup->groupPicker(), QStringLiteral("cyl"));
            QApplication::processEvents();
            auto* view = window.findChild<DescriptivesView*>();
            ASSERT_NE(view, nullptr);
            // Nothing of the screen may hide beyond its right edge.
            auto* content = view->findChild<QWidget*>(QStringLiteral("descriptivesContent"));
            ASSERT_NE(content, nullptr);
            EXPECT_LE(content->minimumSizeHint().width(), view->width());
            // Tall enough for the header, tiles and charts; the grouped shot starts at the charts
            // so the grouped table is in view too.
            window.resize(MainWindow::defaultWidth, 1560);
            QApplication::processEvents();
            if (grouped) {
                auto* scroll = view->findChild<QScrollArea*>();
                for (StudioCard* card : visible<StudioCard>(*view)) {
                    if (card->title() == QStringLiteral("Distribution"))
                        scroll->verticalScrollBar()->setValue(card->y() - 20);
                }
            }
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("descriptives_%1%2.png")
                                 .arg(grouped ? QStringLiteral("grouped_") : QString(),
                                      appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}


// A variable with a hundred distinct values over thousands of rows (like the ages of a large
// survey) gives stem lines of hundreds of leaves. At 1024, 1320 and 1920 pixels wide no card may
// reach past the window: the lines are cut with "+k" to the card's width, the tiles take as many
// columns as fit, and the included-fields rows wrap their cells.
TEST_F(DescriptivesWindow, LongStemLinesAndNarrowWindowsStayInsideTheWindow) {
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("survey.csv"));
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "age,A1,group\n";
        std::uint32_t seed = 12345;
        for (int r = 0; r < 2800; ++r) {
            seed = seed * 1664525u + 1013904223u;
            // Mostly young adults, a long tail to 86.
            const int age = 3 + static_cast<int>((seed >> 8) % 30) + ((seed >> 20) % 4 == 0 ? static_cast<int>((seed >> 4) % 54) : 0);
            text += QByteArray::number(age) + ',' + QByteArray::number(1 + (seed >> 12) % 6) + ",g" +
                    QByteArray::number(1 + (seed >> 16) % 3) + '\n';
        }
        file.write(text);
    }
    for (const int width : {1024, 1320, 1920}) {
        MainWindow window;
        window.resize(width, 1400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.state()->importData(csv);
        ASSERT_EQ(window.state()->dataset().rowCount(), 2800);
        window.state()->selectedDescriptiveVariableName.set(QStringLiteral("age"));
        window.bus().navigate(QStringLiteral("descriptives"));
        QApplication::processEvents();
        auto* view = window.findChild<DescriptivesView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->model().block);
        ASSERT_TRUE(view->model().block->stemTag);
        // The presenter's lines stop at R's width with the count of leaves left out.
        bool cut = false;
        for (const QString& line : view->model().block->stemLines) {
            const qsizetype bar = line.indexOf(QStringLiteral(" | "));
            const qsizetype plus = line.indexOf(u'+');
            EXPECT_LE((plus < 0 ? line.size() : plus) - bar - 3, DescriptivesPresenter::stemLeafLimit);
            cut = cut || plus > 0;
        }
        EXPECT_TRUE(cut);

        auto* scroll = view->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        const int room = scroll->viewport()->width();
        auto* content = view->findChild<QWidget*>(QStringLiteral("descriptivesContent"));
        ASSERT_NE(content, nullptr);
        EXPECT_LE(content->minimumSizeHint().width(), room) << width;
        EXPECT_LE(content->width(), room) << width;
        for (StudioCard* card : visible<StudioCard>(*view))
            EXPECT_LE(card->geometry().right(), room) << card->title().toStdString() << " at " << width;
        auto* stem = view->findChild<QLabel*>(QStringLiteral("stemLines"));
        ASSERT_NE(stem, nullptr);
        for (const QString& line : stem->text().split(u'\n'))
            EXPECT_LE(stem->fontMetrics().horizontalAdvance(line), stem->width()) << line.toStdString();
        auto* tiles = view->findChild<ReflowGrid*>(QStringLiteral("descriptivesTiles"));
        ASSERT_NE(tiles, nullptr);
        EXPECT_EQ(tiles->columnCount(), tiles->columnsFor(tiles->width()));
        if (width == 1024) {
            EXPECT_LT(tiles->columnCount(), 4);
        }
        if (width == 1920) {
            EXPECT_EQ(tiles->columnCount(), 4);
        }

        for (StudioCard* card : visible<StudioCard>(*view)) {
            if (card->title() == QStringLiteral("Normality")) scroll->verticalScrollBar()->setValue(card->y() - 20);
        }
        QTest::qWait(30);
        zentra::test::writeScreenshot(window, QStringLiteral("descriptives_width_%1.png").arg(width));
    }
}

}  // namespace zentra::descriptives_view_test
