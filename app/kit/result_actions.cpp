/*
 * Builds the button row under a result and the matching context menu, both fed by one stored item
 * and a set of optional hooks. Staging goes through stage(), which calls the report hook and then
 * refresh(); refresh() asks whether the finding is in the report, keeps the answer in staged_ and
 * passes on to restyle(), which colours the buttons from that answer alone. Table copies hand a
 * position and a caption to a hook, while the APA text goes straight to the clipboard. A table is
 * known by its position in tableTitles, so both menus must keep that order.
 */
#include "app/kit/result_actions.h"

#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace zentra {

QStringList resultTableNames(const ResultActionsItem& item) {
    QStringList names;
    // The number counts positions, not untitled tables: no title, "Effects", no title gives "Main
    // table", "Effects", "Table 3".
    for (size_t i = 0; i < item.tableTitles.size(); ++i) {
        const auto& title = item.tableTitles[i];
        if (title)
            names << *title;
        else if (i == 0)
            names << QStringLiteral("Main table");
        else
            names << QStringLiteral("Table ") + QString::number(i + 1);
    }
    return names;
}

QStringList resultTableMenuEntries(const ResultActionsItem& item) {
    // Untitled tables share the same text here, so callers tell entries apart by position, never
    // by name.
    QStringList entries;
    for (const auto& title : item.tableTitles)
        entries << (title ? QStringLiteral("Copy table: ") + *title : QStringLiteral("Copy table"));
    return entries;
}

QString resultTableCaption(const ResultActionsItem& item, int index) {
    // An index outside the list falls back to the finding's title. The negative test has to come
    // before the cast to size_t, which would turn -1 into a huge position.
    if (index < 0 || index >= static_cast<int>(item.tableTitles.size())) return item.title;
    const auto& title = item.tableTitles[static_cast<size_t>(index)];
    return title ? *title : item.title;
}

namespace {

QToolButton* makeButton(const QString& text, const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    // The symbol's name stays on the button as a property, so restyle() can draw the icon again in
    // other colours. Until that runs the button has no icon.
    button->setProperty("symbol", symbol);
    button->setIconSize(QSize(14, 14));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

}  // namespace

namespace {

// The static is built on the first call, so it exists however early the factory is set. It starts
// empty, which the constructor reads as "no companion".
ResultActions::CompanionFactory& companionFactory() {
    static ResultActions::CompanionFactory factory;
    return factory;
}

}  // namespace

// Only bars built after this call get the companion; the factory is consulted once, in the
// constructor.
void ResultActions::setCompanionFactory(CompanionFactory factory) { companionFactory() = std::move(factory); }

ResultActions::ResultActions(ResultActionsItem item, Hooks hooks, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), hooks_(std::move(hooks)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    stage_ = makeButton(QStringLiteral("Add to report"), QStringLiteral("plus.circle"), this);
    stage_->setObjectName(QStringLiteral("stageButton"));
    connect(stage_, &QToolButton::clicked, this, [this] { stage(); });
    row->addWidget(stage_);
    // Without tables copyTable_ stays null, and restyle() skips it.
    if (!item_.tableTitles.empty()) {
        copyTable_ = makeButton(QStringLiteral("Copy table"), QStringLiteral("doc.on.doc"), this);
        copyTable_->setObjectName(QStringLiteral("copyTableButton"));
        copyTable_->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(copyTable_);
        const QStringList names = resultTableNames(item_);
        for (int i = 0; i < names.size(); ++i) {
            // The position is captured, not the name, so two tables with equal titles still copy
            // their own contents.
            menu->addAction(names[i], this, [this, i] {
                if (hooks_.copyTable) hooks_.copyTable(i, resultTableCaption(item_, i));
            });
        }
        copyTable_->setMenu(menu);
        row->addWidget(copyTable_);
    }
    copyApa_ = makeButton(QStringLiteral("Copy APA text"), QStringLiteral("text.quote"), this);
    copyApa_->setObjectName(QStringLiteral("copyApaButton"));
    connect(copyApa_, &QToolButton::clicked, this, [this] { copyApaText(); });
    row->addWidget(copyApa_);
    row->addStretch(1);
    column->addLayout(row);
    // The factory may also return null for a result, which leaves the bar with its buttons alone.
    if (companionFactory()) {
        companion_ = companionFactory()(item_.apaSummary, this);
        if (companion_) column->addWidget(companion_);
    }
    // Must follow the creation of the buttons: it writes to stage_ and, through restyle(), gives
    // each button its first icon.
    refresh();
}

// Without a hook the finding counts as not in the report. Title and summary are handed over
// together to identify it.
bool ResultActions::inReport() const {
    return hooks_.isInReport && hooks_.isInReport(item_.title, item_.apaSummary);
}

void ResultActions::setStagingBlocked(const QString& sentence) {
    stagingBlocked_ = sentence;
    refresh();
}

void ResultActions::stage() {
    // The conditions are tested again here because a context menu keeps the enabled state it was
    // built with. The refresh runs even when nothing was added, so a button that was out of date
    // catches up.
    if (hooks_.addToReport && stagingBlocked_.isEmpty() && !inReport()) hooks_.addToReport();
    refresh();
}

void ResultActions::refresh() {
    staged_ = inReport();
    const bool staged = staged_;
    stage_->setText(staged ? QStringLiteral("In report") : QStringLiteral("Add to report"));
    stage_->setProperty("symbol", staged ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus.circle"));
    // Being in the report outranks being blocked: a staged finding shows no blocking sentence,
    // though the button is disabled in both cases.
    stage_->setEnabled(!staged && stagingBlocked_.isEmpty());
    stage_->setToolTip(staged ? QString() : stagingBlocked_);
    restyle();
}

void ResultActions::restyle() {
    // "In report" is disabled so that nothing is staged twice, but it is the only sign that the
    // result was staged: it is drawn as a state, in the bar's text colour with its check mark in
    // the blue, not greyed out like a control that is unavailable.
    // A finding that cannot be staged is unavailable, and looks it. (The state is the one the last
    // refresh read: a palette change can reach a bar whose hooks' window is already gone.)
    const bool staged = staged_;
    // The text colour is read from the bar and set on the button, so an override from an earlier
    // pass is never read back. It also keeps changeEvent() from looping, since the palette change
    // goes to the button and not to the bar.
    QPalette look = stage_->palette();
    look.setColor(QPalette::Disabled, QPalette::ButtonText,
                  palette().color(staged ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    stage_->setPalette(look);
    const QColor tint = Palette::veritraceBlueMark(this);
    for (QToolButton* button : {stage_, copyTable_, copyApa_}) {
        if (!button) continue;
        // Only a staged stage button keeps the blue while disabled; the others turn grey.
        const QColor disabled = button == stage_ && staged ? tint : QColor(150, 150, 150);
        button->setIcon(symbolIcon(button->property("symbol").toString(), tint, disabled));
    }
}

void ResultActions::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new appearance (or a new parent's palette): the state's text and every icon follow it.
    // Only colours change, so the hooks are not asked again.
    if (event->type() == QEvent::PaletteChange && stage_) restyle();
}

void ResultActions::copyApaText() {
    // Plain text only: nothing from an earlier rich copy may remain on the clipboard.
    auto* mime = new QMimeData();
    // The clipboard takes ownership of the mime object, so it is not deleted here.
    mime->setText(item_.apaSummary);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// The menu is a snapshot: enabled state, tooltip and icon colours are those of the moment it is
// built. It belongs to the given parent.
QMenu* ResultActions::buildContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* add = menu->addAction(symbolIcon(QStringLiteral("plus.circle"), Palette::veritraceBlueMark(this)),
                                   QStringLiteral("Add to report"), this, [this] { stage(); });
    add->setEnabled(!inReport() && stagingBlocked_.isEmpty());
    add->setToolTip(stagingBlocked_);
    // A QMenu hides its actions' tooltips unless told otherwise, so the blocking sentence would
    // not appear without this.
    menu->setToolTipsVisible(!stagingBlocked_.isEmpty());
    const QStringList entries = resultTableMenuEntries(item_);
    for (int i = 0; i < entries.size(); ++i) {
        menu->addAction(symbolIcon(QStringLiteral("doc.on.doc"), Palette::veritraceBlueMark(this)), entries[i], this,
                        [this, i] {
                            if (hooks_.copyTable) hooks_.copyTable(i, resultTableCaption(item_, i));
                        });
    }
    menu->addAction(symbolIcon(QStringLiteral("text.quote"), Palette::veritraceBlueMark(this)), QStringLiteral("Copy APA text"),
                    this, [this] { copyApaText(); });
    return menu;
}

void ResultActions::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu(this);
    // popup() returns while the menu is still open, so the menu deletes itself on closing;
    // otherwise one would pile up under the bar for each right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace zentra
