/*
 * Shows one comparison of means at a time, as a results page and a setup form that are both
 * rebuilt from StudioState. A control writes a state field; the state's signals reach bindToState,
 * which rebuilds a widget when its list of inputs differs from the last one. The results side
 * requests its fits before that comparison, and CompareMeansPresenter then supplies tabs, tiles,
 * cards and the report item. watchChoices in the form clears the run flag and the assumption
 * findings when a watched choice moves.
 */
#include "app/screens/compare_means/compare_means_screen.h"

#include "app/kit/assumption_checks_view.h"
#include "app/kit/bayes_factor_line.h"
#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/result_actions.h"
#include "app/kit/ruled_row.h"
#include "app/kit/setup_form.h"
#include "app/kit/symbol_icons.h"
#include "app/report/report_clipboard.h"
#include "app/screens/shared/relationship_kit.h"
#include "app/state/command_bus.h"
#include "app/state/screens/compare_means_presenter.h"
#include "app/state/studio_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace zentra {

namespace {

ColorSource tintOf(CmTint tint) {
    return fixedColor(tint == CmTint::orange ? Palette::cautionOrange() : Palette::veritraceBlue());
}

// The inputs of the screen and the panel besides the data set: the screen-state signal fires for
// every screen's fields, so both rebuild only when one of these moved.
QStringList inputsOf(const StudioState& state) {
    // A QSet has no fixed iteration order. Sorting makes equal sets give equal text; without it
    // the same covariates could look like a change and cause a rebuild.
    QStringList covariates(state.cmAncovaCovariates().begin(), state.cmAncovaCovariates().end());
    covariates.sort();
    // Positions matter: setupInputsOf removes entries 7 and 8 by index. Add new inputs at the end,
    // or move those indexes with them. A choice the page shows but this list lacks would not cause
    // a redraw.
    return {rawValue(state.cmTest()), state.cmOutcome(), state.cmGrouping(), state.cmGroup1(), state.cmGroup2(),
            rawValue(state.cmTestType()), QString::number(state.cmConfidence()), state.cmHasRun() ? "1" : "0",
            state.cmResultTab(), state.cmPairBefore(), state.cmPairAfter(), state.cmAncovaOutcome(),
            state.cmAncovaGroup(), covariates.join(QLatin1Char('\n')), state.selectedANOVAOutcomeName(),
            state.selectedANOVAGroupName(), state.surveyWeightsActive() ? "weighted" : "", state.svWeight(), state.svStrata(),
            state.svCluster()};
}

// The results side also redraws when its result or the assumption check changes, and first
// asks the state for the result of the current choices, which is kept, so a redraw with the
// same choices computes nothing.
QStringList resultInputsOf(StudioState& state) {
    // Both requests come before anything is read, so the result pointers and running flags added
    // below belong to the current choices.
    state.cmRefreshFit();
    state.cmRefreshWeighted();
    QStringList inputs = inputsOf(state);
    inputs.append(QString::number(reinterpret_cast<quintptr>(state.cmWeightedFit() ? &*state.cmWeightedFit() : nullptr)));
    inputs.append(state.cmWeightedRunning() ? QStringLiteral("weighted running") : QString());
    // The fit enters the list by its address, so a pointer to another result object reads as a
    // change without comparing any numbers. No fit gives 0.
    inputs.append(QString::number(reinterpret_cast<quintptr>(state.cmFit().get())));
    inputs.append(state.cmFitRunning() ? QStringLiteral("running") : QString());
    // "checked" separates a finished check without findings from no check at all. Both would
    // otherwise be empty text, and the panel for a clean check would not appear.
    QString findings = state.cmAssumptionFindings() ? QStringLiteral("checked") : QString();
    for (const AssumptionFinding& finding : state.cmAssumptionFindings().value_or(std::vector<AssumptionFinding>{})) {
        findings += QLatin1Char('\n') + QString::fromStdString(finding.id() + finding.explanation);
    }
    inputs.append(findings);
    return inputs;
}

// All connections share one remembered list through the shared pointer, so a change already drawn
// for one signal is not drawn again for the next. The widget is the context object, which ends the
// connections with it. `inputs` is a plain function pointer, so whatever it compares has to come
// from the state.
template <class Update>
void bindToState(StudioState& state, QWidget* widget, QStringList (*inputs)(StudioState&), Update update) {
    auto last = std::make_shared<QStringList>(inputs(state));
    // A new data set redraws without a comparison, because two data sets can carry the same column
    // names and choices while their values differ.
    QObject::connect(&state, &StudioState::datasetChanged, widget, [&state, last, inputs, update] {
        *last = inputs(state);
        update();
    });
    // The screen reads its own record and the one-way choices it shares with Descriptives.
    // The weighted comparison follows the survey design and its switch.
    for (auto record : {&StudioState::compareMeansChanged, &StudioState::descriptivesChanged, &StudioState::surveyChanged}) {
        QObject::connect(&state, record, widget, [&state, last, inputs, update] {
            // The input function runs on each of these signals, even when nothing relevant moved.
            // On the results side this call is also what asks the state for a fit of the new
            // choices.
            QStringList now = inputs(state);
            if (now == *last) return;
            *last = std::move(now);
            update();
        });
    }
    update();
}

// The setup shows neither the run flag nor the result tab: pressing Run or a tab leaves it as it
// is (its group lists count every row of the grouping column).
QStringList setupInputsOf(StudioState& state) {
    QStringList inputs = inputsOf(state);
    // The higher index goes first. Removing entry 7 first would shift cmResultTab down from 8 to
    // 7, and the second call would then drop cmPairBefore.
    inputs.removeAt(8);  // cmResultTab
    inputs.removeAt(7);  // cmHasRun
    return inputs;
}

// Lays the table out as one ruled row widget per line. A column with a width above 0 keeps that
// width in every row, while a width of 0 means the column stretches. The returned widget is the
// scroll area around the table, not the table itself.
QWidget* tableWidget(const CmTable& table, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("cmTable"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // One non-empty header is enough to draw the header row; a table with none starts directly
    // with its data.
    bool anyHeader = false;
    for (const auto& column : table.columns) anyHeader = anyHeader || !column.header.isEmpty();
    auto addRow = [&](const QStringList& cells, bool header, bool firstRow) {
        auto* row = new RuledRowWidget(box);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, header ? 6 : 7, 0, header ? 6 : 7);
        layout->setSpacing(0);
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const CmColumn& column = table.columns[c];
            // value() gives an empty string past the end, so a row with fewer cells than there are
            // columns leaves blanks instead of failing.
            const QString text = cells.value(static_cast<qsizetype>(c));
            auto* label = new QLabel(header ? text.toUpper() : text, row);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment((column.trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (header) {
                label->setFont(kitFont(11, QFont::Bold));
                setTertiaryText(label);
            } else {
                label->setFont(kitFont(13, c == 0 && firstRow ? QFont::DemiBold : QFont::Normal));
            }
            if (column.width > 0) {
                label->setFixedWidth(column.width);
                // The text is shortened to 6 pixels less than its column, so a width of 120 leaves
                // 114 for the name and a small gap before the next column. The tooltip keeps the
                // full text.
                if (!header) label->setText(elidedName(label->fontMetrics(), text, column.width - 6));
                label->setToolTip(text);
                layout->addWidget(label);
            } else {
                label->setMinimumWidth(80);
                layout->addWidget(label, 1);
            }
        }
        // With only fixed columns, a stretch at the end takes the spare width and keeps the cells
        // together on the left. A flexible column takes that room itself, so no stretch is added
        // then.
        bool flexible = false;
        for (const auto& column : table.columns) flexible = flexible || column.width == 0;
        if (!flexible) layout->addStretch();
        rows->addWidget(row);
    };
    if (anyHeader) {
        QStringList headers;
        for (const auto& column : table.columns) headers.append(column.header);
        addRow(headers, true, false);
    }
    for (qsizetype i = 0; i < table.rows.size(); ++i) addRow(table.rows[i], false, i == 0);
    // A narrow window scrolls the table sideways instead of widening the page.
    QScrollArea* scroll = sidewaysScroll(box, parent);
    return scroll;
}

// Maps each kind of block to its widget. Every case returns; the empty widget at the end covers a
// value outside the enum, so callers get something they can add to a layout.
QWidget* blockWidget(const CmBlock& block, QWidget* parent) {
    switch (block.kind) {
        case CmBlock::Kind::line:
            return new EvidenceLine(block.line.symbol, block.line.title, block.line.detail, tintOf(block.line.tint), std::nullopt, parent);
        case CmBlock::Kind::note: {
            auto* label = new QLabel(block.note, parent);
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
            label->setFont(kitFont(12));
            setSecondaryText(label);
            return label;
        }
        case CmBlock::Kind::table: return tableWidget(block.table, parent);
        case CmBlock::Kind::metrics: {
            // The column limit follows the number of metrics up to four: two metrics give a limit
            // of 2, six give 4.
            auto* grid = new ReflowGrid(150, std::min<int>(static_cast<int>(block.metrics.size()), 4), 12, parent);
            grid->setObjectName(QStringLiteral("cmMetrics"));
            for (const auto& metric : block.metrics) {
                auto* tile = new MetricTile(metric.label, metric.value, metric.detail, QStringLiteral("function"), grid);
                // An Ignored width policy drops the tile's own width hint, so a long value does
                // not push the grid wider.
                tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                grid->addItem(tile);
            }
            return grid;
        }
        case CmBlock::Kind::bayes:
            return makeBayesFactorLine({block.bf10, block.logBF10, block.rscale}, block.alternative, block.null, block.priorNote, parent);
    }
    return new QWidget(parent);
}

// A plain button drawn as a capsule: filled with the brand blue when selected.
QPushButton* capsuleButton(const QString& label, bool selected, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kitFont(13, selected ? QFont::DemiBold : QFont::Normal));
    const QString fill = selected ? Palette::veritraceBlue().name() : QStringLiteral("transparent");
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; padding: 6px 12px; background: %1; %2 }")
                              .arg(fill, selected ? QStringLiteral("color: white;") : QStringLiteral("color: palette(placeholder-text);")));
    // Selection is otherwise shown by colour and weight alone; the description is what tells a
    // screen reader which button is the chosen one.
    button->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    return button;
}

// The page is rebuilt as a whole, while a change of the report touches only the action bar. The
// state is held by reference and has to outlive the view; the bus is held by a QPointer, which
// turns null if the bus goes first.
class CompareMeansView final : public QWidget {
public:
    CompareMeansView(StudioState& state, CommandBus* bus, QWidget* parent = nullptr) : QWidget(parent), state_(state), bus_(bus) {
        setObjectName(QStringLiteral("compareMeansView"));
        setAccessibleName(QStringLiteral("Compare Means"));
        scroll_ = PageScroll::filling(this);
    }

    void rebuild() {
        // The action bar belongs to the page about to be replaced. Clearing the pointer first
        // means that a new page without a report item leaves refreshStaging() nothing old to call.
        actions_ = nullptr;
        content_ = new QWidget(this);
        content_->setObjectName(QStringLiteral("compareMeansContent"));
        content_->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(24, 24, 24, 28);
        column->setSpacing(18);
        const InferentialTest test = state_.cmTest();
        column->addWidget(new WorkspaceHeader(QStringLiteral("Compare Means"), CompareMeansCatalog::title(test),
                                              CompareMeansCatalog::lede(test), content_));

        auto* choose = new StudioCard(QStringLiteral("Choose a test"), QStringLiteral("Set up on the right"), content_);
        auto* segments = new QHBoxLayout;
        segments->setSpacing(4);
        for (InferentialTest offered : CompareMeansCatalog::offeredTests()) {
            auto* button = capsuleButton(CompareMeansCatalog::shortLabel(offered), offered == test, choose);
            button->setObjectName(QStringLiteral("cmTest_") + rawValue(offered));
            QObject::connect(button, &QPushButton::clicked, this, [this, offered] { chooseTest(offered); });
            segments->addWidget(button);
        }
        segments->addStretch();
        choose->bodyLayout()->addLayout(segments);
        auto* hint = new QLabel(QStringLiteral("Configure variables and run this test in the Setup panel on the right. Results appear here."), choose);
        hint->setWordWrap(true);
        hint->setFont(kitFont(12));
        setSecondaryText(hint);
        choose->bodyLayout()->addWidget(hint);
        column->addWidget(choose);

        // The panel depends on a check having been made, not on its outcome: a check with an empty
        // list of findings still shows it.
        if (const auto& findings = state_.cmAssumptionFindings()) {
            StudioState* state = &state_;
            std::function<void()> toWelch;
            // Only the t-test has a Welch form to switch to.
            if (test == InferentialTest::tTest) {
                // Switches to Welch and clears the run flag, so the page goes back to waiting for
                // Run. For every other test toWelch stays an empty function, and the panel
                // receives no action to offer.
                toWelch = [state] {
                    state->cmTestType.set(TTestType::welch);
                    state->cmHasRun.set(false);
                };
            }
            auto* panel = new AssumptionChecksView(
                assumptionFindingTexts(*findings), [state] { return state->cmAssumptionsExpanded(); },
                [state](bool expanded) { state->cmAssumptionsExpanded.set(expanded); }, std::move(toWelch), content_);
            panel->setObjectName(QStringLiteral("cmAssumptions"));
            column->addWidget(panel);
        }

        // Everything below is drawn from this one model, so the tabs, tiles, cards and report item
        // come from the same reading of the state.
        const CmResultModel model = CompareMeansPresenter::present(state_);
        if (!model.tabs.empty()) {
            auto* strip = new QHBoxLayout;
            strip->setSpacing(4);
            for (const CmTab& tab : model.tabs) {
                auto* button = capsuleButton(tab.label, tab.tag == model.selectedTab, content_);
                button->setObjectName(QStringLiteral("cmTab_") + tab.tag);
                // The tag is copied because the model is a local of this function and is gone by
                // the time the button is clicked.
                const QString tag = tab.tag;
                // The click only writes the tag. cmResultTab is among the inputs compared by
                // bindToState, so the page is rebuilt from there with the new tab marked.
                QObject::connect(button, &QPushButton::clicked, this, [this, tag] { state_.cmResultTab.set(tag); });
                strip->addWidget(button);
            }
            strip->addStretch();
            column->addLayout(strip);
        }
        if (!model.tiles.empty()) {
            // Starts at 150 and grows to the largest one-line minimum among the tiles: minimums of
            // 120, 180 and 140 give columns of 180. The grid takes this width in its constructor,
            // so the tiles are made first without a parent and handed to it afterwards.
            int columnWidth = 150;
            QList<MetricTile*> tiles;
            for (std::size_t i = 0; i < model.tiles.size(); ++i) {
                const CmMetric& metric = model.tiles[i];
                // A tile without a symbol of its own in the list falls back to "function".
                const QString symbol = model.tileSymbols.value(static_cast<qsizetype>(i), QStringLiteral("function"));
                auto* tile = new MetricTile(metric.label, metric.value, metric.detail, symbol);
                // Each value is one number or one interval: drawn smaller in a narrow tile, never
                // broken inside itself ("39.89–" over "125.67").
                tile->keepValueOnOneLine(17);
                tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                // A value too long even at its smallest size widens the columns (fewer to a row).
                columnWidth = std::max(columnWidth, tile->oneLineMinimumWidth());
                tiles << tile;
            }
            auto* grid = new ReflowGrid(columnWidth, 4, 12, content_);
            grid->setObjectName(QStringLiteral("cmWeightedTiles"));
            for (MetricTile* tile : tiles) {
                tile->setParent(grid);
                grid->addItem(tile);
            }
            column->addWidget(grid);
        }
        if (model.card) column->addWidget(cardWidget(*model.card, content_));
        for (const CmCard& extra : model.extraCards) column->addWidget(cardWidget(extra, content_));
        if (model.item) {
            // The hooks capture this copy, so the buttons add or copy the finding that is on the
            // page even though the model itself is gone.
            const ReportItem staged = *model.item;
            ResultActionsItem bar{staged.title, staged.apaSummary, {}};
            // The main table's title comes first and the extra ones follow. copyTable below builds
            // its list in the same order, because the bar passes back only an index: with a main
            // table and two extras, index 1 is the first extra.
            if (staged.table) bar.tableTitles.push_back(staged.table->title);
            if (staged.extraTables) {
                for (const auto& table : *staged.extraTables) bar.tableTitles.push_back(table.title);
            }
            ResultActions::Hooks hooks;
            hooks.isInReport = [this](const QString& title, const QString& summary) {
                for (const ReportItem& item : state_.reportItems()) {
                    if (item.title == title && item.apaSummary == summary) return true;
                }
                return false;
            };
            hooks.addToReport = [this, staged] { state_.addToReport(staged); };
            hooks.copyTable = [staged](int index, const QString& caption) {
                QList<ReportTable> tables;
                if (staged.table) tables.append(*staged.table);
                if (staged.extraTables) tables.append(*staged.extraTables);
                // An index outside the list copies nothing.
                if (index >= 0 && index < tables.size()) ReportClipboard::copyTable(tables[index], caption);
            };
            actions_ = new ResultActions(std::move(bar), std::move(hooks), content_);
            column->addWidget(actions_);
        }
        column->addStretch(1);  // a short page leaves the room below its cards, not inside them
        // The page is handed over last, once complete, so the scroll area is not given a
        // half-built one.
        scroll_->replaceContent(content_);
    }

    void refreshStaging() {
        // A page without a report item has no action bar, so there is nothing to refresh.
        if (actions_) actions_->refresh();
    }

private:
    void chooseTest(InferentialTest test) {
        // Clicking the test already shown must not reach the resets below, which would discard its
        // results.
        if (test == state_.cmTest()) return;
        // Every test starts unrun, on its first tab.
        // The resets go first: the new test must not find the old run flag and compute at once.
        state_.cmHasRun.set(false);
        state_.cmResultTab.set(QStringLiteral("result"));
        state_.cmAssumptionFindings.set(std::nullopt);
        state_.cmTest.set(test);
    }

    QWidget* cardWidget(const CmCard& model, QWidget* parent) {
        auto* card = new StudioCard(model.title, model.tag, parent);
        auto* body = card->bodyLayout();
        body->setSpacing(12);
        for (std::size_t i = 0; i < model.blocks.size(); ++i) {
            const CmBlock& block = model.blocks[i];
            // Only the first block of a card marked as empty becomes the large empty state, and
            // only if it is a line. Later lines in the same card are drawn as ordinary evidence
            // lines.
            if (i == 0 && model.emptyState && block.kind == CmBlock::Kind::line) {
                auto* empty = new EmptyStateView(block.line.symbol, block.line.title, block.line.detail, tintOf(block.line.tint), card);
                if (model.offersRoles) {
                    auto* roles = prominentButton(QStringLiteral("Open Variable Roles"), QStringLiteral("map"), empty);
                    // The click handler holds its own guarded pointer, so a click after the bus is
                    // destroyed does nothing.
                    QPointer<CommandBus> bus(bus_);
                    QObject::connect(roles, &QPushButton::clicked, roles, [bus] {
                        if (bus) bus->navigate(rawValue(StudioScreen::instrumentMap));
                    });
                    empty->actionsLayout()->addWidget(roles);
                }
                body->addWidget(empty);
                continue;
            }
            body->addWidget(blockWidget(block, card));
        }
        return card;
    }

    StudioState& state_;
    QPointer<CommandBus> bus_;
    PageScroll* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    ResultActions* actions_ = nullptr;
};

// A status pill whose text wraps onto further lines when the inspector is too narrow for it,
// rather than being cut.
class WrappingPill final : public QWidget {
public:
    WrappingPill(QString text, QColor tint, QString symbol, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), tint_(std::move(tint)), symbol_(std::move(symbol)) {
        setObjectName(QStringLiteral("cmPill"));
        setAccessibleName(QStringLiteral("Status: ") + text_);
        setFont(kitFont(12, QFont::Bold));
        // Maximum lets the pill shrink below its one-line width but not grow past it. The
        // height-for-width flag makes the layout ask heightForWidth() for the height once the text
        // has to wrap; without it the further lines would have no room.
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QString text() const { return text_; }

    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // One pixel of slack: the advance is rounded, and a text that exactly fills its room wraps.
        return {kTextLeft + fm.horizontalAdvance(text_) + 1 + kPadding, fm.height() + 2 * kVertical};
    }
    // Keeps 40 pixels for text beside the symbol and padding: 27 + 40 + 9 makes a minimum width of
    // 76.
    QSize minimumSizeHint() const override { return {kTextLeft + 40 + kPadding, QFontMetrics(font()).height() + 2 * kVertical}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The 10,000 is only a height large enough not to limit the measurement; the wrapped text
        // decides the result.
        return textRect(width, 10'000).height() + 2 * kVertical;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = tint_;
        fill.setAlphaF(0.11f);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A capsule on one line; a rounded box on more.
        const double radius = std::min(r.height() / 2, 11.0);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        const int lineHeight = QFontMetrics(font()).height();
        // The caution symbol keeps its orange; the text, and a blue symbol, take the colour that
        // reads on this surface.
        const QColor text = Palette::textTint(tint_, this);
        // The symbol is centred on a single line height measured from the top: a line height of 18
        // puts the 12-pixel symbol at kVertical + 3, which is 8.
        paintSymbol(p, QRectF(kPadding, kVertical + (lineHeight - 12) / 2.0, 12, 12), symbol_, Palette::markTint(tint_, this));
        p.setPen(text);
        p.setFont(font());
        p.drawText(QRect(kTextLeft, kVertical, width() - kTextLeft - kPadding, height() - 2 * kVertical),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
    }
    void changeEvent(QEvent* event) override {
        // A new font or style changes both the size hint and the places where the text wraps, so
        // the layout has to ask for them again.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
        QWidget::changeEvent(event);
    }

private:
    static constexpr int kPadding = 9;
    // The text starts at 27: 9 of padding, 12 for the symbol and 6 between the two.
    static constexpr int kTextLeft = kPadding + 12 + 6;
    static constexpr int kVertical = 5;

    QRect textRect(int width, int height) const {
        // The text width has to match the one paintEvent draws with, or the pill would reserve the
        // wrong number of lines. Symbol and margins take 36 pixels, and the lower limit of 1 keeps
        // the rectangle valid for a pill narrower than that.
        return QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(1, width - kTextLeft - kPadding), height),
                                                 Qt::AlignLeft | Qt::TextWordWrap, text_);
    }

    QString text_;
    QColor tint_;
    QString symbol_;
};

// A tick box that spans its row: a click anywhere on the row ticks it, not only one on the box
// or its name.
class RowCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// Recreates the whole form for the current test on each rebuild, so controls hold no state of
// their own and read their values from StudioState. watchChoices() is separate and meant to be
// called once: a second call would add a second set of connections.
class CompareMeansSetup final : public SetupPanel {
public:
    CompareMeansSetup(StudioState& state, CommandBus* bus, QWidget* parent = nullptr)
        : SetupPanel(QString(), parent), state_(state), bus_(bus) {
        setObjectName(QStringLiteral("compareMeansSetup"));
    }

    void rebuild() {
        setTitle(CompareMeansCatalog::title(state_.cmTest()));
        beginBody();
        switch (state_.cmTest()) {
            case InferentialTest::anova: anovaForm(); break;
            case InferentialTest::pairedT: pairedForm(); break;
            case InferentialTest::ancova: ancovaForm(); break;
            // The two-group form serves the t-test and any test without a case of its own above.
            default: twoGroupForm(); break;
        }
        endBody();
    }

    // A change of a variable or group choice, from here or anywhere else, sends the results back
    // to their set-up card and drops the assumption check, which described the old choices.
    void watchChoices() {
        // The ANCOVA outcome, group and covariates are not watched here; the controls for them in
        // ancovaForm() clear the run flag themselves. Confidence and test type do the same in
        // their own handlers.
        auto watched = [this] {
            return QStringList{state_.cmOutcome(), state_.cmGrouping(), state_.cmGroup1(), state_.cmGroup2(),
                               state_.cmPairBefore(), state_.cmPairAfter(), state_.selectedANOVAOutcomeName(),
                               state_.selectedANOVAGroupName()};
        };
        auto last = std::make_shared<QStringList>(watched());
        auto follow = [this, last, watched] {
            QStringList now = watched();
            if (now == *last) return;
            *last = std::move(now);
            // `last` is already updated at this point, because these writes can raise
            // compareMeansChanged and enter this function again; that second pass then finds no
            // change and stops. The tests before each write avoid signalling when there is nothing
            // to clear.
            if (state_.cmHasRun()) state_.cmHasRun.set(false);
            if (state_.cmAssumptionFindings()) state_.cmAssumptionFindings.set(std::nullopt);
        };
        QObject::connect(&state_, &StudioState::compareMeansChanged, this, follow);
        // The one-way outcome and group are shared with Descriptives, so a change made there has
        // to drop the old results here as well.
        QObject::connect(&state_, &StudioState::descriptivesChanged, this, follow);
        // A new data set is no change of choice: the resets of adopting it cover that.
        QObject::connect(&state_, &StudioState::datasetChanged, this, [last, watched] { *last = watched(); });
    }

protected:
    void showEvent(QShowEvent* event) override {
        SetupPanel::showEvent(event);
        // Fills empty or stale choices and keeps valid ones.
        state_.cmSeedDefaults();
        state_.cmPairedSeed();
        state_.cmAncovaSeed();
    }

private:
    using Setter = std::function<void(const QString&)>;

    // A picker over variable names under its caption; a choice made here clears the run flag.
    VariablePicker* picker(const QString& caption, const QString& accessible, const std::vector<DataVariable>& variables,
                           const QString& current, Setter set) {
        VariablePicker* box = addPicker(caption, accessible);
        // remove() edits in place, so it works on a copy of the accessible name. "ANCOVA outcome"
        // gives the object name "cmANCOVAoutcome".
        box->setObjectName(QStringLiteral("cm") + QString(accessible).remove(QLatin1Char(' ')));
        QStringList names;
        for (const auto& variable : variables) names.append(QString::fromStdString(variable.name));
        box->setNames(names, current);
        QObject::connect(box, &VariablePicker::chosen, box, [this, set](const QString& name) {
            set(name);
            state_.cmHasRun.set(false);
        });
        return box;
    }

    void confidencePicker() {
        auto* box = new QComboBox(bodyWidget());
        box->setObjectName(QStringLiteral("cmConfidence"));
        box->setAccessibleName(QStringLiteral("Confidence"));
        box->setFixedWidth(130);
        for (int level : {90, 95, 99}) box->addItem(QString::number(level) + QStringLiteral("%"), level);
        // findData() returns -1 when the stored level is not 90, 95 or 99, and the box then shows
        // no selection. The cast drops any fraction before the lookup.
        box->setCurrentIndex(box->findData(static_cast<int>(state_.cmConfidence())));
        // activated fires only when the user picks an entry, so setting the current index while
        // the form is built does not clear the run flag.
        QObject::connect(box, &QComboBox::activated, box, [this, box](int index) {
            state_.cmConfidence.set(box->itemData(index).toInt());
            state_.cmHasRun.set(false);
        });
        addField(QStringLiteral("CONFIDENCE"), box);
    }

    RunButton* runButton(const QString& label) {
        auto* run = new RunButton(label, bodyWidget());
        run->setObjectName(QStringLiteral("cmRun"));
        // Run computes nothing here. It sets the flag, which is one of the inputs of the results
        // side, and that side then redraws; the form leaves the flag out of its own inputs and
        // stays as it is.
        QObject::connect(run, &QPushButton::clicked, run, [this] { state_.cmHasRun.set(true); });
        return run;
    }

    QPushButton* checkButton() {
        auto* check = borderedButton(QStringLiteral("Check assumptions"), QStringLiteral("checkmark.shield"), bodyWidget());
        check->setObjectName(QStringLiteral("cmCheckAssumptions"));
        // The state makes the check and keeps its findings. They are part of the results side's
        // inputs, so the panel with them appears on the results page and not in this form.
        QObject::connect(check, &QPushButton::clicked, check, [this] { state_.cmCheckAssumptions(); });
        return check;
    }

    // The form's buttons, one above the other across the panel: the inspector is too narrow to
    // hold "Check assumptions" beside a run button without cutting one of them.
    void buttonRow(std::initializer_list<QPushButton*> buttons) {
        auto* row = new QWidget(bodyWidget());
        row->setObjectName(QStringLiteral("cmButtons"));
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        for (QPushButton* button : buttons) {
            // The buttons were created on the body widget; moving them makes the row their owner,
            // so they go when the row does.
            button->setParent(row);
            stack->addWidget(button);
        }
        body()->addWidget(row);
    }

    void warn(const QString& title, const QString& detail) {
        body()->addWidget(new EvidenceLine(QStringLiteral("exclamationmark.triangle"), title, detail,
                                           fixedColor(Palette::cautionOrange()), std::nullopt, bodyWidget()));
    }

    void twoGroupForm() {
        const auto numeric = state_.numericVariables();
        const auto grouping = state_.anovaGroupingVariables();
        // Without both kinds of variable the form ends at the warning, so neither pickers nor a
        // Run button are offered for a test that has no valid input.
        if (numeric.empty() || grouping.empty()) {
            warn(QStringLiteral("Need numeric + grouping fields"),
                 QStringLiteral("Confirm a numeric outcome and a categorical grouping variable in Variable Roles."));
            return;
        }
        picker(QStringLiteral("OUTCOME VARIABLE"), QStringLiteral("Outcome"), numeric, state_.cmOutcome(),
               [this](const QString& name) { state_.cmOutcome.set(name); });
        picker(QStringLiteral("GROUPING VARIABLE"), QStringLiteral("Grouping"), grouping, state_.cmGrouping(),
               [this](const QString& name) {
                   state_.cmGrouping.set(name);
                   // The two groups were values of the previous grouping column. Reseeding right
                   // after the change replaces those that do not occur in the new one.
                   state_.cmSeedDefaults();
               });
        const auto categories = state_.cmCategories();
        // Captures by reference because it is used only inside this function. The connection it
        // makes captures just `this` and the setter by value, since that one runs after the
        // function has returned.
        auto groupPicker = [&](const QString& caption, const QString& accessible, const QString& current, Setter set) {
            VariablePicker* box = addPicker(caption, accessible);
            box->setObjectName(QStringLiteral("cm") + QString(accessible).remove(QLatin1Char(' ')));
            QStringList labels;
            QStringList values;
            for (const auto& category : categories) {
                // The label carries the count while the stored value is the bare category:
                // "Control (n=12)" is shown and "Control" is written to the state.
                labels.append(category.value + QStringLiteral(" (n=") + QString::number(category.n) + QStringLiteral(")"));
                values.append(category.value);
            }
            box->setEntries(labels, values, current);
            QObject::connect(box, &VariablePicker::chosen, box, [this, set](const QString& value) {
                set(value);
                state_.cmHasRun.set(false);
            });
        };
        groupPicker(QStringLiteral("GROUP 1"), QStringLiteral("Group 1"), state_.cmGroup1(),
                    [this](const QString& v) { state_.cmGroup1.set(v); });
        groupPicker(QStringLiteral("GROUP 2"), QStringLiteral("Group 2"), state_.cmGroup2(),
                    [this](const QString& v) { state_.cmGroup2.set(v); });
        // The order here ties segment to type: index 1 is Welch, both when the current one is
        // marked and when a click comes back. Being static, the array can still be read by the
        // click handler after this function returns.
        static constexpr TTestType types[] = {TTestType::automatic, TTestType::welch, TTestType::student};
        QStringList typeLabels;
        for (TTestType type : types) typeLabels.append(CompareMeansCatalog::typeLabel(type));
        SegmentedChoice* choice = addChoice(QStringLiteral("TEST TYPE"), typeLabels);
        for (int i = 0; i < 3; ++i) {
            choice->button(i)->setObjectName(QStringLiteral("cmType_") + rawValue(types[i]));
            if (state_.cmTestType() == types[i]) choice->setCurrent(i);
        }
        QObject::connect(choice, &SegmentedChoice::chosen, choice, [this](int index) {
            state_.cmTestType.set(types[index]);
            state_.cmHasRun.set(false);
        });
        confidencePicker();
        addNote(QStringLiteral("Welch is the default (Auto). It is safer when group sizes or variances differ. "
                               "The confidence level sets the interval of the mean difference."));
        auto* pills = new QWidget(bodyWidget());
        auto* pillColumn = new QVBoxLayout(pills);
        pillColumn->setContentsMargins(0, 0, 0, 0);
        pillColumn->setSpacing(6);
        // The list is read by position, the first text for the "number" pill and the second for
        // the "person.2" pill. A shorter list would give an empty pill, not a failure.
        const QStringList texts = CompareMeansPresenter::preRun(state_, categories.size());
        pillColumn->addWidget(new WrappingPill(texts.value(0), Palette::veritraceBlue(), QStringLiteral("number"), pills), 0, Qt::AlignLeft);
        pillColumn->addWidget(new WrappingPill(texts.value(1), Palette::veritraceBlue(), QStringLiteral("person.2"), pills), 0, Qt::AlignLeft);
        body()->addWidget(pills);
        buttonRow({checkButton(), runButton(QStringLiteral("Run t-test"))});
    }

    void anovaForm() {
        const auto outcomes = state_.anovaOutcomeVariables();
        const auto grouping = state_.anovaGroupingVariables();
        if (outcomes.empty() || grouping.empty()) {
            warn(QStringLiteral("Need a dependent + grouping field"),
                 QStringLiteral("Confirm a numeric dependent variable and a categorical grouping variable in Variable Roles."));
            return;
        }
        picker(QStringLiteral("DEPENDENT VARIABLE"), QStringLiteral("Dependent"), outcomes, state_.selectedANOVAOutcomeName(),
               [this](const QString& name) { state_.selectedANOVAOutcomeName.set(name); });
        picker(QStringLiteral("INDEPENDENT / GROUP"), QStringLiteral("Factor"), grouping, state_.selectedANOVAGroupName(),
               [this](const QString& name) { state_.selectedANOVAGroupName.set(name); });
        addNote(QStringLiteral("Veritrace auto-selects classic, Welch or Kruskal-Wallis ANOVA from the variance check. "
                               "Results update on the left as you choose."));
        auto* guess = borderedButton(QStringLiteral("Best guess"), QStringLiteral("wand.and.sparkles"), bodyWidget());
        guess->setObjectName(QStringLiteral("cmBestGuess"));
        QObject::connect(guess, &QPushButton::clicked, guess, [this] { state_.refreshAnalysisDefaults(); });
        // There is no Run button in this form: the outcome and the factor are inputs of the
        // results side, so each choice redraws the page by itself.
        buttonRow({checkButton(), guess});
    }

    void pairedForm() {
        const auto numeric = state_.numericVariables();
        if (numeric.size() < 2) {
            warn(QStringLiteral("Need two numeric fields"),
                 QStringLiteral("Confirm at least two numeric columns in Variable Roles to compare a before and after."));
            return;
        }
        picker(QStringLiteral("BEFORE (numeric)"), QStringLiteral("Before"), numeric, state_.cmPairBefore(),
               [this](const QString& name) { state_.cmPairBefore.set(name); });
        picker(QStringLiteral("AFTER (numeric)"), QStringLiteral("After"), numeric, state_.cmPairAfter(),
               [this](const QString& name) { state_.cmPairAfter.set(name); });
        confidencePicker();
        const CmPairedSetup setup = CompareMeansPresenter::pairedSetup(state_);
        body()->addWidget(pill(setup.pairs, bodyWidget()), 0, Qt::AlignLeft);
        addNote(setup.note);
        buttonRow({checkButton(), runButton(QStringLiteral("Run paired t-test"))});
    }

    void ancovaForm() {
        const auto numeric = state_.numericVariables();
        const auto grouping = state_.anovaGroupingVariables();
        // Two numeric variables are the least that works, one as the outcome and one left over as
        // a covariate.
        if (numeric.size() < 2 || grouping.empty()) {
            warn(QStringLiteral("Need outcome, group, covariate"),
                 QStringLiteral("ANCOVA needs a numeric outcome, a grouping factor, and at least one numeric covariate. "
                                "Confirm them in Variable Roles."));
            return;
        }
        picker(QStringLiteral("OUTCOME"), QStringLiteral("ANCOVA outcome"), numeric, state_.cmAncovaOutcome(),
               [this](const QString& name) { state_.cmChooseAncovaOutcome(name); });
        picker(QStringLiteral("GROUP FACTOR"), QStringLiteral("ANCOVA group"), grouping, state_.cmAncovaGroup(),
               [this](const QString& name) { state_.cmAncovaGroup.set(name); });
        auto* list = new QWidget(bodyWidget());
        auto* boxes = new QVBoxLayout(list);
        boxes->setContentsMargins(0, 0, 0, 0);
        boxes->setSpacing(5);
        for (const auto& variable : state_.cmAncovaCovariateCandidates()) {
            const QString name = QString::fromStdString(variable.name);
            auto* box = new RowCheckBox(name, list);
            box->setObjectName(QStringLiteral("cmCovariate_") + name);
            // Set before the handler is connected. In the other order, ticking a box while
            // building the form would write to the state and clear the run flag.
            box->setChecked(state_.cmAncovaCovariates().contains(name));
            QObject::connect(box, &QCheckBox::toggled, box, [this, name](bool on) {
                // insert() returns an iterator and remove() a bool, so both branches are cast to
                // void to give the conditional one type.
                state_.cmAncovaCovariates.edit([&](QSet<QString>& set) { on ? void(set.insert(name)) : void(set.remove(name)); });
                state_.cmHasRun.set(false);
            });
            boxes->addWidget(box);
        }
        addField(QStringLiteral("COVARIATES"), list);
        const CmAncovaSetup setup = CompareMeansPresenter::ancovaSetup(state_);
        body()->addWidget(pill(setup.covariates, bodyWidget()), 0, Qt::AlignLeft);
        addNote(setup.note);
        // Without a covariate there is nothing to adjust for: Run waits, greyed, for one.
        RunButton* run = runButton(QStringLiteral("Run ANCOVA"));
        // Readiness is fixed when the form is built. Ticking a covariate changes the setup's
        // inputs, which rebuilds the form and evaluates canRun again.
        run->setReady(setup.canRun);
        buttonRow({run});
    }

    QWidget* pill(const CmPill& model, QWidget* parent) {
        // A tint other than green or orange is drawn blue, so a new CmPillTint value needs its own
        // branch to look different.
        const QColor tint = model.tint == CmPillTint::green    ? Palette::successGreen()
                            : model.tint == CmPillTint::orange ? Palette::cautionOrange()
                                                               : Palette::veritraceBlue();
        return new WrappingPill(model.text, tint, model.symbol, parent);
    }

    StudioState& state_;
    QPointer<CommandBus> bus_;
};

}  // namespace

QWidget* makeCompareMeansScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    auto* view = new CompareMeansView(state, &context.bus);
    // Fills the view at once and then follows the state. Using resultInputsOf instead of inputsOf
    // is what makes this side request fits and notice finished ones.
    bindToState(state, view, &resultInputsOf, [view] { view->rebuild(); });
    // The report is not among the compared inputs; staging a finding refreshes the action bar and
    // leaves the rest of the page in place.
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

QWidget* makeCompareMeansSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    auto* setup = new CompareMeansSetup(state, &context.bus);
    bindToState(state, setup, &setupInputsOf, [setup] { setup->rebuild(); });
    // Takes the current choices as its starting point, so only changes made after this line clear
    // a result.
    setup->watchChoices();
    return setup;
}

void registerCompareScreens(ScreenRegistry& registry) {
    registry.add(StudioScreen::inferential, {makeCompareMeansScreen, makeCompareMeansSetup, {}});
}

}  // namespace zentra
