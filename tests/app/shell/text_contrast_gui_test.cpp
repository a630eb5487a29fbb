// Small text and icons that must be readable in both appearances: the contrast of each named
// widget's colour, as the widget resolves it for drawing (its palette after its style sheet is
// applied, its icon's pixels, the report page's character formats), against the surface it sits
// on. Contrast is the WCAG 2 ratio of relative luminances; 4.5:1 for small text, 3:1 for icons.

#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/report/report_document_service.h"
#include "app/report/report_item.h"
#include "app/report/report_storage.h"
#include "app/report/report_style.h"
#include "app/screens/findings/findings_view.h"
#include "app/screens/findings/report_editor_controller.h"
#include "app/shell/workspace_router.h"
#include "app/state/studio_state.h"
#include "tests/app/shell/shell_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zentra {
namespace {

double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` drawn over the opaque `below`.
QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    auto mix = [a](int t, int b) { return static_cast<int>(std::lround(t * a + b * (1 - a))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

// The colour an icon is drawn in at the size a button draws it: its most opaque pixel, with that
// pixel's opacity (a tinted symbol is one colour, its edges antialiased; a symbol scaled down
// from a larger drawing blurs its thin strokes, so that no pixel is drawn in the full colour).
QColor iconColour(const QIcon& icon, QIcon::Mode mode, QSize size = QSize(16, 16)) {
    const QImage image = icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > best.alpha()) best = c;
    return best;
}

QColor iconColour(const QAbstractButton* button, QIcon::Mode mode = QIcon::Normal) {
    return iconColour(button->icon(), mode, button->iconSize());
}

QColor polishedText(QWidget* w, QPalette::ColorGroup group = QPalette::Active) {
    w->ensurePolished();
    return w->palette().color(group, QPalette::ButtonText);
}

struct Row {
    std::string name;
    QColor drawn;
    QColor surface;
    double floor;
};

class TextContrast : public ::testing::Test {
protected:
    void SetUp() override {
        WindowPlatform platform = env.platform();
        platform.services = [this](QWidget*) {
            StudioServices services = env.fakes.services();
            services.reportDocuments = std::make_shared<QtReportDocuments>();
            return services;
        };
        window = std::make_unique<MainWindow>(platform);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        state = window->state();
        state->importData(QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv"));
        QCoreApplication::processEvents();
        ASSERT_GT(state->dataset().rowCount(), 0);
    }
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    void show(const char* screen) {
        window->bus().navigate(QString::fromLatin1(screen));
        QCoreApplication::processEvents();
        // The panels of the screen shown before go now, so that only the shown ones are found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    testing::ShellEnvironment env;
    std::unique_ptr<MainWindow> window;
    StudioState* state = nullptr;
};

TEST_F(TextContrast, NamedTextAndIconsReachTheirFloorInBothAppearances) {
    // Light first, then the same window switched to dark, as the setting does.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(Palette::widgetPalette(appearance));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QPalette app = Palette::widgetPalette(appearance);
        const QColor card = Palette::studioCard(appearance);
        const QColor panel = app.color(QPalette::Window);  // the setup panel's page
        const QColor button = app.color(QPalette::Button);
        std::vector<Row> rows;

        // The data set block, a card in the sidebar.
        for (const char* name : {"importRow", "createRow"}) {
            auto* action = window->findChild<QToolButton*>(QLatin1String(name));
            ASSERT_TRUE(action) << name;
            rows.push_back({std::string(name) + " text", polishedText(action), card, 4.5});
            rows.push_back({std::string(name) + " icon", iconColour(action), card, 3.0});
        }
        EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("importRow"))->text(), QStringLiteral("Replace data"));

        // The result action bar on a result card, before and after staging.
        show("nonparametric");
        state->npHasRun.set(true);
        QCoreApplication::processEvents();
        auto* bar = window->router()->currentPage()->findChild<ResultActions*>();
        ASSERT_TRUE(bar);
        for (QToolButton* b : std::vector<QToolButton*>{bar->copyTableButton(), bar->copyApaButton()}) {
            ASSERT_TRUE(b);
            rows.push_back({b->text().toStdString() + " icon", iconColour(b), button, 3.0});
        }
        QPushButton* roles = nullptr;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Edit roles") && b->isVisible()) roles = b;
        ASSERT_TRUE(roles);
        rows.push_back({"secondary button icon (Edit roles)", iconColour(roles), button, 3.0});
        bar->stageButton()->click();
        QCoreApplication::processEvents();
        bar = window->router()->currentPage()->findChild<ResultActions*>();
        QToolButton* stage = bar->stageButton();
        ASSERT_EQ(stage->text(), QStringLiteral("In report"));
        EXPECT_FALSE(stage->isEnabled());
        for (const auto& [where, surface] : {std::pair{"on its button", button}, std::pair{"on the card", card}}) {
            rows.push_back({std::string("In report text ") + where, polishedText(stage, QPalette::Disabled), surface, 4.5});
            rows.push_back({std::string("In report check mark ") + where, iconColour(stage, QIcon::Disabled), surface, 4.5});
        }

        // Ticked and unticked variable names in a setup list, on the setup panel's grey. The tick
        // box is a mark: in the light appearance it keeps the brand blue, only text is darker.
        show("dataReduction");
        state->drEdit([](DataReductionChoices& c) { c.drItems = {"A1", "A2", "A3"}; });
        QCoreApplication::processEvents();
        auto* ticked = window->findChild<QPushButton*>(QStringLiteral("variable_A1"));
        auto* unticked = window->findChild<QPushButton*>(QStringLiteral("variable_A4"));
        ASSERT_TRUE(ticked && unticked);
        ASSERT_TRUE(ticked->isChecked());
        ASSERT_FALSE(unticked->isChecked());
        rows.push_back({"ticked variable name", polishedText(ticked), panel, 4.5});
        rows.push_back({"unticked variable name", polishedText(unticked), panel, 4.5});
        rows.push_back({"tick box", iconColour(ticked), panel, 3.0});
        if (!dark) {
            EXPECT_EQ(iconColour(ticked).rgb(), Palette::veritraceBlue().rgb());
        }

        // The SEM screen's field chips: the text on the chip's faint blue fill over the panel.
        show("sem");
        const auto chips = window->findChildren<QPushButton*>(QStringLiteral("semField"));
        ASSERT_FALSE(chips.isEmpty());
        QColor chipFill = Palette::veritraceBlue();
        chipFill.setAlpha(26);
        rows.push_back({"SEM field chip", polishedText(chips.front()), over(chipFill, panel), 4.5});

        // The survey banner's link, on the banner's faint orange over the window background.
        state->surveyWeightsActive.set(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->router()->showsWeightsBanner());
        QPushButton* link = window->router()->bannerButton();
        ASSERT_EQ(link->text(), QStringLiteral("Open Survey Design"));
        QColor bannerFill = Palette::cautionOrange();
        bannerFill.setAlphaF(0.08f);
        rows.push_back({"Open Survey Design", polishedText(link), over(bannerFill, Palette::studioBackground(appearance)), 4.5});
        state->surveyWeightsActive.set(false);

        // The note under the staged findings once a report document exists, on the card.
        show("findings");
        auto* findings = window->findChild<FindingsView*>();
        ASSERT_TRUE(findings);
        auto findNote = [this] {
            for (QLabel* label : window->findChildren<QLabel*>())
                if (label->text().startsWith(QStringLiteral("The report document keeps its order")) && label->isVisible())
                    return label;
            return static_cast<QLabel*>(nullptr);
        };
        if (!findNote()) {  // assembled once, in the first appearance
            findings->assembleOrAsk();
            QCoreApplication::processEvents();
        }
        QLabel* note = findNote();
        ASSERT_TRUE(note);
        rows.push_back({"Findings note", note->palette().color(note->foregroundRole()), card, 4.5});

        for (const Row& row : rows) {
            // What reaches the screen: the colour at its opacity over the surface.
            const QColor drawn = over(row.drawn, row.surface);
            EXPECT_GE(contrast(drawn, row.surface), row.floor) << row.name << ": " << row.drawn.name(QColor::HexArgb).toStdString()
                                                               << " on " << row.surface.name().toStdString();
        }
    }
}

// The report page is white in both appearances: a caution is drawn there in the darker orange,
// while the document kept in the state and the one handed to the exports keep the orange
// documents are written in.
TEST_F(TextContrast, CautionsOnTheReportPageAreReadableAndDocumentsKeepTheirOrange) {
    ReportItem item;
    item.title = QStringLiteral("A finding");
    item.apaSummary = QStringLiteral("Something was found.");
    item.caution = QStringLiteral("Few cases.");
    state->addToReport(item);
    show("findings");
    auto* findings = window->findChild<FindingsView*>();
    ASSERT_TRUE(findings);
    findings->assembleOrAsk();
    QCoreApplication::processEvents();
    ASSERT_TRUE(findings->editor());

    auto cautionColour = [](const QTextDocument& document) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (block.text().startsWith(QStringLiteral("Caution: ")))
                return block.begin().fragment().charFormat().foreground().color();
        return QColor();
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QApplication::setPalette(Palette::widgetPalette(appearance));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A new appearance builds the screen again, its editor from the stored document.
        findings = window->findChild<FindingsView*>();
        ASSERT_TRUE(findings && findings->editor());
        const QColor shown = cautionColour(*findings->editor()->document());
        ASSERT_TRUE(shown.isValid());
        EXPECT_GE(contrast(shown, findings->editor()->palette().color(QPalette::Base)), 4.5) << shown.name().toStdString();
    }

    // Typing stores the document; the stored and the exported form carry the documents' orange.
    findings->editor()->moveCursor(QTextCursor::End);
    findings->editor()->insertPlainText(QStringLiteral(" Edited."));
    QCoreApplication::processEvents();
    ASSERT_TRUE(state->reportRTFData());
    const auto stored = ReportStorage::decode(*state->reportRTFData());
    EXPECT_EQ(cautionColour(*stored), ReportStyle::systemOrange());
    EXPECT_EQ(cautionColour(*ReportEditorController::of(*state).liveDocument()), ReportStyle::systemOrange());
    // The page itself still shows the darker orange after the edit.
    EXPECT_NE(cautionColour(*findings->editor()->document()), ReportStyle::systemOrange());
}

}  // namespace
}  // namespace zentra
