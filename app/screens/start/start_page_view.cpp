/*
 * Shows the start page and turns clicks, drops and typing into calls on model_. The constructor
 * builds the sidebar, main area and footer once; the recent list and the panel of the current mode
 * are deleted and built anew from the model by refreshNow. Handlers that need a full rebuild
 * change the model first and then call scheduleRefresh, which waits until the event is over, since
 * the clicked widget may be among those deleted. Search text replaces just the project groups.
 * openGroupsHost_ and openGroups_ point into the panel and are set only while the Open Project
 * panel exists.
 */
#include "app/screens/start/start_page_view.h"

#include "app/kit/cards.h"
#include "app/kit/painted_fill.h"
#include "app/kit/symbol_icons.h"
#include "app/screens/start/paste_data_sheet.h"
#include "app/screens/start/start_cards.h"
#include "app/screens/start/start_chrome.h"
#include "app/state/command_bus.h"
#include "app/state/studio_state.h"

#include <QClipboard>
#include <QEvent>
#include <QHideEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zentra {

namespace {

// Space the soft cards keep around themselves for their shadows: grids and rows of cards sit
// this much further out so that the cards' visible edges line up with the panel's text.
constexpr int kCardInset = 4;
// Distance of the visible content from the panel's side edges. panelFrame uses 44 - 4 = 40 as its
// layout margin; the last 4 come from inset or dropRow for texts and rows, and from the cards' own
// shadow space in a grid, so they line up at 44.
constexpr int kPanelSide = 44;

QWidget* hairline(Qt::Orientation o, QWidget* parent) {
    auto* line = new PaintedFill([](const QWidget* w) { return StartColors::primary(w, 0.12); }, parent);
    if (o == Qt::Horizontal) line->setFixedHeight(1);
    else line->setFixedWidth(1);
    return line;
}

// A grid of `columns` equal columns; empty cells of a short first row keep their share.
QWidget* cardGrid(const std::vector<QWidget*>& cards, int columns, int hSpacing, int vSpacing, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    // Neighbouring cards each bring 4 of shadow space, so the layout's own gap is that much
    // smaller: for a visible gap of 14 it is 14 - 8 = 6, and 4 + 6 + 4 gives 14 again. The
    // vertical gap is held at 0 or more, should a caller ask for less than 8.
    grid->setHorizontalSpacing(hSpacing - 2 * kCardInset);
    grid->setVerticalSpacing(std::max(0, vSpacing - 2 * kCardInset));
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        cards[i]->setParent(host);
        cards[i]->setMinimumWidth(10);
        // With the width hint ignored and equal stretch on each column, a card with a long text
        // gets no wider column than the others. The small minimum lets cards shrink along with the
        // window.
        cards[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Filled row by row: with 4 columns, index 5 lands in row 1, column 1. Top alignment keeps
        // a short card from being stretched to the height of its row.
        grid->addWidget(cards[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns, Qt::AlignTop);
    }
    // Fillers for the first row: 1 card in 4 columns gets them in columns 1 to 3, so it stays a
    // quarter wide. They have no height, and with a full first row the loop does nothing. An empty
    // list gives a row of fillers alone, with no visible height.
    for (int c = static_cast<int>(cards.size()); c < columns; ++c) {
        auto* spacer = new QWidget(host);
        spacer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        spacer->setFixedHeight(0);
        grid->addWidget(spacer, 0, c);
    }
    return host;
}

// Text and the card-free rows sit kCardInset further in than the panel's own margin.
QWidget* inset(QWidget* content, int top = 0, int bottom = 0) {
    // Takes over the content's parent before the layout moves the content into the host, so the
    // content must be created under the widget that is to hold the row.
    auto* host = new QWidget(content->parentWidget());
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(kCardInset, top, kCardInset, bottom);
    l->setSpacing(0);
    l->addWidget(content);
    return host;
}

// What a panel builder works with: the widget it returns and the column it adds rows to. Owns
// nothing; the widget has no parent until rebuildPanel places it.
struct Panel {
    QWidget* widget;
    QVBoxLayout* column;
};

Panel panelFrame(const QString& name, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("startPanel_") + name);
    auto* column = new QVBoxLayout(w);
    // No bottom margin: the builders end their column with a spacing of 28 and a stretch instead.
    column->setContentsMargins(kPanelSide - kCardInset, 34, kPanelSide - kCardInset, 0);
    column->setSpacing(0);
    return {w, column};
}

// The row of a drop zone and a hero card at most 340 wide, 20 apart, 24 below the title.
QWidget* dropRow(ZentraStartDropZone* zone, ZentraStartHeroCard* hero, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(kCardInset, 24, kCardInset, 0);
    row->setSpacing(20);
    zone->setParent(host);
    hero->setParent(host);
    hero->setFixedWidth(340);
    // The hero's width is fixed, so the zone gets what is left. In a panel 900 wide, side margins
    // of 40 and 4 leave 812; minus the card's 340 and the gap of 20, the zone has 452.
    row->addWidget(zone, 1);
    row->addWidget(hero, 0);
    return host;
}

QWidget* sectionLabel(const QString& text, QWidget* parent) {
    // The cards under a label keep their shadow margin above them.
    return inset(new ZentraStartSectionLabel(text, parent), 30, 14 - kCardInset / 2);
}

}  // namespace

ZentraStartPageView::ZentraStartPageView(StudioState& state, CommandBus& bus, QWidget* parent)
    : QWidget(parent), state_(state), bus_(bus), model_(state) {
    setObjectName(QStringLiteral("startPage"));
    // Installs the default file route at once, so the model has one before the owner sets routes
    // of its own.
    setImportRoutes({});
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    body->addWidget(buildSidebar());
    body->addWidget(hairline(Qt::Vertical, this));
    // The text background: white in the light appearance, a shade under the window in the dark one,
    // so that the cards stand out in both.
    auto* main = new PaintedFill([](const QWidget* w) { return StartColors::pick(w, w->palette().color(QPalette::Base), QColor(24, 26, 29)); },
                          this);
    main->setObjectName(QStringLiteral("startMain"));
    mainLayout_ = new QVBoxLayout(main);
    mainLayout_->setContentsMargins(0, 0, 0, 0);
    mainLayout_->setSpacing(0);
    body->addWidget(main, 1);
    root->addLayout(body, 1);
    root->addWidget(hairline(Qt::Horizontal, this));
    root->addWidget(buildFooter());
    // Recent projects change when a project is saved or opened elsewhere in the window.
    connect(&state_, &StudioState::messagesChanged, this, [this] {
        // A hidden page skips the work, as showEvent refreshes it anyway.
        if (isVisible()) scheduleRefresh();
    });
    // Recent project files are read on a worker thread; their cards gain their row counts and
    // tags when the facts come back.
    model_.cache().readInBackground([this] { scheduleRefresh(); });
    // Comes last: refreshNow fills recentLayout_, made by buildSidebar, and mainLayout_, so both
    // must exist.
    refreshNow();
}

ZentraStartPageView::~ZentraStartPageView() = default;

ZentraPasteDataSheet* ZentraStartPageView::pasteSheet() const { return sheet_.data(); }

void ZentraStartPageView::setImportRoutes(StartPageModel::ImportRoutes routes) {
    // Only an empty chooseFile is filled in; it then sends the "import" action over the command
    // bus. A route from the caller is kept, and the other routes are passed on as they came.
    if (!routes.chooseFile) routes.chooseFile = [this] { bus_.action(QStringLiteral("import")); };
    model_.setRoutes(std::move(routes));
}

void ZentraStartPageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

void ZentraStartPageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs first so that whatever it changes in the model is part of the rebuild. Refreshing
    // directly rather than through the timer lets the first paint show the new state.
    model_.appear();
    refreshNow();
}

void ZentraStartPageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The shell replaced the page by the workspace: the next time it shows, it starts afresh.
    // A minimised window hides the page too, but spontaneously, and keeps everything.
    if (!event->spontaneous()) {
        // The sheet goes first: reject emits rejected, whose handler calls cancelPasteSheet, and
        // that has to reach the model before reset rather than after it.
        if (sheet_) sheet_->reject();
        model_.reset();
    }
}

void ZentraStartPageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours baked into labels and chips follow a change of appearance.
    if (event->type() == QEvent::PaletteChange) scheduleRefresh();
}

void ZentraStartPageView::setMode(ZentraStartMode mode) {
    // Choosing the current mode again leaves the panel alone, along with its scroll position.
    if (model_.mode() == mode) return;
    model_.setMode(mode);
    scheduleRefresh();
}

void ZentraStartPageView::scheduleRefresh() {
    // Requests are merged: three calls during one event start one timer and lead to one rebuild.
    if (refreshPending_) return;
    refreshPending_ = true;
    // A zero timer fires once control is back in the event loop, and with this as its context it
    // is dropped if the page is destroyed first. The flag is checked again because showEvent may
    // have called refreshNow in between, in which case nothing is left to do.
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_) refreshNow();
    });
}

void ZentraStartPageView::refreshNow() {
    // Cleared before the work, so a request made during the rebuild is queued and not lost. The
    // rebuild deletes the widgets of the list and the panel, so this method must not be called
    // straight from one of their signals; scheduleRefresh is the way from there.
    refreshPending_ = false;
    for (ZentraStartNavRow* row : navRows_) row->setSelected(row->item() == model_.mode());
    rebuildRecentList();
    rebuildPanel();
}

// ---- Sidebar ----

QWidget* ZentraStartPageView::buildSidebar() {
    auto* side = new PaintedFill([](const QWidget* w) { return Palette::studioBackground(w); }, this);
    side->setObjectName(QStringLiteral("startSidebar"));
    side->setFixedWidth(246);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* brand = new QHBoxLayout();
    brand->setContentsMargins(12, 16, 12, 12);
    brand->setSpacing(11);
    brand->addWidget(new ZentraBrandIconView(42, side));
    auto* names = new QVBoxLayout();
    names->setSpacing(1);
    auto* name = new QLabel(QStringLiteral("Zentra"), side);
    name->setFont(StartFonts::title3(QFont::Bold));
    auto* tagline = new QLabel(QStringLiteral("Statistical analysis"), side);
    tagline->setFont(StartFonts::callout());
    setSecondaryText(tagline);
    names->addStretch(1);
    names->addWidget(name);
    names->addWidget(tagline);
    names->addStretch(1);
    brand->addLayout(names, 1);
    column->addLayout(brand);

    auto* modes = new QVBoxLayout();
    modes->setContentsMargins(12, 0, 12, 0);
    modes->setSpacing(2);
    for (ZentraStartMode m : allCases<ZentraStartMode>()) {
        auto* row = new ZentraStartNavRow(m, m == model_.mode(), Palette::veritraceBlue(), side);
        // The click only changes the mode; the row's highlight follows from the model in
        // refreshNow.
        connect(row, &QAbstractButton::clicked, this, [this, m] { setMode(m); });
        navRows_.push_back(row);
        modes->addWidget(row);
    }
    column->addLayout(modes);

    auto* recentLabel = new QLabel(QStringLiteral("Recent").toUpper(), side);
    recentLabel->setObjectName(QStringLiteral("recentLabel"));
    QFont lf = StartFonts::subheadline(QFont::DemiBold);
    lf.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    recentLabel->setFont(lf);
    setTertiaryText(recentLabel);
    recentLabel->setContentsMargins(22, 16, 22, 6);
    column->addWidget(recentLabel);

    auto* scroll = new QScrollArea(side);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so long titles are shortened and detail lines wrap
    // instead of running off to the side, where no scroll bar would reach them.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    recentList_ = new QWidget();
    recentList_->setObjectName(QStringLiteral("sidebarRecents"));
    recentList_->setAutoFillBackground(false);
    recentLayout_ = new QVBoxLayout(recentList_);
    recentLayout_->setContentsMargins(12, 0, 12, 8);
    recentLayout_->setSpacing(0);
    // Handed over with its layout already set, as QScrollArea expects; the scroll area owns the
    // list from now on.
    scroll->setWidget(recentList_);
    column->addWidget(scroll, 1);
    return side;
}

namespace {

// A recent project in the sidebar: its name (cut in the middle) over its detail line.
class SidebarRecentButton final : public QAbstractButton {
public:
    // The two texts are child widgets that leave mouse events unhandled, so a press on them
    // reaches the button. Height comes from the column layout: at the sidebar's fixed width a
    // longer detail line wraps and makes the button taller.
    SidebarRecentButton(const ZentraRecentItemSummary& item, QWidget* parent) : QAbstractButton(parent), path_(item.url) {
        setObjectName(QStringLiteral("sidebarRecent"));
        setAccessibleName(item.title);
        setAccessibleDescription(item.detailLine);
        setToolTip(item.url);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 6, 10, 6);
        column->setSpacing(1);
        auto* t = new ElidedLabel(item.title, StartFonts::body(), Qt::ElideMiddle, this);
        t->setObjectName(QStringLiteral("recentTitle"));
        auto* d = new QLabel(item.detailLine, this);
        d->setObjectName(QStringLiteral("recentDetail"));
        d->setFont(StartFonts::subheadline());
        d->setWordWrap(true);
        setTertiaryText(d);
        column->addWidget(t);
        column->addWidget(d);
    }
    const QString& path() const { return path_; }

protected:
    // QAbstractButton leaves painting to its subclasses. The labels draw themselves, so only the
    // focus ring remains to be drawn.
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Palette::veritraceBlue(), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    QString path_;
};

}  // namespace

void ZentraStartPageView::rebuildRecentList() {
    // Deleting a layout item does not delete its widget, so both are deleted. The stretch at the
    // end has no widget, and deleting its null pointer does nothing. The layout itself is kept and
    // filled again.
    while (QLayoutItem* item = recentLayout_->takeAt(0)) {
        delete item->widget();  // rebuilds run after the click that asked for them has returned
        delete item;
    }
    for (const ZentraRecentItemSummary& item : model_.sidebarRecentItems()) {
        auto* b = new SidebarRecentButton(item, recentList_);
        const QString path = item.url;
        connect(b, &QAbstractButton::clicked, this, [this, path] {
            model_.pickSidebarRecent(path);
            // Not refreshNow: the clicked button is in the list about to be deleted and is still
            // sending its signal.
            scheduleRefresh();
        });
        recentLayout_->addWidget(b);
    }
    // Added again on each rebuild, as the loop above removes it too; it keeps the rows at the top
    // when the list is short.
    recentLayout_->addStretch(1);
}

QWidget* ZentraStartPageView::buildFooter() {
    auto* footer = new PaintedFill([](const QWidget* w) { return w->palette().color(QPalette::Window); }, this);
    footer->setObjectName(QStringLiteral("startFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    row->addStretch(1);
    row->addWidget(new VeritraceStartBrandStrip(footer));
    auto* version = new QLabel(kStartVersionText, footer);
    version->setObjectName(QStringLiteral("startVersion"));
    QFont vf = StartFonts::subheadline(QFont::DemiBold);
    vf.setFamily(QStringLiteral("monospace"));
    vf.setStyleHint(QFont::Monospace);
    version->setFont(vf);
    setTertiaryText(version);
    row->addWidget(version);
    row->addStretch(1);
    return footer;
}

// ---- Panels ----

void ZentraStartPageView::rebuildPanel() {
    if (panel_) {
        mainLayout_->removeWidget(panel_);
        delete panel_;
        panel_ = nullptr;
    }
    // Both pointed into the panel just deleted. Null tells refreshOpenGroups that there is nothing
    // to fill, until buildOpenProject sets them again.
    openGroups_ = nullptr;
    openGroupsHost_ = nullptr;
    QWidget* content = nullptr;
    switch (model_.mode()) {
    // Home centres itself in the space there is and is placed directly; the other builders return
    // content that can be taller than the window, which is wrapped in a scroll area below.
    case ZentraStartMode::home: panel_ = buildHome(); break;
    case ZentraStartMode::newProject: content = buildNewProject(); break;
    case ZentraStartMode::open: content = buildOpenProject(); break;
    case ZentraStartMode::importData: content = buildImportData(); break;
    case ZentraStartMode::veritrace: content = buildVeritrace(); break;
    }
    if (content) {
        auto* scroll = new QScrollArea();
        scroll->setObjectName(QStringLiteral("startScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        // The builders return content without a parent; the scroll area takes ownership, so
        // deleting panel_ later deletes it too.
        scroll->setWidget(content);
        panel_ = scroll;
    }
    mainLayout_->addWidget(panel_);
}

QWidget* ZentraStartPageView::buildHome() {
    auto* home = new QWidget();
    home->setObjectName(QStringLiteral("startPanel_home"));
    auto* outer = new QVBoxLayout(home);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->setSpacing(0);
    outer->addStretch(1);
    outer->addWidget(new ZentraBrandIconView(88, home), 0, Qt::AlignHCenter);
    outer->addSpacing(24);
    auto* welcome = new QLabel(QStringLiteral("Welcome to Zentra"), home);
    welcome->setObjectName(QStringLiteral("homeTitle"));
    welcome->setFont(StartFonts::title(QFont::DemiBold));
    welcome->setAlignment(Qt::AlignCenter);
    outer->addWidget(welcome);
    outer->addSpacing(6);
    auto* choose = new QLabel(QStringLiteral("Choose an option from the sidebar to begin."), home);
    choose->setObjectName(QStringLiteral("homeSubtitle"));
    choose->setFont(StartFonts::title3());
    choose->setAlignment(Qt::AlignCenter);
    setSecondaryText(choose);
    outer->addWidget(choose);
    outer->addSpacing(28);
    auto* hints = new QVBoxLayout();
    hints->setSpacing(8);
    for (const QString& hint : {QStringLiteral("New Project: import a file or start with a blank spreadsheet"),
                                QStringLiteral("Open Project: browse saved .vtq projects on this computer"),
                                QStringLiteral("Import Data or Import from Veritrace for a focused import flow")}) {
        auto* line = new QLabel(QStringLiteral("\u00B7 ") + hint, home);
        line->setObjectName(QStringLiteral("homeHint"));
        line->setFont(StartFonts::body());
        setSecondaryText(line);
        hints->addWidget(line);
    }
    // The hints are aligned with one another at the left, while the stretches centre the whole
    // group.
    auto* hintRow = new QHBoxLayout();
    hintRow->addStretch(1);
    hintRow->addLayout(hints);
    hintRow->addStretch(1);
    outer->addLayout(hintRow);
    outer->addStretch(1);
    return home;
}

QWidget* ZentraStartPageView::buildNewProject() {
    auto [w, column] = panelFrame(QStringLiteral("new"), nullptr);
    column->addWidget(inset(new ZentraStartPageTitle(QStringLiteral("New Project"),
                                                     QStringLiteral("Import a dataset or start with a blank spreadsheet you can fill in."),
                                                     w)));
    auto* zone = new ZentraStartDropZone(ZentraStartTheme::blue, QStringLiteral("doc.badge.arrow.down"),
                                         QStringLiteral("Drop a dataset to start"),
                                         QStringLiteral("CSV, TSV, Excel, SPSS, Stata, or a Veritrace package"),
                                         QStringLiteral("Choose File\u2026"), w);
    connect(zone, &ZentraStartDropZone::dropped, this, [this](const QString& path) { model_.importFile(path); });
    connect(zone, &ZentraStartDropZone::chooseFile, this, [this] { model_.chooseFile(); });
    // The card numbers the steps in the order given, so this order is what the reader sees as 1,
    // 2, 3.
    auto* hero = new ZentraStartHeroCard(
        ZentraStartTheme::blue, QStringLiteral("Get started"), QStringLiteral("Two ways into a new project"),
        {{QStringLiteral("Bring your own data"), QStringLiteral("drop a file and Zentra detects variable types for you.")},
         {QStringLiteral("Or start from scratch"), QStringLiteral("open a blank table or a ready-made analysis layout.")},
         {QStringLiteral("Save as .vtq"), QStringLiteral("your project, data, and results stay together.")}},
        w);
    column->addWidget(dropRow(zone, hero, w));
    column->addWidget(inset(new ZentraStartOrDivider(QStringLiteral("or start another way"), w), 22, 14 - kCardInset / 2));
    std::vector<QWidget*> actions;
    for (const ZentraNewProjectAction& a : StartPageLists::newProjectActions()) {
        auto* card = new ZentraNewProjectActionCard(a, w);
        const QString id = a.id;
        // Goes through the page and not straight to the model, since pasting needs the clipboard
        // and may open a sheet.
        connect(card, &QAbstractButton::clicked, this, [this, id] { runNewProjectAction(id); });
        actions.push_back(card);
    }
    column->addWidget(cardGrid(actions, 4, 14, 14, w));
    column->addWidget(sectionLabel(QStringLiteral("Templates"), w));
    std::vector<QWidget*> templates;
    for (const ZentraProjectTemplate& t : StartPageLists::templates()) {
        auto* card = new ZentraProjectTemplateCard(t, w);
        const QString id = t.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] { model_.startFromTemplate(id); });
        templates.push_back(card);
    }
    column->addWidget(cardGrid(templates, 4, 14, 14, w));
    column->addSpacing(28);
    column->addStretch(1);
    return w;
}

void ZentraStartPageView::runNewProjectAction(const QString& id) {
    // The clipboard is read for "paste" alone; other actions get an empty string. The && binds
    // tighter than the ?:, so a null clipboard gives the empty string too.
    const QString clipboard = id == QStringLiteral("paste") && QGuiApplication::clipboard()
                                  ? QGuiApplication::clipboard()->text(QClipboard::Clipboard)
                                  : QString();
    model_.performNewProjectAction(id, clipboard);
    // Asked after the action has run, because it is the model that decides whether a sheet is
    // wanted.
    if (model_.showPasteDataSheet()) openPasteSheet();
    scheduleRefresh();
}

void ZentraStartPageView::openPasteSheet() {
    // Frees a sheet still around before the pointer is overwritten; deleteLater waits for the
    // event loop in case that sheet is still handling an event.
    if (sheet_) sheet_->deleteLater();
    sheet_ = new ZentraPasteDataSheet(model_.pastedDataText(), this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // Each edit is passed to the model at once. importPastedData takes no text, so this is the way
    // the edited text gets to it.
    connect(sheet_, &ZentraPasteDataSheet::textEdited, this, [this](const QString& text) { model_.setPastedDataText(text); });
    connect(sheet_, &ZentraPasteDataSheet::importRequested, this, [this] {
        // After the sheet has closed: a successful import replaces this page.
        QTimer::singleShot(0, this, [this] { model_.importPastedData(); });
    });
    connect(sheet_, &QDialog::rejected, this, [this] { model_.cancelPasteSheet(); });
    // Returns at once, unlike exec; the outcome comes through the signals connected above, which
    // is why they are connected first.
    sheet_->open();
}

QWidget* ZentraStartPageView::buildOpenProject() {
    auto [w, column] = panelFrame(QStringLiteral("open"), nullptr);
    column->addWidget(inset(new ZentraStartPageTitle(
        QStringLiteral("Open Project"),
        QStringLiteral("Recent Zentra projects on this computer. Open a saved .vtq file or browse for one."), w)));
    // Starts with the query from the model, so the typed text survives a rebuild of the panel.
    auto* search = new ZentraStartSearchBar(model_.projectSearchQuery(), QStringLiteral("Search projects\u2026"), w);
    connect(search, &ZentraStartSearchBar::textChanged, this, [this](const QString& text) {
        model_.setProjectSearchQuery(text);
        // Rebuilding the whole panel would delete the search bar while it is being typed in, and
        // with it the focus and cursor position.
        refreshOpenGroups();
    });
    column->addWidget(inset(search, 20));
    auto* rowHost = new QWidget(w);
    auto* row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 22 - 2, 0, 0);
    // The tile's shadow space of 4, this gap of 8 and the hero host's margin of 4 add up to the
    // visible 16. In the same way the tile may be 228 wide so that its visible part is at most
    // 220.
    row->setSpacing(16 - 2 * kCardInset);
    auto* tile = new ZentraOpenBrowseTile(rowHost);
    tile->setMaximumWidth(220 + 2 * kCardInset);
    connect(tile, &ZentraOpenBrowseTile::browse, this, [this] { model_.openProjectPanel(); });
    auto* hero = new ZentraStartHeroCard(
        ZentraStartTheme::blue, QStringLiteral("Tip"), QStringLiteral("Everything in one file"),
        {{QStringLiteral("Data + results together"), QStringLiteral("an .vtq holds the dataset, tests, and outputs.")},
         {QStringLiteral("Reopen where you left off"), QStringLiteral("your last view and selections are restored.")}},
        rowHost);
    row->addWidget(tile, 0);
    // The hero card has no shadow: it lines up with the tile's visible edges.
    auto* heroHost = new QWidget(rowHost);
    auto* hl = new QVBoxLayout(heroHost);
    hl->setContentsMargins(kCardInset, 2, kCardInset, 6);
    hero->setParent(heroHost);
    hl->addWidget(hero);
    row->addWidget(heroHost, 1);
    column->addWidget(rowHost);
    // A fixed place in the column for the groups: refreshOpenGroups swaps what is inside while the
    // rows around it stay.
    auto* groupsHost = new QWidget(w);
    openGroupsHost_ = new QVBoxLayout(groupsHost);
    openGroupsHost_->setContentsMargins(0, 0, 0, 0);
    openGroupsHost_->setSpacing(0);
    column->addWidget(groupsHost);
    column->addSpacing(28);
    column->addStretch(1);
    // Must follow the assignment of openGroupsHost_, or it would return without building anything.
    // openGroups_ is null at this point, cleared by rebuildPanel, so nothing is deleted.
    refreshOpenGroups();
    return w;
}

void ZentraStartPageView::refreshOpenGroups() {
    if (!openGroupsHost_) return;
    if (openGroups_) {
        openGroupsHost_->removeWidget(openGroups_);
        // Deleted at once: the callers are the search bar's signal and buildOpenProject, and
        // neither runs from inside a group's widget.
        delete openGroups_;
    }
    openGroups_ = buildOpenGroups();
    openGroupsHost_->addWidget(openGroups_);
}

QWidget* ZentraStartPageView::buildOpenGroups() {
    // Colours are looked up on the page, because host has no parent yet and so does not carry the
    // page's palette.
    const auto page = [this] { return static_cast<const QWidget*>(this); };
    auto* host = new QWidget();
    host->setObjectName(QStringLiteral("openGroups"));
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const OpenProjectGroups groups = model_.openProjectGroups();
    // Used only within this function, so capturing host by reference is enough; the click handlers
    // outlive it and take copies of the path.
    const auto grid = [&](const std::vector<ZentraRecentItemSummary>& items) {
        std::vector<QWidget*> thumbs;
        for (const auto& item : items) {
            auto* t = new ZentraOpenProjectThumb(item, model_.selectedRecent() == item.url, host);
            const QString path = item.url;
            connect(t, &QAbstractButton::clicked, this, [this, path] {
                // Deferred: opening replaces this page, whose thumbnail is still handling the click.
                QTimer::singleShot(0, this, [this, path] {
                    model_.openRecent(path);
                    scheduleRefresh();
                });
            });
            thumbs.push_back(t);
        }
        return cardGrid(thumbs, 4, 16, 16, host);
    };
    if (!groups.today.empty()) {
        column->addWidget(sectionLabel(QStringLiteral("Today"), host));
        column->addWidget(grid(groups.today));
    }
    if (!groups.earlier.empty()) {
        column->addWidget(sectionLabel(QStringLiteral("Earlier this week"), host));
        column->addWidget(grid(groups.earlier));
    }
    if (groups.today.empty() && groups.earlier.empty()) {
        // The platform's "content unavailable" look: a large symbol over a bold title and a line.
        auto* empty = new QWidget(host);
        empty->setObjectName(QStringLiteral("noMatchingProjects"));
        empty->setMinimumHeight(140);
        auto* ec = new QVBoxLayout(empty);
        ec->setContentsMargins(0, 24, 0, 24);
        ec->setSpacing(8);
        auto* icon = new QLabel(empty);
        icon->setPixmap(symbolIcon(QStringLiteral("folder"), StartColors::primary(page(), 0.35)).pixmap(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(QStringLiteral("No matching projects"), empty);
        title->setFont(StartFonts::title3(QFont::Bold));
        title->setAlignment(Qt::AlignCenter);
        auto* line = new QLabel(QStringLiteral("Saved .vtq projects appear here after you open or save one."), empty);
        line->setFont(StartFonts::body());
        line->setAlignment(Qt::AlignCenter);
        setSecondaryText(line);
        ec->addStretch(1);
        ec->addWidget(icon);
        ec->addWidget(title);
        ec->addWidget(line);
        ec->addStretch(1);
        column->addWidget(inset(empty, 8));
    }
    return host;
}

QWidget* ZentraStartPageView::buildImportData() {
    auto [w, column] = panelFrame(QStringLiteral("importData"), nullptr);
    column->addWidget(inset(new ZentraStartPageTitle(
        QStringLiteral("Import Data"),
        QStringLiteral("CSV, TSV, Excel (.xlsx), SPSS (.sav), or Stata (.dta). Variable types are detected automatically on import."),
        w)));
    auto* zone = new ZentraStartDropZone(ZentraStartTheme::blue, QStringLiteral("square.and.arrow.down"),
                                         QStringLiteral("Drag a data file here"),
                                         QStringLiteral("or click Browse to choose a file from this computer"),
                                         QStringLiteral("Browse\u2026"), w);
    connect(zone, &ZentraStartDropZone::dropped, this, [this](const QString& path) { model_.importFile(path); });
    connect(zone, &ZentraStartDropZone::chooseFile, this, [this] { model_.chooseFile(); });
    auto* hero = new ZentraStartHeroCard(
        ZentraStartTheme::blue, QStringLiteral("How it works"), QStringLiteral("From file to analysis in three steps"),
        {{QStringLiteral("Drop or browse"), QStringLiteral("pick a CSV, Excel, SPSS, or Stata file.")},
         {QStringLiteral("Review detected types"), QStringLiteral("Zentra flags numeric, categorical, and date columns.")},
         {QStringLiteral("Start analysis"), QStringLiteral("jump straight into descriptives, tests, and models.")}},
        w);
    column->addWidget(dropRow(zone, hero, w));
    column->addWidget(sectionLabel(QStringLiteral("Supported formats"), w));
    std::vector<QWidget*> formats;
    for (const ZentraDataFormat& f : StartPageLists::dataFormats()) formats.push_back(new ZentraFormatBadgeCard(f, w));
    column->addWidget(cardGrid(formats, 5, 14, 14, w));
    column->addWidget(sectionLabel(QStringLiteral("Recent imports"), w));
    std::vector<QWidget*> thumbs;
    for (const ZentraRecentItemSummary& item : model_.recentProjectSummaries()) {
        auto* t = new ZentraRecentImportThumb(item, w);
        const QString path = item.url;
        connect(t, &QAbstractButton::clicked, this, [this, path] {
            // Waits for the click to finish, as opening a project can replace this page and its
            // thumbnail.
            QTimer::singleShot(0, this, [this, path] { model_.openRecent(path); });
        });
        thumbs.push_back(t);
    }
    column->addWidget(cardGrid(thumbs, 4, 16, 16, w));
    column->addSpacing(28);
    column->addStretch(1);
    return w;
}

QWidget* ZentraStartPageView::buildVeritrace() {
    auto [w, column] = panelFrame(QStringLiteral("veritrace"), nullptr);
    column->addWidget(inset(new ZentraStartPageTitle(
        QStringLiteral("Import from Veritrace"),
        QStringLiteral("Open a .ordo or .ordofield package from Veritrace or Tessel Studio. Scales, items, and coding come "
                       "across intact."),
        w)));
    auto* zone = new ZentraStartDropZone(ZentraStartTheme::orange, QStringLiteral("arrow.triangle.branch"),
                                         QStringLiteral("Drag a Veritrace package here"),
                                         QStringLiteral("or click Continue to browse for a .ordo / .ordofield file"),
                                         QStringLiteral("Continue\u2026"), w);
    connect(zone, &ZentraStartDropZone::dropped, this, [this](const QString& path) { model_.importFile(path); });
    connect(zone, &ZentraStartDropZone::chooseFile, this, [this] { model_.chooseFile(); });
    auto* hero = new ZentraStartHeroCard(
        ZentraStartTheme::orange, QStringLiteral("Veritrace ecosystem"), QStringLiteral("Your measurement model, carried over"),
        {{QStringLiteral("Select a package"), QStringLiteral("exported from Veritrace or Tessel Studio.")},
         {QStringLiteral("Map scales & items"), QStringLiteral("reliability structure and coding are preserved.")},
         {QStringLiteral("Analyze in Zentra"), QStringLiteral("run reliability, factor, and group comparisons.")}},
        w);
    column->addWidget(dropRow(zone, hero, w));
    column->addWidget(sectionLabel(QStringLiteral("Package types"), w));
    std::vector<QWidget*> packages;
    for (const ZentraVeritracePackage& p : StartPageLists::packages()) packages.push_back(new ZentraFormatBadgeCard(p, w));
    QWidget* packageGrid = cardGrid(packages, 2, 14, 14, w);
    // The cap includes the shadow space: at 568, the gap of 6 leaves two cells of 281, whose cards
    // show 273 each, and 273 + 14 + 273 = 560.
    packageGrid->setMaximumWidth(560 + 2 * kCardInset);
    packageGrid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(packageGrid);  // at the leading edge, at most 560 wide
    column->addWidget(sectionLabel(QStringLiteral("Recent Veritrace imports"), w));
    std::vector<QWidget*> thumbs;
    for (const ZentraRecentItemSummary& item : model_.recentVeritraceSummaries()) {
        auto* t = new ZentraRecentImportThumb(item, w);
        const QString path = item.url;
        connect(t, &QAbstractButton::clicked, this, [this, path] {
            // Same deferral as for the other recent items: the thumbnail's click handler returns
            // before the project opens.
            QTimer::singleShot(0, this, [this, path] { model_.openRecent(path); });
        });
        thumbs.push_back(t);
    }
    column->addWidget(cardGrid(thumbs, 4, 16, 16, w));
    column->addSpacing(28);
    column->addStretch(1);
    return w;
}

}  // namespace zentra
