// The survey estimate screen in a real window: a stratified design declared from the inspector
// panel on the api data, the weighted mean estimated and staged into the report, the weights
// switch turning the window's survey banner on and leaving the estimate on screen, and a blocked
// estimate with no "Add to report". With ZENTRA_WRITE_SCREENSHOTS set, the screen is written at
// 1024, 1320 and 1920 pixels wide with the weights switch on and off.

#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/screens/survey/survey_screens.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"

#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>

namespace zentra::survey_gui_test {
namespace {

const QString svApistratPath = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/survey/apistrat.csv");

template <class T>
T* svShown(QWidget& root) {
    for (T* child : root.findChildren<T*>()) {
        if (child->isVisibleTo(&root)) return child;
    }
    return nullptr;
}

void svPick(VariablePicker* picker, const QString& text) {
    ASSERT_NE(picker, nullptr);
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    QApplication::processEvents();
}

class SurveyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
    }

    static void settle(StudioState& state) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isComputing(); }, 60000));
        QApplication::processEvents();
    }

    QTemporaryDir dir_;
};

// Data of text columns only: the "Need numeric data" card offers "Import data", which opens the
// import screen.
TEST_F(SurveyWindow, WithoutNumericDataTheCardLeadsToImportData) {
    const QString csv = dir_.filePath(QStringLiteral("names.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("school,district\nOak,North\nElm,South\nAsh,North\n");
    file.close();
    MainWindow window;
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    state.importData(csv);
    settle(state);
    ASSERT_TRUE(state.numericVariables().empty());
    window.bus().navigate(QStringLiteral("survey"));
    QApplication::processEvents();
    auto* import = window.findChild<QPushButton*>(QStringLiteral("surveyImportData"));
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isVisibleTo(&window));
    EXPECT_EQ(import->text(), QStringLiteral("Import data"));
    QTest::qWait(30);
    zentra::test::writeScreenshot(window, QStringLiteral("survey_need_numeric_light_1320.png"));
    import->click();
    QApplication::processEvents();
    EXPECT_EQ(state.selection(), StudioScreen::importData);
}

TEST_F(SurveyWindow, AStratifiedDesignIsDeclaredEstimatedAndStaged) {
    for (const int width : {1024, 1320, 1920}) {
        const QString suffix = QStringLiteral("_light_%1.png").arg(width);
        MainWindow window;
        window.resize(width, 860);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        StudioState& state = *window.state();
        state.importData(svApistratPath);
        settle(state);
        window.bus().navigate(QStringLiteral("survey"));
        QApplication::processEvents();
        QTest::qWait(20);
        auto* view = svShown<FitResultView>(window);
        auto* panel = svShown<SurveySetupPanel>(window);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(panel, nullptr);
        // Seeded as the panel came up; strata and cluster stay none.
        EXPECT_FALSE(state.svWeight().isEmpty());
        EXPECT_TRUE(state.svStrata().isEmpty());
        EXPECT_EQ(panel->strataPicker()->currentText(), QStringLiteral("None"));

        svPick(panel->weightPicker(), QStringLiteral("pw"));
        svPick(panel->strataPicker(), QStringLiteral("stype"));
        svPick(panel->variablePicker(), QStringLiteral("api00"));
        EXPECT_EQ(state.svStrata(), QStringLiteral("stype"));
        EXPECT_FALSE(panel->proportionNote()->isVisibleTo(panel));
        panel->runButton()->click();
        settle(state);
        ASSERT_EQ(view->page().tiles.size(), 8u);
        // R, survey::svymean(~api00, svydesign(id = ~1, strata = ~stype, weights = ~pw)): 662.287.
        EXPECT_EQ(view->page().tiles[0].value, QStringLiteral("662.287"));
        EXPECT_EQ(view->page().tiles[3].value, QStringLiteral("197"));
        QTest::qWait(30);
        zentra::test::writeScreenshot(window, QStringLiteral("survey_weights_off") + suffix);

        // The weights switch: the estimate stays, the window's survey flag follows.
        panel->weightsSwitch()->click();
        QApplication::processEvents();
        EXPECT_TRUE(state.surveyWeightsActive());
        EXPECT_TRUE(state.svHasRun());
        // Its text wraps in a narrow inspector and toggles it too, as a check box's own text does.
        auto* switchText = panel->weightsSwitch()->parentWidget()->findChild<QLabel*>();
        ASSERT_NE(switchText, nullptr);
        EXPECT_EQ(switchText->text(), QStringLiteral("Treat this as a weighted survey file"));
        QTest::mouseClick(switchText, Qt::LeftButton);
        EXPECT_FALSE(state.surveyWeightsActive());
        QTest::mouseClick(switchText, Qt::LeftButton);
        EXPECT_TRUE(state.surveyWeightsActive());
        QTest::qWait(30);
        zentra::test::writeScreenshot(window, QStringLiteral("survey_weights_on") + suffix);

        ASSERT_NE(view->resultActions(), nullptr);
        view->resultActions()->stageButton()->click();
        QApplication::processEvents();
        ASSERT_EQ(state.reportItems().size(), 1);
        EXPECT_EQ(state.reportItems().front().title, QStringLiteral("Weighted mean of api00"));

        // The proportion segment shows its note and asks for a new Run.
        panel->estimandChoice()->button(2)->click();
        QApplication::processEvents();
        EXPECT_EQ(state.svEstimand(), QStringLiteral("proportion"));
        EXPECT_FALSE(state.svHasRun());
        EXPECT_TRUE(panel->proportionNote()->isVisibleTo(panel));
        // api00 is not coded 0/1: the coding card, and nothing to stage.
        panel->runButton()->click();
        settle(state);
        EXPECT_TRUE(view->page().tiles.empty());
        EXPECT_FALSE(view->page().reportItem);
        if (width == 1320) zentra::test::writeScreenshot(window, QStringLiteral("survey_coding") + suffix);
    }
}

}  // namespace
}  // namespace zentra::survey_gui_test
