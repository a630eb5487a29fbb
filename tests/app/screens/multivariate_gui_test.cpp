// The multivariate tests screen in a real window: MANOVA, discriminant analysis and canonical
// correlation on iris and mtcars, chosen on the method card and set up and run from the panel,
// show R's numbers (tools/multivariate_reference.R) in their tables, and stage their findings.
// At 1024, 1320 and 1920 pixels wide no card reaches past the window; with
// ZENTRA_WRITE_SCREENSHOTS set, the three results are written light and dark.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/screens/multivariate/multivariate_setup_panel.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/screens/multivariate_formatters.h"
#include "app/state/studio_state.h"

#include "tests/support/reference_values.h"
#include "tests/support/screen_window.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

namespace zentra::multivariate_gui_test {
namespace {

using test::expectCardsInside;
using test::shownChild;

const std::string mvGuiFixtures = std::string(ZENTRA_FIXTURES_DIR) + "/screens/multivariate/";

std::vector<double> mvGuiReference(const std::string& key) { return test::referenceValues(mvGuiFixtures + "multivariate_reference.txt", key); }

FitResultView* mvPage(QWidget& root) {
    for (FitResultView* view : root.findChildren<FitResultView*>()) {
        if (view->isVisibleTo(&root) && view->accessibleName() == QLatin1String("Multivariate")) return view;
    }
    return nullptr;
}

// The texts of the rows of the shown table in the card of that name, cell by cell.
QList<QStringList> mvTableRows(QWidget& page, const QString& cardName) {
    QList<QStringList> rows;
    StudioCard* card = nullptr;
    for (StudioCard* c : page.findChildren<StudioCard*>(cardName)) {
        if (c->isVisibleTo(&page)) card = c;
    }
    if (!card) return rows;
    auto* table = card->findChild<QWidget*>(QStringLiteral("fitTable"));
    if (!table) return rows;
    for (QWidget* row : table->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QStringList cells;
        for (QLabel* label : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) cells << label->toolTip();
        if (!cells.isEmpty()) rows << cells;
    }
    return rows;
}

class MultivariateWindow : public test::ScreenWindowTest {
protected:
    // Opens the screen on a fixture; the panel seeds its choices as it comes up.
    static void open(MainWindow& window, const std::string& fixture) {
        StudioState& state = *window.state();
        state.importData(QString::fromStdString(mvGuiFixtures + fixture));
        settle(state);
        window.bus().navigate(QStringLiteral("multivariate"));
        QApplication::processEvents();
        QTest::qWait(20);
    }
    static void chooseMethod(MainWindow& window, int index) {
        FitResultView* page = mvPage(window);
        ASSERT_NE(page, nullptr);
        auto* button = page->findChild<QPushButton*>(QStringLiteral("method_") + QString::number(index));
        ASSERT_NE(button, nullptr);
        button->click();
        QApplication::processEvents();
    }
    static void chooseGroup(MainWindow& window, const QString& name) {
        auto* panel = shownChild<MultivariateSetupPanel>(window);
        ASSERT_NE(panel, nullptr);
        QComboBox* picker = panel->groupPicker();
        ASSERT_NE(picker, nullptr);
        const int index = picker->findText(name);
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        QApplication::processEvents();
    }
    // Ticks or unticks a row until the list holds exactly `wanted`.
    static void tickExactly(MainWindow& window, const QString& list, const QStringList& wanted) {
        auto* panel = shownChild<MultivariateSetupPanel>(window);
        ASSERT_NE(panel, nullptr);
        // A copy: each click redraws the panel with a new model.
        const MultivariateSetupModel model = *panel->model();
        for (const auto& row : model.lists) {
            if (row.key != list) continue;
            for (const auto& r : row.rows) {
                if (r.checked == wanted.contains(r.name)) continue;
                QPushButton* button = panel->rowButton(list, r.name);
                ASSERT_NE(button, nullptr) << r.name.toStdString();
                button->click();
                QApplication::processEvents();
            }
        }
    }
    static void run(MainWindow& window) {
        auto* panel = shownChild<MultivariateSetupPanel>(window);
        ASSERT_NE(panel, nullptr);
        panel->runButton()->click();
        settle(*window.state());
        QTest::qWait(20);
    }
    static void stage(MainWindow& window) {
        FitResultView* page = mvPage(window);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->resultActions(), nullptr);
        page->resultActions()->stageButton()->click();
        QApplication::processEvents();
    }

};

using MultivariateFormat::fmt;
using MultivariateFormat::fmtBounded;
using MultivariateFormat::pCell;
using MultivariateFormat::percent;

// The MANOVA row of a statistic as R gives it: value, approximate F, both dfs and p. Wilks'
// lambda lies between 0 and 1 and is written without its leading zero.
QStringList manovaRow(const QString& name, const std::string& key, bool bounded = false) {
    const auto r = mvGuiReference(key);
    return {name, bounded ? fmtBounded(r[0], 4) : fmt(r[0], 4), fmt(r[1], 3), fmt(r[2], 0) + QStringLiteral(", ") + fmt(r[3], 0),
            pCell(r[4])};
}

QList<QStringList> manovaRows(const std::string& data) {
    return {manovaRow(QStringLiteral("Pillai's trace"), data + ".manova.pillai"),
            manovaRow(QStringLiteral("Wilks' lambda"), data + ".manova.wilks", true),
            manovaRow(QStringLiteral("Hotelling-Lawley trace"), data + ".manova.hotellinglawley"),
            manovaRow(QStringLiteral("Roy's largest root"), data + ".manova.roy")};
}

QList<QStringList> ldaRows(const std::string& data) {
    const auto eigen = mvGuiReference(data + ".lda.eigen");
    const auto trace = mvGuiReference(data + ".lda.trace");
    const auto r = mvGuiReference(data + ".lda.canonical");
    QList<QStringList> rows;
    for (std::size_t k = 0; k < eigen.size(); ++k)
        rows << QStringList{QStringLiteral("LD%1").arg(k + 1), fmt(eigen[k], 3), percent(trace[k]), fmt(r[k], 3)};
    return rows;
}

QList<QStringList> cancorRows(const std::string& data) {
    const auto r = mvGuiReference(data + ".cancor.r");
    const auto wilks = mvGuiReference(data + ".cancor.wilks");
    const auto chi = mvGuiReference(data + ".cancor.chisq");
    const auto df = mvGuiReference(data + ".cancor.df");
    const auto p = mvGuiReference(data + ".cancor.p");
    QList<QStringList> rows;
    for (std::size_t k = 0; k < r.size(); ++k)
        // The canonical correlation and Wilks' lambda are bounded by 1: no leading zero.
        rows << QStringList{QStringLiteral("CV%1").arg(k + 1), fmtBounded(r[k], 3), fmtBounded(wilks[k], 3), fmt(chi[k], 2), fmt(df[k], 0),
                            pCell(p[k])};
    return rows;
}

TEST_F(MultivariateWindow, IrisRunsEachTestFromThePanelWithRsNumbers) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            QApplication::setPalette(Palette::widgetPalette(appearance));
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window;
            window.resize(width, 860);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            StudioState& state = *window.state();
            open(window, "iris.csv");
            FitResultView* page = mvPage(window);
            ASSERT_NE(page, nullptr);
            EXPECT_FALSE(state.mvGroup().isEmpty());  // seeded as the panel came up
            if (width == 1320 && appearance == Appearance::light) zentra::test::writeScreenshot(window, QStringLiteral("multivariate_setup") + suffix);

            // MANOVA of the four measures by species.
            chooseGroup(window, QStringLiteral("Species"));
            tickExactly(window, QStringLiteral("vars"),
                        {QStringLiteral("Sepal.Length"), QStringLiteral("Sepal.Width"), QStringLiteral("Petal.Length"), QStringLiteral("Petal.Width")});
            run(window);
            page = mvPage(window);
            EXPECT_EQ(mvTableRows(*page, QStringLiteral("manovaCard")).mid(1), manovaRows("iris"));
            // R: Wilks' lambda 0.02343863, Pillai's trace 1.191899.
            EXPECT_EQ(mvTableRows(*page, QStringLiteral("manovaCard"))[2][1], QStringLiteral(".0234"));
            EXPECT_EQ(mvTableRows(*page, QStringLiteral("manovaCard"))[1][1], QStringLiteral("1.1919"));
            expectCardsInside(*page, width);
            zentra::test::writeScreenshot(window, QStringLiteral("multivariate_manova") + suffix);
            stage(window);

            // Discriminant analysis: the same four predictors.
            chooseMethod(window, 1);
            run(window);
            page = mvPage(window);
            EXPECT_EQ(mvTableRows(*page, QStringLiteral("functionsCard")).mid(1), ldaRows("iris"));
            const auto weights = mvTableRows(*page, QStringLiteral("coefficientsCard"));
            ASSERT_EQ(weights.size(), 5);
            const auto standardized = mvGuiReference("iris.lda.standardized");
            EXPECT_EQ(weights[1], (QStringList{QStringLiteral("Sepal.Length"), fmt(standardized[0], 3), fmt(standardized[1], 3)}));
            expectCardsInside(*page, width);
            zentra::test::writeScreenshot(window, QStringLiteral("multivariate_discriminant") + suffix);
            stage(window);

            // Canonical correlation: the seeded sepal pair against the petal pair.
            chooseMethod(window, 2);
            run(window);
            page = mvPage(window);
            EXPECT_EQ(mvTableRows(*page, QStringLiteral("canonicalCard")).mid(1), cancorRows("iris"));
            expectCardsInside(*page, width);
            zentra::test::writeScreenshot(window, QStringLiteral("multivariate_canonical") + suffix);
            stage(window);
            ASSERT_EQ(state.reportItems().size(), 3);
            EXPECT_EQ(state.reportItems()[0].title, QStringLiteral("MANOVA: outcomes by Species"));
            EXPECT_EQ(state.reportItems()[1].title, QStringLiteral("Discriminant analysis by Species"));
            EXPECT_EQ(state.reportItems()[2].title, QStringLiteral("Canonical correlation: X vs Y"));
        }
    }
}

TEST_F(MultivariateWindow, MtcarsRunsEachTestFromThePanelWithRsNumbers) {
    MainWindow window;
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    open(window, "mtcars.csv");
    chooseGroup(window, QStringLiteral("cylinders"));
    tickExactly(window, QStringLiteral("vars"), {QStringLiteral("mpg"), QStringLiteral("disp"), QStringLiteral("hp")});
    run(window);
    FitResultView* page = mvPage(window);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(mvTableRows(*page, QStringLiteral("manovaCard")).mid(1), manovaRows("mtcars"));

    chooseMethod(window, 1);
    tickExactly(window, QStringLiteral("vars"), {QStringLiteral("mpg"), QStringLiteral("disp"), QStringLiteral("hp"), QStringLiteral("wt")});
    run(window);
    page = mvPage(window);
    EXPECT_EQ(mvTableRows(*page, QStringLiteral("functionsCard")).mid(1), ldaRows("mtcars"));
    const auto weights = mvTableRows(*page, QStringLiteral("coefficientsCard"));
    const auto standardized = mvGuiReference("mtcars.lda.standardized");
    ASSERT_EQ(weights.size(), 5);
    EXPECT_EQ(weights[4], (QStringList{QStringLiteral("wt"), fmt(standardized[6], 3), fmt(standardized[7], 3)}));

    chooseMethod(window, 2);
    // Set Y gives up the seeded disp and hp first: a variable is offered to one set at a time.
    tickExactly(window, QStringLiteral("setY"), {QStringLiteral("drat"), QStringLiteral("wt"), QStringLiteral("qsec")});
    tickExactly(window, QStringLiteral("setX"), {QStringLiteral("mpg"), QStringLiteral("disp"), QStringLiteral("hp")});
    EXPECT_EQ(window.state()->mvSetX().size(), 3);
    run(window);
    page = mvPage(window);
    EXPECT_EQ(mvTableRows(*page, QStringLiteral("canonicalCard")).mid(1), cancorRows("mtcars"));

    // Unticking a variable after a Run hides the result at once; "Edit roles" leaves for the map.
    tickExactly(window, QStringLiteral("setY"), {QStringLiteral("drat"), QStringLiteral("wt")});
    page = mvPage(window);
    EXPECT_TRUE(mvTableRows(*page, QStringLiteral("canonicalCard")).isEmpty());
    EXPECT_EQ(page->page().cards.front().objectName, QStringLiteral("readyCard"));
    shownChild<MultivariateSetupPanel>(window)->editRolesButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(window.state()->selection(), StudioScreen::instrumentMap);
}

// The method card rides on the results page under its header: a page without data keeps it
// hidden (and alive), and the next page with data shows it again, whatever pages came between.
TEST_F(MultivariateWindow, TheLeadCardWaitsOutAPageWithoutData) {
    FitResultView view(QStringLiteral("Multivariate"), FitResultView::Actions{});
    view.resize(900, 600);
    view.show();
    auto* lead = new QLabel(QStringLiteral("Choose a method"));
    lead->setObjectName(QStringLiteral("lead"));
    view.setLead(lead);
    FitResultPage withData;
    withData.eyebrow = QStringLiteral("Multivariate");
    withData.title = QStringLiteral("MANOVA");
    withData.cards.push_back(FitCard{QStringLiteral("Ready to run"), std::nullopt, QStringLiteral("readyCard"), {}, {}, {}, {}});
    view.setPage(withData);
    QApplication::processEvents();
    ASSERT_EQ(view.findChild<QLabel*>(QStringLiteral("lead")), lead);
    EXPECT_TRUE(lead->isVisibleTo(&view));
    auto* content = view.findChild<QWidget*>(QStringLiteral("fitResultContent"));
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->isAncestorOf(lead));

    FitResultPage empty;
    empty.emptyDataTitle = QStringLiteral("Multivariate");
    view.setPage(empty);
    // The old page is deleted later: the lead must not go with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(view.findChild<QLabel*>(QStringLiteral("lead")), lead);
    EXPECT_FALSE(lead->isVisibleTo(&view));

    withData.title = QStringLiteral("Canonical correlation");
    view.setPage(withData);
    QApplication::processEvents();
    ASSERT_EQ(view.findChild<QLabel*>(QStringLiteral("lead")), lead);
    EXPECT_TRUE(lead->isVisibleTo(&view));
}

}  // namespace
}  // namespace zentra::multivariate_gui_test
