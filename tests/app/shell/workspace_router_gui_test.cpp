// The router in a real window: the empty-data card in place of screens that need data (its texts
// and its three buttons), the weights banner and its button, the computing overlay, and the
// resume question with both answers. With ZENTRA_WRITE_SCREENSHOTS set, the card is written to
// that folder in light and dark.
#include "app/kit/cards.h"
#include "app/shell/computing_overlay.h"
#include "app/screens/shared/empty_data_view.h"
#include "app/screens/shared/import_entry.h"
#include "app/shell/workspace_router.h"
#include "app/state/studio_state.h"
#include "tests/app/shell/shell_test_support.h"

#include "tests/support/layout_checks.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace zentra {
namespace {

using testing::fixture;

QStringList labelTexts(const QWidget* root) {
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty()) out.append(label->text());
    return out;
}

class RouterTest : public ::testing::Test {
protected:
    void open() {
        window = std::make_unique<MainWindow>(env.platform());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();  // the resume question, when there is one
        state = window->state();
    }
    EmptyDataView* card() const { return window->router()->currentPage()->findChild<EmptyDataView*>(); }

    testing::ShellEnvironment env;
    std::unique_ptr<MainWindow> window;
    StudioState* state = nullptr;
};

TEST_F(RouterTest, EmptyDataCardNamesTheScreenAndStandsInItsPlace) {
    open();
    state->surveyWeightsActive.set(true);
    window->bus().navigate(QStringLiteral("descriptives"));
    ASSERT_TRUE(window->router()->showsEmptyDataCard());
    ASSERT_NE(card(), nullptr);
    EXPECT_FALSE(window->router()->showsWeightsBanner());  // no banner over the card
    const QStringList texts = labelTexts(card());
    for (const char* expected :
         {"Descriptives & Explore", "No data loaded yet",
          "Descriptives & Explore needs a dataset. Import a file to begin, or open an example to explore the workspace.",
          "Get started", "Data", "Import your data", "Create a blank dataset", "Open an example dataset",
          "CSV, TSV, Excel (.xlsx), SPSS (.sav), or Stata (.dta)."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(card()->importButton()->text(), QStringLiteral("Import…"));
    EXPECT_EQ(card()->createButton()->text(), QStringLiteral("Create…"));
    EXPECT_EQ(card()->exampleButton()->text(), QStringLiteral("Open example"));

    // Screens usable without data are shown themselves, with the banner where they carry it.
    window->bus().navigate(QStringLiteral("multilevel"));
    EXPECT_FALSE(window->router()->showsEmptyDataCard());
    EXPECT_TRUE(window->router()->showsWeightsBanner());
    window->bus().navigate(QStringLiteral("userGuide"));
    EXPECT_FALSE(window->router()->showsEmptyDataCard());
    EXPECT_FALSE(window->router()->showsWeightsBanner());
}

TEST_F(RouterTest, CardButtons) {
    open();
    window->bus().navigate(QStringLiteral("inferential"));
    EXPECT_TRUE(labelTexts(card()).contains(
        QStringLiteral("Compare Means needs a dataset. Import a file to begin, or open an example to explore the workspace.")));

    // "Import…" with a cancelled panel changes nothing.
    card()->importButton()->click();
    EXPECT_EQ(env.dialogs->panelsShown, 1);
    EXPECT_EQ(state->selection(), StudioScreen::inferential);
    ASSERT_NE(card(), nullptr);

    // "Create…" ends on Data Preview with the inspector open, not on the screen the card named.
    window->toggleInspector();
    ASSERT_FALSE(window->isInspectorVisible());
    window->bus().navigate(QStringLiteral("descriptives"));
    card()->createButton()->click();
    EXPECT_EQ(state->selection(), StudioScreen::dataPreview);
    EXPECT_TRUE(state->isDatasetEditable());
    EXPECT_TRUE(window->isInspectorVisible());
    EXPECT_FALSE(window->router()->showsEmptyDataCard());

    // "Open example" ends on Scale & Reliability with the sample loaded.
    StudioState fresh;
    state->adoptDataset(fresh.dataset(), QString(), StudioScreen::regression, false);
    ASSERT_NE(card(), nullptr);
    card()->exampleButton()->click();
    EXPECT_EQ(state->selection(), StudioScreen::scalesReliability);
    EXPECT_FALSE(state->dataset().headers.empty());
    EXPECT_FALSE(window->router()->showsEmptyDataCard());

    // "Import…" with a file lands on the roles screen.
    window->bus().navigate(QStringLiteral("overview"));
    state->adoptDataset(fresh.dataset(), QString(), StudioScreen::sem, false);
    env.dialogs->files.push_back(fixture("study.csv"));
    card()->importButton()->click();
    EXPECT_EQ(state->selection(), StudioScreen::instrumentMap);
    EXPECT_EQ(state->dataset().columnCount(), 3);
}

TEST_F(RouterTest, WeightsBannerStandsOverUnweightedScreensAndOpensSurveyDesign) {
    open();
    ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
    window->bus().navigate(QStringLiteral("inferential"));
    QWidget* screen = window->router()->currentPage();
    EXPECT_FALSE(window->router()->showsWeightsBanner());  // weights off
    state->cmTest.set(InferentialTest::anova);
    state->surveyWeightsActive.set(true);
    EXPECT_TRUE(window->router()->showsWeightsBanner());
    state->cmTest.set(InferentialTest::tTest);  // shown weighted: the banner goes at once
    EXPECT_FALSE(window->router()->showsWeightsBanner());
    state->cmTest.set(InferentialTest::anova);
    EXPECT_TRUE(window->router()->showsWeightsBanner());
    EXPECT_EQ(window->router()->currentPage(), screen);  // the screen is kept, not rebuilt

    window->bus().navigate(QStringLiteral("sem"));
    ASSERT_TRUE(window->router()->showsWeightsBanner());
    const QStringList texts = labelTexts(window->findChild<QWidget*>(QStringLiteral("weightsBanner")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Survey weights are on. This screen is unweighted.")));
    // No advice to test on the unweighted N: the banner points to the design-based results.
    EXPECT_FALSE(texts.join(u' ').contains(QStringLiteral("unweighted N")));
    EXPECT_EQ(window->router()->bannerButton()->text(), QStringLiteral("Open Survey Design"));
    // Over the chi-square test the Rao-Scott card is design-based, and the banner says so.
    window->bus().navigate(QStringLiteral("nonparametric"));
    state->npTest.set(NPTest::chiSquare);
    ASSERT_TRUE(window->router()->showsWeightsBanner());
    EXPECT_TRUE(labelTexts(window->findChild<QWidget*>(QStringLiteral("weightsBanner")))
                    .contains(QStringLiteral("Survey weights are on. Only the Rao-Scott card is weighted.")));
    state->npTest.set(NPTest::mannWhitney);
    EXPECT_TRUE(labelTexts(window->findChild<QWidget*>(QStringLiteral("weightsBanner")))
                    .contains(QStringLiteral("Survey weights are on. This screen is unweighted.")));
    window->bus().navigate(QStringLiteral("sem"));
    window->router()->bannerButton()->click();
    EXPECT_EQ(state->selection(), StudioScreen::survey);
    EXPECT_FALSE(window->router()->showsWeightsBanner());
}

// A project saved with survey weights on opens with them on: Correlation, Regression and the
// t-test show weighted results and no banner, an ANOVA is unweighted and says so.
TEST_F(RouterTest, ProjectSavedWithWeightsOnKeepsTheBannerToUnweightedScreens) {
    open();
    ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
    state->surveyWeightsActive.set(true);
    const QString path = QDir(env.settingsDir.path()).filePath(QStringLiteral("weighted.vtq"));
    env.fakes.dialogs->answers.push_back(path);
    state->saveProject(true);
    ASSERT_EQ(state->projectMessage(), QStringLiteral("Saved weighted.vtq."));

    window.reset();
    open();
    state->openProject(path);
    ASSERT_EQ(state->projectError(), std::nullopt);
    ASSERT_TRUE(state->surveyWeightsActive());
    state->cmTest.set(InferentialTest::tTest);
    for (const char* raw : {"correlation", "regression", "inferential"}) {
        window->bus().navigate(QString::fromLatin1(raw));
        QCoreApplication::processEvents();
        EXPECT_EQ(rawValue(state->selection()), QString::fromLatin1(raw));
        EXPECT_FALSE(window->router()->showsWeightsBanner()) << raw;
    }
    state->cmTest.set(InferentialTest::anova);
    EXPECT_TRUE(window->router()->showsWeightsBanner());
}

// The banner's two lines wrap to the room they have and are never cut, also in the narrowest
// window with the inspector open.
TEST_F(RouterTest, WeightsBannerTextIsNeverCut) {
    open();
    ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
    state->surveyWeightsActive.set(true);
    window->bus().navigate(QStringLiteral("sem"));
    for (const int width : {MainWindow::minimumWidth, 1024, 1320, 1920}) {
        SCOPED_TRACE(width);
        window->resize(width, 900);
        QTest::qWait(30);
        QCoreApplication::processEvents();
        QWidget* banner = window->findChild<QWidget*>(QStringLiteral("weightsBanner"));
        ASSERT_NE(banner, nullptr);
        ASSERT_TRUE(banner->isVisible());
        EXPECT_EQ(zentra::test::layoutFaults(*banner).join(u'\n').toStdString(), "");
    }
}

TEST_F(RouterTest, ComputingOverlay) {
    auto runner = std::make_shared<testing::QueuedTaskRunner>();
    env.fakes.tasks = runner;
    open();
    ComputingOverlay* overlay = window->computingOverlay();
    // A fit's busy state is never drawn over the start page.
    state->isComputing.set(true);
    EXPECT_EQ(window->currentPageName(), QStringLiteral("start"));
    EXPECT_FALSE(overlay->isVisible());
    state->isComputing.set(false);

    // An import started from the start page is: with its name, a moving bar and Cancel.
    ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
    EXPECT_EQ(window->currentPageName(), QStringLiteral("start"));
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->labelText(), QStringLiteral("Importing study.csv…"));
    EXPECT_EQ(overlay->progressBar()->maximum(), 0);  // the importer does not say how far it got
    ASSERT_TRUE(overlay->cancelButton()->isVisibleTo(overlay));
    window->resize(1320, 860);
    zentra::test::writeScreenshot(*window, QStringLiteral("computing_overlay_import.png"));
    overlay->cancelButton()->click();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(state->isComputing());
    runner->finishAll();
    EXPECT_EQ(state->dataset().headers.size(), 0u);  // still nothing loaded
    EXPECT_EQ(window->currentPageName(), QStringLiteral("start"));

    ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
    runner->finishAll();
    EXPECT_FALSE(overlay->isVisible());
    window->bus().action(QStringLiteral("new"));  // the overview of the loaded data, not the start page
    ASSERT_EQ(window->currentPageName(), QStringLiteral("workspace"));

    // A run that says how far it got fills the bar.
    BackgroundRun measured;
    measured.kind = RunKind::fit;
    state->startBackgroundRun(std::move(measured), [](RunControl& control) -> RunWriteBack {
        control.setProgress(0.25);
        return nullptr;
    });
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->labelText(), QStringLiteral("Working…"));
    EXPECT_FALSE(overlay->cancelButton()->isVisibleTo(overlay));
    runner->jobs.front().work();
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->progressBar()->value() == 250; }, 2000));
    EXPECT_EQ(overlay->progressBar()->value(), 250);
    EXPECT_EQ(overlay->progressBar()->maximum(), 1000);
    runner->finishAll();
    EXPECT_FALSE(overlay->isVisible());

    // Cancel on a cancellable fit: its own message, the data untouched.
    BackgroundRun imputation;
    imputation.kind = RunKind::fit;
    imputation.label = QStringLiteral("Running multiple imputation…");
    imputation.cancellable = true;
    imputation.cancelled = [this] { state->impMessage.set(QStringLiteral("Imputation canceled. Nothing was changed.")); };
    bool landed = false;
    state->startBackgroundRun(std::move(imputation), [&landed](RunControl&) -> RunWriteBack {
        return [&landed] { landed = true; };
    });
    EXPECT_EQ(overlay->labelText(), QStringLiteral("Running multiple imputation…"));
    ASSERT_TRUE(overlay->cancelButton()->isVisibleTo(overlay));
    const ImportedDataset before = state->dataset();
    overlay->cancelButton()->click();
    runner->finishAll();
    EXPECT_FALSE(landed);
    EXPECT_FALSE(state->isComputing());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(state->impMessage(), QStringLiteral("Imputation canceled. Nothing was changed."));
    EXPECT_EQ(state->dataset(), before);

    // A run that cannot be cancelled ignores a cancel request.
    BackgroundRun fixed;
    fixed.kind = RunKind::fit;
    state->startBackgroundRun(std::move(fixed), [](RunControl&) -> RunWriteBack { return nullptr; });
    state->cancelComputing();
    EXPECT_TRUE(state->isComputing());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), overlay->parentWidget()->rect());
    runner->finishAll();
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(RouterTest, ResumeQuestionWithBothAnswers) {
    {
        // A window with data leaves its autosave behind.
        open();
        ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
        state->autosave();
        window.reset();
    }
    ASSERT_TRUE(env.dialogs->asked.empty());

    env.dialogs->answers.push_back(true);  // "Resume"
    open();
    ASSERT_EQ(env.dialogs->asked.size(), 1u);
    EXPECT_EQ(env.dialogs->asked[0].title, QStringLiteral("Resume your last session?"));
    EXPECT_EQ(state->dataset().name, "study.csv");
    EXPECT_EQ(state->projectMessage(), QStringLiteral("Restored your last session."));
    EXPECT_TRUE(state->hasAutosave());  // the file stays after a resume
    window.reset();

    env.dialogs->answers.push_back(false);  // "Start fresh"
    open();
    ASSERT_EQ(env.dialogs->asked.size(), 2u);
    EXPECT_TRUE(state->dataset().headers.empty());
    EXPECT_FALSE(state->hasAutosave());
    window.reset();

    open();  // nothing to resume: not asked
    EXPECT_EQ(env.dialogs->asked.size(), 2u);
}

TEST_F(RouterTest, ResumeIsOfferedOnlyForWorkNoSavedProjectHolds) {
    {
        open();
        ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
        state->autosave();
        env.fakes.dialogs->answers.push_back(env.fakes.dir.filePath(QStringLiteral("study.vtq")));
        window->bus().action(QStringLiteral("save"));
        ASSERT_EQ(state->saveStatusMessage(), QStringLiteral("Saved study.vtq."));
        window->close();  // quits with the project saved and nothing changed since
        window.reset();
    }
    open();
    EXPECT_TRUE(env.dialogs->asked.empty());
    // Reopened and edited after the save: that edit is offered on the next start.
    state->openProject(env.fakes.dir.filePath(QStringLiteral("study.vtq")));
    ASSERT_EQ(state->projectError(), std::nullopt);
    state->assignVariable(state->dataset().variables[2].id, VariableKind::exclude);
    window->close();
    window.reset();
    env.dialogs->answers.push_back(false);
    open();
    ASSERT_EQ(env.dialogs->asked.size(), 1u);
    EXPECT_EQ(env.dialogs->asked[0].title, QStringLiteral("Resume your last session?"));
}

TEST_F(RouterTest, AScreenShowsTheCountsOfNewlyImportedData) {
    open();
    ASSERT_TRUE(window->importEntry()->importFile(fixture("study.csv")));
    ASSERT_EQ(state->selection(), StudioScreen::instrumentMap);
    // The instrument map counts the variables in its roles card's tag.
    const auto variablesTag = [&] {
        const auto* card = window->router()->currentPage()->findChild<StudioCard*>(QStringLiteral("variableRolesCard"));
        return card && card->tag() ? *card->tag() : QString();
    };
    ASSERT_EQ(variablesTag(), QStringLiteral("3 variables"));
    // The next import lands on the same screen: its page is built for the new data.
    ASSERT_TRUE(window->importEntry()->importFile(fixture("second.csv")));
    ASSERT_EQ(state->selection(), StudioScreen::instrumentMap);
    EXPECT_EQ(variablesTag(), QStringLiteral("2 variables"));
}

TEST_F(RouterTest, EmptyDataCardScreenshots) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        QApplication::setPalette(Palette::widgetPalette(appearance));
        open();
        window->bus().navigate(QStringLiteral("descriptives"));
        QTest::qWait(50);
        zentra::test::writeScreenshot(*window, appearance == Appearance::light ? QStringLiteral("empty_data_card_light.png")
                                                           : QStringLiteral("empty_data_card_dark.png"));
        window.reset();
    }
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
}

}  // namespace
}  // namespace zentra
