/*
 * Draws and edits a data set as a spreadsheet, with a title bar, lettered and named columns,
 * numbered rows and cells, inside a rounded frame. The headers, the cell delegate and the view
 * paint their own parts, and the texts of names and cells come from one DatasetGridModel. A column
 * name is edited in a line edit laid over the header, which sends each keystroke to the model and
 * asks for the names to be repaired when it closes. Control passes from table to header by the
 * headerEditRequested signal and back through the header's callbacks. A change of the data set
 * reaches the view through refresh, which also closes the name field once editing is no longer
 * allowed.
 */
#include "app/screens/data_preview/dataset_spreadsheet_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/state/screens/dataset_grid_model.h"
#include "app/state/studio_state.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace zentra {

namespace {

// The two heights add up to the 56 pixel column header. The corner is split at the same height, so
// its lines meet those of the header.
constexpr int kLetterHeight = 26;
constexpr int kNameHeight = 30;
constexpr int kRowHeight = 28;
constexpr int kColumnWidth = 104;
constexpr int kRowLabelWidth = 44;
constexpr int kCellPadding = 6;

// A fixed-pitch font gives all digits one width, which lets the row header measure a number by its
// count of digits. The style hint steers the fallback where no family of that name exists.
QFont letterFont() {
    QFont font = kitFont(12, QFont::DemiBold);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont nameFont() { return kitFont(13, QFont::DemiBold); }
QFont cellFont() { return kitFont(13); }

// Grid lines are translucent: each cell draws only its right and bottom edge (the outer cells
// also their top or left one), so no line is drawn twice and darkened.
void rightEdge(QPainter& p, const QRect& r, const QColor& line) { p.fillRect(QRect(r.right(), r.top(), 1, r.height()), line); }
// Stops one pixel short of the right, because rightEdge already covers the corner pixel and a
// second translucent coat would show as a darker dot.
void bottomEdge(QPainter& p, const QRect& r, const QColor& line) {
    p.fillRect(QRect(r.left(), r.bottom(), r.width() - 1, 1), line);
}

// Colours are resolved when the style is built, from the palette of the given widget, so a field
// already open keeps the colours it began with.
QString editorStyle(const QWidget* w, int padding) {
    return QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 0px; padding: 0px %2px; background: %3; color: %4; "
                          "selection-background-color: %1; selection-color: white; }")
        .arg(Palette::veritraceBlue().name())
        .arg(padding)
        .arg(Palette::studioCard(w).name(), w->palette().color(QPalette::Text).name());
}

}  // namespace

// ---- Column header: the letter band over the variable-name band ----

class GridColumnHeader final : public QHeaderView {
public:
    // Both connections keep an open name field in place. A resized section moves or widens it, and
    // a changed section count may have removed its column, in which case positionEditor closes it.
    GridColumnHeader(DatasetGridModel* model, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), model_(model) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setStretchLastSection(false);
        setMinimumSectionSize(48);
        setDefaultSectionSize(kColumnWidth);
        setSectionResizeMode(QHeaderView::Interactive);
        setFixedHeight(kLetterHeight + kNameHeight);
        setMouseTracking(true);
        connect(this, &QHeaderView::sectionResized, this, [this] { positionEditor(); });
        connect(this, &QHeaderView::sectionCountChanged, this, [this] { positionEditor(); });
    }

    QSize sizeHint() const override { return {length(), kLetterHeight + kNameHeight}; }

    // Null while no name is being edited.
    QLineEdit* editor() const { return editor_; }

    // Opens the name field over a column. A field that is already open is finished first, so its
    // name is kept and repaired before column_ and original_ are overwritten. Read-only data and
    // columns out of range are ignored.
    void editSection(int column) {
        if (!model_->isEditable() || column < 0 || column >= count()) return;
        if (editor_) finishEdit(false);
        column_ = column;
        // Kept for Escape: typing changes the model at once, so the old name could not be read
        // from it later.
        original_ = model_->headerData(column, Qt::Horizontal, DatasetGridModel::HeaderNameRole).toString();
        editor_ = new QLineEdit(viewport());
        editor_->setObjectName(QStringLiteral("headerEditor"));
        editor_->setAccessibleName(QStringLiteral("Name of column ") + columnLetter(column));
        editor_->setFrame(false);
        editor_->setFont(nameFont());
        editor_->setAlignment(Qt::AlignCenter);
        editor_->setStyleSheet(editorStyle(this, 2));
        editor_->setText(original_);
        editor_->selectAll();
        editor_->installEventFilter(this);
        // textEdited fires for typing but not for setText, so filling the field does not write to
        // the model. As each keystroke is stored here, finishEdit has no text left to save.
        connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
            model_->setHeaderData(column_, Qt::Horizontal, text, Qt::EditRole);
        });
        // Leaving the field in any way ends the edit and repairs the names.
        connect(editor_, &QLineEdit::editingFinished, this, [this] { finishEdit(false); });
        // Scrolls before the field is placed, since its position is relative to the viewport and
        // depends on the scroll offset.
        if (onRevealColumn) onRevealColumn(column);
        positionEditor();
        editor_->show();
        editor_->setFocus(Qt::OtherFocusReason);
    }

    // Ends the edit, putting the old name back if asked, and then lets the model repair the names.
    // It does nothing without an open field, so callers need not check.
    void finishEdit(bool revert) {
        if (!editor_) return;
        // The member is cleared and the signals are cut before anything else. Hiding a focused
        // line edit can emit editingFinished, and a model change can lead back here through
        // refresh; either would otherwise finish the same edit twice.
        QLineEdit* editor = std::exchange(editor_, nullptr);
        editor->removeEventFilter(this);
        disconnect(editor, nullptr, this, nullptr);
        if (revert) model_->setHeaderData(column_, Qt::Horizontal, original_, Qt::EditRole);
        editor->hide();
        // Deleted later because this can run inside the field's own signal or key event.
        editor->deleteLater();
        model_->finishHeaderEditing();
    }

    // Closes the field without telling the state.
    void dropEditor() {
        // For cases where the model must not be called: the column has gone, or the state was
        // destroyed before the view. It closes the field in the same order as finishEdit.
        if (!editor_) return;
        QLineEdit* editor = std::exchange(editor_, nullptr);
        editor->removeEventFilter(this);
        disconnect(editor, nullptr, this, nullptr);
        editor->hide();
        editor->deleteLater();
    }

    void positionEditor() {
        if (!editor_) return;
        if (column_ >= count()) {
            // The column went away under the field (undo, a removal).
            dropEditor();
            return;
        }
        // Covers the name band only, from 26 pixels down and 30 high, so the column letter stays
        // visible during the edit.
        editor_->setGeometry(sectionViewportPosition(column_), kLetterHeight, sectionSize(column_), kNameHeight);
    }

    std::function<void(int)> onRevealColumn;  // scrolls the column into view
    std::function<void(int)> onEnterColumn;   // Return or Down: carry on in the first cell below
    std::function<void()> onLeave;           // Escape: back to the grid

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        p->save();
        const QColor line = Palette::studioLine(this);
        const QColor background = Palette::studioBackground(this);
        const QRect letter(rect.left(), rect.top(), rect.width(), kLetterHeight);
        const QRect name(rect.left(), rect.top() + kLetterHeight, rect.width(), rect.height() - kLetterHeight);
        // A header has no selection model until one is set, hence the null test. One selected cell
        // is enough to highlight its column letter.
        const bool active = selectionModel() && selectionModel()->columnIntersectsSelection(logical, rootIndex());
        p->fillRect(letter, active ? Palette::veritraceBlueSoft(this) : background);
        p->fillRect(name, background);
        p->setFont(letterFont());
        p->setPen(active ? Palette::veritraceBlue() : palette().color(QPalette::PlaceholderText));
        p->drawText(letter, Qt::AlignCenter, columnLetter(logical));
        const QString text = model_->headerData(logical, Qt::Horizontal, DatasetGridModel::HeaderNameRole).toString();
        p->setFont(nameFont());
        p->setPen(palette().color(QPalette::Text));
        // The padding counts in the eliding too: a column of 104 pixels leaves 104 - 2 * 6 = 92
        // for the name.
        const QRect textRect = name.adjusted(kCellPadding, 0, -kCellPadding, 0);
        p->drawText(textRect, Qt::AlignCenter, QFontMetrics(nameFont()).elidedText(text, Qt::ElideRight, textRect.width()));
        p->fillRect(QRect(rect.left(), rect.top(), rect.width() - 1, 1), line);
        rightEdge(*p, rect, line);
        bottomEdge(*p, letter, line);
        bottomEdge(*p, rect, line);
        p->restore();
    }

    void paintEvent(QPaintEvent* event) override {
        {
            // The inner scope ends this painter before the base class opens its own on the same
            // viewport, as two painters may not be active on one widget. The fill shows beyond the
            // last column.
            QPainter p(viewport());
            p.fillRect(viewport()->rect(), Palette::studioBackground(this));
        }
        QHeaderView::paintEvent(event);
    }

    // A left press on the name band starts an edit. Presses on the letter band, and those on
    // read-only data, go on to QHeaderView for selecting and resizing.
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint pos = event->position().toPoint();
        const int logical = logicalIndexAt(pos);
        if (event->button() == Qt::LeftButton && pos.y() >= kLetterHeight && logical >= 0 && model_->isEditable()) {
            // Near a section edge the press belongs to resizing.
            const int left = sectionViewportPosition(logical);
            const int right = left + sectionSize(logical);
            // Four pixels at either side are left to resizing: for a section from 104 to 208,
            // presses at x 109 to 203 open the field.
            if (pos.x() > left + 4 && pos.x() < right - 4) {
                editSection(logical);
                return;
            }
        }
        QHeaderView::mousePressEvent(event);
    }

    // Sees the name field's keys before the field does. Handled keys return true, because the
    // field has just been closed and must not act on them as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == editor_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int column = column_;
            switch (key->key()) {
            case Qt::Key_Escape:
                finishEdit(true);
                if (onLeave) onLeave();
                return true;
            case Qt::Key_Tab:
                finishEdit(false);
                // Tab moves to the next name and, from the last column, back to the grid. With 5
                // columns, column 4 fails the test 5 < 5 and leaves.
                if (column + 1 < count()) editSection(column + 1);
                else if (onLeave) onLeave();
                return true;
            case Qt::Key_Backtab:
                finishEdit(false);
                if (column > 0) editSection(column - 1);
                else if (onLeave) onLeave();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Down:
                // Finished before the grid takes the focus, so the names are already repaired when
                // the cell below becomes current.
                finishEdit(false);
                if (onEnterColumn) onEnterColumn(column);
                return true;
            default: break;
            }
        }
        return QHeaderView::eventFilter(watched, event);
    }

private:
    // Not owned here; the spreadsheet view passes it in.
    DatasetGridModel* model_;
    QLineEdit* editor_ = nullptr;
    // Meaningful only while editor_ is set; it keeps the last edited column after the field
    // closes.
    int column_ = -1;
    QString original_;
};

// ---- Row header: the spreadsheet row numbers ----

namespace {

// Numbers the rows from 2, because the column names count as row 1, whose label is drawn in the
// corner. The same offset appears in the width calculation and in the cell editor's accessible
// name.
class GridRowHeader final : public QHeaderView {
public:
    explicit GridRowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setMinimumSectionSize(kRowHeight);
        setDefaultSectionSize(kRowHeight);
        // Uniform rows: a data set of any length is laid out without asking the model.
        setSectionResizeMode(QHeaderView::Fixed);
        setFixedWidth(kRowLabelWidth);
    }

    // Wide enough for the largest row number; never narrower than the spreadsheet's 44 points.
    void fitWidth() {
        // The last label is count + 1, so 99 rows end at 100 and need three digits. Widening to 64
        // bits first keeps the addition from overflowing.
        const int digits = static_cast<int>(QString::number(static_cast<qint64>(count()) + 1).size());
        const int width = std::max(kRowLabelWidth, QFontMetrics(letterFont()).horizontalAdvance(QString(digits, u'0')) + 16);
        // An unchanged width is skipped, which spares a new layout on most row changes.
        if (width != this->width()) setFixedWidth(width);
    }

    QSize sizeHint() const override { return {width(), length()}; }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        p->save();
        const QColor line = Palette::studioLine(this);
        const bool active = selectionModel() && selectionModel()->rowIntersectsSelection(logical, rootIndex());
        p->fillRect(rect, active ? Palette::veritraceBlueSoft(this) : Palette::studioBackground(this));
        p->setFont(letterFont());
        p->setPen(active ? Palette::veritraceBlue() : palette().color(QPalette::PlaceholderText));
        p->drawText(rect, Qt::AlignCenter, QString::number(static_cast<qint64>(logical) + 2));
        p->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), line);
        rightEdge(*p, rect, line);
        // Starts and ends one pixel in, since the left and right lines already cover those pixels.
        p->fillRect(QRect(rect.left() + 1, rect.bottom(), rect.width() - 2, 1), line);
        p->restore();
    }

    void paintEvent(QPaintEvent* event) override {
        {
            // Closed before the base class paints, as in the column header; the fill shows below
            // the last row.
            QPainter p(viewport());
            p.fillRect(viewport()->rect(), Palette::studioBackground(this));
        }
        QHeaderView::paintEvent(event);
    }
};

}  // namespace

// ---- Body cells ----

class GridCellDelegate final : public QStyledItemDelegate {
public:
    // The table is both parent and target, so the delegate goes away with it and the pointer stays
    // valid for the delegate's life.
    explicit GridCellDelegate(GridTableView* table) : QStyledItemDelegate(table), table_(table) {}

    // One read of the model per painted cell: the text. Colours and fonts are the grid's own.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The option may come without a widget; the table then supplies the palette.
        const QWidget* w = option.widget ? option.widget : table_;
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->fillRect(r, selected ? Palette::veritraceBlueSoft(w) : Palette::studioCard(w));
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            const QFont font = cellFont();
            p->setFont(font);
            p->setPen(w->palette().color(QPalette::Text));
            // The bottom pixel is kept free for the grid line. In a cell 104 pixels wide the text
            // gets 104 - 7 - 6 = 91.
            const QRect textRect = r.adjusted(kCellPadding + 1, 0, -kCellPadding, -1);
            p->drawText(textRect, Qt::AlignLeading | Qt::AlignVCenter,
                        QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
        }
        const QColor line = Palette::studioLine(w);
        rightEdge(*p, r, line);
        bottomEdge(*p, r, line);
        // The ring needs the table itself to have focus, so it disappears while a cell or name
        // field is being typed in.
        if ((option.state & QStyle::State_HasFocus) && table_->hasFocus()) {
            p->setPen(QPen(Palette::veritraceBlue(), 2));
            p->setBrush(Qt::NoBrush);
            // A pen 2 pixels wide reaches 1 pixel to either side of its path, so insetting the
            // path by 1 keeps the ring inside the cell, where a repaint of that cell clears it.
            p->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        }
        p->restore();
    }

    // One constant size for all cells, so measuring does not read the model.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kColumnWidth, kRowHeight}; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("cellEditor"));
        // Uses the visible numbering: model row 0 is announced as row 2.
        editor->setAccessibleName(QStringLiteral("Cell ") + columnLetter(index.column()) +
                                  QString::number(static_cast<qint64>(index.row()) + 2));
        editor->setFrame(false);
        editor->setFont(cellFont());
        editor->setStyleSheet(editorStyle(table_, kCellPadding - 1));
        return editor;
    }

    // A change of the data set while a cell is being typed in (another window part, a finished
    // background run) must not wipe what was typed and not yet committed.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // isModified becomes true through typing and is reset by setText, so the first fill of a
        // new field passes and later refreshes are held back once the user has typed.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && line->isModified()) return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect.adjusted(0, 0, 0, 0));
    }

protected:
    // Notes that Return is what ends the edit, before the base class deals with the key.
    // GridTableView::closeEditor reads the mark and moves one row down.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) table_->returnPressed_ = true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    GridTableView* table_;
};

// ---- The table ----

GridTableView::GridTableView(QWidget* parent) : QTableView(parent) {
    // The view does not take ownership of a delegate, so the table is passed as its parent.
    setItemDelegate(new GridCellDelegate(this));
    // The delegate draws the lines; the built-in grid would add a second set.
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Revealing a column sets the scroll bar to pixel positions, which is right only in this mode;
    // per item, the bar would count columns.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(true);
    setCornerButtonEnabled(true);
    setAccessibleName(QStringLiteral("Dataset grid"));
}

void GridTableView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Up in the first row goes on to the column name, as if the names were the row above. With a
    // modifier held the key keeps its usual meaning, and read-only cells do not open the name
    // field.
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier && current.isValid() && current.row() == 0 &&
        (model()->flags(current) & Qt::ItemIsEditable)) {
        emit headerEditRequested(current.column());
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Taken and cleared however the editor closes, so a Return from one edit cannot move the cell
    // after a later one.
    const bool down = std::exchange(returnPressed_, false);
    QTableView::closeEditor(editor, hint);
    // Read after the base class has run, because its hint can already have moved the current cell.
    // From the last row there is no move.
    const QModelIndex current = currentIndex();
    if (down && current.isValid() && current.row() + 1 < model()->rowCount()) {
        setCurrentIndex(model()->index(current.row() + 1, current.column()));
    }
}

bool GridTableView::eventFilter(QObject* watched, QEvent* event) {
    // The viewport's empty area beyond the last row and column is the grid's surround.
    if (watched == viewport() && event->type() == QEvent::Paint) {
        // Runs ahead of the viewport's own painting and then passes the event on, so the cells are
        // drawn over this fill.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), Palette::studioBackground(this));
    }
    return QTableView::eventFilter(watched, event);
}

// ---- The view ----

DatasetSpreadsheetView::DatasetSpreadsheetView(StudioState& state, QWidget* parent, DatasetGridModel* model)
    : QWidget(parent), state_(state), stateAlive_(&state), model_(model ? model : new DatasetGridModel(state, this)) {
    setObjectName(QStringLiteral("datasetSpreadsheet"));
    // A model handed in without a parent is adopted and dies with the view; one that has a parent
    // stays with its owner.
    if (!model_->parent()) model_->setParent(this);
    setMinimumSize(320, 240);

    auto* layout = new QVBoxLayout(this);
    // Room for the soft shadow under the rounded frame.
    layout->setContentsMargins(1, 1, 1, 4);
    layout->setSpacing(0);

    titleBar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(titleBar_);
    bar->setContentsMargins(12, 10, 12, 10);
    title_ = new QLabel(titleBar_);
    title_->setObjectName(QStringLiteral("gridTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(kitFont(13, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);
    setSecondaryText(title_);
    bar->addWidget(title_, 1);
    layout->addWidget(titleBar_);

    auto* area = new QWidget(this);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(20, 20, 20, 20);
    table_ = new GridTableView(area);
    // The table filters its own viewport; without this line its eventFilter would not see the
    // paint events that fill the surround.
    table_->viewport()->installEventFilter(table_);
    columns_ = new GridColumnHeader(model_, table_);
    // Both headers are installed before setModel, which then gives them the model and selection
    // model they paint from.
    table_->setHorizontalHeader(columns_);
    auto* rows = new GridRowHeader(table_);
    table_->setVerticalHeader(rows);
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // Has to follow setModel, as the width depends on the number of rows.
    rows->fitWidth();
    areaLayout->addWidget(table_);
    layout->addWidget(area, 1);

    // QTableView has no accessor for its corner button, so it is looked up by type. It may not be
    // found, hence the null tests wherever corner_ is used.
    corner_ = table_->findChild<QAbstractButton*>();
    if (corner_) corner_->installEventFilter(this);

    columns_->onEnterColumn = [this](int column) {
        table_->setFocus(Qt::OtherFocusReason);
        // With no rows there is no cell to select and only the focus moves.
        if (model_->rowCount() > 0) table_->setCurrentIndex(model_->index(0, column));
    };
    columns_->onLeave = [this] { table_->setFocus(Qt::OtherFocusReason); };
    // Scrolls no further than needed. With the bar at 0 and 300 pixels shown, a column from 312 to
    // 416 sets the bar to min(312, 416 - 300) = 116, which puts its right edge at the border. A
    // column wider than the viewport is aligned at its left edge instead.
    columns_->onRevealColumn = [this](int column) {
        QScrollBar* bar = table_->horizontalScrollBar();
        const int left = columns_->sectionPosition(column);
        const int right = left + columns_->sectionSize(column);
        const int shown = table_->viewport()->width();
        if (left < bar->value()) bar->setValue(left);
        else if (right > bar->value() + shown) bar->setValue(std::min(left, right - shown));
    };
    connect(table_, &GridTableView::headerEditRequested, this, &DatasetSpreadsheetView::editHeader);
    connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { columns_->positionEditor(); });
    // More rows can mean one more digit: going from 998 to 999 rows makes the last label 1000.
    connect(model_, &QAbstractItemModel::rowsInserted, rows, [rows] { rows->fitWidth(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, rows, [rows] { rows->fitWidth(); });
    // Selections redraw the letters and numbers of the rows and columns they touch.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, rows] {
        columns_->viewport()->update();
        rows->viewport()->update();
    });
    connect(&state_, &StudioState::datasetChanged, this, &DatasetSpreadsheetView::refresh);
    refresh();
}

// A name being typed when the grid goes away is kept and repaired, as when its field is left,
// unless the window's state has gone first.
DatasetSpreadsheetView::~DatasetSpreadsheetView() {
    if (stateAlive_) {
        // Cut first, because finishing the edit may change the data set and datasetChanged would
        // call refresh on a view being destroyed.
        disconnect(stateAlive_, nullptr, this, nullptr);
        columns_->finishEdit(false);
    }
    // Does nothing if the edit was finished above. Otherwise it removes the field without calling
    // the model.
    columns_->dropEditor();
}

QString DatasetSpreadsheetView::titleText() const { return title_->text(); }

QLineEdit* DatasetSpreadsheetView::headerEditor() const { return columns_->editor(); }

void DatasetSpreadsheetView::editHeader(int column) { columns_->editSection(column); }

// Brings the title, the edit triggers and an open name field in line with the data set. It also
// runs while a name is being typed, so it leaves an open field alone as long as editing is
// allowed.
void DatasetSpreadsheetView::refresh() {
    const QString name = QString::fromStdString(state_.dataset().name);
    if (title_->text() != name) title_->setText(name);
    const bool editable = model_->isEditable();
    table_->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
    if (!editable) columns_->finishEdit(false);
    // The change may have removed the column under the field; positionEditor then closes it.
    columns_->positionEditor();
    if (corner_) corner_->update();
}

void DatasetSpreadsheetView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset centres the 1 pixel outline on whole pixels. The 3.5 at the bottom
    // leaves room for the shadow, whose lowest copy lies 4 * 0.75 = 3 pixels further down.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -3.5);
    // Soft shadow below the frame.
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= 4; ++i) {
        // Each copy is almost transparent; where they overlap they add up, so the shadow is
        // darkest next to the frame and fades downwards.
        p.setBrush(QColor(0, 0, 0, 5));
        p.drawRoundedRect(box.translated(0, i * 0.75), 8, 8);
    }
    QPainterPath frame;
    frame.addRoundedRect(box, 8, 8);
    p.fillPath(frame, Palette::studioBackground(this));
    p.save();
    // Clipping rounds off the upper corners of the title bar's fill, which is a plain rectangle.
    p.setClipPath(frame);
    const QRect bar = titleBar_->geometry();
    p.fillRect(QRectF(box.left(), box.top(), box.width(), bar.bottom() + 1 - box.top()), Palette::studioCard(this));
    p.fillRect(QRectF(box.left(), bar.bottom(), box.width(), 1), Palette::studioLine(this));
    p.restore();
    // The outline is drawn after the clip is lifted, as the outer half of its stroke would
    // otherwise be cut off.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Palette::studioLine(this), 1));
    p.drawPath(frame);
}

bool DatasetSpreadsheetView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner_ && event->type() == QEvent::Paint) {
        paintCorner(corner_);
        // Stops the event here, so the button does not paint its own face over the corner.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Above the row numbers: the empty corner over the header-row label "1".
void DatasetSpreadsheetView::paintCorner(QWidget* corner) {
    // Called from the event filter during the button's own paint event, which is when a painter
    // may be opened on that widget.
    QPainter p(corner);
    const QColor line = Palette::studioLine(this);
    const QRect r = corner->rect();
    const QRect top(0, 0, r.width(), kLetterHeight);
    const QRect label(0, kLetterHeight, r.width(), r.height() - kLetterHeight);
    p.fillRect(r, Palette::studioBackground(this));
    p.fillRect(QRect(0, 0, r.width(), 1), line);
    // Begins at 1, not 0, since the top line already covers the first pixel and the translucent
    // colour must not be laid twice.
    p.fillRect(QRect(0, 1, 1, r.height() - 1), line);
    rightEdge(p, top, line);
    rightEdge(p, label, line);
    p.fillRect(QRect(1, top.bottom(), r.width() - 2, 1), line);
    p.fillRect(QRect(1, label.bottom(), r.width() - 2, 1), line);
    p.setFont(letterFont());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(label, Qt::AlignCenter, QStringLiteral("1"));
}

}  // namespace zentra
