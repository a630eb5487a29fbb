/*
 * Builds the Findings screen: a header with its actions, the staged findings, the editable report
 * or an empty state, and a card that drafts a paragraph. Changes to the report or the dataset in
 * the state lead to refresh(), which asks the presenter for a new model and replaces widgets only
 * where their inputs differ from those they were built with. Typing goes the other way, from the
 * editor to the controller. Those edits are flushed before the report is assembled anew, replaced
 * by a draft or exported, and when the screen is hidden or destroyed. The editor also carries the
 * rules of tables through copy and paste.
 */
#include "app/screens/findings/findings_view.h"

#include "app/screens/shared/drafting_card_view.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/setup_form.h"
#include "app/kit/symbol_icons.h"
#include "app/report/apa_format.h"
#include "app/report/report_document.h"
#include "app/report/report_storage.h"
#include "app/screens/findings/report_editor_controller.h"
#include "app/screens/findings/report_exports.h"
#include "app/state/shell_questions.h"
#include "app/state/studio_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

// The white page with its light rounded border; its soft shadow is drawn by the content under it.
class EditorPane final : public QFrame {
public:
    explicit EditorPane(QWidget* parent) : QFrame(parent) {
        // FindingsContent looks the page up by this name among its direct children to place the
        // shadow, so changing the name or the parent here loses the shadow.
        setObjectName(QStringLiteral("reportEditorPane"));
        setMinimumHeight(620);
    }

protected:
    // The shadow around the page moves with it.
    void moveEvent(QMoveEvent* event) override {
        if (parentWidget()) parentWidget()->update();
        QFrame::moveEvent(event);
    }
    // A new size changes the shadow's outline too, and the shadow lies outside this widget, so the
    // parent has to be repainted as well.
    void resizeEvent(QResizeEvent* event) override {
        if (parentWidget()) parentWidget()->update();
        QFrame::resizeEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 26), 1));
        p.setBrush(Qt::white);
        // The half-pixel inset puts the 1 px pen on pixel centres, which keeps the border crisp
        // and inside the widget: a pane 600 px wide draws its sides at 0.5 and 599.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// The screen's content, which draws the soft shadow under the report's page. A graphics effect
// on the page rendered the whole page into an image again, and blurred it, whenever anything on
// it changed: every caret blink redrew the whole page, twice over.
class FindingsContent final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // Looking the page up at each paint means no pointer is kept that could outlive it:
        // refresh() deletes the page when the document goes away, and then no shadow is drawn.
        const auto* page = findChild<QWidget*>(QStringLiteral("reportEditorPane"), Qt::FindDirectChildrenOnly);
        if (!page || page->isHidden()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 3));
        // Rings growing out from the page moved 3 px down, each adding a little shade.
        const QRectF under = QRectF(page->geometry()).translated(0, 3);
        // The translucent fills add up towards the page. A point beside the edge lies under all
        // five rings, about 5 x 3 = 15 of 255 in opacity, while the outermost pixel lies under
        // one, 3 of 255. The corner radius grows with the ring, from 9 at ring 1 to 13 at ring 5,
        // so the curves stay parallel.
        for (int ring = 5; ring >= 1; --ring) p.drawRoundedRect(under.adjusted(-ring, -ring, ring, ring), 8 + ring, 8 + ring);
    }
};

QPushButton* headerButton(const QString& text, const QString& symbol, QWidget* parent) {
    QPushButton* button = borderedButton(text, symbol, parent);
    // The label doubles as the object name, so rewording a label also changes the name the button
    // can be looked up by.
    button->setObjectName(text);
    return button;
}

QToolButton* rowButton(const QString& symbol, const QString& accessible, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol, Palette::veritraceBlue()));
    // The button shows only an icon, so the same text serves screen readers here and the mouse as
    // a tooltip below.
    button->setAccessibleName(accessible);
    button->setToolTip(accessible);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// ---- Editor ----

RichTextEditor::RichTextEditor(ReportEditorController& controller, const std::optional<QByteArray>& initial,
                               std::function<void(const QTextDocument&)> onChange, QWidget* parent)
    : QTextEdit(parent), controller_(&controller) {
    setObjectName(QStringLiteral("reportEditor"));
    setAccessibleName(QStringLiteral("Report document"));
    setAcceptRichText(true);
    setUndoRedoEnabled(true);
    setReadOnly(false);
    setFrameShape(QFrame::NoFrame);
    QFont font = ReportExporter::baseFont();
    font.setPointSizeF(13);
    setFont(font);
    // The page stays light in the dark appearance.
    QPalette page = palette();
    // All three groups are set because Qt switches between them: with the active one alone, the
    // page would take the appearance's own colours once the window lost focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        page.setColor(group, QPalette::Base, Qt::white);
        page.setColor(group, QPalette::Window, Qt::white);
        page.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(page);
    setAutoFillBackground(true);
    // The margins are 60 px at the sides and 52 px above and below. The 4 taken off equals the
    // default margin of a QTextDocument, so with that margin the text starts 64 and 56 px in.
    setViewportMargins(64 - 4, 56 - 4, 64 - 4, 56 - 4);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The editor is registered before the initial document is shown, because the controller has to
    // know which text view to show it in.
    controller.setTextView(this);
    if (initial && !initial->isEmpty()) controller.showDocument(initial);
    // Connected after the initial document is shown, so that filling the editor is not reported as
    // an edit. The document is looked up at each change instead of being captured once, so the
    // callback gets the one the editor holds at that moment.
    connect(this, &QTextEdit::textChanged, this, [this, onChange = std::move(onChange)] { onChange(*document()); });
}

// The base class runs first so that the tables are refitted to the new width. The comparison keeps
// an editor that is not the controller's current text view from setting off a refit of another
// editor's tables.
void RichTextEditor::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    if (controller_ && controller_->textView() == this) controller_->refitTables();
}

namespace {

// The rules of the tables copied from the editor, beside its rich flavour (HTML, which cannot
// carry them exactly).
const QString tableRulesFlavour = QStringLiteral("application/x-zentra-table-rules");

}  // namespace

// Pastes through the base class, then finds the new tables by comparing the document before and
// after. With tables A and B before and A, X, B after, only X takes rules from the clipboard.
// Content without the rules flavour, such as text from another program, gets the ordinary paste
// alone.
void RichTextEditor::insertFromMimeData(const QMimeData* source) {
    const bool withRules = source->hasFormat(tableRulesFlavour);
    // Pasting over a selection can delete some of these tables. Guarded pointers then turn null,
    // so a new table that happens to get the address of a deleted one is still recognised as
    // pasted.
    QList<QPointer<QTextTable>> before;
    if (withRules)
        for (QTextTable* table : ReportStorage::tablesOf(*document())) before << table;
    // This cursor only opens and closes the edit block; the base class inserts at the editor's own
    // cursor, and everything it does becomes one step of undo.
    QTextCursor block(document());
    block.beginEditBlock();
    QTextEdit::insertFromMimeData(source);
    block.endEditBlock();
    if (!withRules) return;
    // The editor's own tables keep their rules: the pasted ones (those not there before, in
    // order) take the rules they were copied with, in the same step of undo. Qt adds the pasted
    // tables to the document's frames only once their edit is closed, so this follows it.
    QList<QTextTable*> pasted;
    for (QTextTable* table : ReportStorage::tablesOf(*document()))
        if (!before.contains(table)) pasted << table;
    if (pasted.isEmpty()) return;
    // Joining extends the most recent edit block, so no other edit of the document may come
    // between the paste and this line.
    block.joinPreviousEditBlock();
    ReportStorage::restoreTableRules(pasted, source->data(tableRulesFlavour));
    block.endEditBlock();
}

QMimeData* RichTextEditor::createMimeDataFromSelection() const {
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    if (!data) return data;
    // Reading the text first lets the editor fill in its lazily made flavours, which would
    // otherwise overwrite the plain text set here.
    if (data->hasText()) data->setText(APAFormat::plainSpacing(data->text()));
    // The selection is copied into a scratch document so that just its own tables are described,
    // in the order a paste will meet them. Without a table the flavour is left out, and
    // insertFromMimeData() then stops after the ordinary paste.
    QTextDocument copied;
    QTextCursor(&copied).insertFragment(textCursor().selection());
    if (!ReportStorage::tablesOf(copied).isEmpty()) data->setData(tableRulesFlavour, ReportStorage::tableRules(copied));
    return data;
}

// ---- Screen ----

FindingsView::FindingsView(StudioState& state, std::function<bool(const ShellQuestion&)> ask, QWidget* parent)
    : QWidget(parent), state_(state), controller_(ReportEditorController::of(state)), liveController_(&controller_), ask_(std::move(ask)) {
    setObjectName(QStringLiteral("findingsView"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::studioBackground(Palette::appearanceOf(this)));
    setPalette(background);

    scroll_ = PageScroll::filling(this);
    auto* content = new FindingsContent(scroll_);
    content->setObjectName(QStringLiteral("findingsContent"));
    content->setAutoFillBackground(false);
    scroll_->setWidget(content);

    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(28, 24, 28, 28);
    column_->setSpacing(14);

    // Header: the title block and the staged pill, then the actions.
    headerRow_ = new QWidget(content);
    auto* headerLayout = new QHBoxLayout(headerRow_);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    // Presented with no items and no document just to read the eyebrow, title and subtitle. These
    // labels are set once here, and refresh() does not touch them.
    const FindingsModel first = FindingsPresenter::present({}, false);
    auto* eyebrow = new QLabel(first.eyebrow, headerRow_);
    eyebrow->setFont(kitFont(12, QFont::Bold));
    setTertiaryText(eyebrow);
    auto* title = new QLabel(first.title, headerRow_);
    title->setFont(kitFont(26, QFont::Bold));
    auto* subtitle = new QLabel(first.subtitle, headerRow_);
    subtitle->setFont(kitFont(13));
    subtitle->setWordWrap(true);
    setSecondaryText(subtitle);
    titles->addWidget(eyebrow);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    headerLayout->addLayout(titles, 1);
    // This and the other slots are layouts that stay in place while their contents are deleted and
    // rebuilt, so a new pill, action row, list or editor returns to the same position on the page.
    pillSlot_ = new QVBoxLayout();
    headerLayout->addLayout(pillSlot_);
    headerLayout->setAlignment(pillSlot_, Qt::AlignTop);
    column_->addWidget(headerRow_);
    actionsSlot_ = new QVBoxLayout();
    column_->addLayout(actionsSlot_);
    stagedSlot_ = new QVBoxLayout();
    column_->addLayout(stagedSlot_);
    // The Results paragraph card; its answer stays while the screen does.
    DraftingCardView::ParagraphHooks hooks;
    // The hooks read the state and the controller at the moment they are called, so the card works
    // with the current findings and editor and not with those present when it was built.
    hooks.summaries = [this] {
        QStringList summaries;
        for (const ReportItem& item : state_.reportItems()) summaries << item.apaSummary;
        return summaries;
    };
    hooks.canInsert = [this] {
        return FindingsPresenter::documentExists(state_.reportRTFData()) && controller_.textView() != nullptr;
    };
    hooks.insert = [this](const QString& paragraph, const QString& attribution) {
        controller_.appendParagraph(paragraph, attribution);
    };
    hooks.copy = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    paragraphCard_ = new DraftingCardView(std::move(hooks), nullptr, column_->parentWidget());
    middleSlot_ = new QVBoxLayout();
    // The stretch factor hands spare height to the document, while the header, the list and the
    // paragraph card get none of it.
    column_->addLayout(middleSlot_, 1);
    // Below the document: the Results paragraph drafted from the staged findings.
    column_->addWidget(paragraphCard_);

    connect(&state_, &StudioState::reportChanged, this, &FindingsView::refresh);
    connect(&state_, &StudioState::datasetChanged, this, &FindingsView::refresh);
    // The first call creates what the constructor has left out: the pill, the actions, the staged
    // list, and the editor or the empty state. It has to come last, since it uses the slots and
    // the paragraph card made above.
    refresh();
}

FindingsView::~FindingsView() {
    // The stored copy is read once the screen is gone (by the export screen, a save, the
    // autosave): it gets the last edits now, without this screen redrawing for them.
    if (!liveController_) return;
    // The order matters: flushing can make the state report a change, and a connection still in
    // place would run refresh() on a view that is being torn down.
    disconnect(&state_, nullptr, this, nullptr);
    liveController_->flushEdits();
}

// Hiding counts as leaving the screen: edits still held by the controller are flushed now, so that
// whatever is shown next can read them from the state.
void FindingsView::hideEvent(QHideEvent* event) {
    if (liveController_) liveController_->flushEdits();
    QWidget::hideEvent(event);
}

// Compares the visible label exactly and returns null when no such button is on the page, as for
// "Table" while there is no document. The result should not be kept, because rebuildActions()
// deletes the buttons.
QPushButton* FindingsView::button(const QString& text) const {
    for (QPushButton* b : headerButtons_) {
        if (b && b->text() == text) return b;
    }
    return nullptr;
}

// Runs at every change of the report or the dataset, also while the user is working in the editor,
// so each part is compared with what it was built from and left alone when that is unchanged. The
// model is replaced first because the rebuild methods read it.
void FindingsView::refresh() {
    const bool exists = FindingsPresenter::documentExists(state_.reportRTFData());
    model_ = FindingsPresenter::present(state_.reportItems(), exists);

    if (!pill_ || pill_->text() != model_.stagedPill) {
        delete pill_;
        pill_ = new StatusPill(model_.stagedPill, fixedColor(Palette::veritraceBlue()), QStringLiteral("tray.and.arrow.down"),
                               headerRow_);
        pill_->setObjectName(QStringLiteral("stagedPill"));
        pillSlot_->addWidget(pill_);
    }
    // These two answers decide which buttons exist. The label and state of the assemble button can
    // change without a rebuild and are set below, so the row must have been built by then.
    if (actionsBuiltFor_ != std::pair(exists, model_.showsTabletButton)) rebuildActions();
    paragraphCard_->setVisible(!state_.reportItems().isEmpty());
    paragraphCard_->refresh();
    assemble_->setText(model_.assembleLabel);
    assemble_->setEnabled(model_.assembleEnabled);

    // listed_ marks that a build has taken place; without it, a first run with no items would
    // match the empty initial list and be skipped. The document counts as well, because the note
    // at the end of the card appears only when there is one.
    if (!listed_ || listedItems_ != state_.reportItems() || listedWithDocument_ != exists) rebuildStagedList();

    // The editor is made when a document first appears and then kept. Making it anew at each
    // refresh would lose the caret, the selection and the undo history.
    if (exists && !editorPane_) {
        delete empty_;
        empty_ = nullptr;
        editorPane_ = new EditorPane(column_->parentWidget());
        auto* paneLayout = new QVBoxLayout(editorPane_);
        paneLayout->setContentsMargins(1, 1, 1, 1);
        editor_ = new RichTextEditor(controller_, state_.reportRTFData(),
                                     [this](const QTextDocument&) { controller_.documentEdited(); }, editorPane_);
        paneLayout->addWidget(editor_);
        middleSlot_->addWidget(editorPane_);
    } else if (!exists && editorPane_) {
        // The controller gives up the editor while it still exists. Deleting the pane then deletes
        // the editor as its child, which is why both pointers are cleared.
        controller_.setTextView(nullptr);
        delete editorPane_;
        editorPane_ = nullptr;
        editor_ = nullptr;
    }
    // The two texts together identify the empty state, so it is replaced only when its wording
    // changes. The line break keeps them apart: without it, "ab" with "c" and "a" with "bc" would
    // give the same key.
    const QString emptyKey = model_.emptyTitle + u'\n' + model_.emptyDetail;
    if (!exists && (!empty_ || emptyKey_ != emptyKey)) {
        delete empty_;
        emptyKey_ = emptyKey;
        empty_ = new EmptyStateView(QStringLiteral("doc.text"), model_.emptyTitle, model_.emptyDetail,
                                    fixedColor(Palette::veritraceBlue()), column_->parentWidget());
        empty_->setObjectName(QStringLiteral("findingsEmptyState"));
        middleSlot_->addWidget(empty_, 0, Qt::AlignTop);
    }
}

void FindingsView::rebuildActions() {
    const bool exists = FindingsPresenter::documentExists(state_.reportRTFData());
    // Records what the row is built for, which refresh() compares to decide whether it has to be
    // built again.
    actionsBuiltFor_ = std::pair(exists, model_.showsTabletButton);
    delete actions_;
    // The listed buttons went with the grid that owned them, so their entries are dropped before
    // new ones are added.
    headerButtons_.clear();
    actions_ = new ReflowGrid(150, 6, 8, column_->parentWidget());
    actions_->setObjectName(QStringLiteral("findingsActions"));
    if (exists) {
        QPushButton* table = headerButton(QStringLiteral("Table"), QStringLiteral("tablecells"), actions_);
        connect(table, &QPushButton::clicked, this, [this] { controller_.insertTable(); });
        QPushButton* figure = headerButton(QStringLiteral("Figure"), QStringLiteral("chart.bar"), actions_);
        connect(figure, &QPushButton::clicked, this, [this] { controller_.insertFigure(); });
        QPushButton* exportMenu = headerButton(model_.exportMenuLabel, QStringLiteral("square.and.arrow.up"), actions_);
        auto* menu = new QMenu(exportMenu);
        for (const ReportExportChoice& choice : FindingsPresenter::exportChoices(true)) {
            QAction* action = menu->addAction(choice.label);
            action->setObjectName(choice.proposedName);
            // The format is captured by value because the action fires long after this loop, when
            // its reference to the choice can no longer be used.
            connect(action, &QAction::triggered, this, [this, format = choice.format] { exportAs(format); });
        }
        exportMenu->setMenu(menu);
        QPushButton* save = headerButton(QStringLiteral("Save report draft"), QStringLiteral("square.and.arrow.down"), actions_);
        save->setToolTip(model_.saveDraftHelp);
        connect(save, &QPushButton::clicked, this, [this] { state_.saveReport(); });
        headerButtons_ << table << figure << exportMenu << save;
    }
    QPushButton* open = headerButton(QStringLiteral("Open draft"), QStringLiteral("folder"), actions_);
    open->setToolTip(model_.openDraftHelp);
    connect(open, &QPushButton::clicked, this, &FindingsView::openDraftOrAsk);
    if (model_.showsTabletButton) {
        QPushButton* tablet = headerButton(QStringLiteral("Export to Tablet"), QStringLiteral("ipad.and.arrow.forward"), actions_);
        tablet->setToolTip(model_.tabletHelp);
        connect(tablet, &QPushButton::clicked, this, &FindingsView::exportToTabletRequested);
        headerButtons_ << tablet;
    }
    assemble_ = prominentButton(model_.assembleLabel, QStringLiteral("doc.append"), actions_);
    // This button gets a fixed name because its label comes from the model and is rewritten by
    // refresh().
    assemble_->setObjectName(QStringLiteral("assembleReport"));
    connect(assemble_, &QPushButton::clicked, this, &FindingsView::assembleOrAsk);
    headerButtons_ << open << assemble_;
    // The grid follows the order of this list, not the order of creation. With a document and the
    // tablet button that is Table, Figure, the export menu, Save report draft, Export to Tablet,
    // Open draft, assemble; with neither, just the last two.
    for (QPushButton* b : headerButtons_) actions_->addItem(b);
    actionsSlot_->addWidget(actions_);
}

void FindingsView::rebuildStagedList() {
    // What the list was built from is recorded even when the model shows no list, so refresh()
    // does not come back here until one of these values changes.
    listed_ = true;
    listedItems_ = state_.reportItems();
    listedWithDocument_ = FindingsPresenter::documentExists(state_.reportRTFData());
    delete stagedCard_;
    stagedCard_ = nullptr;
    if (!model_.showsStagedList) return;
    stagedCard_ = new StudioCard(QStringLiteral("Staged findings"), QStringLiteral("Report order"), column_->parentWidget());
    stagedCard_->setObjectName(QStringLiteral("stagedFindings"));
    stagedCard_->bodyLayout()->setSpacing(6);
    for (qsizetype i = 0; i < qsizetype(model_.stagedRows.size()); ++i) {
        const StagedFindingRow& row = model_.stagedRows[size_t(i)];
        auto* line = new QWidget(stagedCard_);
        line->setObjectName(QStringLiteral("stagedRow%1").arg(row.number));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* number = new QLabel(row.number + u'.', line);
        number->setFont(kitFont(13, QFont::DemiBold));
        number->setFixedWidth(22);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* title = new QLabel(wrappableText(row.title), line);
        // With its automatic format a QLabel would render text that looks like markup; as plain
        // text, the title and the summary appear just as they were written.
        title->setTextFormat(Qt::PlainText);
        title->setFont(kitFont(13, QFont::DemiBold));
        title->setWordWrap(true);
        auto* summary = new QLabel(row.summary, line);
        summary->setTextFormat(Qt::PlainText);
        summary->setFont(kitFont(12));
        summary->setWordWrap(true);
        setSecondaryText(summary);
        texts->addWidget(title);
        if (!row.summary.isEmpty()) texts->addWidget(summary);
        layout->addWidget(number, 0, Qt::AlignTop);
        layout->addLayout(texts, 1);
        QToolButton* up = rowButton(QStringLiteral("arrow.up"), QStringLiteral("Move up: ") + row.title, line);
        QToolButton* down = rowButton(QStringLiteral("arrow.down"), QStringLiteral("Move down: ") + row.title, line);
        QToolButton* remove = rowButton(QStringLiteral("xmark.seal"), QStringLiteral("Remove: ") + row.title, line);
        up->setEnabled(row.canMoveUp);
        down->setEnabled(row.canMoveDown);
        // Each handler keeps the index its row had when it was built, which stays right because a
        // change of the items rebuilds the list. Row index 2 moves to 1 or 3. The first row would
        // ask for -1 and the last for a place past the end, so the handlers rely on the model to
        // disable those buttons.
        connect(up, &QToolButton::clicked, this, [this, i] { state_.moveReportItem(i, i - 1); });
        connect(down, &QToolButton::clicked, this, [this, i] { state_.moveReportItem(i, i + 1); });
        connect(remove, &QToolButton::clicked, this, [this, i] { state_.removeReportItem(i); });
        for (QToolButton* b : {up, down, remove}) layout->addWidget(b, 0, Qt::AlignTop);
        stagedCard_->bodyLayout()->addWidget(line);
    }
    if (FindingsPresenter::documentExists(state_.reportRTFData())) {
        auto* note = new QLabel(QStringLiteral("The report document keeps its order and edits until you re-assemble it."),
                                stagedCard_);
        note->setFont(kitFont(12));
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("documentNote"));
        setSecondaryText(note);
        stagedCard_->bodyLayout()->addWidget(note);
    }
    stagedSlot_->addWidget(stagedCard_);
}

void FindingsView::assembleOrAsk() {
    if (state_.reportItems().isEmpty()) return;
    // The question names edits: those typed a moment ago count too.
    state_.flushReportEdits();
    const bool exists = FindingsPresenter::documentExists(state_.reportRTFData());
    if (FindingsPresenter::assembleAsksFirst(exists)) {
        const ReportQuestion q = FindingsPresenter::reassembleQuestion(state_.reportItems().size(), state_.reportEdited());
        // A missing callback counts as a refusal, so a screen that has no way to ask leaves an
        // existing document as it is.
        if (!ask_ || !ask_(ShellQuestion{q.title, q.message, q.confirm, q.cancel, true})) return;
    }
    state_.assembleReport();
    // An editor already on screen takes the new document; otherwise the refresh built one from it.
    if (editor_) controller_.showDocument(state_.reportRTFData());
}

void FindingsView::openDraftOrAsk() {
    // Flushed before the presenter decides, so that reportEdited() also counts typing that had not
    // yet reached the state.
    state_.flushReportEdits();
    if (FindingsPresenter::openDraftAsksFirst(FindingsPresenter::documentExists(state_.reportRTFData()),
                                              state_.reportEdited())) {
        const ReportQuestion q = FindingsPresenter::openDraftQuestion();
        if (!ask_ || !ask_(ShellQuestion{q.title, q.message, q.confirm, q.cancel, true})) return;
    }
    state_.openReport();
}

void FindingsView::exportAs(ReportExportFormat format) {
    state_.flushReportEdits();
    for (const ReportExportChoice& choice : FindingsPresenter::exportChoices(true)) {
        // The menu action kept only the format, so its full choice is looked up again here; a
        // format that is not on offer exports nothing. The content comes from the controller's
        // live document, not from the stored copy.
        if (choice.format == format) ReportExports::exportReport(state_, choice, *controller_.liveDocument());
    }
}

}  // namespace zentra
