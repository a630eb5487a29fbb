// The prepare-data screen in a real window over the Big Five sample (R psych::bfi): A1
// reverse-coded in place, an agreeableness mean score built from A1 to A5, age cut into four
// quantile groups, a rename taken back with the card's undo button, all through the widgets;
// the saved project's transformation log says exactly that. At 1024, 1320 and 1920 pixels wide
// no card reaches past the window; with ZENTRA_WRITE_SCREENSHOTS set, the screen is written
// light and dark.

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/screens/prepare_data/prepare_data_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "core/model/project_archive.h"

#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

namespace zentra::prepare_data_gui_test {
namespace {

// ZENTRA_FIXTURES_DIR has to expand to a string literal, because it is joined to the rest of the
// path while compiling. The seeds, bounds and hand-worked scores below all depend on this file's
// contents and column order.
const QString bfiFile = QStringLiteral(ZENTRA_FIXTURES_DIR "/screens/bfi.csv");

// Answers save panels from a script; an empty script answers "cancelled".
class PrepScriptedDialogs final : public FileDialogs {
public:
    // Answers are used up from the front. An entry may itself be empty, which scripts a cancelled
    // panel between two answered ones.
    std::deque<std::optional<QString>> answers;
    // Open and save panels draw on the same queue, so answers must be queued in the order the
    // panels appear, whichever kind they are.
    std::optional<QString> openFile(const QString&, const QStringList&) override { return next(); }
    std::optional<QString> saveFile(const QString&, const QString&, const QStringList&) override { return next(); }

private:
    // The front entry is copied before pop_front destroys it. With nothing queued the panel counts
    // as cancelled, so an unplanned one cannot hold up the run.
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Several widgets may carry the same object name, so the first one not hidden within root wins.
// isVisibleTo looks only at hiding between the child and root, so a card scrolled out of sight
// still counts. A null result is also used by the tests as proof that a button is not offered.
template <class T>
T* shownChild(QWidget& root, const QString& name) {
    for (T* child : root.findChildren<T*>(name)) {
        if (child->isVisibleTo(&root)) return child;
    }
    return nullptr;
}

// setCurrentIndex alone does not emit activated, the signal Qt reserves for a user's choice, so it
// is emitted by hand. This also makes choosing the entry that is already current count as a
// choice, which the reverse-coding test needs when it picks A1 a second time.
void choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    // A failed ASSERT leaves only this helper. The calling test carries on with the old choice.
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    QApplication::processEvents();
}

// Real key events replace the old text, so the field emits textEdited as it does for a user;
// setText would not. Selecting everything first lets one Backspace clear a prefilled name.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QApplication::processEvents();
}

// Lists that scroll sideways inside a card may be wider than it.
bool insideScrollArea(const QWidget* widget, const QWidget* card) {
    // The walk starts at the parent, so a scroll area itself is still measured and only what lies
    // inside it is excused. It stops at the card, because the whole screen sits in a scroll area
    // and going further would excuse every widget.
    for (const QWidget* up = widget->parentWidget(); up && up != card; up = up->parentWidget()) {
        if (qobject_cast<const QScrollArea*>(up)) return true;
    }
    return false;
}

// Without a visible outcome line the result is an empty string, so a comparison with an expected
// title fails cleanly instead of following a null pointer.
QString outcomeTitle(QWidget& card) {
    auto* line = shownChild<EvidenceLine>(card, QStringLiteral("outcomeLine"));
    return line ? line->titleText() : QString();
}

class PrepareDataWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Format and path must be redirected before the default-constructed QSettings below is
        // cleared; otherwise clear() would wipe the settings of whoever runs the tests.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
    }
    // The palette belongs to the whole application and outlives the test's windows. Resetting it
    // here also covers a dark pass that an ASSERT cut short.
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    // Only the save panel is scripted: no real paths, so no autosave of another run is offered.
    WindowPlatform platform() {
        WindowPlatform platform;
        // The lambda captures a copy of the shared pointer rather than the fixture, so the dialogs
        // live as long as the window's platform needs them, and answers pushed through dialogs_
        // later reach the same queue.
        auto dialogs = dialogs_;
        platform.services = [dialogs](QWidget*) {
            StudioServices services;
            services.fileDialogs = dialogs;
            return services;
        };
        return platform;
    }

    // Data goes in before navigating, because the cards seed their sources when the screen
    // appears. Returns null if no prepare-data view is visible, which the callers assert on. The
    // checks inside are EXPECT, since ASSERT cannot be used in a function that returns a value.
    PrepareDataView* openPrepare(MainWindow& window) {
        window.state()->importData(bfiFile);
        // The import runs on the window's task runner.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.state()->dataset().columnCount() == 28; }, 6000));
        QApplication::processEvents();
        window.bus().navigate(QStringLiteral("dataPrep"));
        QApplication::processEvents();
        for (auto* view : window.findChildren<PrepareDataView*>()) {
            if (view->isVisibleTo(&window)) return view;
        }
        return nullptr;
    }

    // Holds both the redirected settings and the saved project, and removes them when the fixture
    // is destroyed.
    QTemporaryDir dir_;
    std::shared_ptr<PrepScriptedDialogs> dialogs_ = std::make_shared<PrepScriptedDialogs>();
};

// Runs the preparation of the walk through the widgets.
void prepareThroughTheCards(PrepareDataView& view, StudioState& state) {
    // Reverse-code A1 in place on its 1 to 6 scale.
    RecodeVariableCard* recode = view.recodeCard();
    choose(recode->findChild<QComboBox*>(QStringLiteral("rcSource")), QStringLiteral("A1"));
    // button(2) looks up the button by its id, not by its position. front() relies on the recoding
    // mode being the first button group in the card.
    recode->findChildren<QButtonGroup*>().front()->button(2)->click();
    QApplication::processEvents();
    EXPECT_FALSE(recode->findChild<QCheckBox*>(QStringLiteral("rcCopyUnmatched"))->isVisibleTo(recode));
    // The bounds came with the source: A1 is answered 1 to 6.
    EXPECT_EQ(recode->findChild<QSpinBox*>(QStringLiteral("rcReverseMin"))->value(), 1);
    EXPECT_EQ(recode->findChild<QSpinBox*>(QStringLiteral("rcReverseMax"))->value(), 6);
    // Replacing in place creates no new column, so the name field must disappear with this tick.
    recode->findChild<QCheckBox*>(QStringLiteral("rcReplace"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(recode->findChild<QLineEdit*>(QStringLiteral("rcName"))->isVisibleTo(recode));
    recode->findChild<QPushButton*>(QStringLiteral("rcApply"))->click();
    QApplication::processEvents();
    EXPECT_EQ(outcomeTitle(*recode), QStringLiteral("Recode applied"));
    // Bounds of 1 to 6 cover every answer to A1, so the message ends here. With narrower bounds a
    // second sentence counts the values that became missing.
    EXPECT_EQ(state.rcMessage(), QStringLiteral("A1 was replaced in place (reverse code of A1 on 1-6)."));
    auto* recodeUndo = shownChild<QPushButton>(*recode, QStringLiteral("undoButton"));
    ASSERT_NE(recodeUndo, nullptr);
    EXPECT_EQ(recodeUndo->text(), QStringLiteral("Undo the in-place change to A1"));

    // A mean score of A1 to A5.
    ComputedScoreCard* score = view.computedScoreCard();
    // The score has to come after the in-place recode, because it reads A1 as it now stands. In
    // the first row A1 is 5 instead of 2, which gives a mean of 4; scored before the recode it
    // would be (2+4+3+4+4)/5 = 3.4.
    for (const char* item : {"A1", "A2", "A3", "A4", "A5"}) {
        QWidget* row = score->findChild<QWidget*>(QStringLiteral("source_") + QString::fromLatin1(item));
        ASSERT_NE(row, nullptr) << item;
        row->findChild<QCheckBox*>()->click();
    }
    QApplication::processEvents();
    EXPECT_EQ(score->card()->tag(), QStringLiteral("5 selected"));
    choose(score->findChild<QComboBox*>(QStringLiteral("computedVariableMethod")), QStringLiteral("Mean score"));
    // The untouched default, which must reappear as "80% minimum completion" in the log. Of five
    // items, 80% is four.
    EXPECT_EQ(score->findChild<QLabel*>(QStringLiteral("completionText"))->text(), QStringLiteral("80%"));
    typeInto(score->findChild<QLineEdit*>(QStringLiteral("computedVariableName")), QStringLiteral("Agreeableness Mean Score"));
    score->findChild<QPushButton*>(QStringLiteral("createComputedVariable"))->click();
    QApplication::processEvents();
    EXPECT_EQ(outcomeTitle(*score), QStringLiteral("Computed variable created"));

    // Age in four quantile groups (the card's defaults: "Age Group", quantile, 4).
    GroupedVariableCard* grouped = view.groupedCard();
    choose(grouped->findChild<QComboBox*>(QStringLiteral("binningSource")), QStringLiteral("age"));
    // text() includes the spin box's suffix, so this checks the number and its wording together.
    EXPECT_EQ(grouped->findChild<QSpinBox*>(QStringLiteral("binningBinCount"))->text(), QStringLiteral("4 groups"));
    grouped->findChild<QPushButton*>(QStringLiteral("createGroupedVariable"))->click();
    QApplication::processEvents();
    EXPECT_EQ(outcomeTitle(*grouped), QStringLiteral("Grouped variable created"));

    // A rename, taken back with the card's own undo button.
    ManageVariableCard* manage = view.manageCard();
    auto* rename = manage->findChild<QPushButton*>(QStringLiteral("dvRename"));
    // Nothing has been typed yet, so there is no new name to apply.
    EXPECT_FALSE(rename->isEnabled());
    choose(manage->findChild<QComboBox*>(QStringLiteral("dvName")), QStringLiteral("Age Group"));
    typeInto(manage->findChild<QLineEdit*>(QStringLiteral("dvNewName")), QStringLiteral("age_band"));
    // click() does nothing on a disabled button, so going on without this would only produce
    // confusing failures further down.
    ASSERT_TRUE(rename->isEnabled());
    rename->click();
    QApplication::processEvents();
    EXPECT_EQ(outcomeTitle(*manage), QStringLiteral("Variable renamed"));
    // Age Group was the last column created and therefore stands at the end. The rename must
    // change its header where it is, without adding or moving a column.
    EXPECT_EQ(state.dataset().headers.back(), "age_band");
    // The recode card has a visible button of the same name by now, so the search is limited to
    // this card.
    auto* undo = shownChild<QPushButton>(*manage, QStringLiteral("undoButton"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo the rename of Age Group to age_band"));
    undo->click();
    QApplication::processEvents();
    EXPECT_EQ(outcomeTitle(*manage), QStringLiteral("Change reverted"));
    EXPECT_EQ(state.dataset().headers.back(), "Age Group");
    // Undoing uses up the offer: the revert cannot itself be undone from the card.
    EXPECT_EQ(shownChild<QPushButton>(*manage, QStringLiteral("undoButton")), nullptr);
}

TEST_F(PrepareDataWindow, PreparationThroughTheCardsIsWhatTheSavedProjectLogs) {
    MainWindow window(platform());
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    PrepareDataView* view = openPrepare(window);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->historyCard()->tag(), QStringLiteral("1 step(s)"));
    // Seeded on appearing.
    EXPECT_EQ(state.rcSource(), QStringLiteral("A1"));
    EXPECT_EQ(state.selectedBinningVariableName(), QStringLiteral("A1"));
    // The import has already logged a line of its own. Keeping it here lets the comparisons below
    // stay independent of its wording.
    const QStringList before = state.transformationLog();

    prepareThroughTheCards(*view, state);

    // The rename has no line of its own, as its reversal stands in its place. One import step and
    // these four lines make the five steps expected below.
    const QStringList done{
        "Recoded A1 in place: reverse code of A1 on 1-6.",
        "Created Agreeableness Mean Score as mean score from A1, A2, A3, A4, A5 using 80% minimum completion.",
        "Created Age Group by grouping age into 4 quantile groups.",
        "Reverted the rename of Age Group to age_band.",
    };
    EXPECT_EQ(state.transformationLog(), before + done);
    // Asserted rather than expected, because front() and back() below need a list that is not
    // empty.
    ASSERT_EQ(view->historySteps().size(), 5u);
    EXPECT_EQ(view->historyCard()->tag(), QStringLiteral("5 step(s)"));
    EXPECT_TRUE(view->historySteps().back().newest);
    EXPECT_EQ(view->historySteps().back().symbol, QStringLiteral("checkmark.circle"));
    EXPECT_EQ(view->historySteps().front().symbol, QStringLiteral("clock"));

    // By hand from the file's first two rows: A1 2 reversed on 1-6 is 5, so (5+4+3+4+4)/5 = 4
    // and (5+4+5+2+5)/5 = 4.2.
    const auto scores = state.dataset().values("Agreeableness Mean Score");
    // Guards the two index reads. Values are compared as text, so a whole mean must read "4" and
    // not "4.0".
    ASSERT_GE(scores.size(), 2u);
    EXPECT_EQ(scores[0], "4");
    EXPECT_EQ(scores[1], "4.2");

    const QString saved = dir_.filePath(QStringLiteral("prepared.vtq"));
    // The answer must be queued before saving, as saveProject asks for the path during the call.
    // With an empty queue the save would count as cancelled and the file would not open.
    dialogs_->answers.push_back(saved);
    state.saveProject(true);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The length is passed explicitly, so a zero byte in the archive does not end the data early.
    // The view only points into bytes, which must stay alive while decoding.
    const auto archive = ProjectArchive::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QStringList logged;
    for (const auto& line : archive.transformationLog) logged << QString::fromStdString(line);
    // Reading the log back from the file shows that it was stored whole and in order, not just
    // kept in memory.
    EXPECT_EQ(logged, before + done);
}

// The reverse-coding bounds follow the chosen item's scale, and answers that fall outside bounds
// set by hand are counted in the outcome and the log (A1 has 82 answers of 6, counted in the
// fixture by hand: grep -c '^6,' on its first column).
TEST_F(PrepareDataWindow, ReverseCodingTakesTheItemScaleAndCountsWhatBecameMissing) {
    MainWindow window(platform());
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    PrepareDataView* view = openPrepare(window);
    ASSERT_NE(view, nullptr);
    RecodeVariableCard* recode = view->recodeCard();
    // No source is chosen first: the mode is switched on the A1 that was seeded when the screen
    // appeared.
    recode->findChildren<QButtonGroup*>().front()->button(2)->click();
    QApplication::processEvents();
    auto* minimum = recode->findChild<QSpinBox*>(QStringLiteral("rcReverseMin"));
    auto* maximum = recode->findChild<QSpinBox*>(QStringLiteral("rcReverseMax"));
    ASSERT_TRUE(minimum && maximum);
    EXPECT_EQ(minimum->value(), 1);  // seeded with A1 on appearing
    EXPECT_EQ(maximum->value(), 6);

    // Bounds set by hand stay while the source stays; another source brings its own.
    maximum->setValue(5);
    // Choosing A1 while it is already the source still emits activated, so this proves that a
    // repeated choice does not overwrite the 5 set by hand.
    choose(recode->findChild<QComboBox*>(QStringLiteral("rcSource")), QStringLiteral("A1"));
    EXPECT_EQ(maximum->value(), 5);
    choose(recode->findChild<QComboBox*>(QStringLiteral("rcSource")), QStringLiteral("age"));
    // Read from the state, which holds the bound as a floating-point number; the spin boxes show
    // whole numbers.
    EXPECT_EQ(state.rcReverseMax(), 86.0);  // age runs from 3 to 86
    choose(recode->findChild<QComboBox*>(QStringLiteral("rcSource")), QStringLiteral("A2"));
    EXPECT_EQ(minimum->value(), 1);
    EXPECT_EQ(maximum->value(), 6);

    // A1 reversed on a 1-5 scale set by hand loses its 82 sixes, and says so.
    choose(recode->findChild<QComboBox*>(QStringLiteral("rcSource")), QStringLiteral("A1"));
    maximum->setValue(5);
    // The replace box was left alone, so the result goes into a new column under the default name
    // Recoded and A1 keeps its answers.
    recode->findChild<QPushButton*>(QStringLiteral("rcApply"))->click();
    QApplication::processEvents();
    // Reversing takes minimum plus maximum minus the answer. On 1-5 an answer of 6 would become 1
    // + 5 - 6 = 0, which is off the scale, so it turns missing and is counted.
    const QString sentence =
        QStringLiteral("Recoded was added (reverse code of A1 on 1-5). 82 values outside 1-5 became missing.");
    EXPECT_EQ(state.rcMessage(), sentence);
    // The sentence must also be on a visible label of the card, not only in the state. It is found
    // by its text, so the label's name does not matter.
    bool shown = false;
    for (QLabel* label : recode->findChildren<QLabel*>()) shown = shown || (label->isVisibleTo(recode) && label->text() == sentence);
    EXPECT_TRUE(shown);
    EXPECT_EQ(state.transformationLog().back(),
              QStringLiteral("Recoded A1 into Recoded: reverse code of A1 on 1-5. 82 values outside 1-5 became missing."));
}

TEST_F(PrepareDataWindow, ScreenFitsAtThreeWidthsAndInBothAppearances) {
    for (const int width : {1024, 1320, 1920}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            // Dark runs only at 1320, which makes four passes in all: light at each width and dark
            // once.
            if (appearance == Appearance::dark && width != 1320) continue;
            // The palette is set before the window is built, so its widgets start out in the right
            // colours.
            QApplication::setPalette(Palette::widgetPalette(appearance));
            const QString suffix = (appearance == Appearance::light ? QStringLiteral("_light") : QStringLiteral("_dark")) +
                                   QStringLiteral("_%1.png").arg(width);
            MainWindow window(platform());
            window.resize(width, 860);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            StudioState& state = *window.state();
            PrepareDataView* view = openPrepare(window);
            ASSERT_NE(view, nullptr);
            // The cards are measured after use, when outcome lines, undo buttons and long messages
            // take up room that a fresh screen would not need.
            prepareThroughTheCards(*view, state);
            QTest::qWait(30);

            auto* scroll = view->findChild<QScrollArea*>();
            ASSERT_NE(scroll, nullptr);
            // The viewport's width already leaves out a vertical scroll bar that takes up space,
            // so a card hidden partly behind the bar would fail.
            const int room = scroll->viewport()->width();
            for (QWidget* card : {static_cast<QWidget*>(view->computeCard()), static_cast<QWidget*>(view->manageCard()),
                                  static_cast<QWidget*>(view->recodeCard()), static_cast<QWidget*>(view->computedScoreCard()),
                                  static_cast<QWidget*>(view->groupedCard()), static_cast<QWidget*>(view->historyCard())}) {
                // The card's right edge is mapped into the scrolled content, not the viewport, so
                // the scroll position does not affect it. A card 900 wide at x 20 ends at 920 and
                // needs that much room.
                EXPECT_LE(card->mapTo(scroll->widget(), QPoint(card->width(), 0)).x(), room)
                    << card->objectName().toStdString() << " at " << width;
                // Nothing inside a card reaches past its right edge either.
                for (QWidget* child : card->findChildren<QWidget*>()) {
                    // Hidden children are skipped, as their geometry may never have been laid out.
                    if (!child->isVisibleTo(card) || insideScrollArea(child, card)) continue;
                    EXPECT_LE(child->mapTo(card, QPoint(child->width(), 0)).x(), card->width())
                        << child->metaObject()->className() << " " << child->objectName().toStdString() << " in "
                        << card->objectName().toStdString() << " at " << width;
                }
            }
            scroll->verticalScrollBar()->setValue(0);
            zentra::test::writeScreenshot(window, QStringLiteral("prepare_data") + suffix);
            // Leaves 20 pixels above the card. y() is relative to the card's parent, so this
            // depends on the card lying directly in the scrolled content. The scroll bar limits
            // values outside its range.
            scroll->verticalScrollBar()->setValue(view->recodeCard()->y() - 20);
            zentra::test::writeScreenshot(window, QStringLiteral("prepare_data_recode") + suffix);
            scroll->verticalScrollBar()->setValue(view->computedScoreCard()->y() - 20);
            zentra::test::writeScreenshot(window, QStringLiteral("prepare_data_score") + suffix);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            zentra::test::writeScreenshot(window, QStringLiteral("prepare_data_history") + suffix);
        }
    }
}

// Two text columns are a valid dataset but offer nothing numeric, so the cards have to explain
// themselves rather than show controls with empty lists.
TEST_F(PrepareDataWindow, EmptyDataShowsOnlyTheEmptyStates) {
    MainWindow window(platform());
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    state.importPastedData(QStringLiteral("name\tcity\nAnn\tOslo\nBo\tRiga\n"));
    // The import finishes on a later turn of the event loop. Navigating before the columns arrive
    // would test a screen without data instead of one without numeric variables.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.dataset().columnCount() == 2; }, 6000));
    QApplication::processEvents();
    window.bus().navigate(QStringLiteral("dataPrep"));
    QApplication::processEvents();
    PrepareDataView* view = nullptr;
    for (auto* v : window.findChildren<PrepareDataView*>()) {
        if (v->isVisibleTo(&window)) view = v;
    }
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->computedScoreCard()->model().empty);
    EXPECT_TRUE(state.rcSource().isEmpty());  // no seeding without numeric variables
    auto* import = shownChild<QPushButton>(*view->computedScoreCard(), QStringLiteral("importData"));
    ASSERT_NE(import, nullptr);
    // The recode card must not offer Apply when there is no source to recode.
    EXPECT_EQ(shownChild<QPushButton>(*view->recodeCard(), QStringLiteral("rcApply")), nullptr);
    import->click();
    QApplication::processEvents();
    // The button in the empty state has to lead to the import screen, not merely be there.
    EXPECT_EQ(state.selection(), StudioScreen::importData);
}

}  // namespace
}  // namespace zentra::prepare_data_gui_test
