// The view kit's widgets: accessible names, the variable list's filter, the assumption panel's
// folding and the result bar's in-report state and clipboard.
#include "app/kit/assumption_checks_view.h"
#include "app/kit/cards.h"
#include "app/kit/filterable_check_list.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/kit/symbol_icons.h"
#include "core/regression/assumption_audit.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>

namespace zentra {
namespace {

// Checks the kit's smaller building blocks through what a user or screen reader gets from them:
// colours, icons, accessible names, button texts and clipboard content. The list, the assumption
// panel and the result bar keep the state under test with the caller, so these tests pass lambdas
// over local variables, click, and then inspect both the variable and the widget. Child widgets
// are mostly found by object name, which makes those names part of what the tests rely on. Where a
// click may replace widgets, events are processed before looking again.
TEST(Palette, ColoursPerAppearance) {
    EXPECT_EQ(Palette::studioCard(Appearance::dark), QColor(42, 45, 49));
    EXPECT_EQ(Palette::studioCard(Appearance::light), QColor(255, 255, 255));
    EXPECT_EQ(Palette::studioLine(Appearance::dark), QColor(255, 255, 255, 31));
    EXPECT_EQ(Palette::studioLine(Appearance::light), QColor(0, 0, 0, 20));
    EXPECT_EQ(Palette::veritraceBlue(), QColor(10, 111, 232));
    EXPECT_EQ(Palette::veritraceOrange(), QColor(226, 78, 42));
    // A widget's colours follow the palette it is drawn with.
    QWidget w;
    // The widget overload takes the appearance from the widget's own palette, so changing that
    // palette is enough to change the colour returned.
    w.setPalette(Palette::widgetPalette(Appearance::dark));
    EXPECT_EQ(Palette::studioCard(&w), QColor(42, 45, 49));
    w.setPalette(Palette::widgetPalette(Appearance::light));
    EXPECT_EQ(Palette::studioCard(&w), QColor(255, 255, 255));
    EXPECT_EQ(appearanceSettingFromRaw(QStringLiteral("dark")), AppearanceSetting::dark);
    // Matching is case-sensitive, and text that is not recognised falls back to the system
    // setting.
    EXPECT_EQ(appearanceSettingFromRaw(QStringLiteral("Dark")), AppearanceSetting::system);
}

TEST(SymbolIcons, EverySymbolHasADrawableFile) {
    const QStringList symbols = knownSymbols();
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GE(symbols.size(), 40);
    for (const QString& s : symbols) {
        const QString path = symbolIconPath(s);
        ASSERT_TRUE(QFile::exists(path)) << s.toStdString();
        // A file can exist and still not parse as SVG, so it is loaded as well.
        EXPECT_TRUE(QSvgRenderer(path).isValid()) << s.toStdString();
    }
    // An unknown symbol gives an empty path, not a substitute drawing, so callers can detect it.
    EXPECT_TRUE(symbolIconPath(QStringLiteral("no.such.symbol")).isEmpty());
}

// The symbols the fit, regression and survival screens ask for, which once had no drawing: each
// resolves to its own file and draws ink. A sheet of every symbol, light and dark, goes to the
// screenshots for a look at them side by side.
TEST(SymbolIcons, TheScreensSymbolsHaveTheirOwnDrawings) {
    const QStringList asked{"r.square", "p.circle", "person.3", "hourglass", "play.fill", "checkmark.shield",
                            "slider.horizontal.3", "chart.pie", "repeat", "xmark.square"};
    // Paths go into a set so that two symbols sharing one file make it smaller than the list of
    // symbols asked for.
    QSet<QString> files;
    for (const QString& symbol : asked) {
        const QString path = symbolIconPath(symbol);
        ASSERT_FALSE(path.isEmpty()) << symbol.toStdString();
        files.insert(path);
        const QImage image = symbolIcon(symbol, Qt::black).pixmap(24, 24).toImage();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Counts pixels more than half opaque, so faint antialiased edges do not pass for a
            // drawing. The loops use the image's own size because a high-density display can give
            // more than 24 by 24 pixels.
            for (int x = 0; x < image.width(); ++x) ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
        EXPECT_GT(ink, 30) << symbol.toStdString();
    }
    // None stands in for another.
    EXPECT_EQ(files.size(), asked.size());
    EXPECT_EQ(symbolIconPath(QStringLiteral("person.3")).contains(QStringLiteral("people.svg")), false);

    QStringList all = knownSymbols();
    // Sorting gives each symbol a predictable place on the sheet, whatever order the list comes
    // in.
    all.sort();
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QWidget sheet;
        sheet.setPalette(Palette::widgetPalette(appearance));
        sheet.setAutoFillBackground(true);
        constexpr int columns = 8;
        constexpr int cell = 168;
        // The row count is rounded up so that a partly filled last row still fits: 41 symbols need
        // (41 + 7) / 8 = 6 rows, 384 pixels high.
        sheet.resize(columns * cell, static_cast<int>((all.size() + columns - 1) / columns) * 64);
        for (qsizetype i = 0; i < all.size(); ++i) {
            auto* icon = new QLabel(&sheet);
            icon->setPixmap(symbolIcon(all[i], sheet.palette().color(QPalette::WindowText)).pixmap(24, 24));
            // The offset 72 centres a 24 pixel icon in a 168 pixel cell. Symbol 9, for instance,
            // is in column 1 of row 1, at x 240 and y 72.
            icon->setGeometry(static_cast<int>(i % columns) * cell + 72, static_cast<int>(i / columns) * 64 + 8, 24, 24);
            auto* name = new QLabel(all[i], &sheet);
            name->setFont(kitFont(9));
            name->setAlignment(Qt::AlignHCenter);
            name->setGeometry(static_cast<int>(i % columns) * cell + 2, static_cast<int>(i / columns) * 64 + 38, cell - 4, 16);
        }
        zentra::test::writeScreenshot(sheet, appearance == Appearance::dark ? QStringLiteral("kit_symbols_dark.png")
                                                                            : QStringLiteral("kit_symbols_light.png"));
    }
}

TEST(Cards, AccessibleNamesAndTag) {
    MetricTile tile(QStringLiteral("Cronbach's alpha"), QStringLiteral(".812"), QStringLiteral("Good"), QStringLiteral("sum"));
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("Cronbach's alpha: .812, Good"));
    StatusPill pill(QStringLiteral("Ready"), fixedColor(Palette::veritraceBlue()));
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Status: Ready"));
    StudioCard plain(QStringLiteral("Results"));
    EXPECT_EQ(plain.tagLabel(), nullptr);
    // A tag that is present but empty differs from one left out: only the omitted tag leaves the
    // card without a label.
    StudioCard tagged(QStringLiteral("Results"), QString());
    ASSERT_NE(tagged.tagLabel(), nullptr);  // an empty tag still draws its capsule
    EXPECT_EQ(tagged.tagLabel()->accessibleName(), QStringLiteral("Tag: "));
    EvidenceLine line(QStringLiteral("bolt.fill"), QStringLiteral("T"), QStringLiteral("D"), fixedColor(Qt::blue));
    // The statistic label is created only when a statistic is passed, so its absence is checked by
    // lookup and not by an empty text.
    EXPECT_EQ(line.findChild<QLabel*>(QStringLiteral("evidenceStatistic")), nullptr);
    EvidenceLine withStat(QStringLiteral("bolt.fill"), QStringLiteral("T"), QStringLiteral("D"), fixedColor(Qt::blue),
                          QStringLiteral("W = 0.900"));
    EXPECT_NE(withStat.findChild<QLabel*>(QStringLiteral("evidenceStatistic")), nullptr);
}

// Builds an option with just the name and missing count that the list tests use; other fields keep
// their defaults.
DataVariable variable(const char* name, std::int64_t missing = 0) {
    DataVariable v;
    v.name = name;
    v.missingCount = missing;
    return v;
}

TEST(FilterableCheckList, FilterFieldThresholdAndMatching) {
    std::vector<DataVariable> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(variable(("v" + std::to_string(i)).c_str()));
    QSet<QString> selected;
    // The selection belongs to the caller. The list reads it through one function and writes a
    // whole new set through the other, so both lambdas must refer to the same variable, and it
    // must outlive the list.
    auto get = [&] { return selected; };
    auto set = [&](const QSet<QString>& s) { selected = s; };
    // The field appears only above ten options. The list is a temporary destroyed at the end of
    // the statement, so the pointer may be compared with null but not used afterwards.
    EXPECT_EQ(FilterableCheckList(ten, get, set, false).filterField(), nullptr);
    ten.push_back(variable("v10"));
    EXPECT_NE(FilterableCheckList(ten, get, set, false).filterField(), nullptr);

    const std::vector<DataVariable> opts{variable("age"), variable("AGE_2"), variable("Stage"), variable("score", 3)};
    // The filter is trimmed and matched without regard to case anywhere in the name, so "Age"
    // finds age, AGE_2 and Stage.
    EXPECT_EQ(visibleOptions(opts, QStringLiteral("  Age\t")).size(), 3u);
    // A filter of blanks alone counts as no filter.
    EXPECT_EQ(visibleOptions(opts, QStringLiteral("   ")).size(), 4u);
    EXPECT_TRUE(visibleOptions(opts, QStringLiteral("zzz")).empty());
}

TEST(FilterableCheckList, TogglingWritesTheCallersSetAndShowsMissingCounts) {
    // The repeated name is deliberate: selection is by name, so the first and third rows stand for
    // one entry in the set.
    const std::vector<DataVariable> opts{variable("age"), variable("score", 3), variable("age")};
    QSet<QString> selected;
    int toggles = 0;
    FilterableCheckList list(opts, [&] { return selected; }, [&](const QSet<QString>& s) { selected = s; }, true, 10,
                             [&] { ++toggles; });
    auto rows = list.findChildren<QToolButton*>(QStringLiteral("checkRow"));
    ASSERT_EQ(rows.size(), 3);
    // The missing count is added only when it is above zero, as the plain "age" row shows.
    EXPECT_EQ(rows[1]->text(), QStringLiteral("score  · 3 missing"));
    EXPECT_EQ(rows[0]->text(), QStringLiteral("age"));
    rows[0]->click();
    EXPECT_EQ(selected, QSet<QString>{QStringLiteral("age")});
    EXPECT_EQ(toggles, 1);
    // Lets queued updates run before the rows are looked up again.
    QCoreApplication::processEvents();
    // Two options of one name toggle together: both rows now show as selected.
    rows = list.findChildren<QToolButton*>(QStringLiteral("checkRow"));
    int shownSelected = 0;
    // Hidden rows are skipped so that a replaced row still waiting for deletion would not be
    // counted.
    for (auto* r : rows) shownSelected += r->property("selected").toBool() && !r->isHidden() ? 1 : 0;
    EXPECT_GE(shownSelected, 2);
}

// A change of the caller's selection updates the ticks of the rows on screen rather than making
// new rows (a long list made anew at every state change held the window), and a row clicked again
// reads its current tick, not the one it was made with.
TEST(FilterableCheckList, RefreshUpdatesTheRowsInPlace) {
    const std::vector<DataVariable> opts{variable("age"), variable("score", 3), variable("income")};
    QSet<QString> selected;
    FilterableCheckList list(opts, [&] { return selected; }, [&](const QSet<QString>& s) { selected = s; }, true);
    const auto rows = list.findChildren<QToolButton*>(QStringLiteral("checkRow"));
    ASSERT_EQ(rows.size(), 3);
    // Changes the set behind the list's back; the ticks follow once refresh reads it again.
    selected = {QStringLiteral("income")};
    list.refresh();
    // Compares pointers, so a rebuilt row fails here even if it looks the same.
    EXPECT_EQ(list.findChildren<QToolButton*>(QStringLiteral("checkRow")), rows);
    EXPECT_FALSE(rows[0]->property("selected").toBool());
    EXPECT_TRUE(rows[2]->property("selected").toBool());

    // A click changes just its own name in the current set, so income, which was selected from
    // outside, survives both clicks.
    rows[1]->click();
    EXPECT_EQ(selected, (QSet<QString>{QStringLiteral("income"), QStringLiteral("score")}));
    rows[1]->click();
    EXPECT_EQ(selected, QSet<QString>{QStringLiteral("income")});
    // This row was unticked when it was made. Acting on that old state would add income again and
    // leave the set unchanged instead of emptying it.
    rows[2]->click();
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(list.findChildren<QToolButton*>(QStringLiteral("checkRow")), rows);
}

TEST(FilterableCheckList, NoMatchLineNamesTheTrimmedFilter) {
    std::vector<DataVariable> opts;
    // Twelve options are needed because a list of ten or fewer has no filter field to type into.
    for (int i = 0; i < 12; ++i) opts.push_back(variable(("item" + std::to_string(i)).c_str()));
    QSet<QString> selected;
    FilterableCheckList list(opts, [&] { return selected; }, [&](const QSet<QString>& s) { selected = s; }, false);
    list.filterField()->setText(QStringLiteral("  xyz "));
    auto* none = list.findChild<QLabel*>(QStringLiteral("noMatch"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("No variables match \"xyz\""));
}

// Builds a finding whose statistic and p-value stay the same whatever the severity, so the summary
// tests show that the wording comes from the severity and not from the numbers.
AssumptionFindingText finding(AssumptionSeverityLevel s, std::vector<AssumptionRemedyText> remedies = {}) {
    AssumptionFindingText f;
    f.check = QStringLiteral("Normality");
    f.target = QStringLiteral("score");
    f.statisticLabel = QStringLiteral("W");
    f.statistic = 0.97;
    f.pValue = 0.2;
    f.severity = s;
    f.explanation = QStringLiteral("Residuals look normal.");
    f.remedies = std::move(remedies);
    return f;
}

TEST(AssumptionChecks, SummaryAndFolding) {
    using S = AssumptionSeverityLevel;
    EXPECT_EQ(assumptionSummary({}), QStringLiteral("All met"));
    EXPECT_EQ(assumptionSummary({finding(S::pass), finding(S::caution)}), QStringLiteral("Caution"));
    // The worst severity decides the summary wherever it stands in the list, and an empty list
    // reads as all met.
    EXPECT_EQ(assumptionSummary({finding(S::caution), finding(S::violation), finding(S::pass)}), QStringLiteral("Violation"));

    // The fold state lives with the caller: the view asks for it through the getter and reports a
    // click through the setter.
    bool expanded = false;
    AssumptionChecksView passing({finding(S::pass), finding(S::pass), finding(S::pass)}, [&] { return expanded; },
                                 [&](bool e) { expanded = e; });
    ASSERT_NE(passing.detailsButton(), nullptr);
    EXPECT_EQ(passing.detailsButton()->text(), QStringLiteral("Show details"));
    // While folded the finding blocks do not exist at all; they are not merely hidden.
    EXPECT_EQ(passing.findChildren<QWidget*>(QStringLiteral("findingBlock")).size(), 0);
    passing.detailsButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(expanded);
    EXPECT_EQ(passing.detailsButton()->text(), QStringLiteral("Hide details"));
    // Processing events does not by itself carry out deleteLater requests made outside a running
    // event loop. Sending them explicitly keeps discarded blocks out of the count below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(passing.findChildren<QWidget*>(QStringLiteral("findingBlock")).size(), 3);

    // One finding that is not a pass removes the folding: there is no button, and both findings
    // are shown, the passing one included, although the getter says not expanded.
    AssumptionChecksView caution({finding(S::pass), finding(S::caution)}, [] { return false; }, [](bool) {});
    EXPECT_EQ(caution.detailsButton(), nullptr);
    EXPECT_EQ(caution.findChildren<QWidget*>(QStringLiteral("findingBlock")).size(), 2);
    EXPECT_EQ(*caution.card()->tag(), QStringLiteral("Caution"));
}

TEST(AssumptionChecks, WelchButtonOnlyForTheExactHintAndACallback) {
    using S = AssumptionSeverityLevel;
    // The hints differ only in case, and just the lowercase one may produce a button.
    const std::vector<AssumptionRemedyText> remedies{{QStringLiteral("Use Welch"), QStringLiteral("d"), QStringLiteral("welch")},
                                                     {QStringLiteral("Other"), QStringLiteral("d"), QStringLiteral("Welch")}};
    int switched = 0;
    AssumptionChecksView with({finding(S::violation, remedies)}, [] { return false; }, [](bool) {}, [&] { ++switched; });
    const auto buttons = with.findChildren<QPushButton*>(QStringLiteral("switchToWelch"));
    ASSERT_EQ(buttons.size(), 1);
    buttons[0]->click();
    EXPECT_EQ(switched, 1);
    // Without a callback the button would have nothing to run, so it is left out even though the
    // hint matches.
    AssumptionChecksView without({finding(S::violation, remedies)}, [] { return false; }, [](bool) {});
    EXPECT_TRUE(without.findChildren<QPushButton*>(QStringLiteral("switchToWelch")).isEmpty());
}

TEST(ResultActions, TableNamesAndCaptions) {
    ResultActionsItem untitled{QStringLiteral("T-test"), QStringLiteral("t(10) = 2.1"), {std::nullopt, std::nullopt}};
    // An untitled first table is called the main table; later ones are numbered by position from
    // one, so index 1 becomes "Table 2".
    EXPECT_EQ(resultTableNames(untitled), (QStringList{QStringLiteral("Main table"), QStringLiteral("Table 2")}));
    // The caption of an untitled table falls back to the result's title, not to the numbered name
    // used for choosing it.
    EXPECT_EQ(resultTableCaption(untitled, 1), QStringLiteral("T-test"));
    ResultActionsItem titled{QStringLiteral("T-test"), QStringLiteral("x"), {QStringLiteral("Group stats"), std::nullopt}};
    EXPECT_EQ(resultTableNames(titled), (QStringList{QStringLiteral("Group stats"), QStringLiteral("Table 2")}));
    // An untitled table gets a bare "Copy table" entry, again without its number.
    EXPECT_EQ(resultTableMenuEntries(titled),
              (QStringList{QStringLiteral("Copy table: Group stats"), QStringLiteral("Copy table")}));
    EXPECT_EQ(resultTableCaption(titled, 0), QStringLiteral("Group stats"));
}

TEST(ResultActions, StagesOnceAndCopiesPlainApaText) {
    std::vector<std::pair<QString, QString>> report;
    ResultActions::Hooks hooks;
    // Title and text must both match, so the same test with different numbers counts as another
    // entry.
    hooks.isInReport = [&](const QString& t, const QString& a) {
        for (const auto& [rt, ra] : report)
            if (rt == t && ra == a) return true;
        return false;
    };
    // The hook receives no arguments, so it must store exactly the title and text given to the bar
    // below; otherwise the lookup would not find them and the button would not change to "In
    // report".
    hooks.addToReport = [&] { report.emplace_back(QStringLiteral("T-test"), QStringLiteral("t(10) = 2.10, p = .062")); };
    ResultActions bar({QStringLiteral("T-test"), QStringLiteral("t(10) = 2.10, p = .062"), {}}, hooks);
    // An item without tables has no copy-table button.
    EXPECT_EQ(bar.copyTableButton(), nullptr);
    EXPECT_EQ(bar.stageButton()->text(), QStringLiteral("Add to report"));
    bar.stageButton()->click();
    EXPECT_EQ(report.size(), 1u);
    // Read straight after the click without processing events, so the bar has to refresh within
    // the click itself.
    EXPECT_EQ(bar.stageButton()->text(), QStringLiteral("In report"));
    EXPECT_FALSE(bar.stageButton()->isEnabled());
    // Built without a parent, so the test owns the menu and must delete it.
    std::unique_ptr<QMenu> menu(bar.buildContextMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    // The first entry is disabled because the result is already in the report, in step with the
    // stage button.
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    auto* rich = new QMimeData();
    rich->setHtml(QStringLiteral("<b>old</b>"));
    // The clipboard takes ownership of the data, so it is not deleted here. Starting with HTML
    // shows that copying replaces the old content and does not leave rich text behind for a paste
    // to prefer.
    QGuiApplication::clipboard()->setMimeData(rich);
    bar.copyApaButton()->click();
    // Fetched after the copy because the clipboard owns this object and may discard the earlier
    // one when its content changes.
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(now->text(), QStringLiteral("t(10) = 2.10, p = .062"));
    EXPECT_FALSE(now->hasHtml());
}

}  // namespace
}  // namespace zentra
