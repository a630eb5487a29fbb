/*
 * Shows the working data set on one of two stacked pages, an editable grid or a read-only preview,
 * and refresh picks the page at construction and again on datasetChanged. The editable page is
 * built once, after which refresh changes its texts and visibility. The read-only page is filled
 * anew by each refresh that shows it, through one long-lived table model. previewTable_ follows
 * whichever page is in front, so a pointer taken from it should not be kept across a data set
 * change. Both pages and the preview model must exist before the first refresh.
 */
#include "app/screens/data_preview/data_preview_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/screens/data_preview/dataset_spreadsheet_view.h"
#include "app/state/screens/data_preview_presenter.h"
#include "app/state/screens/data_preview_table_model.h"
#include "app/state/studio_state.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

namespace {

// Used twice for the read-only preview, as the section width and in the table's maximum width, so
// the two stay in step.
constexpr int previewCellWidth = 132;
constexpr int previewMaximumHeight = 440;
constexpr int editableGridMinimumHeight = 620;

// The plain text format keeps any markup characters in the text literal; with QLabel's default,
// text that looks like rich text would be rendered as such.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    return label;
}

// One readiness table: fixed, read-only rows from the presenter, cut at the listed limit.
QTableView* readinessTable(const ReadinessTable& data, int visibleRows, QWidget* parent) {
    // The model begins as a child of the parent widget, so it has an owner until the table exists
    // to take it over.
    auto* model = new QStandardItemModel(static_cast<int>(data.rows.size()), static_cast<int>(data.headers.size()), parent);
    model->setHorizontalHeaderLabels(data.headers);
    for (int r = 0; r < data.rows.size(); ++r) {
        // Loops over the row's own cells, not the headers: a shorter row leaves its last cells
        // empty, and a longer one makes setItem widen the model.
        for (int c = 0; c < data.rows[r].size(); ++c) {
            auto* item = new QStandardItem(data.rows[r][c]);
            // The tooltip repeats the whole text for cells whose column is too narrow to show it.
            item->setToolTip(data.rows[r][c]);
            model->setItem(r, c, item);
        }
    }
    auto* table = new QTableView(parent);
    table->setModel(model);
    // A view does not own the model it is given. Making it the table's child ties their lifetimes,
    // so a rebuilt page does not leave old models behind.
    model->setParent(table);
    styleDataTable(table, false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    fitTableHeight(table, visibleRows);
    return table;
}

}  // namespace

// The order matters: the stack comes first because both pages are added to it, and refresh comes
// last because it uses the pages, the button, the grid and the preview model.
DataPreviewView::DataPreviewView(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);
    buildEditablePage();
    readOnlyPage_ = new DataScreenPage(pages_);
    readOnlyPage_->setObjectName(QStringLiteral("readOnlyPreview"));
    pages_->addWidget(readOnlyPage_);
    // Owned by the view and not by a table, since the tables that show it are created again on
    // each rebuild while the model stays.
    previewModel_ = new DataPreviewTableModel(state_, {DataPreviewLimits::rows, DataPreviewLimits::columns}, this);
    connect(&state_, &StudioState::datasetChanged, this, &DataPreviewView::refresh);
    refresh();
}

// Answers from the page in front, not from the state, so it changes only when refresh has switched
// the page.
bool DataPreviewView::isEditableMode() const { return pages_->currentWidget() == editablePage_; }

void DataPreviewView::buildEditablePage() {
    // The surface paints the studio background behind the header and the grid.
    auto* surface = new DataScreenPage(pages_);
    surface->setObjectName(QStringLiteral("editablePreview"));
    editablePage_ = surface;
    QVBoxLayout* column = surface->beginContent(14);
    QWidget* content = column->parentWidget();

    auto* header = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* eyebrow = plainLabel(QString(), kitFont(13, QFont::Bold), content);
    eyebrow->setObjectName(QStringLiteral("editEyebrow"));
    setTertiaryText(eyebrow);
    // The letter spacing is set on a copy of the label's font, which has to be handed back to take
    // effect.
    QFont tracked = eyebrow->font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    eyebrow->setFont(tracked);
    auto* title = plainLabel(QString(), kitFont(26, QFont::Bold), content);
    title->setObjectName(QStringLiteral("editTitle"));
    auto* line = plainLabel(QString(), kitFont(14), content, true);
    line->setObjectName(QStringLiteral("editLine"));
    setSecondaryText(line);
    texts->addWidget(eyebrow);
    texts->addWidget(title);
    texts->addWidget(line);
    header->addLayout(texts, 1);
    assignRoles_ = actionButton(QStringLiteral("Assign roles"), QStringLiteral("map"), false, content);
    assignRoles_->setObjectName(QStringLiteral("assignRolesButton"));
    connect(assignRoles_, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::instrumentMap); });
    header->addWidget(assignRoles_, 0, Qt::AlignTop);
    column->addLayout(header);

    // A hand-made data set is edited in place in the spreadsheet grid.
    auto* grid = new DataGridView(state_, content);
    grid->setObjectName(QStringLiteral("editableGrid"));
    grid->setMinimumHeight(editableGridMinimumHeight);
    // Held as a plain QWidget pointer. refresh casts it back to DataGridView without a check, so
    // nothing of another type may be stored here.
    editableGrid_ = grid;
    column->addWidget(grid, 1);
    surface->finishContent();
    pages_->addWidget(surface);
}

// Updates the page for the current mode first and brings it to the front last. In editable mode it
// returns early and leaves the read-only page as it was.
void DataPreviewView::refresh() {
    const bool editable = state_.isDatasetEditable();
    if (editable) {
        const DataPreviewModel model = dataPreviewModel(state_.dataset(), true);
        // The labels are found by the object names given in buildEditablePage and used without a
        // null test, so a name changed there must be changed here too.
        editablePage_->findChild<QLabel*>(QStringLiteral("editEyebrow"))->setText(model.editEyebrow);
        editablePage_->findChild<QLabel*>(QStringLiteral("editTitle"))->setText(model.editTitle);
        editablePage_->findChild<QLabel*>(QStringLiteral("editLine"))->setText(model.editLine);
        assignRoles_->setVisible(model.showsGrid);
        editableGrid_->setVisible(model.showsGrid);
        // With the grid hidden the accessor must report null, although the grid's table still
        // exists.
        previewTable_ = model.showsGrid ? static_cast<DataGridView*>(editableGrid_)->table() : nullptr;
        pages_->setCurrentWidget(editablePage_);
        return;
    }
    rebuildReadOnlyPage();
    pages_->setCurrentWidget(readOnlyPage_);
}

void DataPreviewView::rebuildReadOnlyPage() {
    const DataPreviewModel model = dataPreviewModel(state_.dataset(), false);
    QVBoxLayout* column = readOnlyPage_->beginContent(18);
    QWidget* content = column->parentWidget();
    column->addWidget(new WorkspaceHeader(model.eyebrow, model.title, model.subtitle, content));

    auto* card = new StudioCard(model.cardTitle, model.cardTag, content);
    card->setObjectName(QStringLiteral("importPreviewCard"));
    // Cleared before the branch, so the empty state, which returns early, does not leave a pointer
    // to a table from an earlier build.
    previewTable_ = nullptr;
    if (model.emptyState) {
        auto* empty = new EmptyStateView(model.emptyState->symbol, model.emptyState->title, model.emptyState->detail,
                                         fixedColor(lineTintColor(model.emptyState->tint)), card);
        QPushButton* create = actionButton(QStringLiteral("Create new dataset"), QStringLiteral("tablecells.badge.plus"), true, empty);
        create->setObjectName(QStringLiteral("createDatasetButton"));
        // Signal to signal: this view creates nothing itself and leaves the new data set to
        // whoever listens.
        connect(create, &QPushButton::clicked, this, &DataPreviewView::createDatasetRequested);
        QPushButton* import = actionButton(QStringLiteral("Import file"), QStringLiteral("square.and.arrow.down"), false, empty);
        import->setObjectName(QStringLiteral("importFileButton"));
        connect(import, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::importData); });
        empty->actionsLayout()->addWidget(create);
        empty->actionsLayout()->addWidget(import);
        empty->actionsLayout()->addStretch(1);
        card->bodyLayout()->addWidget(empty);
        column->addWidget(card);
        column->addStretch(1);
        // Each beginContent is paired with a finishContent, so the early return needs its own
        // call.
        readOnlyPage_->finishContent();
        return;
    }

    card->bodyLayout()->setSpacing(12);
    auto* table = new QTableView(card);
    table->setObjectName(QStringLiteral("previewGrid"));
    table->setModel(previewModel_);
    styleDataTable(table, false);
    // Fixed sections of one width let the table's full width be computed below: 9 columns give 9 *
    // 132 = 1188 pixels, plus the frame on both sides and 2 more.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setDefaultSectionSize(previewCellWidth);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The minimum height left by this call is read back just below as the wanted height, so it has
    // to run first. A wanted height of 300 is kept, while 500 is cut to 440.
    fitTableHeight(table, DataPreviewLimits::rows);
    // The rows' height up to the limit; past it the grid scrolls. (A maximum below the fixed
    // height would leave the grid taller than the room the card gives it.)
    table->setFixedHeight(std::min(table->minimumHeight(), previewMaximumHeight));
    // As wide as its columns (and never wider than the card), so short tables do not stretch.
    table->setMaximumWidth(model.shownColumns * previewCellWidth + 2 * table->frameWidth() + 2);
    previewTable_ = table;
    card->bodyLayout()->addWidget(table);
    auto* caption = plainLabel(model.caption, kitFont(13), card);
    caption->setObjectName(QStringLiteral("previewCaption"));
    setSecondaryText(caption);
    card->bodyLayout()->addWidget(caption);
    column->addWidget(card);

    // The readiness card is optional; without a report the page ends after the preview card. The
    // reference points into the local model, which lives to the end of this method.
    if (const auto& report = model.readiness) {
        auto* readiness = new StudioCard(report->title, report->tag, content);
        readiness->setObjectName(QStringLiteral("readinessCard"));
        QVBoxLayout* body = readiness->bodyLayout();
        body->setSpacing(12);
        auto* summary = plainLabel(report->summary, kitFont(13), readiness, true);
        summary->setObjectName(QStringLiteral("readinessSummary"));
        setSecondaryText(summary);
        body->addWidget(summary);
        for (const LineText& line : report->structural) {
            auto* widget = evidenceLine(line, readiness);
            widget->setObjectName(QStringLiteral("structuralLine"));
            body->addWidget(widget);
        }
        auto* markers = evidenceLine(report->markers, readiness);
        markers->setObjectName(QStringLiteral("markersLine"));
        body->addWidget(markers);

        // Adds one titled block to the readiness card. The heading is added in any case, the table
        // only if it has rows and the note only if it has text, so an empty table can still be
        // explained by its note.
        const auto section = [&](const QString& heading, const ReadinessTable& data, const QString& name, int rows) {
            auto* label = plainLabel(heading, kitFont(13, QFont::DemiBold), readiness);
            body->addSpacing(4);
            body->addWidget(label);
            if (!data.rows.isEmpty()) {
                QTableView* table = readinessTable(data, rows, readiness);
                table->setObjectName(name);
                body->addWidget(table);
            }
            if (!data.note.isEmpty()) {
                auto* note = plainLabel(data.note, kitFont(12), readiness, true);
                // The note's object name is derived from the table's: rowSummaryTable gives
                // rowSummaryTableNote.
                note->setObjectName(name + QStringLiteral("Note"));
                setSecondaryText(note);
                body->addWidget(note);
            }
        };
        section(QStringLiteral("Rows"), report->rowTable, QStringLiteral("rowSummaryTable"), 8);
        section(QStringLiteral("Columns"), report->columnTable, QStringLiteral("columnSummaryTable"), 12);
        column->addWidget(readiness);
    }
    // The stretch takes up spare height, so the cards keep their own height at the top of the
    // page.
    column->addStretch(1);
    readOnlyPage_->finishContent();
}

}  // namespace zentra
