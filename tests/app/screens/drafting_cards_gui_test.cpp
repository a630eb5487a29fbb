// The drafting cards on screen: the unavailable line, the idle button, a finished answer with its
// revision and rating rows, an error, and the paragraph card's insert button without a report.

#include "app/kit/palette.h"
#include "app/screens/shared/drafting_card_view.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zentra::drafting_cards_gui_test {

// Answers at once with a fixed text, or fails.
class FixedBackend final : public DraftingBackend {
public:
    explicit FixedBackend(QString answer, std::optional<QString> error = std::nullopt)
        : answer_(std::move(answer)), error_(std::move(error)) {}
    QString unavailableReason() const override { return {}; }
    bool runsOnThisComputer() const override { return true; }
    DraftingOutcome respond(const DraftingRequest&, const std::function<void(const QString&)>& snapshot,
                            const std::function<bool()>&) override {
        if (snapshot) snapshot(answer_);
        return {answer_, error_, false};
    }

private:
    QString answer_;
    std::optional<QString> error_;
};

template <class T>
T* named(QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

// A card on its own takes the height its wrapped texts need at its width, as in a page.
void fitHeight(QWidget& card) {
    QApplication::processEvents();
    card.layout()->activate();
    card.setFixedHeight(card.layout()->totalHeightForWidth(card.width()));
}

void showAt(QWidget& card, int width) {
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
    card.setFixedWidth(width);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
}

TEST(DraftingCards, WithoutAModelTheCardSaysWhyAndOffersNothing) {
    DraftingCardView card(QStringLiteral("t(38) = 2.10, p = .042"), std::make_shared<UnavailableDraftingBackend>());
    showAt(card, 560);
    EXPECT_NE(named<QWidget>(card, "draftingGate"), nullptr);
    EXPECT_EQ(named<QPushButton>(card, "explainButton"), nullptr);
    fitHeight(card);
    zentra::test::writeScreenshot(card, QStringLiteral("drafting_card_unavailable.png"));
}

TEST(DraftingCards, AnAnswerBringsItsRowsAndARatingThanksOnce) {
    DraftingCardView card(QStringLiteral("t(38) = 2.10, p = .042, d = 0.66"),
                          std::make_shared<FixedBackend>(QStringLiteral(
                              "The two groups differ, and the difference is unlikely to be chance alone (p = .042). The "
                              "effect is moderate. One caution: the groups were not randomly assigned.")));
    showAt(card, 560);
    fitHeight(card);
    zentra::test::writeScreenshot(card, QStringLiteral("drafting_card_idle.png"));
    named<QPushButton>(card, "explainButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return named<QLabel>(card, "draftingAnswer") && !card.card().loading(); }, 5000));
    for (const char* name : {"refine_Shorter", "refine_Add limitations", "regenerate", "helpful", "notHelpful"})
        EXPECT_NE(named<QWidget>(card, name), nullptr) << name;
    fitHeight(card);
    zentra::test::writeScreenshot(card, QStringLiteral("drafting_card_answer.png"));
}

TEST(DraftingCards, AnErrorAndTheParagraphCardWithoutAReport) {
    DraftingCardView failing(QStringLiteral("F(2, 57) = 4.31"),
                             std::make_shared<FixedBackend>(QString(), QStringLiteral("The language-model server stopped answering.")));
    showAt(failing, 560);
    named<QPushButton>(failing, "explainButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return named<QWidget>(failing, "draftingError") != nullptr; }, 5000));
    fitHeight(failing);
    zentra::test::writeScreenshot(failing, QStringLiteral("drafting_card_error.png"));

    DraftingCardView::ParagraphHooks hooks;
    hooks.summaries = [] { return QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}; };
    hooks.canInsert = [] { return false; };
    DraftingCardView paragraph(std::move(hooks), std::make_shared<FixedBackend>(QStringLiteral("A Results paragraph.")));
    showAt(paragraph, 640);
    EXPECT_EQ(named<QPushButton>(paragraph, "draftButton")->text(), QStringLiteral("Draft a results summary from 3 finding(s)"));
    named<QPushButton>(paragraph, "draftButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return named<QPushButton>(paragraph, "insertIntoReport") != nullptr; }, 5000));
    QPushButton* insert = named<QPushButton>(paragraph, "insertIntoReport");
    EXPECT_FALSE(insert->isEnabled());
    EXPECT_EQ(insert->toolTip(), QStringLiteral("Assemble the report first"));
    fitHeight(paragraph);
    zentra::test::writeScreenshot(paragraph, QStringLiteral("drafting_paragraph_card.png"));
}

// A card made without a backend asks for the one set up in Settings each time it is drawn: a
// server named there later counts at the next draw, and a cleared one takes the card back to
// saying why not.
TEST(DraftingCards, AskForTheSettingsBackendAtEveryDraw) {
    std::shared_ptr<DraftingBackend> current = std::make_shared<UnavailableDraftingBackend>();
    setDraftingBackendProvider([&current] { return current; });
    DraftingCardView card(QStringLiteral("t(38) = 2.10, p = .042"), nullptr);
    showAt(card, 560);
    EXPECT_NE(named<QWidget>(card, "draftingGate"), nullptr);

    current = std::make_shared<FixedBackend>(QStringLiteral("The groups differ."));
    DraftingCardView::redrawAll();
    EXPECT_EQ(named<QWidget>(card, "draftingGate"), nullptr);
    ASSERT_NE(named<QPushButton>(card, "explainButton"), nullptr);
    named<QPushButton>(card, "explainButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.card().loading(); }, 5000));
    EXPECT_EQ(card.card().output(), QStringLiteral("The groups differ."));

    current = std::make_shared<UnavailableDraftingBackend>();
    DraftingCardView::redrawAll();
    EXPECT_NE(named<QWidget>(card, "draftingGate"), nullptr);
    setDraftingBackendProvider({});
}

// An answer of one unbroken run (a hash, a URL) wraps inside the card instead of widening it; the
// card's own text, copied or inserted, stays the model's.
TEST(DraftingCards, AVeryLongWordWrapsInsideTheCard) {
    const QString word(3000, u'x');
    DraftingCardView card(QStringLiteral("t(38) = 2.10"), std::make_shared<FixedBackend>(word));
    showAt(card, 560);
    named<QPushButton>(card, "explainButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return named<QLabel>(card, "draftingAnswer") && !card.card().loading(); }, 5000));
    EXPECT_LE(card.minimumSizeHint().width(), 560);
    EXPECT_LE(named<QLabel>(card, "draftingAnswer")->minimumSizeHint().width(), 560);
    EXPECT_EQ(card.card().output(), word);
}

}  // namespace zentra::drafting_cards_gui_test
