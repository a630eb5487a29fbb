#include "app/screens/data_quality/missing_data_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/ruled_row.h"
#include "app/kit/tab_order.h"
#include "app/kit/wrap_row.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/screens/data_quality/missing_pattern_grid.h"
#include "app/state/studio_state.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace zentra {

namespace {

// A table line: fixed-width cells padded 6 points above and below, with a rule along its
// bottom edge in the studio line colour.
class MissingCardRuledLine final : public RuledRowWidget {
  public:
    explicit MissingCardRuledLine(QWidget* parent) : RuledRowWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(0);
    }
    QLabel* addCell(const QString& text, int width, Qt::Alignment alignment, const QFont& font) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        label->setFixedWidth(width);
        label->setAlignment(alignment | Qt::AlignVCenter);
        static_cast<QHBoxLayout*>(layout())->addWidget(label);
        return label;
    }
    void finish() { static_cast<QHBoxLayout*>(layout())->addStretch(1); }
};

// The kit's family draws its digits at one width, so the number columns line up.
QFont missingCardTabularFont(int pixelSize, QFont::Weight weight) {
    return kitFont(pixelSize, weight);
}

// The pooled coefficients: Term, b, SE, t, p, 95% CI and FMI on one line each where the card
// is wide enough for their columns; in a narrower card each coefficient takes two lines (Term,
// b, SE, t over p, 95% CI, FMI), the term in the room the numbers leave, so the table fits
// the card instead of scrolling sideways.
class PooledCoefficientTable final : public QWidget {
  public:
    // The lines are placed by hand rather than by a layout: a parent layout asks a widget with
    // a layout of its own that layout's height, which knows nothing of the two arrangements.
    explicit PooledCoefficientTable(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // One line of cells (the header first), in the order of the presenter's headers.
    RuledRowWidget* addLine(const QStringList& cells, const QFont& termFont, const QFont& font, bool header) {
        Line line;
        line.row = new RuledRowWidget(this);
        line.grid = new QGridLayout(line.row);
        line.grid->setContentsMargins(0, lineMargin, 0, lineMargin);
        line.grid->setHorizontalSpacing(0);
        line.grid->setVerticalSpacing(lineSpacing);
        for (qsizetype i = 0; i < cells.size() && i < columnCount; ++i) {
            auto* label = new QLabel(cells[i], line.row);
            label->setTextFormat(Qt::PlainText);
            label->setFont(i == 0 ? termFont : font);
            label->setAlignment((i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            if (header) setTertiaryText(label);
            line.cells[static_cast<std::size_t>(i)] = label;
        }
        line.term = cells.value(0);
        lines_.push_back(line);
        place(lines_.back(), twoLines_);
        updateGeometry();
        return line.row;
    }

    QSize sizeHint() const override { return {oneLineWidth(), heightForWidth(oneLineWidth())}; }
    QSize minimumSizeHint() const override { return {twoLineFixedWidth() + minimumTermWidth, heightForWidth(0)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const bool two = width < oneLineWidth();
        int height = 0;
        for (const Line& line : lines_) height += lineHeight(line, two);
        return height;
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        const int width = event->size().width();
        const bool two = width < oneLineWidth();
        if (two != twoLines_) {
            twoLines_ = two;
            for (Line& line : lines_) place(line, two);
            updateGeometry();
        }
        if (two) fitTerms(width);
        int y = 0;
        for (const Line& line : lines_) {
            const int height = lineHeight(line, two);
            line.row->setGeometry(0, y, width, height);
            y += height;
        }
        QWidget::resizeEvent(event);
    }

  private:
    static constexpr int columnCount = 7;
    static constexpr int lineMargin = 6;
    static constexpr int lineSpacing = 4;
    static constexpr int minimumTermWidth = 60;
    struct Line {
        RuledRowWidget* row = nullptr;
        QGridLayout* grid = nullptr;
        std::array<QLabel*, columnCount> cells{};
        QString term;
    };

    static int lineHeight(const Line& line, bool two) {
        int cell = 0;
        for (const QLabel* label : line.cells)
            if (label) cell = std::max(cell, label->sizeHint().height());
        return 2 * lineMargin + (two ? 2 * cell + lineSpacing : cell);
    }
    static int widthOf(int column) { return ImputationCardPresenter::coefficientWidths[column]; }
    static int oneLineWidth() {
        int sum = 0;
        for (int c = 0; c < columnCount; ++c) sum += widthOf(c);
        return sum;
    }
    // The number columns of the two-line arrangement: b over p, SE over 95% CI, t over FMI.
    static int pairedWidth(int column) { return std::max(widthOf(column), widthOf(column + 3)); }
    static int twoLineFixedWidth() { return pairedWidth(1) + pairedWidth(2) + pairedWidth(3); }

    void place(Line& line, bool two) {
        for (QLabel* cell : line.cells)
            if (cell) line.grid->removeWidget(cell);
        for (int c = 0; c <= columnCount; ++c) line.grid->setColumnStretch(c, 0);
        for (int c = 0; c < columnCount; ++c) {
            QLabel* cell = line.cells[static_cast<std::size_t>(c)];
            if (!cell) continue;
            if (!two) {
                cell->setFixedWidth(widthOf(c));
                line.grid->addWidget(cell, 0, c);
            } else if (c == 0) {
                line.grid->addWidget(cell, 0, 0);
            } else {
                const int paired = c <= 3 ? c : c - 3;
                cell->setFixedWidth(pairedWidth(paired));
                line.grid->addWidget(cell, c <= 3 ? 0 : 1, paired);
            }
        }
        if (line.cells[0]) {
            line.cells[0]->setText(line.term);
            line.cells[0]->setToolTip(QString());
            if (!two) line.cells[0]->setFixedWidth(widthOf(0));
        }
        // The room left over goes after the last column, as in the one-line table.
        line.grid->setColumnStretch(two ? 4 : columnCount, 1);
    }

    // The term takes the room the number columns leave; a name longer than that is shortened,
    // with the whole name as its tooltip.
    void fitTerms(int width) {
        const int room = std::max(minimumTermWidth, width - twoLineFixedWidth());
        for (Line& line : lines_) {
            QLabel* term = line.cells[0];
            if (!term) continue;
            term->setFixedWidth(room);
            const QString shown = elidedName(term->fontMetrics(), line.term, room - 1);
            term->setText(shown);
            term->setToolTip(shown == line.term ? QString() : line.term);
        }
    }

    std::vector<Line> lines_;
    bool twoLines_ = false;
};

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

// The pills of one line of findings; a narrow card wraps them onto further lines rather than
// cutting their texts short.
QWidget* cleaningPillRow(const std::vector<PillText>& pills, const QString& name, QWidget* parent) {
    auto* row = new WrapRow(12, parent);
    row->setObjectName(name);
    for (const PillText& pill : pills) {
        auto* widget =
            new StatusPill(pill.text, fixedColor(lineTintColor(pill.tint)), pill.symbol, row);
        // Its width follows the font the style gives it, known only once it is polished.
        widget->ensurePolished();
        row->add(widget);
    }
    return row;
}

QLabel* imputationCaptionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(wrappableText(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(14, QFont::DemiBold));
    setSecondaryText(label);
    return label;
}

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
    if (posted) return;
    posted = true;
    QMetaObject::invokeMethod(
        card,
        [card, &posted] {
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
    refresh();
}

// Cells above which the diagnostics (the patterns and Little's test over every numeric column)
// are worked out on the thread pool rather than on the GUI thread.
constexpr std::int64_t kBackgroundDiagnosticsCells = 250'000;

void MissingDataCard::scheduleRefresh() { scheduleCardRefresh(this, refreshPosted_); }

void MissingDataCard::refresh() {
    auto input = MissingDataCardPresenter::input(state_);
    // The log, a role or a text column changed: the numbers, and so the card, are as they were.
    if (shown_ && *shown_ == input) return;
    if (input.cellCount() < kBackgroundDiagnosticsCells) {
        MissingDataCardModel model = MissingDataCardPresenter::present(input);
        showModel(std::move(model), std::move(input));
        return;
    }
    // One run at a time; a change made while it works is picked up when it lands.
    if (runToken_ != 0 && state_.isRunActive(runToken_)) {
        refreshAgain_ = true;
        return;
    }
    refreshAgain_ = false;
    auto shared = std::make_shared<const MissingDataCardPresenter::MissingDataCardInput>(std::move(input));
    BackgroundRun run;
    run.kind = RunKind::summary;
    run.label = QStringLiteral("Summarising missing values…");
    run.screen = QStringLiteral("missingDataDiagnostics");
    QPointer<MissingDataCard> self(this);
    runToken_ = state_.startBackgroundRun(std::move(run), [shared, self](RunControl&) -> RunWriteBack {
        auto model = std::make_shared<MissingDataCardModel>(MissingDataCardPresenter::present(*shared));
        return [self, shared, model] {
            if (!self) return;
            self->runToken_ = 0;
            self->showModel(std::move(*model), *shared);
            if (std::exchange(self->refreshAgain_, false)) self->refresh();
        };
    });
    // Another card of this window is working its diagnostics out (a screen being replaced).
    if (runToken_ == 0) showModel(MissingDataCardPresenter::present(*shared), *shared);
}

void MissingDataCard::showModel(MissingDataCardModel model, MissingDataCardPresenter::MissingDataCardInput input) {
    model_ = std::move(model);
    shown_ = std::move(input);
    card_ = replaceMissingCard(layout_, card_, QStringLiteral("Missing-data diagnostics"),
                               QStringLiteral("Numeric fields"),
                               QStringLiteral("missingDataDiagnostics"), this);
    QVBoxLayout* body = card_->bodyLayout();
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
    if (model_.noMissingLine) {
        perVariable->bodyLayout()->addWidget(evidenceLine(*model_.noMissingLine, perVariable));
    } else {
        auto* list = new QWidget(perVariable);
        QVBoxLayout* rows = missingCardStack(list, 0);
        for (const MissingRowText& row : model_.rows) {
            auto* line = new MissingCardRuledLine(list);
            line->setObjectName(QStringLiteral("missingRow_") + row.name);
            showElidedName(line->addCell(QString(), 180, Qt::AlignLeft, kitFont(14, QFont::Medium)), row.name, 180);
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
        auto* list = new MissingPatternGrid(model_, patterns);
        patterns->bodyLayout()->addWidget(list);
        column->addWidget(patterns);
    }
    if (model_.verdict) {
        auto* verdict = evidenceLine(*model_.verdict, stack);
        verdict->setObjectName(QStringLiteral("mcarVerdict"));
        column->addWidget(verdict);
    }
    body->addWidget(stack);
    // The rebuilt controls would otherwise be reached last by Tab.
    TabOrder::follow(this);
}

// ---- Imputation results ----

ImputationResultsCard::ImputationResultsCard(StudioState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("imputationResultsCard"));
    layout_ = missingCardOuterLayout(this);
    connect(&state_, &StudioState::imputationChanged, this, &ImputationResultsCard::scheduleRefresh);
    connect(&state_, &StudioState::messagesChanged, this, &ImputationResultsCard::scheduleRefresh);
    connect(&state_, &StudioState::datasetChanged, this, &ImputationResultsCard::scheduleRefresh);
    refresh();
}

void ImputationResultsCard::scheduleRefresh() { scheduleCardRefresh(this, refreshPosted_); }

void ImputationResultsCard::refresh() {
    // Most of the state's signals (a log line, another screen's choice) leave the card as it is.
    ImputationCardModel model = ImputationCardPresenter::present(state_);
    if (card_ && model == model_) return;
    model_ = std::move(model);
    card_ = replaceMissingCard(layout_, card_, QStringLiteral("Imputation"), model_.tag,
                               QStringLiteral("imputationCard"), this);
    undo_ = nullptr;
    auto* stack = new QWidget(card_);
    QVBoxLayout* column = missingCardStack(stack, 12);
    auto* lead = evidenceLine(model_.lead, stack);
    lead->setObjectName(QStringLiteral("imputationLead"));
    column->addWidget(lead);
    if (model_.caption) column->addWidget(imputationCaptionLabel(*model_.caption, stack));
    if (!model_.tiles.empty()) column->addWidget(missingCardTileGrid(model_.tiles, stack));
    if (model_.choosePrompt) column->addWidget(evidenceLine(*model_.choosePrompt, stack));
    if (model_.refusal) column->addWidget(evidenceLine(*model_.refusal, stack));
    if (!model_.coefficients.empty()) {
        auto* table = new StudioCard(QStringLiteral("Pooled coefficients"),
                                     QStringLiteral("Rubin's rules"), stack);
        table->setObjectName(QStringLiteral("pooledCoefficients"));
        auto* rows = new PooledCoefficientTable(table);
        rows->setObjectName(QStringLiteral("pooledCoefficientRows"));
        rows->addLine(ImputationCardPresenter::coefficientHeaders, kitFont(12, QFont::Bold),
                      kitFont(12, QFont::Bold), true);
        for (const PooledCoefficientText& coefficient : model_.coefficients) {
            const QStringList cells{coefficient.term, coefficient.b,  coefficient.se, coefficient.t,
                                    coefficient.p,    coefficient.ci, coefficient.fmi};
            rows->addLine(cells, missingCardTabularFont(14, QFont::Medium),
                          missingCardTabularFont(14, QFont::Normal), false)
                ->setObjectName(QStringLiteral("coefficient_") + coefficient.term);
        }
        table->bodyLayout()->addWidget(rows);
        column->addWidget(table);
    }
    if (model_.exploratoryLine) column->addWidget(evidenceLine(*model_.exploratoryLine, stack));
    if (model_.undoLabel) {
        undo_ = borderedButton(*model_.undoLabel, QStringLiteral("arrow.uturn.backward"), stack);
        undo_->setObjectName(QStringLiteral("imputationUndo"));
        undo_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(undo_, &QPushButton::clicked, this, [this] { state_.undoLastDataChange(); });
        column->addWidget(undo_, 0, Qt::AlignLeft);
    }
    card_->bodyLayout()->addWidget(stack);
    // The rebuilt controls would otherwise be reached last by Tab.
    TabOrder::follow(this);
}

// ---- Cleaning results ----

DataCleaningResultsCard::DataCleaningResultsCard(StudioState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("cleaningResultsCard"));
    layout_ = missingCardOuterLayout(this);
    connect(&state_, &StudioState::cleaningChanged, this, &DataCleaningResultsCard::scheduleRefresh);
    connect(&state_, &StudioState::messagesChanged, this, &DataCleaningResultsCard::scheduleRefresh);
    connect(&state_, &StudioState::datasetChanged, this, &DataCleaningResultsCard::scheduleRefresh);
    refresh();
}

void DataCleaningResultsCard::findDuplicates() {
    const ImportedDataset& data = state_.dataset();
    if (duplicatesOf_ && CleaningCardPresenter::sameCells(*duplicatesOf_, data)) return;
    if (runToken_ != 0 && state_.isRunActive(runToken_)) {
        findAgain_ = true;
        duplicates_.reset();  // the report in hand is for other cells
        return;
    }
    findAgain_ = false;
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    if (data.rowCount() * data.columnCount() < kBackgroundDiagnosticsCells) {
        duplicates_ = CleaningCardPresenter::duplicateRows(*copy);
        duplicatesOf_ = std::move(copy);
        return;
    }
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
    findDuplicates();
    CleaningCardModel model = CleaningCardPresenter::present(state_, duplicates_);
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
    // The rebuilt controls would otherwise be reached last by Tab.
    TabOrder::follow(this);
}

}  // namespace zentra
