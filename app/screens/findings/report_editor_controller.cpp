#include "app/screens/findings/report_editor_controller.h"

#include "app/kit/palette.h"
#include "app/report/report_blocks.h"
#include "app/report/report_column_widths.h"
#include "app/report/report_document.h"
#include "app/report/report_storage.h"
#include "app/report/report_style.h"
#include "app/state/regular_file.h"
#include "app/state/studio_state.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextTable>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace zentra {

namespace {

// The stretches of text drawn in `colour`, as [start, end) positions.
std::vector<std::pair<int, int>> stretchesIn(const QTextDocument& document, const QColor& colour) {
    std::vector<std::pair<int, int>> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() == colour)
                found.emplace_back(fragment.position(), fragment.position() + fragment.length());
        }
    }
    return found;
}

void recolour(QTextDocument& document, const std::vector<std::pair<int, int>>& stretches, const QColor& colour) {
    QTextCharFormat change;
    change.setForeground(colour);
    QTextCursor cursor(&document);
    for (const auto& [start, end] : stretches) {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(change);
    }
}

// Cautions are written in the documents' orange, which cannot be read on the white page: the
// editor shows them in the darker orange of caution text, and every document leaving the editor
// (kept in the state, exported) has the documents' orange back.
QColor shownCaution() { return Palette::cautionText(Appearance::light); }

// The character format of the selection's first character.
QTextCharFormat firstSelectedFormat(const QTextCursor& selection) {
    QTextCursor first(selection.document());
    first.setPosition(selection.selectionStart() + 1);
    return first.charFormat();
}

// The editor fits its tables to its page as the writers fit theirs to the paper: the type of a
// table too wide for the page is shown smaller, and its columns are given the widths the fitting
// shares out. That is how the page shows the document, not an edit of it: a run shown smaller
// keeps the size it was given beside, and a fitted table its own column widths, and every
// document leaving the editor has them back (documentAsWritten).
constexpr int kGivenPointSize = QTextFormat::UserProperty + 0x5a01;  // a size, or -1 for none of its own
constexpr int kFittedColumns = QTextFormat::UserProperty + 0x5a02;   // the table's columns are the editor's
constexpr int kGivenColumns = QTextFormat::UserProperty + 0x5a03;    // the table's own column widths

double pointsOf(const QTextCharFormat& format) {
    if (format.hasProperty(kGivenPointSize) && format.doubleProperty(kGivenPointSize) > 0)
        return format.doubleProperty(kGivenPointSize);
    return format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                          : ReportEditorController::kFallbackPoints;
}

// A character format as the document holds it: at the size it was given.
QTextCharFormat givenFormat(QTextCharFormat format) {
    if (!format.hasProperty(kGivenPointSize)) return format;
    const double given = format.doubleProperty(kGivenPointSize);
    if (given > 0) format.setFontPointSize(given);
    else format.clearProperty(QTextFormat::FontPointSize);
    format.clearProperty(kGivenPointSize);
    return format;
}

// The character format shown for `format` (as given) with its type scaled by `scale`.
QTextCharFormat shownFormat(const QTextCharFormat& format, double scale, const QFont& base) {
    QTextCharFormat shown = givenFormat(format);
    if (scale == 1 || shown.isImageFormat()) return shown;
    const double own = shown.hasProperty(QTextFormat::FontPointSize) ? shown.fontPointSize() : -1;
    const double given = shown.font().resolve(base).pointSizeF();
    shown.setProperty(kGivenPointSize, own);
    shown.setFontPointSize(ReportColumnWidths::scaledPointSize(given > 0 ? given : 12, scale));
    return shown;
}

// Sets each character of `block`, and the block's own character format (an empty cell's type),
// to `change(format)` wherever that differs from what it is.
template <class Change>
void reformatBlock(QTextCursor& cursor, const QTextBlock& block, Change change) {
    struct Piece {
        int from;
        int to;
        QTextCharFormat format;
    };
    QList<Piece> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid()) continue;
        const QTextCharFormat now = fragment.charFormat();
        const QTextCharFormat wanted = change(now);
        if (wanted != now) pieces.push_back({fragment.position(), fragment.position() + fragment.length(), wanted});
    }
    for (const Piece& piece : pieces) {
        cursor.setPosition(piece.from);
        cursor.setPosition(piece.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(piece.format);
    }
    const QTextCharFormat own = block.charFormat();
    if (const QTextCharFormat wanted = change(own); wanted != own) {
        cursor.setPosition(block.position());
        cursor.setBlockCharFormat(wanted);
    }
}

// Whether the document shows any table fitted to the page.
bool showsFittedTables(const QTextDocument& document) {
    for (QTextTable* table : ReportStorage::tablesOf(document))
        if (table->format().hasProperty(kFittedColumns)) return true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.charFormat().hasProperty(kGivenPointSize)) return true;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(kGivenPointSize)) return true;
    }
    return false;
}

// The document with its tables as given: their runs at their sizes, their own column widths.
void unfitTables(QTextDocument& document) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextTable* table : ReportStorage::tablesOf(document)) {
        QTextTableFormat format = table->format();
        if (!format.hasProperty(kFittedColumns)) continue;
        if (format.hasProperty(kGivenColumns)) format.setColumnWidthConstraints(format.lengthVectorProperty(kGivenColumns));
        else format.clearColumnWidthConstraints();
        format.clearProperty(kFittedColumns);
        format.clearProperty(kGivenColumns);
        table->setFormat(format);
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        reformatBlock(cursor, block, [](const QTextCharFormat& format) { return givenFormat(format); });
    cursor.endEditBlock();
}

// Fits each table of `document` to `available` points as the writers fit theirs: its type shown
// at the fitting's scale and its columns at the widths the fitting shares out. Changes only what
// differs from what is shown.
void fitTables(QTextDocument& document, double available) {
    const QList<QTextTable*> tables = ReportStorage::tablesOf(document);
    if (tables.isEmpty() || !(available > 0)) return;
    std::unique_ptr<QTextDocument> given(document.clone());
    unfitTables(*given);
    const QList<QTextTable*> givenTables = ReportStorage::tablesOf(*given);
    if (givenTables.size() != tables.size()) return;
    const QFont base = document.defaultFont();
    const double defaultSize = base.pointSizeF() > 0 ? base.pointSizeF() : 12;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < tables.size(); ++i) {
        QTextTable* table = tables[i];
        const ReportGrid grid = ReportBlocks::gridOf(*given, givenTables[i]);
        const ReportColumnWidths::TableFit how = ReportColumnWidths::fit(grid, base.family(), defaultSize, available);
        const ReportGrid fitted = ReportColumnWidths::fitted(grid, base.family(), defaultSize, available);
        const QList<double> widths = ReportColumnWidths::widths(fitted, base.family(), defaultSize, available);
        const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
        if (widths.size() == table->columns() && total > 0) {
            QList<QTextLength> shares;
            for (const double width : widths) shares.push_back(QTextLength(QTextLength::PercentageLength, 100 * width / total));
            QTextTableFormat format = table->format();
            if (!format.hasProperty(kFittedColumns)) {
                format.setProperty(kFittedColumns, true);
                if (format.hasProperty(QTextFormat::TableColumnWidthConstraints))
                    format.setProperty(kGivenColumns, format.columnWidthConstraints());
            }
            if (format.columnWidthConstraints() != shares || !table->format().hasProperty(kFittedColumns)) {
                format.setColumnWidthConstraints(shares);
                table->setFormat(format);
            }
        }
        for (QTextBlock block = table->firstCursorPosition().block(); block.isValid() && block.position() < table->lastPosition();
             block = block.next())
            reformatBlock(cursor, block, [&](const QTextCharFormat& format) { return shownFormat(format, how.scale, base); });
    }
    cursor.endEditBlock();
}

// Calls `apply` with a cursor over each run of one character format inside the selection.
template <class Apply>
void forEachRun(const QTextCursor& selection, Apply apply) {
    QTextDocument* document = selection.document();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    struct Run {
        int from;
        int to;
        QTextCharFormat format;
    };
    QList<Run> runs;
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from < to) runs.push_back({from, to, fragment.charFormat()});
        }
    }
    // Collected first: changing a run may merge or split the fragments being walked.
    for (const Run& run : runs) {
        QTextCursor cursor(document);
        cursor.setPosition(run.from);
        cursor.setPosition(run.to, QTextCursor::KeepAnchor);
        apply(cursor, run.format);
    }
}

// One editor command is one edit block: the editor reports one change for it, however many runs
// it touches, and one undo takes all of it back.
class OneEdit {
public:
    explicit OneEdit(QTextDocument* document) : cursor_(document) { cursor_.beginEditBlock(); }
    ~OneEdit() { cursor_.endEditBlock(); }
    OneEdit(const OneEdit&) = delete;
    OneEdit& operator=(const OneEdit&) = delete;

private:
    QTextCursor cursor_;
};

}  // namespace

ReportEditorController::ReportEditorController(StudioState& state) : QObject(&state), state_(state) {
    // The state links to the controller weakly; the link lapses with the controller itself.
    self_ = std::shared_ptr<ReportEditorController>(this, [](ReportEditorController*) {});
    storeTimer_.setSingleShot(true);
    storeTimer_.setInterval(kStoreInterval);
    connect(&storeTimer_, &QTimer::timeout, this, &ReportEditorController::flushEdits);
}

void ReportEditorController::setTextView(QTextEdit* view) {
    if (view != view_) dropPendingEdits();
    view_ = view;
}

void ReportEditorController::documentEdited() {
    pending_ = true;
    // Not restarted by later changes: text typed without a pause is still stored as it goes.
    if (!storeTimer_.isActive()) storeTimer_.start();
}

void ReportEditorController::dropPendingEdits() {
    pending_ = false;
    storeTimer_.stop();
}

void ReportEditorController::flushEdits() {
    if (!pending_) return;
    dropPendingEdits();
    if (!view_) return;
    const QTextDocument& document = *view_->document();
    try {
        const bool shownOtherwise = showsCautions(document) || showsFittedTables(document);
        state_.updateReportDocument(ReportStorage::encode(shownOtherwise ? *documentAsWritten(document) : document));
    } catch (const std::exception& failure) {
        state_.projectError.set(QStringLiteral("The edited report could not be kept: ") + QString::fromUtf8(failure.what()));
    }
}

ReportEditorController& ReportEditorController::of(StudioState& state) {
    if (auto* existing = state.findChild<ReportEditorController*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
    auto* controller = new ReportEditorController(state);
    state.attachReportEditor(controller->self_);
    return *controller;
}

std::unique_ptr<QTextDocument> ReportEditorController::liveDocument() const {
    if (!view_) {
        auto empty = std::make_unique<QTextDocument>();
        empty->setDefaultFont(ReportExporter::baseFont());
        return empty;
    }
    return documentAsWritten(*view_->document());
}

std::unique_ptr<QTextDocument> ReportEditorController::documentAsWritten(const QTextDocument& shown) {
    std::unique_ptr<QTextDocument> copy(shown.clone());
    recolour(*copy, stretchesIn(*copy, shownCaution()), ReportStyle::systemOrange());
    unfitTables(*copy);
    return copy;
}

bool ReportEditorController::showsCautions(const QTextDocument& shown) {
    return !stretchesIn(shown, shownCaution()).empty();
}

void ReportEditorController::appendParagraph(const QString& paragraph, const QString& attribution) {
    if (!view_) return;
    const OneEdit edit(view_->document());
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n") + paragraph + QStringLiteral("\n"), ReportStyle::font(12));
    cursor.insertText(attribution + QStringLiteral("\n"),
                      ReportStyle::font(10, ReportStyle::Weight::Italic, ReportStyle::secondaryLabel()));
}

void ReportEditorController::toggleTrait(int mask) {
    if (!view_) return;
    const QTextCursor selection = view_->textCursor();
    if (!selection.hasSelection()) return;
    const QTextCharFormat first = firstSelectedFormat(selection);
    bool has = true;
    if (mask & kBoldMask) has = has && first.fontWeight() >= QFont::Bold;
    if (mask & kItalicMask) has = has && first.fontItalic();
    QTextCharFormat change;
    if (mask & kBoldMask) change.setFontWeight(has ? QFont::Normal : QFont::Bold);
    if (mask & kItalicMask) change.setFontItalic(!has);
    const OneEdit edit(view_->document());
    QTextCursor cursor = selection;
    cursor.mergeCharFormat(change);
}

void ReportEditorController::applyFont(double points, bool bold) {
    if (!view_) return;
    QTextCursor cursor = view_->textCursor();
    if (!cursor.hasSelection()) return;
    QTextCharFormat change;
    change.setFontFamilies(QStringList{ReportExporter::baseFont().family()});
    change.setFontPointSize(points);
    change.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    change.setFontItalic(false);
    change.setProperty(kGivenPointSize, points);
    const OneEdit edit(view_->document());
    cursor.mergeCharFormat(change);
    fitTables(*view_->document(), availablePoints());
    fittedFor_ = {};
}

void ReportEditorController::nudgeFontSize(double delta) {
    if (!view_) return;
    const QTextCursor selection = view_->textCursor();
    if (!selection.hasSelection()) return;
    const OneEdit edit(view_->document());
    forEachRun(selection, [delta](QTextCursor& run, const QTextCharFormat& format) {
        QTextCharFormat change;
        change.setFontPointSize(std::max(pointsOf(format) + delta, kSmallestPoints));
        // A run shown smaller in a fitted table is given the new size; the fit below shows it.
        if (format.hasProperty(kGivenPointSize)) change.setProperty(kGivenPointSize, change.fontPointSize());
        run.mergeCharFormat(change);
    });
    fitTables(*view_->document(), availablePoints());
    fittedFor_ = {};
}

void ReportEditorController::toggleUnderline() {
    if (!view_) return;
    QTextCursor cursor = view_->textCursor();
    if (!cursor.hasSelection()) return;
    QTextCharFormat change;
    change.setFontUnderline(!firstSelectedFormat(cursor).fontUnderline());
    const OneEdit edit(view_->document());
    cursor.mergeCharFormat(change);
}

void ReportEditorController::toggleStrikethrough() {
    if (!view_) return;
    QTextCursor cursor = view_->textCursor();
    if (!cursor.hasSelection()) return;
    QTextCharFormat change;
    change.setFontStrikeOut(!firstSelectedFormat(cursor).fontStrikeOut());
    const OneEdit edit(view_->document());
    cursor.mergeCharFormat(change);
}

void ReportEditorController::setFontFamily(const QString& family) {
    if (!view_) return;
    QTextCursor cursor = view_->textCursor();
    if (!cursor.hasSelection() || family.isEmpty()) return;
    QTextCharFormat change;
    change.setFontFamilies(QStringList{family});
    const OneEdit edit(view_->document());
    cursor.mergeCharFormat(change);
}

void ReportEditorController::setLineSpacing(double multiple) {
    if (!view_) return;
    QTextCursor cursor = view_->textCursor();
    if (!cursor.hasSelection()) cursor.select(QTextCursor::Document);
    QTextBlockFormat change;
    change.setLineHeight(multiple * 100, QTextBlockFormat::ProportionalHeight);
    const OneEdit edit(view_->document());
    cursor.mergeBlockFormat(change);
}

void ReportEditorController::setTextColor(const QColor& colour) {
    if (!view_) return;
    QTextCursor cursor = view_->textCursor();
    if (!cursor.hasSelection()) return;
    QTextCharFormat change;
    change.setForeground(colour);
    const OneEdit edit(view_->document());
    cursor.mergeCharFormat(change);
}

void ReportEditorController::setAlignment(Qt::Alignment alignment) {
    if (!view_) return;
    const OneEdit edit(view_->document());
    view_->setAlignment(alignment);
}

void ReportEditorController::insertBulletedLine() {
    if (!view_) return;
    const OneEdit edit(view_->document());
    view_->textCursor().insertText(QStringLiteral("\n\u2022\t"));
}

void ReportEditorController::insertTable() {
    if (!view_) return;
    ReportTable table;
    table.headers = {QStringLiteral("Column 1"), QStringLiteral("Column 2"), QStringLiteral("Column 3")};
    table.rows = {{QString(), QString(), QString()}, {QString(), QString(), QString()}};
    const auto grid = ReportTableMaker::apaTable(table, std::nullopt, std::nullopt);
    const OneEdit edit(view_->document());
    QTextCursor cursor = view_->textCursor();
    cursor.insertFragment(QTextDocumentFragment(grid.get()));
}

void ReportEditorController::insertFigure() {
    if (!view_ || !state_.services().fileDialogs) return;
    const auto chosen = state_.services().fileDialogs->openFile(
        QStringLiteral("Insert Figure"),
        {QStringLiteral("Images (*.png *.jpg *.jpeg *.tif *.tiff *.bmp *.gif)"), QStringLiteral("All files (*)")});
    if (!chosen || chosen->isEmpty()) return;
    insertFigureFile(*chosen);
}

bool ReportEditorController::insertFigureFile(const QString& path) {
    if (!view_) return false;
    // Read as a regular file only (a pipe named like a picture would hold the window), and whole:
    // the picture and its stated size come from the same bytes.
    RegularFileRead read = readRegularFile(path, kLargestFigureFile);
    if (read.outcome != RegularFileRead::Outcome::read) return false;
    const QByteArray bytes = std::move(read.bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A picture is a few thousand pixels a side; a header claiming more is no figure of ours.
    reader.setAllocationLimit(256);
    const QImage image = ReportStorage::drawable(reader.read());
    if (image.isNull()) return false;
    QSizeF size = ReportExporter::naturalSize(bytes, image);
    if (size.width() > kWidestFigure) size = QSizeF(kWidestFigure, size.height() * kWidestFigure / size.width());
    QTextDocument* document = view_->document();
    const QString name = QStringLiteral("zentra-inserted-%1-%2.png")
                             .arg(++figures_)
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    document->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(size.width());
    format.setHeight(size.height());
    QTextCursor cursor = view_->textCursor();
    cursor.beginEditBlock();
    cursor.insertImage(format);
    cursor.insertText(QStringLiteral("\n"), ReportStyle::font(13));
    cursor.endEditBlock();
    return true;
}

void ReportEditorController::setTableRules(TableRules rules) {
    if (!view_) return;
    QTextTable* table = view_->textCursor().currentTable();
    if (!table) return;
    // The header is the leading rows down to the first thin rule (a grouped header has two);
    // without one, the first row.
    int headerRows = 1;
    for (int r = 0; r < table->rows(); ++r) {
        const auto format = table->cellAt(r, 0).format().toTableCellFormat();
        if (format.bottomBorder() > 0 && format.bottomBorder() < ReportTableMaker::kHeavyRule) {
            headerRows = r + 1;
            break;
        }
    }
    const int last = table->rows() - 1;
    QTextCursor edit(view_->document());
    edit.beginEditBlock();
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) continue;
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            double top = 0, bottom = 0, side = 0;
            switch (rules) {
            case TableRules::apa:
                if (r == 0) top = ReportTableMaker::kHeavyRule;
                if (r + cell.rowSpan() - 1 == headerRows - 1) bottom = ReportTableMaker::kThinRule;
                if (r + cell.rowSpan() - 1 == last) bottom = ReportTableMaker::kHeavyRule;
                break;
            case TableRules::grid:
                top = bottom = side = ReportTableMaker::kThinRule;
                break;
            case TableRules::none: break;
            }
            format.setTopBorder(top);
            format.setBottomBorder(bottom);
            format.setLeftBorder(side);
            format.setRightBorder(side);
            format.setBorderBrush(ReportStyle::ruleColour());
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            cell.setFormat(format);
        }
    }
    edit.endEditBlock();
}

void ReportEditorController::showDocument(const std::optional<QByteArray>& bytes) {
    dropPendingEdits();
    if (!view_) return;
    std::unique_ptr<QTextDocument> document;
    if (bytes && !bytes->isEmpty()) {
        try {
            document = ReportStorage::decode(*bytes);
        } catch (const std::exception&) {
            document.reset();
        }
    }
    if (!document) {
        document = std::make_unique<QTextDocument>();
        document->setDefaultFont(ReportExporter::baseFont());
    }
    // A report stored before its statistics were joined would wrap inside them on screen, and
    // cautions stored in the export orange are redrawn in the page's readable one. Neither is an
    // edit of the user's: nothing to undo.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    ReportExporter::keepStatisticsWhole(*document);
    if (const auto cautions = stretchesIn(*document, ReportStyle::systemOrange()); !cautions.empty())
        recolour(*document, cautions, shownCaution());
    document->setUndoRedoEnabled(undo);
    // The editor's own first document is freed by the editor itself; the ones loaded here
    // belong to the view and are freed once replaced.
    QPointer<QTextDocument> old = view_->document();
    const QSignalBlocker block(view_);
    document->setParent(view_);
    view_->setDocument(document.release());
    if (old && old->parent() == view_) delete old;
    fittedFor_ = {};
    refitTables();
}

double ReportEditorController::availablePoints() const {
    if (!view_) return 0;
    const QTextDocument& document = *view_->document();
    const double pixels = view_->viewport()->width() - 2 * document.documentMargin();
    // Type on the screen is drawn in whole pixels, wider than it is measured: tables are fitted
    // to a narrower width, and their columns share out the whole width in proportion, each
    // keeping its part of the difference.
    return 0.96 * (pixels - 2) * 72.0 / std::max(view_->logicalDpiX(), 1);
}

void ReportEditorController::refitTables() {
    if (!view_) return;
    QTextDocument& document = *view_->document();
    const double available = availablePoints();
    if (!(available > 0)) return;
    const std::pair<double, int> now{available, document.revision()};
    if (fittedFor_ == now) return;
    // Not the user's edit: the page is told nothing, and there is no step to undo. Joined to the
    // last edit when there is one (undoing it brings back the fit shown before it); a document
    // with nothing to undo or redo is fitted outside the undo history. A document with edits to
    // redo keeps the fit it shows until its next edit, so that nothing it could redo is lost.
    if (document.isRedoAvailable()) return;
    const QSignalBlocker block(view_);
    if (document.isUndoAvailable()) {
        QTextCursor join(&document);
        join.joinPreviousEditBlock();
        fitTables(document, available);
        join.endEditBlock();
    } else {
        document.setUndoRedoEnabled(false);
        fitTables(document, available);
        document.setUndoRedoEnabled(true);
    }
    fittedFor_ = {available, document.revision()};
}

}  // namespace zentra
