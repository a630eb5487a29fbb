/*
 * Builds a scrolling form whose controls write each edit to the window state and are then reloaded
 * from it. The constructor lays out the fixed controls once, connects their signals to state
 * operations, and connects the state's change signals to refresh(). That method presents a new
 * model and updates the controls in place, but when the column identities differ it queues
 * rebuildNameRows() for the next turn of the event loop. Because edits come back as reloads,
 * signal blockers, text comparisons and a typing flag keep a reload from reaching the state as an
 * edit or disturbing text being typed.
 */
#include "app/screens/data_preview/dataset_table_inspector.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/tab_order.h"
#include "app/kit/wrapping_button.h"
#include "app/state/studio_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

namespace {

// The panel's surface: the card colour of the current appearance.
class CardSurface final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The colour is looked up at each paint, so a repaint after an appearance change needs no
        // stored colour to be updated.
        p.fillRect(rect(), Palette::studioCard(this));
    }
};

QLabel* heading(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = kitFont(pixelSize, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    // By default QLabel guesses the format from the string; fixing it to plain text shows markup
    // characters literally.
    label->setTextFormat(Qt::PlainText);
    setTertiaryText(label);
    return label;
}

QLabel* tableFieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(12));
    label->setTextFormat(Qt::PlainText);
    setSecondaryText(label);
    return label;
}

// A label over its control.
QVBoxLayout* tableOptionField(const QString& label, QWidget* control, QWidget* parent) {
    // The layout is created without a parent; the caller's addLayout() takes ownership of it.
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tableFieldLabel(label, parent));
    column->addWidget(control);
    return column;
}

QPushButton* smallButton(const QString& text, const QString& symbol, QWidget* parent) {
    // Two of these share a row; in a narrow inspector they wrap their words instead of pushing
    // the panel wider than its column.
    auto* button = new WrappingButton(text, parent);
    // Preferred lets the layout squeeze the button below its hinted width, which gives the
    // wrapping its chance; the vertical policy stays as the button already had it.
    button->setSizePolicy(QSizePolicy::Preferred, button->sizePolicy().verticalPolicy());
    button->setFont(kitFont(12, QFont::Medium));
    button->setIcon(symbolIcon(symbol, parent->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(14, 14));
    button->setCursor(Qt::PointingHandCursor);
    // In a dialog, Return pressed in a line edit can click an auto-default button, while here
    // Return belongs to the name fields.
    button->setAutoDefault(false);
    return button;
}

QSpinBox* stepper(int minimum, int maximum, const QString& accessibleName, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    // Setting the range may move the initial value 0 up to the minimum and emit valueChanged;
    // nothing is connected yet, so that never reaches the state.
    box->setRange(minimum, maximum);
    box->setSingleStep(1);
    // A typed count applies when it is complete (Return or leaving the field), never digit by digit:
    // typing "15" must not first cut the table to one row.
    box->setKeyboardTracking(false);
    box->setAccessibleName(accessibleName);
    box->setFont(kitFont(12));
    // Two share a row: at 80 each they fit the inspector's narrowest column with its vertical
    // scroll bar showing (84 made it scroll a pixel sideways at 1024 by 768).
    box->setMinimumWidth(80);
    return box;
}

}  // namespace

DatasetTableInspector::DatasetTableInspector(StudioState& state, QWidget* parent) : QScrollArea(parent), state_(state) {
    setObjectName(QStringLiteral("tableInspector"));
    setAccessibleName(QStringLiteral("Table inspector"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width and cannot be scrolled sideways, so whatever is
    // added to the panel must fit its narrowest column.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* content = new CardSurface();
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(18);

    // TABLE
    stack->addWidget(heading(QStringLiteral("TABLE"), 12, content));
    auto* options = new QVBoxLayout();
    options->setSpacing(12);
    name_ = new QLineEdit(content);
    name_->setPlaceholderText(QStringLiteral("Dataset name"));
    name_->setAccessibleName(QStringLiteral("Table name"));
    name_->setFont(kitFont(13));
    options->addLayout(tableOptionField(QStringLiteral("Table name"), name_, content));
    auto* counts = new QHBoxLayout();
    counts->setSpacing(12);
    // The same bounds clamp the model's counts in refresh(), so the box and the reload agree on
    // the range.
    rows_ = stepper(static_cast<int>(TableInspectorModel::minRows), static_cast<int>(TableInspectorModel::maxRows),
                    QStringLiteral("Rows"), content);
    columns_ = stepper(static_cast<int>(TableInspectorModel::minColumns),
                       static_cast<int>(TableInspectorModel::maxColumns), QStringLiteral("Columns"), content);
    counts->addLayout(tableOptionField(QStringLiteral("Rows"), rows_, content), 1);
    counts->addLayout(tableOptionField(QStringLiteral("Columns"), columns_, content), 1);
    options->addLayout(counts);
    // Plain text instead of a stepper: nothing in this panel changes the number of header rows.
    auto* headerRows = tableFieldLabel(QStringLiteral("1"), content);
    headerRows->setObjectName(QStringLiteral("headerRows"));
    headerRows->setContentsMargins(0, 4, 0, 4);
    headerRows->setFont(kitFont(12));
    options->addLayout(tableOptionField(QStringLiteral("Header rows"), headerRows, content));
    stack->addLayout(options);

    // VARIABLE NAMES
    auto* names = new QVBoxLayout();
    names->setSpacing(8);
    names->addWidget(heading(QStringLiteral("VARIABLE NAMES"), 11, content));
    // The rows get a layout of their own, so rebuildNameRows() can empty it completely without
    // taking the heading above along.
    nameRows_ = new QVBoxLayout();
    nameRows_->setSpacing(8);
    names->addLayout(nameRows_);
    stack->addLayout(names);

    // ROWS & COLUMNS
    auto* growth = new QVBoxLayout();
    growth->setSpacing(8);
    // A QLabel reads an ampersand as a shortcut mark only when it has a buddy; none is set, so the
    // character is drawn as it stands.
    growth->addWidget(heading(QStringLiteral("ROWS & COLUMNS"), 11, content));
    auto* adders = new QHBoxLayout();
    adders->setSpacing(8);
    addRow_ = smallButton(QStringLiteral("Add row"), QStringLiteral("plus"), content);
    addColumn_ = smallButton(QStringLiteral("Add column"), QStringLiteral("plus.rectangle.on.rectangle"), content);
    adders->addWidget(addRow_);
    adders->addWidget(addColumn_);
    adders->addStretch(1);
    growth->addLayout(adders);
    // Starts hidden and without text; refresh() supplies the label and shows the button while the
    // model has one.
    undo_ = smallButton(QString(), QStringLiteral("arrow.uturn.backward"), content);
    undo_->setObjectName(QStringLiteral("undoDataChange"));
    undo_->setVisible(false);
    auto* undoRow = new QHBoxLayout();
    undoRow->addWidget(undo_);
    undoRow->addStretch(1);
    growth->addLayout(undoRow);
    stack->addLayout(growth);

    // SAVE
    saveSection_ = new QVBoxLayout();
    // Kept as a member because refresh() later appends the saved line at its end, below the
    // buttons.
    saveSection_->setSpacing(8);
    saveSection_->addWidget(heading(QStringLiteral("SAVE"), 11, content));
    auto* note = new QLabel(TableInspectorPresenter::saveNote, content);
    note->setObjectName(QStringLiteral("saveNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(kitFont(12));
    setSecondaryText(note);
    saveSection_->addWidget(note);
    auto* savers = new QHBoxLayout();
    savers->setSpacing(8);
    save_ = smallButton(QStringLiteral("Save project"), QStringLiteral("square.and.arrow.down"), content);
    // Replaces the icon smallButton() tinted with the palette's button text colour, to match the
    // white text on the blue background set below.
    save_->setIcon(symbolIcon(QStringLiteral("square.and.arrow.down"), Qt::white));
    const QColor blue = Palette::veritraceBlue();
    save_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                        "padding: 5px 10px; font-weight: 600; } QPushButton:hover { background: %2; }")
                             .arg(blue.name(), blue.darker(112).name()));
    export_ = smallButton(QStringLiteral("Export CSV"), QStringLiteral("square.and.arrow.up"), content);
    savers->addWidget(save_);
    savers->addWidget(export_);
    savers->addStretch(1);
    saveSection_->addLayout(savers);
    stack->addLayout(saveSection_);
    // Takes up the spare height, so the sections stay together at the top of a tall panel.
    stack->addStretch(1);
    // QScrollArea needs the content to have its layout before this call, and owns the content
    // afterwards. It must also come before rebuildNameRows(), which uses widget() as the parent of
    // the new rows.
    setWidget(content);

    // textEdited fires for the user's typing but not for setText(), so a reload does not write
    // back. The flag is raised before the state call because datasetChanged can run refresh()
    // before that call returns, and the stored name would then replace the typed text.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        nameTyping_ = true;
        state_.updateDatasetName(text);
    });
    // While the field is being typed in it keeps what was typed (spaces between words included);
    // once left it shows the stored, trimmed name.
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        nameTyping_ = false;
        const QString stored = QString::fromStdString(state_.dataset().name);
        // Return also ends an edit while the cursor is still in the field; skipping an equal text
        // leaves the cursor where it is.
        if (name_->text() != stored) name_->setText(stored);
    });
    // refresh() sets both boxes with their signals blocked, so a reload never arrives here as a
    // request to resize the table.
    connect(rows_, &QSpinBox::valueChanged, this, [this](int count) { state_.setDatasetRowCount(count); });
    connect(columns_, &QSpinBox::valueChanged, this, [this](int count) { state_.setDatasetColumnCount(count); });
    connect(addRow_, &QPushButton::clicked, this, [this] { state_.addDatasetRow(); });
    connect(addColumn_, &QPushButton::clicked, this, [this] { state_.addDatasetColumn(std::nullopt); });
    connect(undo_, &QPushButton::clicked, this, [this] { state_.undoLastDataChange(); });
    connect(save_, &QPushButton::clicked, this, [this] { state_.saveProject(false); });
    // A failed or cancelled export reports through the state's import error, which the window shows.
    connect(export_, &QPushButton::clicked, this, [this] { (void)state_.exportDatasetCSV(); });
    connect(&state_, &StudioState::datasetChanged, this, &DatasetTableInspector::refresh);
    connect(&state_, &StudioState::messagesChanged, this, &DatasetTableInspector::refresh);
    // The first rows are built directly, since refresh() would only queue them and nameFields()
    // would be empty after construction. With the identities filled in, the refresh() that follows
    // can take its in-place path.
    rebuildNameRows(TableInspectorPresenter::present(state_));
    refresh();
}

// Children going away may still report a finished edit; by then nothing here may answer (and the
// window's state may already be gone).
DatasetTableInspector::~DatasetTableInspector() {
    // The base class destructor deletes the children after this class's members are gone but
    // before QObject drops the connections, so a handler firing then would use destroyed members.
    for (QLineEdit* field : nameFields_) disconnect(field, nullptr, this, nullptr);
    disconnect(name_, nullptr, this, nullptr);
}

// Replaces all name rows with those of the model. Index i in nameFields_, letters_ and identities_
// must mean the same column, because refresh() compares the identities and then uses the model's
// index on nameFields_.
void DatasetTableInspector::rebuildNameRows(const TableInspectorModel& model) {
    // Hiding a focused field takes its focus away, which emits editingFinished; while connected,
    // that could start a name repair in the middle of this teardown.
    for (QLineEdit* field : nameFields_) disconnect(field, nullptr, this, nullptr);
    // takeAt() hands over the layout item but not the widget, which stays a child of the content.
    // It is therefore hidden at once, so it does not linger in its old place until the deferred
    // deletion, and the item is deleted separately.
    while (QLayoutItem* item = nameRows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    nameFields_.clear();
    letters_.clear();
    identities_.clear();
    QWidget* content = widget();
    QFont letterFont = kitFont(12, QFont::DemiBold);
    letterFont.setFamily(QStringLiteral("monospace"));
    // The hint leads to a fixed-pitch substitute where no family has the name set above.
    letterFont.setStyleHint(QFont::Monospace);
    // One width serves all rows, so the fields line up: the widest letter label plus 2 pixels, but
    // at least 18. If the widest measures 9, the width stays 18; if it measures 20, each row gets
    // 22.
    int letterWidth = 18;
    for (const auto& row : model.names) {
        letterWidth = std::max(letterWidth, QFontMetrics(letterFont).horizontalAdvance(row.letter) + 2);
    }
    for (size_t i = 0; i < model.names.size(); ++i) {
        const auto& row = model.names[i];
        auto* line = new QWidget(content);
        line->setObjectName(row.identity);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* letter = new QLabel(row.letter, line);
        letter->setTextFormat(Qt::PlainText);
        letter->setFont(letterFont);
        letter->setFixedWidth(letterWidth);
        setSecondaryText(letter);
        auto* field = new QLineEdit(row.name, line);
        field->setPlaceholderText(QStringLiteral("Name"));
        field->setAccessibleName(QStringLiteral("Name of column ") + row.letter);
        field->setFont(kitFont(13));
        layout->addWidget(letter);
        layout->addWidget(field, 1);
        nameRows_->addWidget(line);
        // The handler keeps the column number of the moment it was made; when the identities
        // change, the rebuild makes new fields with new numbers.
        const auto column = static_cast<std::int64_t>(i);
        connect(field, &QLineEdit::textEdited, this, [this, column](const QString& text) {
            namesDirty_ = true;
            state_.updateDatasetHeader(column, text);
        });
        // Return repairs the names; so does leaving a field that was typed in.
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // QLineEdit emits returnPressed before editingFinished, so clearing the flag here
            // makes the handler below return early and one Return repairs the names once.
            namesDirty_ = false;
            state_.finalizeDatasetHeaders();
        });
        connect(field, &QLineEdit::editingFinished, this, [this] {
            // Merely tabbing through a field also emits editingFinished; without typing there is
            // nothing to repair.
            if (!namesDirty_) return;
            namesDirty_ = false;
            state_.finalizeDatasetHeaders();
        });
        nameFields_.push_back(field);
        letters_.push_back(letter);
        identities_.append(row.identity);
    }
    // The fresh name fields would otherwise be reached last by Tab, after the buttons below them.
    TabOrder::follow(this);
}

void DatasetTableInspector::refresh() {
    const TableInspectorModel model = TableInspectorPresenter::present(state_);
    // setText() moves the cursor to the end, so it is called only for a text that differs.
    if (!nameTyping_ && name_->text() != model.tableName) name_->setText(model.tableName);
    {
        // Without the blockers, setValue() would send the shown count back as a resize. A table
        // with more rows than maxRows is shown clamped to maxRows, and that number would then cut
        // it down.
        const QSignalBlocker blockRows(rows_);
        const QSignalBlocker blockColumns(columns_);
        rows_->setValue(static_cast<int>(std::clamp(model.rows, TableInspectorModel::minRows, TableInspectorModel::maxRows)));
        columns_->setValue(
            static_cast<int>(std::clamp(model.columns, TableInspectorModel::minColumns, TableInspectorModel::maxColumns)));
    }
    QStringList identities;
    for (const auto& row : model.names) identities.append(row.identity);
    // Equal lists mean the same columns in the same order, so the fields, with their focus and
    // cursor, can stay; a difference in length, order or identity needs new ones.
    if (identities != identities_) {
        // A column count typed into the stepper adds columns one at a time; the fields are
        // made once, for the count the table ends with.
        if (!rebuildPending_) {
            // Going from 3 to 6 columns can call refresh() several times: the first call queues
            // the rebuild, the others find the flag set, and the timer builds 6 fields once.
            rebuildPending_ = true;
            // The panel is the timer's context object, so its destruction cancels the call. The
            // model is presented again inside, because the one at hand may be out of date by then.
            QTimer::singleShot(0, this, [this] {
                rebuildPending_ = false;
                rebuildNameRows(TableInspectorPresenter::present(state_));
            });
        }
    } else {
        // The identities matched, and they were filled together with nameFields_, so both lists
        // have the same length and the index is in range.
        for (size_t i = 0; i < model.names.size(); ++i) {
            // A field whose stored name equals its text is left alone, which keeps the cursor in
            // place during typing.
            if (nameFields_[i]->text() != model.names[i].name) {
                const QSignalBlocker block(nameFields_[i]);
                nameFields_[i]->setText(model.names[i].name);
            }
        }
    }
    addRow_->setEnabled(model.canAddRow());
    addColumn_->setEnabled(model.canAddColumn());
    undo_->setVisible(model.undoLabel.has_value());
    if (model.undoLabel) undo_->setText(*model.undoLabel);
    // The line is touched only when the message changes: from none to a text it is added, from one
    // text to another it is replaced, and from a text to none it is removed.
    if (model.savedDetail != savedShown_) {
        savedShown_ = model.savedDetail;
        if (saved_) {
            saved_->hide();
            saved_->deleteLater();
            // Cleared at once, since the widget is deleted later and savedLine() must return null
            // when no new line follows.
            saved_ = nullptr;
        }
        if (model.savedDetail) {
            saved_ = new EvidenceLine(QStringLiteral("checkmark.seal"), QStringLiteral("Saved"), *model.savedDetail,
                                      fixedColor(Palette::successGreen()), std::nullopt, widget());
            saved_->setObjectName(QStringLiteral("savedLine"));
            saveSection_->addWidget(saved_);
        }
    }
}

}  // namespace zentra
