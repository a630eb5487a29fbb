/*
 * Draws the missing-data, imputation and cleaning cards from models their presenters work out of
 * the window's state. Signals from the state are folded into one queued refresh, which compares
 * the new input or model with the one last drawn and swaps in a fresh StudioCard when they differ.
 * For data of 250,000 cells or more, the missing-data summary and the search for duplicate rows go
 * to a background run, guarded by a run token and a flag that asks for another pass. The run works
 * on a shared copy, and its write-back touches the widget after checking that it still exists.
 */
#include "app/screens/missing/missing_data_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/ruled_row.h"
#include "app/screens/data/data_screen_widgets.h"
#include "app/state/studio_state.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace zentra {

namespace {

// A table line: fixed-width cells padded 6 points above and below, with a rule along its
// bottom edge in the studio line colour.
class MissingCardRuledLine final : public RuledRowWidget {
  public:
    // addCell() and finish() cast layout() back to QHBoxLayout without a check, so the layout
    // installed here has to stay of that type.
    explicit MissingCardRuledLine(QWidget* parent) : RuledRowWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(0);
    }
    // Appends a cell to the right of the earlier ones and returns its label so the caller can
    // restyle it, as the coefficient header does with setTertiaryText. Widths are fixed, so rows
    // line up when they are given the same widths in the same order.
    QLabel* addCell(const QString& text, int width, Qt::Alignment alignment, const QFont& font) {
        auto* label = new QLabel(text, this);
        // Cells can hold column names from the data: as plain text, a name with angle brackets is
        // shown as typed instead of being read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        label->setFixedWidth(width);
        label->setAlignment(alignment | Qt::AlignVCenter);
        static_cast<QHBoxLayout*>(layout())->addWidget(label);
        return label;
    }
    // The closing stretch takes the spare width and keeps the cells packed to the left. Call it
    // once, after the last addCell(): a cell added later would land at the right of the stretch.
    void finish() { static_cast<QHBoxLayout*>(layout())->addStretch(1); }
};

// The kit's family draws its digits at one width, so the number columns line up.
QFont missingCardTabularFont(int pixelSize, QFont::Weight weight) {
    return kitFont(pixelSize, weight);
}

// The tiles belong to the grid and the grid to `parent`, so they are deleted along with the card
// that holds them.
QWidget* missingCardTileGrid(const std::vector<TileText>& tiles, QWidget* parent) {
    // Up to four tiles in a row; a narrow card takes them two by two rather than squeezing
    // "4.8%" onto two lines.
    auto* grid = new ReflowGrid(150, 4, 12, parent);
    for (const TileText& tile : tiles) {
        auto* widget = new MetricTile(tile.title, tile.value, tile.detail, tile.symbol, grid);
        widget->setObjectName(QStringLiteral("tile_") + tile.title);
        grid->addItem(widget);
    }
    return grid;
}

// The trailing stretch keeps the pills at the left instead of spreading them over the row.
QWidget* cleaningPillRow(const std::vector<PillText>& pills, const QString& name, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const PillText& pill : pills) {
        auto* widget =
            new StatusPill(pill.text, fixedColor(lineTintColor(pill.tint)), pill.symbol, row);
        // Its width follows the font the style gives it, known only once it is polished.
        widget->ensurePolished();
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return row;
}

QLabel* imputationCaptionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(14, QFont::DemiBold));
    setSecondaryText(label);
    return label;
}

// `box` must not have a layout yet: Qt keeps the first one and ignores a second.
QVBoxLayout* missingCardStack(QWidget* box, int spacing) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Replaces the card in `layout` with a fresh one (the old one goes once control returns to the
// event loop: a click inside it may still be on the stack).
StudioCard* replaceMissingCard(QVBoxLayout* layout, StudioCard* old, const QString& title,
                               const QString& tag, const QString& name, QWidget* parent) {
    // `old` is null on the first build. Hiding the old card and taking it out of the layout at
    // once keeps it from showing beside the new one until deleteLater() takes effect.
    if (old) {
        old->hide();
        layout->removeWidget(old);
        old->deleteLater();
    }
    auto* card = new StudioCard(title, tag, parent);
    card->setObjectName(name);
    layout->addWidget(card);
    return card;
}

QVBoxLayout* missingCardOuterLayout(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

// One redraw per turn of the event loop, however many of the state's signals asked for it: a
// write-back that changes the data, the messages and the results then redraws a card once, and
// each card in an event of its own, so the window answers in between.
template <class Card>
void scheduleCardRefresh(Card* card, bool& posted) {
    // `posted` is held by reference in the queued call, so it has to be a member of `card`. The
    // card is also the call's context object: if it is destroyed first, Qt drops the call and the
    // reference is not used.
    if (posted) return;
    posted = true;
    QMetaObject::invokeMethod(
        card,
        [card, &posted] {
            // Cleared before the refresh, so a signal that arrives while the card is being redrawn
            // queues another turn instead of being swallowed.
            posted = false;
            card->refresh();
        },
        Qt::QueuedConnection);
}

// ---- Missing-data diagnostics ----

MissingDataCard::MissingDataCard(StudioState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("missingDataCard"));
    layout_ = missingCardOuterLayout(this);
    connect(&state_, &StudioState::datasetChanged, this, &MissingDataCard::scheduleRefresh);
    // When this first call starts a background run, card_ stays null and the widget empty until
    // the write-back lands.
    refresh();
}

// Cells above which the diagnostics (the patterns and Little's test over every numeric column)
// are worked out on the thread pool rather than on the GUI thread.
constexpr std::int64_t kBackgroundDiagnosticsCells = 250'000;

void MissingDataCard::scheduleRefresh() { scheduleCardRefresh(this, refreshPosted_); }

// Takes a snapshot of what the diagnostics read and chooses where to work on it. A count of
// 249,999 cells is summarised here and drawn before returning; 250,000 goes to a background run,
// and the card on screen stays until that run lands.
void MissingDataCard::refresh() {
    auto input = MissingDataCardPresenter::input(state_);
    // The log, a role or a text column changed: the numbers, and so the card, are as they were.
    if (shown_ && *shown_ == input) return;
    if (input.cellCount() < kBackgroundDiagnosticsCells) {
        // Worked out in a statement of its own because the next line moves `input` away; inside
        // one call the order of the two arguments would not be fixed.
        MissingDataCardModel model = MissingDataCardPresenter::present(input);
        showModel(std::move(model), std::move(input));
        return;
    }
    // One run at a time; a change made while it works is picked up when it lands.
    if (runToken_ != 0 && state_.isRunActive(runToken_)) {
        // The snapshot just taken is dropped. The write-back calls refresh() again, which takes a
        // new one, so several changes during one run lead to one further pass.
        refreshAgain_ = true;
        return;
    }
    refreshAgain_ = false;
    // The worker and the write-back share this constant copy, which outlives the call. The worker
    // reads nothing else, so the state can change while it counts.
    auto shared = std::make_shared<const MissingDataCardPresenter::MissingDataCardInput>(std::move(input));
    BackgroundRun run;
    run.kind = RunKind::summary;
    run.label = QStringLiteral("Summarising missing values…");
    run.screen = QStringLiteral("missingDataDiagnostics");
    // The card can be destroyed while the run is working; the pointer then turns null and the
    // write-back does nothing.
    QPointer<MissingDataCard> self(this);
    // A returned token of 0 means that no run was started, and the same snapshot is then worked
    // out on the spot below.
    runToken_ = state_.startBackgroundRun(std::move(run), [shared, self](RunControl&) -> RunWriteBack {
        auto model = std::make_shared<MissingDataCardModel>(MissingDataCardPresenter::present(*shared));
        return [self, shared, model] {
            if (!self) return;
            // Cleared before anything else, so that the refresh() two lines down is not stopped by
            // the run that is just ending.
            self->runToken_ = 0;
            self->showModel(std::move(*model), *shared);
            // Reads and clears the flag in one step. If the data ended up as it was, the new input
            // equals shown_ and refresh() returns without another run.
            if (std::exchange(self->refreshAgain_, false)) self->refresh();
        };
    });
    // Another card of this window is working its diagnostics out (a screen being replaced).
    if (runToken_ == 0) showModel(MissingDataCardPresenter::present(*shared), *shared);
}

// Stores the model together with the input it came from, since refresh() compares against shown_
// to decide whether model_ still holds. The card is then rebuilt from top to bottom: tiles,
// per-variable table, patterns, verdict.
void MissingDataCard::showModel(MissingDataCardModel model, MissingDataCardPresenter::MissingDataCardInput input) {
    model_ = std::move(model);
    shown_ = std::move(input);
    card_ = replaceMissingCard(layout_, card_, QStringLiteral("Missing-data diagnostics"),
                               QStringLiteral("Numeric fields"),
                               QStringLiteral("missingDataDiagnostics"), this);
    QVBoxLayout* body = card_->bodyLayout();
    // Without numeric columns the card is this single line, and the other parts of the model are
    // not looked at.
    if (model_.noNumericLine) {
        body->addWidget(evidenceLine(*model_.noNumericLine, card_));
        return;
    }
    auto* stack = new QWidget(card_);
    QVBoxLayout* column = missingCardStack(stack, 14);
    column->addWidget(missingCardTileGrid(model_.tiles, stack));

    auto* perVariable = new StudioCard(QStringLiteral("Per-variable missingness"),
                                       QStringLiteral("Count + %"), stack);
    perVariable->setObjectName(QStringLiteral("perVariableCard"));
    // The line stands in for the table: when it is set, model_.rows is not drawn.
    if (model_.noMissingLine) {
        perVariable->bodyLayout()->addWidget(evidenceLine(*model_.noMissingLine, perVariable));
    } else {
        auto* list = new QWidget(perVariable);
        QVBoxLayout* rows = missingCardStack(list, 0);
        for (const MissingRowText& row : model_.rows) {
            auto* line = new MissingCardRuledLine(list);
            line->setObjectName(QStringLiteral("missingRow_") + row.name);
            line->addCell(row.name, 180, Qt::AlignLeft, kitFont(14, QFont::Medium));
            line->addCell(row.count, 70, Qt::AlignRight, missingCardTabularFont(14, QFont::Normal));
            line->addCell(row.percent, 80, Qt::AlignRight,
                          missingCardTabularFont(14, QFont::Normal));
            line->finish();
            rows->addWidget(line);
        }
        perVariable->bodyLayout()->addWidget(list);
    }
    column->addWidget(perVariable);

    if (model_.showsPatterns) {
        auto* patterns = new StudioCard(QStringLiteral("Missing-data patterns"),
                                        QStringLiteral("✓ present · — missing"), stack);
        patterns->setObjectName(QStringLiteral("patternsCard"));
        auto* list = new QWidget(patterns);
        QVBoxLayout* rows = missingCardStack(list, 4);
        auto* header = new QLabel(model_.patternHeader, list);
        header->setTextFormat(Qt::PlainText);
        header->setFont(kitDigitsFont(12));
        // Many variables make long pattern lines: they are cut at the card's edge, never widen it.
        header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTertiaryText(header);
        rows->addWidget(header);
        for (const PatternRowText& pattern : model_.patterns) {
            auto* line = new QWidget(list);
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* flags = new QLabel(pattern.flags, line);
            flags->setTextFormat(Qt::PlainText);
            flags->setFont(kitDigitsFont(14));
            // Ignored for the same reason as on the header: a flag string for many variables would
            // otherwise set the least width of the whole card.
            flags->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* cases = new QLabel(pattern.cases, line);
            cases->setTextFormat(Qt::PlainText);
            cases->setFont(kitFont(13));
            setSecondaryText(cases);
            // The flags take the room the count leaves (a stretch beside them would take it all).
            layout->addWidget(flags, 1);
            layout->addWidget(cases);
            rows->addWidget(line);
        }
        patterns->bodyLayout()->addWidget(list);
        column->addWidget(patterns);
    }
    if (model_.verdict) {
        auto* verdict = evidenceLine(*model_.verdict, stack);
        verdict->setObjectName(QStringLiteral("mcarVerdict"));
        column->addWidget(verdict);
    }
    body->addWidget(stack);
}

// ---- Imputation results ----

ImputationResultsCard::ImputationResultsCard(StudioState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("imputationResultsCard"));
    layout_ = missingCardOuterLayout(this);
    connect(&state_, &StudioState::screenStateChanged, this, &ImputationResultsCard::scheduleRefresh);
    connect(&state_, &StudioState::messagesChanged, this, &ImputationResultsCard::scheduleRefresh);
    connect(&state_, &StudioState::datasetChanged, this, &ImputationResultsCard::scheduleRefresh);
    refresh();
}

void ImputationResultsCard::scheduleRefresh() { scheduleCardRefresh(this, refreshPosted_); }

void ImputationResultsCard::refresh() {
    // Most of the state's signals (a log line, another screen's choice) leave the card as it is.
    ImputationCardModel model = ImputationCardPresenter::present(state_);
    // The test on card_ makes the first call draw even when the model happens to equal the
    // default-built model_.
    if (card_ && model == model_) return;
    model_ = std::move(model);
    card_ = replaceMissingCard(layout_, card_, QStringLiteral("Imputation"), model_.tag,
                               QStringLiteral("imputationCard"), this);
    // The old button lives in the card that is about to be deleted. undoButton() therefore returns
    // null from here until a new button is made below, and stays null if the model has no undo
    // label.
    undo_ = nullptr;
    auto* stack = new QWidget(card_);
    QVBoxLayout* column = missingCardStack(stack, 12);
    auto* lead = evidenceLine(model_.lead, stack);
    lead->setObjectName(QStringLiteral("imputationLead"));
    column->addWidget(lead);
    if (model_.caption) column->addWidget(imputationCaptionLabel(*model_.caption, stack));
    if (!model_.tiles.empty()) column->addWidget(missingCardTileGrid(model_.tiles, stack));
    if (model_.choosePrompt) column->addWidget(evidenceLine(*model_.choosePrompt, stack));
    if (!model_.coefficients.empty()) {
        auto* table = new StudioCard(QStringLiteral("Pooled coefficients"),
                                     QStringLiteral("Rubin's rules"), stack);
        table->setObjectName(QStringLiteral("pooledCoefficients"));
        auto* list = new QWidget(table);
        QVBoxLayout* rows = missingCardStack(list, 0);
        // Column 0 holds the term and reads from the left; the number columns after it are set
        // against their right edge.
        const auto alignment = [](int column) {
            return column == 0 ? Qt::AlignLeft : Qt::AlignRight;
        };
        auto* header = new MissingCardRuledLine(list);
        // The header takes its widths and alignment from the same sources as the rows below, which
        // is what keeps the columns in line. coefficientWidths needs an entry for each header.
        for (int i = 0; i < ImputationCardPresenter::coefficientHeaders.size(); ++i) {
            setTertiaryText(header->addCell(ImputationCardPresenter::coefficientHeaders[i],
                                            ImputationCardPresenter::coefficientWidths[i],
                                            alignment(i), kitFont(12, QFont::Bold)));
        }
        header->finish();
        rows->addWidget(header);
        for (const PooledCoefficientText& coefficient : model_.coefficients) {
            auto* line = new MissingCardRuledLine(list);
            line->setObjectName(QStringLiteral("coefficient_") + coefficient.term);
            // The order has to match coefficientHeaders, because position i also picks the width.
            // With seven cells, i runs from 0 to 6.
            const QStringList cells{coefficient.term, coefficient.b,  coefficient.se, coefficient.t,
                                    coefficient.p,    coefficient.ci, coefficient.fmi};
            for (int i = 0; i < cells.size(); ++i) {
                line->addCell(cells[i], ImputationCardPresenter::coefficientWidths[i], alignment(i),
                              missingCardTabularFont(14, i == 0 ? QFont::Medium : QFont::Normal));
            }
            line->finish();
            rows->addWidget(line);
        }
        // The columns keep their widths; in a narrow window the table scrolls sideways inside
        // its card instead of widening the screen.
        auto* sideways = new QScrollArea(table);
        sideways->setFrameShape(QFrame::NoFrame);
        sideways->setWidgetResizable(true);
        // The fixed height set below has room for the rows, so there is nothing to scroll
        // vertically.
        sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The viewport, the area and the list are each kept from painting a background, so that
        // the card shows through. The rule for the list names its id, which keeps it off the
        // labels inside.
        sideways->viewport()->setAutoFillBackground(false);
        sideways->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        list->setObjectName(QStringLiteral("pooledCoefficientRows"));
        list->setStyleSheet(QStringLiteral("#pooledCoefficientRows { background: transparent; }"));
        // The scroll area takes over ownership of `list`. Its layout has to be in place before
        // this call, or the list would not show.
        sideways->setWidget(list);
        list->adjustSize();
        // Measured once, so the rows must all be in the list by now. Space for the scroll bar is
        // added whether it shows or not: rows of 150 points and a bar of 15 give 165, and a bar
        // that appears does not cover the last row.
        sideways->setFixedHeight(list->sizeHint().height() +
                                 sideways->horizontalScrollBar()->sizeHint().height());
        sideways->setMinimumWidth(0);
        table->bodyLayout()->addWidget(sideways);
        column->addWidget(table);
    }
    if (model_.exploratoryLine) column->addWidget(evidenceLine(*model_.exploratoryLine, stack));
    if (model_.undoLabel) {
        undo_ = borderedButton(*model_.undoLabel, QStringLiteral("arrow.uturn.backward"), stack);
        undo_->setObjectName(QStringLiteral("imputationUndo"));
        undo_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // The click goes to the state alone. Its signals queue a refresh, so the card holding this
        // button is not replaced while the click is still being handled.
        connect(undo_, &QPushButton::clicked, this, [this] { state_.undoLastDataChange(); });
        column->addWidget(undo_, 0, Qt::AlignLeft);
    }
    card_->bodyLayout()->addWidget(stack);
}

// ---- Cleaning results ----

DataCleaningResultsCard::DataCleaningResultsCard(StudioState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("cleaningResultsCard"));
    layout_ = missingCardOuterLayout(this);
    connect(&state_, &StudioState::screenStateChanged, this, &DataCleaningResultsCard::scheduleRefresh);
    connect(&state_, &StudioState::messagesChanged, this, &DataCleaningResultsCard::scheduleRefresh);
    connect(&state_, &StudioState::datasetChanged, this, &DataCleaningResultsCard::scheduleRefresh);
    refresh();
}

// Brings duplicates_ up to date with the current cells. duplicatesOf_ is the copy the report was
// made from; while it matches, signals that leave the cells alone cost a comparison and not a new
// search.
void DataCleaningResultsCard::findDuplicates() {
    const ImportedDataset& data = state_.dataset();
    if (duplicatesOf_ && CleaningCardPresenter::sameCells(*duplicatesOf_, data)) return;
    if (runToken_ != 0 && state_.isRunActive(runToken_)) {
        // The run in progress is looking at older cells. Its write-back sees this flag and has the
        // search done again.
        findAgain_ = true;
        duplicates_.reset();  // the report in hand is for other cells
        return;
    }
    findAgain_ = false;
    // The copy is needed for small data too, as it is kept for the next comparison. A background
    // run reads it instead of the state, which may change in the meantime.
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    // Rows times columns: 10,000 rows of 20 columns make 200,000 cells and are searched here,
    // while 12,500 rows make 250,000 and go to the background.
    if (data.rowCount() * data.columnCount() < kBackgroundDiagnosticsCells) {
        // The search comes before the move, which leaves `copy` null.
        duplicates_ = CleaningCardPresenter::duplicateRows(*copy);
        duplicatesOf_ = std::move(copy);
        return;
    }
    // The card is presented without a report while the run works, instead of with one for other
    // cells.
    duplicates_.reset();
    BackgroundRun run;
    run.kind = RunKind::summary;
    run.label = QStringLiteral("Looking for duplicate rows…");
    run.screen = QStringLiteral("duplicateRows");
    QPointer<DataCleaningResultsCard> self(this);
    runToken_ = state_.startBackgroundRun(std::move(run), [copy, self](RunControl&) -> RunWriteBack {
        auto report = std::make_shared<DuplicateReport>(CleaningCardPresenter::duplicateRows(*copy));
        return [self, copy, report] {
            if (!self) return;
            self->runToken_ = 0;
            self->duplicatesOf_ = copy;
            self->duplicates_ = *report;
            // The report that just landed is already out of date. Dropping duplicatesOf_ makes the
            // refresh() below search again, and findDuplicates() replaces or clears the old report
            // before the card is drawn.
            if (std::exchange(self->findAgain_, false)) self->duplicatesOf_.reset();
            self->refresh();
        };
    });
    // Another card of this window is looking already (a screen being replaced): look here.
    if (runToken_ == 0) {
        duplicates_ = CleaningCardPresenter::duplicateRows(*copy);
        duplicatesOf_ = std::move(copy);
    }
}

void DataCleaningResultsCard::scheduleRefresh() { scheduleCardRefresh(this, refreshPosted_); }

void DataCleaningResultsCard::refresh() {
    // Goes first because the presenter reads duplicates_. The write-back of a run calls refresh()
    // again; the cells then match duplicatesOf_, so no further run starts and the cycle ends.
    findDuplicates();
    CleaningCardModel model = CleaningCardPresenter::present(state_, duplicates_);
    // As on the imputation card, card_ is tested so that the first call draws whatever the model
    // holds.
    if (card_ && model == model_) return;
    model_ = std::move(model);
    card_ = replaceMissingCard(layout_, card_, QStringLiteral("Cleaning"), model_.tag,
                               QStringLiteral("cleaningCard"), this);
    if (model_.noNumericLine) {
        card_->bodyLayout()->addWidget(evidenceLine(*model_.noNumericLine, card_));
        return;
    }
    auto* stack = new QWidget(card_);
    QVBoxLayout* column = missingCardStack(stack, 12);
    if (!model_.rangePills.empty())
        column->addWidget(cleaningPillRow(model_.rangePills, QStringLiteral("rangePills"), stack));
    if (!model_.outlierPills.empty())
        column->addWidget(
            cleaningPillRow(model_.outlierPills, QStringLiteral("outlierPills"), stack));
    if (model_.duplicates) column->addWidget(evidenceLine(*model_.duplicates, stack));
    if (model_.messageLine) column->addWidget(evidenceLine(*model_.messageLine, stack));
    card_->bodyLayout()->addWidget(stack);
}

}  // namespace zentra
