// The Descriptives & Explore screen and its setup panel as widgets: what they draw from the
// presenter's model, what they ask for, and screenshots in both appearances.
#include "app/kit/box_plot_chart.h"
#include "app/kit/histogram_chart.h"
#include "app/screens/workspace/descriptives_setup.h"
#include "app/screens/workspace/descriptives_view.h"
#include "app/state/screens/descriptives_presenter.h"
#include "app/state/screens/descriptives_setup_presenter.h"

#include "core/import/spreadsheet_importer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using namespace zentra;

namespace {

ImportedDataset mtcars() {
    return SpreadsheetImporter{}.importData(std::string(ZENTRA_FIXTURES_DIR) + "/describe/mtcars.csv");
}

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

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x1B, 0x1D, 0x22));
    p.setColor(QPalette::WindowText, QColor(0xEC, 0xEE, 0xF2));
    p.setColor(QPalette::Base, QColor(0x23, 0x26, 0x2C));
    p.setColor(QPalette::AlternateBase, QColor(0x2A, 0x2D, 0x34));
    p.setColor(QPalette::Text, QColor(0xEC, 0xEE, 0xF2));
    p.setColor(QPalette::Button, QColor(0x30, 0x34, 0x3C));
    p.setColor(QPalette::ButtonText, QColor(0xEC, 0xEE, 0xF2));
    p.setColor(QPalette::PlaceholderText, QColor(0xA0, 0xA6, 0xB0));
    p.setColor(QPalette::Highlight, QColor(0x4C, 0x8D, 0xF6));
    return p;
}

QPalette lightPalette() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p = fusion->standardPalette();
    p.setColor(QPalette::Window, QColor(0xF2, 0xF3, 0xF6));
    p.setColor(QPalette::PlaceholderText, QColor(0x6B, 0x70, 0x7A));
    return p;
}

// Written to docs/screenshots only when ZENTRA_UPDATE_SCREENSHOTS is set, so a test run leaves
// the checkout untouched; otherwise into the temporary folder.
void saveShot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariableIsSet("ZENTRA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(ZENTRA_FIXTURES_DIR "/../../docs/screenshots")
                            : QDir::tempPath() + QStringLiteral("/zentra-screenshots");
    QDir().mkpath(dir);
    ASSERT_TRUE(widget.grab().save(dir + QLatin1Char('/') + name));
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

}  // namespace

TEST(DescriptivesView, DrawsTheModelAndAsksForStagingAndNavigation) {
    const ImportedDataset dataset = mtcars();
    DescriptivesSnapshot snapshot;
    snapshot.dataset = &dataset;
    snapshot.numericVariables = numericOf(dataset);
    snapshot.descriptiveNumericVariables = snapshot.numericVariables;
    snapshot.selectedVariableName = QStringLiteral("mpg");

    DescriptivesView view;
    view.resize(1000, 900);
    view.setModel(DescriptivesPresenter::present(snapshot));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QStringList texts = labelTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("Descriptive statistics")));
    EXPECT_TRUE(texts.contains(QStringLiteral("20.09")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Shapiro-Wilk W = 0.948, p = .123")));
    ASSERT_EQ(visible<HistogramChart>(view).size(), 1);
    EXPECT_EQ(visible<HistogramChart>(view).front()->accessibleName(),
              QStringLiteral("Histogram of 32 values across 6 bins."));

    QSignalSpy add(&view, &DescriptivesView::addToReportRequested);
    for (QPushButton* b : visible<QPushButton>(view)) {
        if (b->text() == QStringLiteral("Add to report")) b->click();
    }
    ASSERT_EQ(add.count(), 1);
    EXPECT_EQ(add.front().front().value<DescriptivesFinding>().title, QStringLiteral("Descriptives: mpg"));

    // No numeric variable: the import button asks for the import screen.
    view.setModel(DescriptivesPresenter::present(DescriptivesSnapshot{&dataset, {}, {}, {}, std::nullopt}));
    QSignalSpy navigate(&view, &DescriptivesView::navigateRequested);
    for (QPushButton* b : visible<QPushButton>(view)) {
        if (b->text() == QStringLiteral("Import data")) b->click();
    }
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.front().front().toString(), QStringLiteral("importData"));
    EXPECT_TRUE(visible<HistogramChart>(view).isEmpty());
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

// Screen and panel side by side as the window shows them, for the screenshots in docs/.
TEST(DescriptivesView, ScreenshotsLightAndDark) {
    const ImportedDataset dataset = mtcars();
    const auto numeric = numericOf(dataset);
    for (const bool dark : {false, true}) {
        for (const bool grouped : {false, true}) {
            QWidget window;
            QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
            fusion->setParent(&window);
            window.setStyle(fusion);
            window.setPalette(dark ? darkPalette() : lightPalette());
            window.setAutoFillBackground(true);
            auto* layout = new QHBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* view = new DescriptivesView(&window);
            auto* setup = new DescriptivesSetup(&window);
            setup->setFixedWidth(280);
            layout->addWidget(view, 1);
            layout->addWidget(setup);
            DescriptivesSnapshot snapshot{&dataset, numeric, numeric, QStringLiteral("mpg"), std::nullopt};
            if (grouped) snapshot.groupingVariable = named(dataset, "cyl");
            view->setModel(DescriptivesPresenter::present(snapshot));
            setup->setModel(DescriptivesSetupPresenter::present(numeric, {*named(dataset, "cyl")}, "mpg",
                                                                grouped ? "cyl" : ""));
            window.resize(1320, 900);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QApplication::processEvents();
            // Tall enough to show the whole screen without scrolling.
            const auto* content = view->findChild<QWidget*>(QStringLiteral("descriptivesContent"));
            ASSERT_NE(content, nullptr);
            window.resize(1320, content->sizeHint().height() + 2);
            QApplication::processEvents();
            saveShot(window, QStringLiteral("descriptives_%1%2.png")
                                 .arg(grouped ? QStringLiteral("grouped_") : QString(),
                                      dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}
