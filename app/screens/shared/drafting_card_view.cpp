/*
 * Shows the state of a DraftingCard as a framed card, either explaining one result or drafting a
 * results paragraph from several findings. Clicks go to the DraftingCard, whose changed signal
 * leads to rebuild(), which throws the body away and builds it again from the current state. The
 * widgets therefore hold no state of their own, and the view needs no code to keep them in step.
 * The paragraph form reaches the rest of the program through its hooks, which may be empty and are
 * tested before use.
 */
#include "app/screens/shared/drafting_card_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

bool isParagraph(const DraftingCard& card) { return card.kind() == DraftingCard::Kind::resultsParagraph; }

// Wraps by default; the progress and thank-you texts switch wrapping off because they sit in a row
// beside other widgets.
QLabel* smallText(const QString& text, int size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(kitFont(size));
    setSecondaryText(label);
    return label;
}

QPushButton* smallButton(const QString& text, const QString& symbol, bool prominent, QWidget* parent) {
    QPushButton* button = prominent ? prominentButton(text, symbol, parent) : borderedButton(text, symbol, parent);
    button->setFont(kitFont(12, prominent ? QFont::DemiBold : QFont::Normal));
    return button;
}

// A model's answer can hold one very long "word" (a run of letters, a URL, a hash): a label
// never breaks inside a word, so such a run would widen the card and the page. An invisible break
// chance every few characters inside long runs lets it wrap; the answer itself is not changed.
QString draftingDisplayText(const QString& text) {
    // A run of 60 letters gets a break chance after the 24th and the 48th: at the 25th letter the
    // count is 24, so the break goes in first, the count restarts and that letter counts as 1.
    // White space also restarts the count, so ordinary words are untouched. A break is not put
    // before a low surrogate, since that would split one character into two broken halves.
    constexpr int kLongestUnbrokenRun = 24;
    QString shown;
    shown.reserve(text.size() + text.size() / kLongestUnbrokenRun);
    int run = 0;
    for (const QChar ch : text) {
        if (ch.isSpace()) {
            run = 0;
        } else if (run == kLongestUnbrokenRun && !ch.isLowSurrogate()) {
            shown += QChar(0x200B);
            run = 0;
        }
        shown += ch;
        if (!ch.isSpace()) ++run;
    }
    return shown;
}

}  // namespace

// Handed to the insert hook together with the draft, as a separate argument, so the text of the
// draft itself does not contain it.
QString DraftingCardView::attribution() {
    return QStringLiteral("Drafted with Veritrace Intelligence on this computer; reviewed by the author.");
}

// Rebuilds the visible cards in all windows, for changes that no DraftingCard signals, such as
// whether a draft can be inserted now. Hidden cards are skipped and keep their old body until
// their own next rebuild.
void DraftingCardView::redrawAll() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<DraftingCardView*> views = top->findChildren<DraftingCardView*>();
        // findChildren() looks only below a widget, so a card that is itself a top-level window
        // has to be added separately.
        if (auto* alone = qobject_cast<DraftingCardView*>(top)) views << alone;
        for (DraftingCardView* view : views)
            if (view->isVisible()) view->rebuild();
    }
}

DraftingCardView::DraftingCardView(const QString& summary, std::shared_ptr<DraftingBackend> backend, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("explanationCard"));
    card_ = new DraftingCard(DraftingCard::Kind::explanation, std::move(backend), this);
    // Set before the signal is connected: rebuild() needs frame_, which does not exist yet at this
    // point. The first body comes from the direct call at the end.
    card_->setSummary(summary);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new StudioCard(QStringLiteral("Veritrace Intelligence"), QStringLiteral("On this computer · private"), this);
    layout->addWidget(frame_);
    connect(card_, &DraftingCard::changed, this, &DraftingCardView::rebuild);
    rebuild();
}

// The hooks are stored before the first rebuild(), which already asks them for the number of
// findings. No summary is set here, because draft() is given the current summaries on each call.
DraftingCardView::DraftingCardView(ParagraphHooks hooks, std::shared_ptr<DraftingBackend> backend, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("paragraphCard"));
    card_ = new DraftingCard(DraftingCard::Kind::resultsParagraph, std::move(backend), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new StudioCard(QStringLiteral("Veritrace Intelligence"), QStringLiteral("Draft · on this computer"), this);
    layout->addWidget(frame_);
    connect(card_, &DraftingCard::changed, this, &DraftingCardView::rebuild);
    rebuild();
}

// Builds the whole body again from the card's state. It needs card_ and frame_, so the
// constructors call it last. On the first call content_ is null and the delete does nothing.
void DraftingCardView::rebuild() {
    delete content_;
    content_ = new QWidget(frame_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // A reason means that drafting cannot run now. The explanation then takes the place of the
    // whole working area, including an answer that was already there.
    const QString reason = card_->unavailableReason();
    if (!reason.isEmpty()) {
        auto* gate = new EvidenceLine(QStringLiteral("sparkles"), QStringLiteral("Veritrace Intelligence needs a language model"),
                                      reason, fixedColor(QColor(142, 142, 147)), std::nullopt, content_);
        gate->setObjectName(QStringLiteral("draftingGate"));
        column->addWidget(gate);
    } else {
        column->addWidget(buildWorking(content_));
    }
    frame_->bodyLayout()->addWidget(content_);
}

// Lays out the body from three facts: loading, output and error. Loading shows the progress row,
// with the partial answer below it once text arrives. Idle without output shows the start button.
// Idle with output shows the answer, the refinements and the actions. The canceled note and the
// error line are added independently, so a run stopped halfway shows "Canceled." above the text
// received so far, and an error can stand below an answer.
QWidget* DraftingCardView::buildWorking(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    DraftingCard& c = *card_;
    const bool paragraph = isParagraph(c);

    if (c.loading()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* busy = new QProgressBar(box);
        // An empty range makes the bar show a moving busy state, as the length of the answer is
        // not known ahead.
        busy->setRange(0, 0);
        busy->setFixedSize(60, 6);
        busy->setTextVisible(false);
        row->addWidget(busy);
        const QString waiting = paragraph ? QStringLiteral("Drafting on this computer…") : QStringLiteral("Thinking on this computer…");
        // The wording changes from waiting to writing as soon as the first text has arrived.
        auto* label = smallText(c.output().isEmpty() ? waiting : QStringLiteral("Writing…"), 12, box);
        label->setObjectName(QStringLiteral("draftingProgress"));
        label->setWordWrap(false);
        row->addWidget(label);
        QPushButton* cancel = smallButton(QStringLiteral("Cancel"), QString(), false, box);
        cancel->setObjectName(QStringLiteral("cancelDrafting"));
        connect(cancel, &QPushButton::clicked, this, [this] { card_->cancel(); });
        row->addWidget(cancel);
        row->addStretch(1);
        column->addLayout(row);
    } else if (c.output().isEmpty()) {
        // The count is the one at this rebuild. The click below asks the hook again, so the draft
        // uses the findings staged at that moment.
        const QString label = paragraph ? QStringLiteral("Draft a results summary from %1 finding(s)")
                                              .arg(hooks_.summaries ? hooks_.summaries().size() : 0)
                                        : QStringLiteral("Explain this result in plain language");
        QPushButton* start = smallButton(label, QStringLiteral("sparkles"), true, box);
        start->setObjectName(paragraph ? QStringLiteral("draftButton") : QStringLiteral("explainButton"));
        // `paragraph` is captured by value because it is a local that is gone by the time of the
        // click; the card is reached through the view.
        connect(start, &QPushButton::clicked, this, [this, paragraph] {
            if (paragraph) card_->draft(hooks_.summaries ? hooks_.summaries() : QStringList());
            else card_->generate();
        });
        auto* row = new QHBoxLayout();
        row->addWidget(start);
        row->addStretch(1);
        column->addLayout(row);
    }
    // Held back while loading, so a new run does not show the note of an earlier one.
    if (c.canceled() && !c.loading()) column->addWidget(smallText(QStringLiteral("Canceled."), 12, box));
    if (!c.output().isEmpty()) {
        // Only the label gets the break chances. Inserting and copying read card_->output(), so
        // they pass on the answer without them.
        auto* answer = new QLabel(draftingDisplayText(c.output()), box);
        answer->setObjectName(QStringLiteral("draftingAnswer"));
        // Without this a label guesses the format, and an answer that looks like HTML would be
        // rendered instead of shown as written.
        answer->setTextFormat(Qt::PlainText);
        answer->setWordWrap(true);
        answer->setFont(kitFont(13));
        answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(answer);
    }
    // Refining and the other actions need a finished text, so they stay away while an answer is
    // still being written.
    if (!c.output().isEmpty() && !c.loading()) {
        auto* refine = new QHBoxLayout();
        refine->setSpacing(6);
        auto* caption = new QLabel(QStringLiteral("Refine:"), box);
        caption->setFont(kitFont(11, QFont::DemiBold));
        setTertiaryText(caption);
        refine->addWidget(caption);
        for (DraftingRefinement r : DraftingService::allRefinements) {
            QPushButton* button = smallButton(DraftingService::refinementTitle(r), QString(), false, box);
            button->setObjectName(QStringLiteral("refine_") + DraftingService::refinementTitle(r));
            // The refinement goes along with a new request; a paragraph also sends the current
            // summaries again, so findings staged since the last draft are included.
            connect(button, &QPushButton::clicked, this, [this, r, paragraph] {
                if (paragraph) card_->draft(hooks_.summaries ? hooks_.summaries() : QStringList(), r);
                else card_->generate(r);
            });
            refine->addWidget(button);
        }
        refine->addStretch(1);
        column->addLayout(refine);

        auto* actions = new QHBoxLayout();
        actions->setSpacing(paragraph ? 8 : 12);
        if (paragraph) {
            QPushButton* insert = smallButton(QStringLiteral("Insert into report"), QStringLiteral("doc.append"), true, box);
            insert->setObjectName(QStringLiteral("insertIntoReport"));
            // Asked once per rebuild, not at the click. A missing hook counts as "cannot insert",
            // and redrawAll() brings the button up to date after a change elsewhere.
            const bool canInsert = hooks_.canInsert && hooks_.canInsert();
            insert->setEnabled(canInsert);
            if (!canInsert) insert->setToolTip(QStringLiteral("Assemble the report first"));
            connect(insert, &QPushButton::clicked, this, [this] {
                if (hooks_.insert) hooks_.insert(card_->output(), attribution());
            });
            actions->addWidget(insert);
        }
        QPushButton* again = smallButton(QStringLiteral("Regenerate"), QStringLiteral("arrow.clockwise"), false, box);
        again->setObjectName(QStringLiteral("regenerate"));
        // Asks again without a refinement, so the request is the same kind as the first one.
        connect(again, &QPushButton::clicked, this, [this, paragraph] {
            if (paragraph) card_->draft(hooks_.summaries ? hooks_.summaries() : QStringList());
            else card_->generate();
        });
        actions->addWidget(again);
        if (paragraph) {
            QPushButton* copy = smallButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), false, box);
            copy->setObjectName(QStringLiteral("copyDraft"));
            connect(copy, &QPushButton::clicked, this, [this] {
                if (hooks_.copy) hooks_.copy(card_->output());
            });
            actions->addWidget(copy);
        }
        // Once the card reports thanks, the note takes the place of the question and both vote
        // buttons.
        if (c.thanked()) {
            auto* thanks = smallText(QStringLiteral("Thanks for the feedback."), 11, box);
            thanks->setObjectName(QStringLiteral("thanks"));
            thanks->setWordWrap(false);
            actions->addWidget(thanks);
        } else {
            auto* helpful = new QLabel(QStringLiteral("Helpful?"), box);
            helpful->setFont(kitFont(11, QFont::DemiBold));
            setTertiaryText(helpful);
            actions->addWidget(helpful);
            for (const bool up : {true, false}) {
                auto* vote = new QToolButton(box);
                vote->setObjectName(up ? QStringLiteral("helpful") : QStringLiteral("notHelpful"));
                vote->setAutoRaise(true);
                // The icon is drawn in the palette colour of this moment and changes only with the
                // next rebuild.
                vote->setIcon(symbolIcon(up ? QStringLiteral("hand.thumbsup") : QStringLiteral("hand.thumbsdown"),
                                         palette().color(QPalette::PlaceholderText)));
                vote->setAccessibleName(up ? QStringLiteral("Rate this response helpful")
                                           : QStringLiteral("Rate this response not helpful"));
                // The buttons show only an icon, so the accessible name doubles as the visible
                // hint.
                vote->setToolTip(vote->accessibleName());
                connect(vote, &QToolButton::clicked, this, [this, up] { card_->rate(up); });
                actions->addWidget(vote);
            }
        }
        actions->addStretch(1);
        column->addLayout(actions);
    }
    // The heading names the task that failed and the detail carries the card's own message. The
    // start button or the earlier answer stays above it, so the user can try again from here.
    if (c.errorText()) {
        auto* error = new EvidenceLine(QStringLiteral("exclamationmark.triangle"),
                                       paragraph ? QStringLiteral("Could not draft") : QStringLiteral("Could not generate"),
                                       *c.errorText(), fixedColor(Palette::cautionOrange()), std::nullopt, box);
        error->setObjectName(QStringLiteral("draftingError"));
        column->addWidget(error);
    }
    // Only a server on this computer is ever used, so this holds whenever the card can answer.
    column->addWidget(smallText(
        paragraph ? QStringLiteral("Synthesizes your staged findings into a plain-language Results paragraph with the "
                                   "language model on this computer: nothing is uploaded. Review before use: it narrates "
                                   "your numbers, it does not compute them.")
                  : QStringLiteral("Runs on this computer with your language-model server: nothing is uploaded. The model "
                                   "only explains your already-validated result; it never computes statistics."),
        11, box));
    return box;
}

}  // namespace zentra
