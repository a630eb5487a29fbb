/*
 * Shows a structural equation model through a results view and a setup panel that meet only in
 * StudioState. The panel's hooks pass template, syntax, field and fit requests to the state; the
 * state's signals then make the view present a new page and the panel take a new setup model. Both
 * compare what they receive with what they last showed and stop when it is equal, so signals that
 * change nothing cost no widgets. The view replaces its whole content on a change, whereas the
 * panel is built once and updated in place.
 */
#include "app/screens/sem/sem_screen.h"

#include "app/kit/bayes_factor_line.h"
#include "app/kit/elided_name.h"
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/result_actions.h"
#include "app/kit/ruled_row.h"
#include "app/kit/setup_form.h"
#include "app/kit/wrap_row.h"
#include "app/report/report_clipboard.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/screens/sem/sem_path_diagram.h"
#include "app/screens/shared/empty_data_view.h"
#include "app/screens/screen_registry.h"
#include "app/state/studio_state.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace zentra {

namespace {

constexpr int semTileMinimumWidth = 170;

QLabel* semLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from reading characters such as < in model syntax or messages as
    // rich-text markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

QFont semMonoFont(int pixelSize) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pixelSize);
    return mono;
}

QWidget* semTileGrid(const std::vector<TileText>& tiles, const QString& objectName, QWidget* parent) {
    auto* grid = new ReflowGrid(semTileMinimumWidth, 4, 12, parent);
    grid->setObjectName(objectName);
    for (const TileText& t : tiles) {
        auto* tile = new MetricTile(t.title, t.value, t.detail, t.symbol, grid);
        // Ignoring the tile's own width hint lets the grid decide how wide it is, so a long value
        // cannot push its column wider.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addItem(tile);
    }
    return grid;
}

// The parameter table: fixed widths, left-aligned cells, a rule under every row; it scrolls
// sideways in a card narrower than its columns.
QWidget* semTableWidget(const SemParamTable& table, QWidget* parent) {
    // Created without a parent because the scroll area takes ownership in setWidget() below.
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("semParamTable"));
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto addRow = [&](const QStringList& cells, bool header) {
        auto* row = new RuledRowWidget(grid);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(0);
        // Bounded by both lists: a row with more cells than there are widths loses the extra
        // cells, and a shorter row simply ends early.
        for (int c = 0; c < cells.size() && c < table.widths.size(); ++c) {
            auto* label = new QLabel(row);
            label->setTextFormat(Qt::PlainText);
            label->setFixedWidth(table.widths[c]);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (header) {
                label->setFont(kitFont(12, QFont::Bold));
                setTertiaryText(label);
                label->setText(cells[c]);
            } else {
                label->setFont(c == 0 ? kitFont(13, QFont::Medium) : kitDigitsFont(13));
                // Only the first column is shortened, to 6 pixels less than its width: a column of
                // 150 leaves 144 for the name. The tooltip carries the full text of the cell.
                label->setText(c == 0 ? elidedName(label->fontMetrics(), cells[c], table.widths[c] - 6) : cells[c]);
                label->setToolTip(cells[c]);
            }
            layout->addWidget(label);
        }
        layout->addStretch();
        rows->addWidget(row);
    };
    addRow(table.headers, true);
    for (const QStringList& row : table.rows) addRow(row, false);
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(grid);
    scroll->viewport()->setAutoFillBackground(false);
    grid->setAutoFillBackground(false);
    grid->adjustSize();
    // The vertical bar is switched off, so the area has to be tall enough for all rows. The
    // horizontal bar's height is added as well, or the bar would cover the last row when it
    // appears.
    scroll->setMinimumHeight(grid->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

QPushButton* semSmallButton(const QString& text, const QString& symbol, const QString& objectName, QWidget* parent) {
    QPushButton* button = borderedButton(text, symbol, parent);
    button->setObjectName(objectName);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Matches on title and summary rather than on the id, since a finding gets a fresh id whenever it
// is presented and an id comparison would miss one that was staged earlier.
bool semFindingIsStaged(const StudioState& state, const QString& title, const QString& apaSummary) {
    for (const ReportItem& item : state.reportItems()) {
        if (item.title == title && item.apaSummary == apaSummary) return true;
    }
    return false;
}

}  // namespace

// Returns nothing on success and a message for the user on failure. QSaveFile writes to a
// temporary file and puts it in place at commit(), so a failed export leaves an existing file at
// that path as it was.
std::optional<QString> writeSemDiagramFile(const QString& path, const QByteArray& png) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("Export failed: ") + file.errorString();
    if (file.write(png) != png.size()) {
        // The reason is read first because cancelWriting() puts its own error text in place of the
        // one that explains the short write.
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Export failed: ") + reason;
    }
    if (!file.commit()) return QStringLiteral("Export failed: ") + file.errorString();
    return std::nullopt;
}

// Sets up the permanent scroll area and fills it at once from the current state. Later changes
// arrive through refresh(), which the owner has to call, since the view connects to no state
// signals itself.
SemView::SemView(StudioState& state, Hooks hooks, QWidget* parent) : QWidget(parent), state_(state), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("SEM & CFA"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_);
    refresh();
}

void SemView::refresh() {
    SemPage page = SemPresenter::present(SemPresenter::snapshot(state_));
    // Only the finding's fresh id differs between two presentations of one result.
    if (page.reportItem && page_.reportItem) page.reportItem->id = page_.reportItem->id;
    // The first call has to build even if the page equals the default one, hence built_. After
    // that an equal page keeps its widgets, and with them the scroll position and keyboard focus.
    if (built_ && page == page_) return;
    page_ = std::move(page);
    rebuild();
}

void SemView::refreshStaging() {
    // Updates the action bar without a rebuild when the report changes. The pointer is null on
    // pages that have no finding to stage.
    if (resultActions_) resultActions_->refresh();
}

// Renders from the model text in the state, parsed again here, and gives nothing when it does not
// parse. Estimates are passed only while the results page is showing; in the preview the diagram
// is drawn without them, just as in the card.
std::optional<QByteArray> SemView::currentPng() const {
    const SemParseOutcome outcome = SemPresenter::parse(state_.semModel());
    if (!outcome.spec) return std::nullopt;
    std::optional<std::vector<SemDiagramParameter>> params;
    if (page_.kind == SemPageKind::results && state_.semResult()) params = SemDiagram::parametersOf(*state_.semResult());
    return renderSemDiagramPng(*outcome.spec, params, 640);
}

void SemView::copyDiagram() {
    const std::optional<QByteArray> png = currentPng();
    if (!png) return;
    const QImage image = QImage::fromData(*png, "PNG");
    if (image.isNull()) return;
    QGuiApplication::clipboard()->setImage(image);
}

void SemView::exportDiagram() {
    const std::optional<QByteArray> png = currentPng();
    // The image is made before the path is asked for, so no file dialog opens when there is
    // nothing to save.
    if (!png || !hooks_.chooseExportPath) return;
    const QString path = hooks_.chooseExportPath();
    // An empty path means the dialog was cancelled; the page and any earlier message stay as they
    // are.
    if (path.isEmpty()) return;
    // A successful write returns nothing and so clears the message of an earlier failure.
    // rebuild() is called directly because the message is not part of the page: refresh() would
    // find the page equal and leave the old text on screen.
    exportMessage_ = writeSemDiagramFile(path, *png);
    rebuild();
}

// Stages the fitted result together with a rendered figure. The presenter supplies the parsed
// model and calls back for the PNG, which keeps painting out of the presenter.
void SemView::addWithDiagram() {
    const std::optional<SEMResult>& result = state_.semResult();
    if (!result || !hooks_.addToReport) return;
    const auto params = SemDiagram::parametersOf(*result);
    // The parameters are captured by reference, so the callback is valid only until this function
    // returns and must not be stored.
    hooks_.addToReport(SemPresenter::reportItemWithDiagram(*result, state_.semModel(), [&params](const SEMParsedSpec& spec) {
        return renderSemDiagramPng(spec, params, 640);
    }));
}

// Needs page_.diagramSpec to be set, as it is dereferenced without a test here; both callers check
// it first. Estimates are handed over under the same condition as in currentPng(), so the card and
// the copied or exported image show the same diagram.
void SemView::addDiagram(StudioCard* card, const QString& accessibleLabel) {
    std::optional<std::vector<SemDiagramParameter>> params;
    if (page_.kind == SemPageKind::results && state_.semResult()) params = SemDiagram::parametersOf(*state_.semResult());
    auto* diagram = new SemPathDiagramWidget(*page_.diagramSpec, params, card);
    diagram->setAccessibleName(accessibleLabel);
    if (page_.kind == SemPageKind::preview)
        diagram->setAccessibleDescription(QStringLiteral("Live preview of the model syntax as factors and paths"));
    card->bodyLayout()->addWidget(diagram);
    auto* row = new QWidget(card);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    auto* copy = semSmallButton(QStringLiteral("Copy diagram"), QStringLiteral("doc.on.doc"), QStringLiteral("semCopyDiagram"), row);
    auto* save = semSmallButton(QStringLiteral("Export PNG"), QStringLiteral("square.and.arrow.down"),
                                QStringLiteral("semExportDiagram"), row);
    connect(copy, &QPushButton::clicked, this, [this] { copyDiagram(); });
    connect(save, &QPushButton::clicked, this, [this] { exportDiagram(); });
    rowLayout->addWidget(copy);
    rowLayout->addWidget(save);
    rowLayout->addStretch();
    card->bodyLayout()->addWidget(row);
    // Set only after a failed export, and shown in the diagram's own card beneath the buttons that
    // caused it.
    if (exportMessage_) {
        auto* message = semLabel(*exportMessage_, kitFont(12), card);
        message->setObjectName(QStringLiteral("semExportMessage"));
        QPalette palette = message->palette();
        palette.setColor(QPalette::WindowText, Palette::cautionText(message));
        message->setPalette(palette);
        card->bodyLayout()->addWidget(message);
    }
}

// Builds a complete new content widget from page_ and then swaps it into the scroll area. The old
// content stays in place until the swap, so its scroll position can be read first and applied to
// the new content at the end.
void SemView::rebuild() {
    built_ = true;
    const int scrollPosition = content_ ? scroll_->verticalScrollBar()->value() : 0;
    // The previous bar belongs to the content about to be deleted. Clearing the pointer keeps
    // refreshStaging() from reaching it when the new page has no finding.
    resultActions_ = nullptr;
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("semContent"));
    content_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 24, 24, 28);
    column->setSpacing(18);

    if (page_.kind == SemPageKind::noData) {
        if (hooks_.emptyData) column->addWidget(hooks_.emptyData(QStringLiteral("SEM & CFA"), content_));
    } else {
        column->addWidget(new WorkspaceHeader(
            QStringLiteral("Multivariate"), QStringLiteral("SEM & CFA"),
            QStringLiteral("Confirmatory factor analysis and structural models by maximum likelihood, with lavaan-style syntax."),
            content_));
        switch (page_.kind) {
        case SemPageKind::noData: break;
        case SemPageKind::preview: {
            auto* card = new StudioCard(QStringLiteral("Model preview"), QStringLiteral("Parsed live"), content_);
            card->setObjectName(QStringLiteral("semPreviewCard"));
            if (page_.diagramSpec) addDiagram(card, QStringLiteral("Structural model path diagram"));
            for (const LineText& line : page_.lines) card->bodyLayout()->addWidget(evidenceLine(line, card));
            column->addWidget(card);
            break;
        }
        case SemPageKind::fitting: {
            auto* card = new StudioCard(QStringLiteral("Fitting the model"), QStringLiteral("Maximum likelihood"), content_);
            card->setObjectName(QStringLiteral("semFittingCard"));
            auto* row = new QWidget(card);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(10);
            auto* busy = new QProgressBar(row);
            // A range of 0 to 0 makes QProgressBar show a moving busy indicator, as the fit
            // reports no percentage here.
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setFixedWidth(120);
            rowLayout->addWidget(busy);
            auto* text = semLabel(QStringLiteral("Estimating parameters…"), kitFont(13), row);
            setSecondaryText(text);
            rowLayout->addWidget(text, 1);
            card->bodyLayout()->addWidget(row);
            column->addWidget(card);
            break;
        }
        case SemPageKind::cannotFit:
        case SemPageKind::notConverged: {
            // Both failures share one card and differ only in its title and subtitle; the
            // explanation comes from the page's lines.
            const bool cannot = page_.kind == SemPageKind::cannotFit;
            auto* card = new StudioCard(cannot ? QStringLiteral("Cannot fit model") : QStringLiteral("Did not converge"),
                                        cannot ? QStringLiteral("Syntax") : QStringLiteral("Check model"), content_);
            card->setObjectName(QStringLiteral("semFailureCard"));
            for (const LineText& line : page_.lines) card->bodyLayout()->addWidget(evidenceLine(line, card));
            column->addWidget(card);
            break;
        }
        case SemPageKind::results: {
            if (page_.diagramSpec) {
                auto* card = new StudioCard(QStringLiteral("Path diagram"), QStringLiteral("Standardized loadings"), content_);
                card->setObjectName(QStringLiteral("semDiagramCard"));
                addDiagram(card, QStringLiteral("Structural equation model path diagram. Standardized loadings and fit indices "
                                                "are in the parameter tables below."));
                column->addWidget(card);
            }
            column->addWidget(semTileGrid(page_.fitTiles, QStringLiteral("semFitTiles"), content_));
            // Created here but added to the column after the model tiles, so the order on screen
            // is fit tiles, model tiles, then this card. The order of the addWidget() calls
            // decides, not the order of creation.
            auto* fitCard = new StudioCard(QStringLiteral("Model fit"), page_.verdict ? std::optional(page_.verdict->title) : std::nullopt,
                                           content_);
            fitCard->setObjectName(QStringLiteral("semFitCard"));
            if (page_.bayes) {
                fitCard->bodyLayout()->addWidget(makeBayesFactorLine({page_.bayes->bf10, page_.bayes->logBF10, 0},
                                                                     page_.bayes->alternative, page_.bayes->null,
                                                                     page_.bayes->priorNote, fitCard));
            }
            if (page_.verdict) fitCard->bodyLayout()->addWidget(evidenceLine(*page_.verdict, fitCard));
            column->addWidget(semTileGrid(page_.modelTiles, QStringLiteral("semModelTiles"), content_));
            column->addWidget(fitCard);
            for (const SemParamTable& table : page_.tables) {
                // The subtitle is the number of rows, so a table with six parameters shows "6".
                auto* card = new StudioCard(table.title, QString::number(table.rows.size()), content_);
                card->setObjectName(QStringLiteral("semTable_") + table.title);
                card->bodyLayout()->addWidget(semTableWidget(table, card));
                column->addWidget(card);
            }
            if (page_.reportItem) {
                auto* block = new QWidget(content_);
                auto* blockLayout = new QVBoxLayout(block);
                blockLayout->setContentsMargins(0, 0, 0, 0);
                blockLayout->setSpacing(8);
                QPushButton* stage = prominentButton(QStringLiteral("Add to report (with path diagram)"),
                                                     QStringLiteral("doc.badge.plus"), block);
                stage->setObjectName(QStringLiteral("semAddWithDiagram"));
                stage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                connect(stage, &QPushButton::clicked, this, [this] { addWithDiagram(); });
                blockLayout->addWidget(stage, 0, Qt::AlignLeft);
                // The lambdas below hold their own copy, because page_ may be replaced while a
                // handler is still running.
                const ReportItem item = *page_.reportItem;
                ResultActionsItem bar{item.title, item.apaSummary, {}};
                // At most one title is listed, which is why the copyTable hook below can ignore
                // the table index it is given.
                if (item.table) bar.tableTitles.push_back(item.table->title);
                ResultActions::Hooks hooks;
                hooks.isInReport = hooks_.isInReport;
                // Stages the page's finding as it stands, unlike the button above, which goes
                // through addWithDiagram() to attach the figure.
                hooks.addToReport = [this, item] {
                    if (hooks_.addToReport) hooks_.addToReport(item);
                };
                hooks.copyTable = [this, item](int, const QString& caption) {
                    if (hooks_.copyTable && item.table) hooks_.copyTable(*item.table, caption);
                };
                resultActions_ = new ResultActions(std::move(bar), std::move(hooks), block);
                blockLayout->addWidget(resultActions_);
                column->addWidget(block);
            }
            break;
        }
        }
    }
    column->addStretch(1);

    // setWidget() would delete the previous content on the spot. A rebuild can start from a button
    // inside that content, as the export does, so the old widget is taken out first and deleted
    // once control is back in the event loop.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(content_);
    // The scroll bar limits the value to its range, so a shorter page ends up at its bottom rather
    // than beyond it.
    scroll_->verticalScrollBar()->setValue(scrollPosition);
}

// Builds the controls once, with the chips and the message hidden. What depends on the state is
// filled in later by setModel(), and user actions leave through the hooks, each of which may be
// unset.
SemSetupPanel::SemSetupPanel(Hooks hooks, QWidget* parent) : SetupPanel(QStringLiteral("SEM & CFA"), parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("SEM & CFA setup"));
    QVBoxLayout* column = beginBody();
    QWidget* content = bodyWidget();

    addCaption(QStringLiteral("START FROM A TEMPLATE"));
    auto* templates = new QWidget(content);
    auto* templateColumn = new QVBoxLayout(templates);
    templateColumn->setContentsMargins(0, 0, 0, 0);
    templateColumn->setSpacing(6);
    // The key serves twice: it names the button, so templateButton() can find it, and it is what
    // applyTemplate receives. Titles are decoded as UTF-8 because one of them contains arrows.
    const struct {
        const char* title;
        const char* icon;
        const char* key;
    } entries[] = {{"One-factor CFA", "circle.dashed", "cfa1"},
                   {"Multi-factor CFA", "circle.dashed.inset.filled", "cfa2"},
                   {"Mediation (x → m → y)", "arrow.triangle.branch", "mediation"}};
    for (const auto& entry : entries) {
        QPushButton* button = borderedButton(QString::fromUtf8(entry.title), QString::fromLatin1(entry.icon), templates);
        const QString key = QString::fromLatin1(entry.key);
        button->setObjectName(QStringLiteral("semTemplate_") + key);
        connect(button, &QPushButton::clicked, this, [this, key] {
            if (hooks_.applyTemplate) hooks_.applyTemplate(key);
        });
        templateColumn->addWidget(button);
    }
    column->addWidget(templates);

    addCaption(QStringLiteral("MODEL SYNTAX"));
    editor_ = new QPlainTextEdit(content);
    editor_->setObjectName(QStringLiteral("semModelEditor"));
    editor_->setAccessibleName(QStringLiteral("Model syntax"));
    editor_->setFont(semMonoFont(13));
    editor_->setMinimumHeight(160);
    // Tab moves on to the next control instead of putting a tab character into the model, so the
    // panel stays usable by keyboard.
    editor_->setTabChangesFocus(true);
    editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SetupForm::fitToPanel(editor_);
    // Each edit goes to the state, whose change signal can bring the same text back through
    // setModel(). The comparison there ends the round trip.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (hooks_.editModel) hooks_.editModel(editor_->toPlainText());
    });
    column->addWidget(editor_);
    message_ = semLabel(QString(), kitFont(12), content);
    message_->setObjectName(QStringLiteral("semSetupMessage"));
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, Palette::cautionText(message_));
    message_->setPalette(palette);
    message_->hide();
    column->addWidget(message_);

    fieldSection_ = new QWidget(content);
    auto* fieldColumn = new QVBoxLayout(fieldSection_);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(8);
    fieldColumn->addWidget(SetupForm::caption(QStringLiteral("INSERT A FIELD"), fieldSection_));
    chips_ = new WrapRow(6, fieldSection_);
    fieldColumn->addWidget(chips_);
    fieldColumn->addWidget(SetupForm::note(QStringLiteral("Tap a field to add it as an indicator on the open line."), fieldSection_));
    fieldSection_->hide();
    column->addWidget(fieldSection_);

    fit_ = addRunButton(QStringLiteral("Fit model"));
    fit_->setObjectName(QStringLiteral("semFitButton"));
    fit_->setReady(true);
    connect(fit_, &QPushButton::clicked, this, [this] {
        if (hooks_.fit) hooks_.fit();
    });

    auto* help = new QWidget(content);
    auto* helpColumn = new QVBoxLayout(help);
    helpColumn->setContentsMargins(0, 0, 0, 0);
    helpColumn->setSpacing(4);
    for (const char* line : {"=~  factor measured by indicators", "~   regression (y ~ x1 + x2)", "~~  (co)variance (x1 ~~ x2)"}) {
        auto* label = semLabel(QString::fromLatin1(line), semMonoFont(12), help);
        setSecondaryText(label);
        helpColumn->addWidget(label);
    }
    column->addWidget(help);
    addNote(QStringLiteral("Marker-variable identification (first loading = 1). Listwise-complete, ML, continuous indicators."));
    endBody();
    // After the show event: seeding writes the state, which hands this panel a new model.
    connect(this, &SetupPanel::shown, this, [this] {
        // The panel is the timer's context object, so the call is dropped if the panel is
        // destroyed before the event loop gets to it.
        QTimer::singleShot(0, this, [this] {
            if (hooks_.shown) hooks_.shown();
        });
    });
}

QPushButton* SemSetupPanel::templateButton(const QString& key) const {
    // Gives null for a key that has no template button.
    return findChild<QPushButton*>(QStringLiteral("semTemplate_") + key);
}

QPushButton* SemSetupPanel::chip(const QString& name) const {
    // Looks at the fieldName property because the chips share one object name and the text on a
    // chip may be shortened. Gives null when the field has no chip.
    for (QPushButton* button : chips_->findChildren<QPushButton*>()) {
        if (button->property("fieldName").toString() == name) return button;
    }
    return nullptr;
}

void SemSetupPanel::rebuildChips(const QStringList& fields) {
    // Most updates come from typing or fitting and leave the fields alone, so the chips are kept
    // unless the names or their order changed.
    if (fields == chipNames_) return;
    chipNames_ = fields;
    auto* replacement = new WrapRow(6, fieldSection_);
    static_cast<QVBoxLayout*>(fieldSection_->layout())->replaceWidget(chips_, replacement);
    // Deleted later, not at once: a click on one of these chips can change the state and lead back
    // here while that click is still being handled.
    chips_->deleteLater();
    chips_ = replacement;
    // The chip's fill is the fixed blue, faint; its text the blue that reads on this surface.
    const QColor blue = Palette::veritraceBlue();
    const QColor text = Palette::veritraceBlueText(chips_);
    for (const QString& name : fields) {
        auto* chip = new ElidedNameButton(QIcon(), name, chips_);
        chip->setProperty("fieldName", name);
        chip->setObjectName(QStringLiteral("semField"));
        chip->setAccessibleName(QStringLiteral("Insert ") + name);
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        QFont font = semMonoFont(13);
        chip->setFont(font);
        chip->setMinimumWidth(84);
        // Qt style sheets take alpha from 0 to 255, so 26 gives a fill of roughly 10 percent.
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: rgba(%2, %3, %4, 26); border: none; "
                                           "border-radius: 6px; padding: 4px 8px; text-align: left; }")
                                .arg(text.name())
                                .arg(blue.red())
                                .arg(blue.green())
                                .arg(blue.blue()));
        connect(chip, &QPushButton::clicked, this, [this, name] {
            if (hooks_.insertField) hooks_.insertField(name);
        });
        chips_->add(chip);
    }
    // Hiding the section also hides its caption and hint, which would make no sense without chips.
    fieldSection_->setVisible(!fields.isEmpty());
}

// Takes over a new setup model, touching the editor as little as possible because the user may be
// typing in it.
void SemSetupPanel::setModel(const SemSetupModel& model) {
    if (model_ && *model_ == model) return;
    model_ = model;
    // Text that came from the editor itself is equal here and is not written back; doing so would
    // reset the caret and the undo history on every keystroke.
    if (editor_->toPlainText() != model.model) {
        // Without the blocker, setting the text would fire textChanged and send the state's own
        // text back to it as an edit.
        const QSignalBlocker blocker(editor_);
        editor_->setPlainText(model.model);
        // setPlainText() leaves the caret at the start, so it is moved to the end, where the user
        // can go on writing after a template or an inserted field.
        QTextCursor cursor = editor_->textCursor();
        cursor.movePosition(QTextCursor::End);
        editor_->setTextCursor(cursor);
    }
    rebuildChips(model.fields);
    fit_->setBusy(!model.fitEnabled);
    message_->setText(model.message.value_or(QString()));
    message_->setVisible(model.message.has_value());
}

namespace {

// Runs the update on any of the four signals and once immediately, which gives the setup panel its
// first model. The widget is the context of the connections, so they end with it and the update
// never runs on a destroyed widget. One action may emit several signals; the comparisons in
// refresh() and setModel() absorb the repeats.
template <class Update>
void semFollowState(StudioState& state, QWidget* widget, Update update) {
    QObject::connect(&state, &StudioState::datasetChanged, widget, update);
    QObject::connect(&state, &StudioState::semChanged, widget, update);
    QObject::connect(&state, &StudioState::busyChanged, widget, update);
    QObject::connect(&state, &StudioState::messagesChanged, widget, update);
    update();
}

QWidget* makeSemScreen(const ScreenContext& context) {
    // The hooks run long after this call, so they capture the state, bus, import entry and window
    // themselves and not the context, which may be gone by then. What they capture has to outlive
    // the view.
    StudioState& state = context.state;
    SemView::Hooks hooks;
    hooks.isInReport = [&state](const QString& title, const QString& apaSummary) {
        return semFindingIsStaged(state, title, apaSummary);
    };
    hooks.addToReport = [&state](const ReportItem& item) { state.addToReport(item); };
    hooks.copyTable = [](const ReportTable& table, const QString& caption) { ReportClipboard::copyTable(table, caption); };
    CommandBus* bus = &context.bus;
    ImportEntry* entry = context.importEntry;
    hooks.emptyData = [bus, entry](const QString& title, QWidget* parent) -> QWidget* {
        return new EmptyDataView(title, *bus, entry, parent);
    };
    QWidget* window = context.window;
    hooks.chooseExportPath = [window] {
        return QFileDialog::getSaveFileName(window, QStringLiteral("Export PNG"), QStringLiteral("path-diagram.png"),
                                            QStringLiteral("PNG image (*.png)"));
    };
    auto* view = new SemView(state, std::move(hooks));
    semFollowState(state, view, [view] { view->refresh(); });
    // Kept apart from the signals above because staging a finding changes only the action bar, not
    // the page.
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

// Closes the loop for the panel: a hook changes the state, the state signals, and the panel
// receives a freshly presented model.
QWidget* makeSemSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    SemSetupPanel::Hooks hooks;
    hooks.applyTemplate = [&state](const QString& key) { state.semApplyTemplate(key); };
    hooks.insertField = [&state](const QString& name) { state.semInsert(name); };
    hooks.editModel = [&state](const QString& text) { state.setSemModel(text); };
    hooks.fit = [&state] { state.runSEM(); };
    // Runs each time the panel is shown, one pass of the event loop after the show event.
    hooks.shown = [&state] { state.semSeed(); };
    auto* panel = new SemSetupPanel(std::move(hooks));
    semFollowState(state, panel, [&state, panel] { panel->setModel(SemPresenter::presentSetup(state)); });
    return panel;
}

}  // namespace

// The third factory is empty, so add() leaves any table inspector already registered for this
// screen untouched.
void registerSemScreens(ScreenRegistry& registry) { registry.add(StudioScreen::sem, {makeSemScreen, makeSemSetup, {}}); }

}  // namespace zentra
