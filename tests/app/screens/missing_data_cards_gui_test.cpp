// The data quality screen's missing-data, imputation and cleaning cards with their inspector
// panel, in a real window over R's airquality: the diagnostics drawn, a chained-equation run
// started from the panel and cancelled on the computing overlay (nothing changes), then run to
// its end with the pooled regression, the analysis picker recomputing, the cleaning fields
// driving the cleaning card, and the clamp creating a cleaned copy. At 1024, 1320 and 1920
// pixels wide no card reaches past the window; with ZENTRA_WRITE_SCREENSHOTS set, the screen
// is written light and dark.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/screens/data_quality/data_quality_setup.h"
#include "app/screens/data_quality/missing_data_cards.h"
#include "app/screens/data_quality/missing_pattern_grid.h"
#include "app/screens/data_quality/data_quality_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/state/services.h"
#include "app/state/studio_state.h"
#include "tests/support/layout_checks.h"
#include "tests/support/screenshots.h"

namespace zentra::missing_data_cards_gui_test {
namespace {

const QString airqualityPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/airquality.csv");

// Holds the window's background work until the test lets it run, so the busy state and its
// Cancel can be looked at before the run lands.
class HeldTasks final : public TaskRunner {
  public:
    void run(std::function<void()> work, std::function<void()> completion) override {
        jobs.push_back({std::move(work), std::move(completion)});
    }
    void finishAll() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.erase(jobs.begin());
            job.first();
            job.second();
        }
    }
    std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

template <class T>
T* shown(QWidget& root, const QString& name = {}) {
    for (T* child : root.findChildren<T*>(name)) {
        if (child->isVisibleTo(&root)) return child;
    }
    return nullptr;
}

void expectInside(QWidget& page, int width) {
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const int room = scroll->viewport()->width();
    for (StudioCard* card : page.findChildren<StudioCard*>()) {
        if (!card->isVisibleTo(&page)) continue;
        EXPECT_LE(card->mapTo(scroll->widget(), QPoint(card->width(), 0)).x(), room)
            << card->title().toStdString() << " at " << width;
    }
}

class MissingDataWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
    }
    void TearDown() override {
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
    }

    // The window on the data quality screen over airquality (or another file).
    void open(MainWindow& window, int width, HeldTasks* tasks = nullptr, const QString& path = airqualityPath) {
        window.resize(width, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.state()->importData(path);
        if (tasks) tasks->finishAll();
        QApplication::processEvents();
        window.bus().navigate(QStringLiteral("dataQuality"));
        QApplication::processEvents();
        QApplication::processEvents();  // the cards redraw in events of their own
    }

    QTemporaryDir dir_;
};

TEST_F(MissingDataWindow, PanelRunsCancelsAndPoolsTheChainedEquations) {
    auto tasks = std::make_shared<HeldTasks>();
    WindowPlatform platform;
    platform.services = [tasks](QWidget*) {
        StudioServices services;
        services.tasks = tasks;
        return services;
    };
    MainWindow window(platform);
    open(window, 1320, tasks.get());
    StudioState& state = *window.state();
    auto* view = shown<DataQualityView>(window);
    ASSERT_NE(view, nullptr);
    auto* diagnostics = shown<MissingDataCard>(*view);
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(diagnostics->model().rows.size(), 2u);
    EXPECT_NE(diagnostics->findChild<QWidget*>(QStringLiteral("missingRow_Ozone")), nullptr);
    EXPECT_NE(diagnostics->findChild<StudioCard*>(QStringLiteral("patternsCard")), nullptr);

    auto* setup = shown<DataQualitySetup>(*window.inspector());
    ASSERT_NE(setup, nullptr);
    // Appearing seeded the panel: the variables with missing values are the targets.
    EXPECT_EQ(state.impTargets(), (QSet<QString>{"Ozone", "Solar.R"}));
    EXPECT_EQ(state.clVar(), QStringLiteral("Ozone"));
    ASSERT_NE(setup->mStepper(), nullptr);
    EXPECT_EQ(setup->mStepper()->minimum(), 2);
    EXPECT_EQ(setup->mStepper()->maximum(), 50);
    setup->mStepper()->setValue(50);
    EXPECT_EQ(state.impM(), 50);
    EXPECT_EQ(setup->analysisPicker(), nullptr);  // no result yet: no pooled section

    // Run, then Cancel on the computing overlay: the data stay as they were.
    const ImportedDataset before = state.dataset();
    setup->runButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(state.isComputing());
    auto* overlayLabel = window.findChild<QLabel*>(QStringLiteral("computingLabel"));
    ASSERT_NE(overlayLabel, nullptr);
    EXPECT_EQ(overlayLabel->text(), QStringLiteral("Running multiple imputation…"));
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("computingCancel"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->isVisibleTo(&window));
    cancel->click();
    EXPECT_FALSE(state.isComputing());
    tasks->finishAll();  // the work ends late; its result is dropped
    QApplication::processEvents();
    EXPECT_EQ(state.impMessage(), QStringLiteral("Imputation canceled. Nothing was changed."));
    EXPECT_TRUE(state.dataset() == before);
    auto* imputation = shown<ImputationResultsCard>(*view);
    ASSERT_NE(imputation, nullptr);
    EXPECT_EQ(imputation->model().lead.title, QStringLiteral("Imputation"));

    // Run to the end with m = 5.
    setup = shown<DataQualitySetup>(*window.inspector());
    setup->mStepper()->setValue(5);
    state.impRegOutcome.set(QStringLiteral("Ozone"));
    state.impRegPredictors.set({QStringLiteral("Temp"), QStringLiteral("Wind")});
    setup->runButton()->click();
    ASSERT_TRUE(state.isComputing());
    tasks->finishAll();
    QApplication::processEvents();
    EXPECT_FALSE(state.isComputing());
    imputation = shown<ImputationResultsCard>(*view);
    EXPECT_EQ(imputation->model().tag, QStringLiteral("MICE m = 5"));
    EXPECT_EQ(imputation->model().coefficients.size(), 3u);
    EXPECT_NE(imputation->findChild<QWidget*>(QStringLiteral("coefficient_Temp")), nullptr);
    EXPECT_TRUE(state.dataset() == before);

    // The pooled section is there now; choosing Correlation pools again.
    setup = shown<DataQualitySetup>(*window.inspector());
    ASSERT_NE(setup->analysisPicker(), nullptr);
    QComboBox* analysis = setup->analysisPicker();
    analysis->setCurrentIndex(analysis->findData(QStringLiteral("correlation")));
    emit analysis->activated(analysis->currentIndex());
    tasks->finishAll();  // the pooling runs in the background
    QApplication::processEvents();
    EXPECT_EQ(state.impAnalysis(), QStringLiteral("correlation"));
    EXPECT_TRUE(state.impPooledCorr().has_value());
    EXPECT_EQ(shown<ImputationResultsCard>(*view)->model().tiles.size(), 4u);

    // Cleaning: typing an upper bound redraws the card's pills and keeps the field's focus.
    setup = shown<DataQualitySetup>(*window.inspector());
    QLineEdit* upper = setup->upperField();
    upper->setFocus();
    QTest::keyClicks(upper, QStringLiteral("100"));
    EXPECT_EQ(state.clUpper(), QStringLiteral("100"));
    EXPECT_EQ(setup->upperField(), upper);
    QApplication::processEvents();  // the card redraws once the event loop turns
    auto* cleaning = shown<DataCleaningResultsCard>(*view);
    ASSERT_NE(cleaning, nullptr);
    EXPECT_EQ(cleaning->model().rangePills[1].text,
              QStringLiteral("Above: 7"));  // Ozone > 100 in airquality
    setup->clampButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(shown<DataCleaningResultsCard>(*view)->model().messageLine->title,
              QStringLiteral("Cleaned variable created"));
    EXPECT_TRUE(state.dataset().columnIndex("Ozone Cleaned").has_value());
}

// A change the cards do not show (another column's cell) leaves their widgets as they are: the
// imputation and cleaning cards, the quality flags and the panel's variable rows are not made
// again (made anew at every change they held the window for a large data set). A change they do
// show redraws them, the outlier fences included, which are kept between redraws.
TEST_F(MissingDataWindow, CardsStayUntilWhatTheyShowChanges) {
    MainWindow window;
    open(window, 1320);
    StudioState& state = *window.state();
    auto* view = shown<DataQualityView>(window);
    ASSERT_NE(view, nullptr);
    const auto widgets = [&] {
        auto* setup = shown<DataQualitySetup>(*window.inspector());
        return std::vector<QObject*>{view->findChild<StudioCard*>(QStringLiteral("imputationCard")),
                                     view->findChild<StudioCard*>(QStringLiteral("cleaningCard")),
                                     view->findChild<QWidget*>(QStringLiteral("qualityFlags")),
                                     setup ? setup->findChild<QWidget*>(QStringLiteral("checkRow")) : nullptr};
    };
    const std::vector<QObject*> before = widgets();
    for (QObject* widget : before) ASSERT_NE(widget, nullptr);
    const auto day = state.dataset().columnIndex("Day");
    ASSERT_TRUE(day.has_value());
    const std::uint64_t revision = state.dataRevision();
    state.dataset.edit([&](ImportedDataset& data) { data.setCell(0, *day, "2"); });
    ASSERT_NE(state.dataRevision(), revision);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(widgets(), before);

    // A new variable with warnings adds its flag below the lines already shown.
    const auto flagsShown = [&] {
        QStringList titles;
        for (auto* line : view->findChild<QWidget*>(QStringLiteral("qualityFlags"))->findChildren<EvidenceLine*>())
            titles << line->titleText();
        return titles;
    };
    // (The grid's first edit works the variables out again as the grid does: once before.)
    state.isDatasetEditable.set(true);
    state.addDatasetColumn(QStringLiteral("blank"));
    QApplication::processEvents();
    QApplication::processEvents();
    QWidget* flagList = view->findChild<QWidget*>(QStringLiteral("qualityFlags"));
    const QStringList flagsBefore = flagsShown();
    // A copy of Month at the end carries Month's warning.
    const auto month = *state.dataset().columnIndex("Month");
    const auto copy = state.dataset().columnCount() - 1;
    state.dataset.edit([&](ImportedDataset& data) {
        for (std::int64_t r = 1; r < data.rowCount(); ++r) data.setCell(r, copy, std::string(data.cell(r, month)));
    });
    state.updateDatasetCell(0, copy, QString::fromUtf8(std::string(state.dataset().cell(0, month)).c_str()));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("qualityFlags")), flagList);
    QStringList expected;
    for (const LineText& flag : view->model().flags) expected << flag.title;
    EXPECT_EQ(flagsShown(), expected);
    EXPECT_EQ(expected.size(), flagsBefore.size() + 1);
    EXPECT_EQ(expected.mid(0, flagsBefore.size()), flagsBefore);

    auto* cleaning = shown<DataCleaningResultsCard>(*view);
    ASSERT_NE(cleaning, nullptr);
    ASSERT_EQ(state.clVar(), QStringLiteral("Ozone"));
    ASSERT_FALSE(cleaning->model().outlierPills.empty());
    const QString flagged = cleaning->model().outlierPills[0].text;
    const auto ozone = state.dataset().columnIndex("Ozone");
    state.dataset.edit([&](ImportedDataset& data) { data.setCell(0, *ozone, "900"); });
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_NE(cleaning->model().outlierPills[0].text, flagged);
    EXPECT_NE(view->findChild<StudioCard*>(QStringLiteral("cleaningCard")), before[1]);
}

// The Big Five sample's 28 variables: every mark of the pattern grid stands under its own
// variable's name at every width, the columns scroll sideways inside the card when it is too
// narrow for them, and the case counts stay beside the columns instead of over them. Education
// alone is missing in 200 rows (the fixture's rows with only education empty, counted by hand
// from the file), and that pattern's gap is under "edu".
TEST_F(MissingDataWindow, PatternGridKeepsEveryMarkUnderItsNameAtEveryWidth) {
    for (const int width : {1024, 1320, 1920}) {
        SCOPED_TRACE(width);
        MainWindow window;
        open(window, width, nullptr, QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv"));
        zentra::test::settleLayouts();
        auto* view = shown<DataQualityView>(window);
        ASSERT_NE(view, nullptr);
        auto* card = view->findChild<StudioCard*>(QStringLiteral("patternsCard"));
        ASSERT_NE(card, nullptr);
        auto* grid = card->findChild<MissingPatternGrid*>();
        ASSERT_NE(grid, nullptr);
        MissingPatternMarks* marks = grid->marks();
        ASSERT_EQ(marks->columnCount(), 28);
        const auto& model = shown<MissingDataCard>(*view)->model();
        ASSERT_EQ(model.patternNames.size(), 28);
        const int rows = static_cast<int>(model.patterns.size());
        for (int c = 0; c < 28; ++c) {
            const QRect column = marks->columnRect(c);
            const QRect head = marks->textRect(-1, c);
            EXPECT_TRUE(column.contains(head)) << c;
            if (c + 1 < 28) {
                EXPECT_LT(head.right(), marks->textRect(-1, c + 1).left()) << c;
            }
            for (int r = 0; r < rows; ++r) {
                const QRect mark = marks->textRect(r, c);
                EXPECT_TRUE(column.contains(mark)) << r << " " << c;
                EXPECT_LE(std::abs(mark.center().x() - head.center().x()), 1) << r << " " << c;
            }
        }
        // The education-only pattern: its one gap is in education's column.
        const int education = static_cast<int>(model.patternNames.indexOf(QStringLiteral("education")));
        ASSERT_GE(education, 0);
        EXPECT_EQ(marks->columnAt(marks->textRect(-1, education).center().x()), education);
        bool found = false;
        for (const PatternRowText& pattern : model.patterns) {
            std::vector<bool> onlyEducation(28, true);
            onlyEducation[static_cast<std::size_t>(education)] = false;
            if (pattern.present != onlyEducation) continue;
            found = true;
            EXPECT_EQ(pattern.cases, QStringLiteral("200 cases"));
        }
        EXPECT_TRUE(found);

        // The card is not widened; what does not fit scrolls inside it, up to the last column.
        QScrollArea* scroll = grid->scrollArea();
        EXPECT_LE(grid->mapTo(card, QPoint(grid->width(), 0)).x(), card->width());
        // Its bar stands above the names, in view with them however many patterns follow.
        const int hidden = marks->width() - scroll->viewport()->width();
        QScrollBar* bar = grid->sidewaysBar();
        EXPECT_EQ(bar->maximum(), std::max(0, hidden));
        EXPECT_EQ(bar->isVisibleTo(grid), hidden > 0);
        if (hidden > 0) {
            EXPECT_LT(bar->y(), scroll->y());
            bar->setValue(bar->maximum());
            EXPECT_EQ(marks->mapTo(scroll->viewport(), marks->columnRect(27).topRight()).x(),
                      scroll->viewport()->width() - 1);
            bar->setValue(0);
        }
        EXPECT_EQ(scroll->height(), marks->height());
        // The counts stand beside the columns, on the rows' lines.
        const QRect columns(scroll->mapTo(grid, QPoint(0, 0)), scroll->size());
        EXPECT_GE(grid->counts()->x(), columns.right());
        EXPECT_EQ(grid->counts()->geometry().bottom(), columns.bottom());
        EXPECT_EQ(grid->counts()->height(), marks->height());
        // Right after the columns, not at the card's far edge.
        EXPECT_LE(grid->counts()->x(), marks->width());
        const QStringList faults = zentra::test::layoutFaults(*card);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

        auto* page = view->findChild<QScrollArea*>();
        page->verticalScrollBar()->setValue(card->mapTo(page->widget(), QPoint(0, 0)).y() - 20);
        QTest::qWait(30);
        if (width != 1320) {
            zentra::test::writeScreenshot(window, QStringLiteral("missing_patterns_bfi_%1.png").arg(width));
        }
    }
}

TEST_F(MissingDataWindow, CardsFitAtThreeWidthsAndInBothAppearances) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            if (appearance == Appearance::dark && width != 1320) continue;
            QApplication::setPalette(Palette::widgetPalette(appearance));
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light")
                                                                    : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window;
            open(window, width);
            StudioState& state = *window.state();
            state.impRegOutcome.set(QStringLiteral("Ozone"));
            state.impRegPredictors.set({QStringLiteral("Temp"), QStringLiteral("Wind")});
            state.clUpper.set(QStringLiteral("100"));
            state.runImputation();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isComputing(); }, 60000));
            QApplication::processEvents();
            auto* view = shown<DataQualityView>(window);
            ASSERT_NE(view, nullptr);
            expectInside(*view, width);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window, QStringLiteral("missing_data") + suffix);
            auto* scroll = view->findChild<QScrollArea*>();
            auto* imputation = shown<ImputationResultsCard>(*view);
            ASSERT_NE(imputation, nullptr);
            scroll->verticalScrollBar()->setValue(
                imputation->mapTo(scroll->widget(), QPoint(0, 0)).y() - 20);
            QTest::qWait(30);
            zentra::test::writeScreenshot(window,
                                          QStringLiteral("missing_data_imputation") + suffix);
        }
    }
}

}  // namespace
}  // namespace zentra::missing_data_cards_gui_test
