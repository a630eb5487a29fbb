/*
 * Builds and drives one main window: the agreement page first and, once that is accepted, the
 * state, workspace, toolbar and helpers. Navigation and action menu items go through the bus and
 * arrive in execute(), which the toolbar and data set buttons call directly. Changes of the state
 * come back as signals to refreshChrome(), which takes one ChromeSnapshot and sets page, toolbar,
 * sidebar and footer from it. state_ is null until buildShell() has run. The screen and the
 * inspector's visibility are kept in the settings by storeSession() and read by restoreSession().
 */
#include "app/shell/main_window.h"

#include "app/kit/cards.h"
#include "app/kit/painted_fill.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/platform/desktop_services.h"
#include "app/shell/about_dialog.h"
#include "app/shell/agreement_view.h"
#include "app/shell/feedback_tab.h"
#include "app/review/packet_export.h"
#include "app/shell/live_link_sheet.h"
#include "app/shell/import_tip.h"
#include "app/shell/recommendations_panel.h"
#include "app/shell/shell_appearance.h"
#include "app/shell/window_configurator.h"
#include "app/shell/settings_dialog.h"
#include "app/screens/shared/drafting_card_view.h"
#include "app/screens/shared/import_entry.h"
#include "app/shell/inspector_view.h"
#include "app/shell/menu_table.h"
#include "app/screens/screen_registry.h"
#include "app/shell/shell_alerts.h"
#include "app/shell/shell_dialogs.h"
#include "app/shell/update_check.h"
#include "app/shell/workspace_router.h"
#include "app/shell/computing_overlay.h"
#include "app/platform/project_thumbnails.h"
#include "app/shell/tools_lab_panel.h"
#include "app/state/app_info.h"
#include "app/state/screens/findings_presenter.h"
#include "app/state/app_info.h"
#include "app/state/shell_preferences.h"
#include "app/state/studio_state.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScrollBar>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextLayout>
#include <QTimer>

#include <QApplication>
#include <QSignalBlocker>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

// The data set's name on the sidebar card: a long file name ends in "…" at the card's width (the
// whole name in its tooltip) instead of being cut off mid-letter.
class DatasetNameLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // The whole name is kept apart from the label's own text, so every refit starts from the full
    // name and not from one already shortened.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        refit();
    }
    // A minimum width of zero lets the layout make the label narrower than its name; refit() then
    // elides. With QLabel's own minimum a long name would hold the card wide.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    // The wish is measured on the full name, not on the text shown. Otherwise a label once elided
    // would ask for the shortened width and would have no reason to grow back.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(full_) + 1, QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refit();
    }
    void showEvent(QShowEvent* event) override {
        QLabel::showEvent(event);
        refit();
    }

private:
    void refit() {
        // Until the card is laid out on screen the label's width means nothing: the whole name.
        const QString shown = isVisible() ? fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width())) : full_;
        // Setting a text can make the layout run again, so a resize that leaves the shown text the
        // same does nothing here.
        if (shown != text()) setText(shown);
    }
    QString full_;
};

// The footer's status message, wrapped between words onto at most two lines; what does not fit
// on them is elided at its end, never cut out of its middle. The whole message is its tooltip.
class FooterStatusLabel final : public QLabel {
public:
    // Plain text keeps a message with "<" or "&" in it from being read as markup, and it makes the
    // drawn text the same as the text fitMessage() measures.
    explicit FooterStatusLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    void setMessage(const QString& message) {
        // The same message again needs no new layout pass, unless nothing is shown yet.
        if (message == message_ && !text().isEmpty()) return;
        message_ = message;
        setToolTip(message);
        // The size hint depends on message_, which QLabel knows nothing about, so the layout has
        // to be told that the hint changed.
        updateGeometry();
        // The footer lays itself out at once (the status may just have been shown), so the
        // message is fitted to the width it really gets.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (up->layout()) up->layout()->activate();
        fitMessage();
    }
    // The message on one line: the footer gives it that much room when it has it.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(message_) + 2, 2 * metrics.lineSpacing()};
    }
    // A small minimum lets the footer narrow the label far below its message; fitMessage() then
    // wraps and elides.
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fitMessage();
    }

private:
    // Lets QTextLayout find the line breaks for the label's present width and puts the result into
    // the label with a hard line break. The width is kept at 1 or more because the label may not
    // have been laid out yet.
    void fitMessage() {
        const int width = std::max(1, contentsRect().width());
        const QFontMetrics metrics(font());
        QTextLayout layout(message_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // The second line takes the whole rest of the message, not just its own share. If
            // lines start at characters 0, 22 and 41, the first pass keeps characters 0 to 21, and
            // the second takes everything from 22 on, elides it to the width and stops.
            if (lines.size() == 1) {
                lines << metrics.elidedText(message_.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
                break;
            }
            lines << message_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        const QString shown = lines.join(QLatin1Char('\n'));
        // An unchanged text is not set again, which keeps a resize from starting another layout
        // pass.
        if (shown != text()) QLabel::setText(shown);
    }

    QString message_;
};

// Holds the raw value of a row's screen. Section headers carry no such data, and both the delegate
// and writeWalkState() tell headers from rows by that absence.
constexpr int screenRole = Qt::UserRole + 1;
// How long the work must be left alone after a change before the autosave file is written.
constexpr std::chrono::milliseconds autosaveIdle{5000};
// Holds the number drawn at the right of a row; a row without it shows no count. refreshChrome()
// sets it.
constexpr int countRole = Qt::UserRole + 2;

// Paints a widget's background in one palette colour chosen at paint time.
// Sidebar rows: icon and title, a right-aligned count where the row has one, section headers
// in small bold capitals.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool header = !index.data(screenRole).isValid();
        return {option.rect.width(), header ? 30 : 28};
    }

    // Draws the row completely by itself and never calls the base class, so selection and hover
    // have to be painted here too.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QWidget* w = option.widget;
        // Insets the row so that its highlight stands clear of the list's edges. A row 28 high
        // gets a highlight 26 high, which leaves 2 pixels between the highlights of neighbouring
        // rows.
        const QRect r = option.rect.adjusted(8, 1, -8, -1);
        const bool header = !index.data(screenRole).isValid();
        const QPalette pal = w ? w->palette() : option.palette;
        if (header) {
            p->setFont(kitFont(11, QFont::Bold));
            p->setPen(pal.color(QPalette::PlaceholderText));
            p->drawText(r.adjusted(6, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString().toUpper());
            // This branch leaves early, so it needs its own restore to match the save above.
            p->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(Palette::veritraceBlue());
            p->drawRoundedRect(QRectF(r), 6, 6);
        } else if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(Palette::studioLine(w));
            p->drawRoundedRect(QRectF(r), 6, 6);
        }
        const QColor text = selected ? QColor(Qt::white) : pal.color(QPalette::WindowText);
        const QColor icon = selected ? QColor(Qt::white) : Palette::veritraceBlue();
        // The model holds the symbol's name and not a finished icon, so the same row can be drawn
        // in blue or, when selected, in white. The icon covers 8 to 24 from the left and the text
        // starts at 32, which leaves a gap of 8.
        paintSymbol(*p, QRectF(r.left() + 8, r.center().y() - 8, 16, 16), index.data(Qt::DecorationRole + 100).toString(), icon);
        p->setFont(kitFont(13));
        p->setPen(text);
        QRect textRect = r.adjusted(32, 0, -8, 0);
        const QString count = index.data(countRole).toString();
        if (!count.isEmpty()) {
            p->setFont(kitFont(11, QFont::Bold));
            p->setPen(selected ? QColor(255, 255, 255, 220) : pal.color(QPalette::PlaceholderText));
            p->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, count);
            // The count is drawn first, at the right edge; the title then gives up 24 pixels to
            // it. In a row 260 wide the highlight is 244, the text area 204 and, with a count, the
            // title gets 180 before it is elided.
            textRect.adjust(0, 0, -24, 0);
            p->setFont(kitFont(13));
            p->setPen(text);
        }
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
        p->restore();
    }
};

// The data set card's icon tile, in the soft brand blue of the application's appearance.
void tintDatasetTile(QLabel* tile) {
    QPalette tp = tile->palette();
    tp.setColor(QPalette::Window, Palette::veritraceBlueSoft(Palette::appearanceOf(QApplication::palette())));
    tile->setPalette(tp);
}

// A data set action's text and icon, in the brand blue that reads in the application's appearance.
void tintDatasetAction(QToolButton* b) {
    const Appearance appearance = Palette::appearanceOf(QApplication::palette());
    const QColor tint = Palette::veritraceBlueText(appearance);
    // The icon is drawn anew from the button's "symbol" property. To change the icon, set that
    // property first and then call this function, as refreshChrome() does.
    b->setIcon(symbolIcon(b->property("symbol").toString(), Palette::veritraceBlueMark(appearance)));
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, tint);
    b->setPalette(p);
}

QToolButton* datasetAction(const QString& text, const QString& symbol, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    // Has to be set before tintDatasetAction() below, which reads the symbol from it.
    b->setProperty("symbol", symbol);
    b->setIconSize(QSize(14, 14));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFont(kitFont(13, QFont::DemiBold));
    b->setMinimumHeight(28);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tintDatasetAction(b);
    b->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 0px; }"));
    return b;
}


}  // namespace

// Gathers what a window needs from the real desktop. Dialogs are one shared object, while services
// and live link options are functions, so every window that builds its shell gets its own by
// calling them.
WindowPlatform desktopPlatform() {
    WindowPlatform platform;
    platform.dialogs = std::make_shared<QtShellDialogs>();
    platform.services = [](QWidget* window) { return desktopServices(window); };
    platform.liveLink = [] {
        LiveLinkPublisher::Options options;
        options.advertiser = makeSystemServiceAdvertiser();
        return options;
    };
    platform.labMode = AppInfo::labMode();
    platform.showsTips = true;
    return platform;
}

// Sets up what exists before the agreement is accepted: bus, background, page stack, agreement
// page and menus. showAgreementOrShell() comes last because it uses the stack and, if the
// agreement is already accepted, goes straight on to build the shell.
MainWindow::MainWindow(WindowPlatform platform, QWidget* parent) : QMainWindow(parent), platform_(std::move(platform)) {
    configureMainWindow(this);
    setAcceptDrops(true);
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    bus_ = new CommandBus(this);
    connect(bus_, &CommandBus::command, this, &MainWindow::execute);
    // Behind everything the window shows: the style's adaptive window surface, or the
    // application's own background when the adaptive-surfaces setting is off.
    adaptiveSurfaces_ = ShellPreferences::read().useAdaptiveSurfaces;
    // The function runs whenever the background is painted and reads the flag then. A changed
    // setting therefore needs just the new flag value and an update(), not a new widget.
    surface_ = new PaintedFill(
        [this](const QWidget* w) {
            return adaptiveSurfaces_ ? Palette::adaptiveSurface(w) : Palette::studioBackground(w);
        },
        this);
    surface_->setObjectName(QStringLiteral("windowSurface"));
    auto* surfaceLayout = new QVBoxLayout(surface_);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    root_ = new QStackedWidget(surface_);
    surfaceLayout->addWidget(root_);
    connect(&ShellAppearance::instance(), &ShellAppearance::changed, this, [this] {
        adaptiveSurfaces_ = ShellPreferences::read().useAdaptiveSurfaces;
        surface_->update();
    });
    agreement_ = new AgreementView(root_);
    // The queued connection lets the agreement view finish its own signal handling before the
    // application is told to quit.
    connect(agreement_, &AgreementView::quitRequested, qApp, &QApplication::quit, Qt::QueuedConnection);
    root_->addWidget(agreement_);
    setCentralWidget(surface_);
    buildMenus();
    connect(&AgreementFlag::instance(), &AgreementFlag::acceptedChanged, this, &MainWindow::showAgreementOrShell);
    showAgreementOrShell();
}

// Defaulted here, where StudioState is a complete type, as deleting it through state_ requires.
MainWindow::~MainWindow() = default;

QString MainWindow::currentPageName() const {
    // The agreement page can also be on top while a shell exists, if the acceptance was taken
    // back; that counts as the agreement too.
    if (!state_ || root_->currentWidget() == agreement_) return QStringLiteral("agreement");
    return content_->currentWidget() == startPage_ ? QStringLiteral("start") : QStringLiteral("workspace");
}

// Accepts a bare title or "title@menu", the two kinds of key buildMenus() stores. An unknown key
// gives null.
QAction* MainWindow::menuAction(const QString& title) const { return menuActions_.value(title); }

// Asks whether the pane itself was hidden, so the answer does not depend on the window being on
// screen already.
bool MainWindow::isSidebarVisible() const { return sidebarPane_ && !sidebarPane_->isHidden(); }

// Runs at construction and again whenever the acceptance changes. Taking the acceptance back
// brings the agreement page forward but leaves the state and its work in place behind it.
void MainWindow::showAgreementOrShell() {
    if (!AgreementFlag::instance().isAccepted()) {
        root_->setCurrentWidget(agreement_);
        return;
    }
    // state_ doubles as the mark that the shell is built, so accepting a second time shows the
    // existing shell and does not build another.
    if (!state_) buildShell();
    root_->setCurrentWidget(content_);
}

void MainWindow::buildMenus() {
    QMap<QString, QMenu*> menus;
    for (const MenuItemSpec& spec : menuItems(platform_.labMode)) {
        // A reference into the map: the first item that names a menu finds null and creates it,
        // and later items find it there. The menus therefore stand in the order in which the table
        // first names them.
        QMenu*& menu = menus[spec.menu];
        if (!menu) menu = menuBar()->addMenu(spec.menu);
        if (spec.kind == MenuItemKind::separator) {
            menu->addSeparator();
            continue;
        }
        // "&" in a title ("SEM & CFA") is text, not a shortcut mark.
        QAction* action = menu->addAction(QString(spec.title).replace(u'&', QStringLiteral("&&")));
        action->setShortcut(spec.shortcut);
        // The shortcut works within its own window, so with several main windows open the same
        // keys do not compete with each other.
        action->setShortcutContext(Qt::WindowShortcut);
        // The connected functions run long after this loop has ended, so they hold their own copy
        // of the value and not a reference to the table row.
        const QString value = spec.value;
        switch (spec.kind) {
        case MenuItemKind::navigate: connect(action, &QAction::triggered, this, [this, value] { bus_->navigate(value); }); break;
        case MenuItemKind::action: connect(action, &QAction::triggered, this, [this, value] { bus_->action(value); }); break;
        case MenuItemKind::updateCheck:
            connect(action, &QAction::triggered, this, [this] {
                // Just one outcome gets a message box here: that checks are turned off. Without it
                // the menu item would seem to do nothing.
                const auto outcome = UpdateCheck::instance().checkNow();
                if (outcome == UpdateCheck::Outcome::off)
                    QMessageBox::information(this, QStringLiteral("Check for Updates"),
                                             QStringLiteral("Update checks are off: no update feed is configured."));
            });
            break;
        case MenuItemKind::newWindow:
            connect(action, &QAction::triggered, this, [this] {
                // The new window starts from a copy of this window's platform and shares its
                // dialogs. No pointer to it is kept, so it has to delete itself when closed.
                auto* window = new MainWindow(platform_);
                window->setAttribute(Qt::WA_DeleteOnClose);
                window->show();
            });
            break;
        case MenuItemKind::about: connect(action, &QAction::triggered, this, &MainWindow::showAbout); break;
        case MenuItemKind::recommendations:
            connect(action, &QAction::triggered, this, &MainWindow::showRecommendations);
            break;
        // Closing the windows, rather than quitting outright, gives each of them its closeEvent(),
        // and a window that refuses to close keeps the application running.
        case MenuItemKind::quit: connect(action, &QAction::triggered, qApp, &QApplication::closeAllWindows); break;
        case MenuItemKind::settings:
            connect(action, &QAction::triggered, this, &MainWindow::showSettings);
            break;
        case MenuItemKind::toolsPanel: connect(action, &QAction::triggered, this, &MainWindow::showToolsPanel); break;
        case MenuItemKind::separator: break;
        }
        // Two menus may hold the same title. Both are stored as "title@menu", and the bare title
        // leads to the one the table lists first.
        menuActions_.insert(spec.title + QLatin1Char('@') + spec.menu, action);
        if (!menuActions_.contains(spec.title)) menuActions_.insert(spec.title, action);
    }
}

// Runs once, after the agreement is accepted, and the order matters. The state comes first because
// the helpers take a reference to it, the import entry before the start page and router that
// receive it, and sidebar and toolbar before the first refreshChrome(), which fills them in.
void MainWindow::buildShell() {
    state_ = std::make_unique<StudioState>(platform_.services ? platform_.services(this) : StudioServices{});
    importEntry_ = new ImportEntry(*state_, platform_.dialogs, this, this);
    // The tablet packet is saved through the window's own save panel.
    packetExporter_ = new ReviewPacketExporter(
        *state_, nullptr,
        [this](const PacketSaveRequest& request) -> std::optional<QString> {
            // Without dialogs there is nobody to ask, so the answer is the empty one, for no file
            // chosen.
            if (!platform_.dialogs) return std::nullopt;
            // Joins folder and name for the save panel: "/work" and "talk.zpk" propose
            // "/work/talk.zpk", while an empty folder proposes "talk.zpk" alone, without a leading
            // slash.
            const QString proposed = request.startFolder.isEmpty() ? request.proposedName
                                                                   : request.startFolder + u'/' + request.proposedName;
            return platform_.dialogs->chooseSaveFile(this, request.title, request.message, proposed,
                                                     QStringLiteral("Presentation packet (*.zpk)"));
        },
        this);
    {
        LiveLinkPublisher::Options options;
        // A platform that supplies no link options gets a link whose address list holds nothing
        // but this computer's loopback address.
        if (platform_.liveLink) {
            options = platform_.liveLink();
        } else {
            options.port = 0;
            options.addresses = [] { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; };
        }
        liveLink_ = new LiveLinkPublisher(std::move(options), this);
    }
    // While the link runs, a tablet that pairs gets the newest packet: a change of the staged
    // findings rebuilds it (off the GUI thread; an edit of the report document changes none),
    // and a packet the exporter builds replaces the one served.
    connect(packetExporter_, &ReviewPacketExporter::latestPayloadChanged, this, [this] {
        // The exporter's payload can be empty, for instance after the stop action has cleared it,
        // so it is checked before it is read.
        if (liveLink_->isPublishing() && packetExporter_->latestPayload()) liveLink_->setPayload(*packetExporter_->latestPayload());
    });
    connect(state_.get(), &StudioState::reportChanged, this, [this] {
        if (liveLink_->isPublishing()) packetExporter_->followStagedFindings();
    });
    alerts_ = new ShellAlerts(*state_, platform_.dialogs, this, this);
    // Actions the state asks for take the same road as a menu item: through the bus into
    // execute().
    connect(state_.get(), &StudioState::actionRequested, this, [this](const QString& action) { bus_->action(action); });
    // The autosave is written whenever the application stops being the active one and when it quits.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState applicationState) {
        if (applicationState != Qt::ApplicationActive) autosave();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::autosave);
    // And a few seconds after the user stops changing the work, so a crash loses little.
    state_->autosaveAfterChanges(autosaveIdle);
    // Added to the stack but not shown yet; showAgreementOrShell() brings it to the front once
    // this function returns.
    content_ = new QStackedWidget(root_);
    root_->addWidget(content_);

    startPage_ = ScreenRegistry::shared().startPage()(ScreenContext{*state_, *bus_, content_, importEntry_});
    content_->addWidget(startPage_);

    workspace_ = new QWidget(content_);
    auto* column = new QVBoxLayout(workspace_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (platform_.labMode) column->addWidget(buildLabStrip());
    splitter_ = new QSplitter(Qt::Horizontal, workspace_);
    // Dragging a handle cannot fold a column away. The inspector disappears through
    // setInspectorVisible() instead, which also updates the lane, the settings and the toolbar.
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    // The pane takes the splitter as its parent, so the splitter has to exist before this call.
    sidebarPane_ = buildSidebar();
    router_ = new WorkspaceRouter(ScreenContext{*state_, *bus_, this, importEntry_}, ScreenRegistry::shared(), splitter_);
    router_->setMinimumWidth(520);
    auto* inspectorHost = new QWidget(splitter_);
    auto* ih = new QVBoxLayout(inspectorHost);
    // The feedback tab's lane: the closed tab stands in it, over no control or text.
    ih->setContentsMargins(0, 0, FeedbackTab::handleWidth, 0);
    // The notes pane gets two functions rather than knowledge of the report, and both lead
    // straight to the state.
    NoteStaging staging;
    staging.stage = [this](StudioScreen screen) { state_->stageResearcherNote(screen); };
    staging.isStaged = [this](StudioScreen screen) { return state_->researcherNoteIsStaged(screen); };
    inspector_ = new InspectorView(*state_, *bus_, staging, inspectorHost);
    ih->addWidget(inspector_);
    inspectorHost->setMinimumWidth(240);
    inspectorHost->setMaximumWidth(280);
    // This order fixes the indices: 0 sidebar, 1 workspace, 2 inspector. The stretch factors
    // below, setInspectorVisible() and restoreSession() rely on it, so another column placed
    // before the inspector would make them act on the wrong one.
    splitter_->addWidget(sidebarPane_);
    splitter_->addWidget(router_);
    splitter_->addWidget(inspectorHost);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    // Starting widths. When the window grows, the stretch factors give the extra room to the
    // middle column: 200 pixels more go to the workspace, while the sidebar and inspector keep
    // their size.
    splitter_->setSizes({260, 800, 260});
    // With the inspector hidden the screen reaches the trailing edge: the lane moves beside it.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(splitter_, 1);
    feedbackLane_ = new QWidget(workspace_);
    feedbackLane_->setObjectName(QStringLiteral("feedbackLane"));
    feedbackLane_->setFixedWidth(FeedbackTab::handleWidth);
    feedbackLane_->hide();
    row->addWidget(feedbackLane_);
    column->addLayout(row, 1);
    auto* rule = new QFrame(workspace_);
    rule->setFrameShape(QFrame::HLine);
    rule->setForegroundRole(QPalette::Midlight);
    rule->setFixedHeight(1);
    column->addWidget(rule);
    column->addWidget(buildFooter());
    content_->addWidget(workspace_);
    overlay_ = new ComputingOverlay(*state_, content_);
    // The shell exists only once the agreement is accepted, so the tab (and its one request) never
    // appears before that; the form checks the flag again when sending.
    feedbackTab_ = new FeedbackTab(new FeedbackForm(QStringLiteral("zentra"), QCoreApplication::applicationVersion(),
                                                    state_->services().settings, state_->services().network,
                                                    [] { return AgreementFlag::instance().isAccepted(); }),
                                   content_);

    buildToolbar();
    // Remembers the appearance the icons and tints were drawn for; changeEvent() compares against
    // it.
    drawnDark_ = Palette::appearanceOf(this) == Appearance::dark;
    importTip_ = new ImportTip(this);
    // The Resume question is asked once the window is up; the tip waits for its answer.
    resumeQuestionPending_ = platform_.dialogs && state_->hasAutosave();
    // refreshChrome() works everything out again from the state, so these signals need no details:
    // whichever fires, the same full refresh follows.
    for (auto signal : {&StudioState::datasetChanged, &StudioState::selectionChanged, &StudioState::reportChanged,
                        &StudioState::messagesChanged, &StudioState::surveyChanged, &StudioState::inspectorChanged,
                        &StudioState::busyChanged})
        connect(state_.get(), signal, this, &MainWindow::refreshChrome);
    // The banner over Compare Means and Nonparametric follows the chosen test.
    connect(state_.get(), &StudioState::compareMeansChanged, this, &MainWindow::refreshRouter);
    connect(state_.get(), &StudioState::nonparametricChanged, this, &MainWindow::refreshRouter);
    connect(state_.get(), &StudioState::selectionChanged, this, &MainWindow::storeSession);
    restoreSession();
    // The first full refresh. It needs the toolbar, sidebar, router, overlay and import tip built
    // above, and it comes after the session is read so that it draws the remembered screen.
    refreshChrome();
    if (!qEnvironmentVariableIsEmpty("ZENTRA_WALK_STATE")) {
        // A walk reads the file after every click: kept current whatever changed the screen.
        auto* walkState = new QTimer(this);
        connect(walkState, &QTimer::timeout, this, &MainWindow::writeWalkState);
        walkState->start(250);
    }
    // Asked once the window is on screen, from the event loop.
    QTimer::singleShot(0, this, &MainWindow::askToResume);
    // Deferred because showRecommendations() does nothing unless content_ is the page on top, and
    // that becomes true just after this function has returned to showAgreementOrShell().
    QTimer::singleShot(0, this, [this] {
        if (ShellPreferences::read().opensRecommendationsOnLaunch(platform_.labMode)) showRecommendations();
    });
}

// Looks through every main window of the application, not just this one. A window still at its
// agreement page has no liveLink_ yet, so the pointer is tested first.
bool MainWindow::anyLiveLinkRunning() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(top))
            if (window->liveLink_ && window->liveLink_->isPublishing()) return true;
    return false;
}

void MainWindow::showAbout() {
    if (!state_ || root_->currentWidget() != content_) return;  // the agreement is not accepted yet
    // A second request brings the open dialog forward instead of putting another one over it.
    if (about_) {
        about_->raise();
        return;
    }
    // The dialog is told whether a link is running at the moment it opens.
    about_ = new AboutDialog(anyLiveLinkRunning(), this);
    about_->setAttribute(Qt::WA_DeleteOnClose);
    about_->open();
}

void MainWindow::showSettings() {
    SettingsDialog dialog(this, platform_.labMode);
    // Blocks until the dialog is closed, so the redraw below sees the settings as the user left
    // them.
    dialog.exec();
    // A language-model server named or cleared there counts at once on the cards shown.
    DraftingCardView::redrawAll();
}

void MainWindow::showRecommendations() {
    // Menu, toolbar and launch timer all come here, so the conditions are tested in this one
    // place: lab mode, a built shell and the shell on top of the agreement page.
    if (!platform_.labMode || !state_ || root_->currentWidget() != content_) return;
    if (recommendations_) {
        recommendations_->raise();
        return;
    }
    recommendations_ = new RecommendationsPanel(this);
    recommendations_->setAttribute(Qt::WA_DeleteOnClose);
    recommendations_->open();
}

// Builds the card above the navigation list without real data; refreshChrome() writes the name,
// subtitle and import text. The card has no parent yet, and buildSidebar() gives it one.
QWidget* MainWindow::buildDatasetBlock() {
    auto* block = new PaintedFill([](const QWidget* w) { return Palette::studioCard(w); }, nullptr);
    datasetBlock_ = block;
    block->setObjectName(QStringLiteral("datasetBlock"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(13, 13, 13, 13);
    layout->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("DATASET"), block);
    heading->setFont(kitFont(11, QFont::Bold));
    setSecondaryText(heading);
    layout->addWidget(heading);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(9);
    auto* tile = new QLabel(block);
    tile->setFixedSize(28, 28);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(symbolIcon(QStringLiteral("tablecells"), Palette::veritraceBlue()).pixmap(16, 16));
    // changeEvent() finds the tile by this object name, and the two action buttons below by
    // theirs. Rename them in both places, or they keep their old colours when the appearance
    // changes.
    tile->setObjectName(QStringLiteral("datasetTile"));
    // Without this the Window colour that tintDatasetTile() puts into the palette would not be
    // painted.
    tile->setAutoFillBackground(true);
    tintDatasetTile(tile);
    nameRow->addWidget(tile);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // refreshChrome() casts this member back to DatasetNameLabel without a check, so it has to
    // stay an object of that class.
    datasetName_ = new DatasetNameLabel(block);
    datasetName_->setObjectName(QStringLiteral("datasetName"));
    datasetName_->setFont(kitFont(13, QFont::DemiBold));
    datasetSubtitle_ = new QLabel(block);
    datasetSubtitle_->setObjectName(QStringLiteral("datasetSubtitle"));
    datasetSubtitle_->setFont(kitFont(12));
    datasetSubtitle_->setWordWrap(true);
    setSecondaryText(datasetSubtitle_);
    texts->addWidget(datasetName_);
    texts->addWidget(datasetSubtitle_);
    nameRow->addLayout(texts, 1);
    layout->addLayout(nameRow);
    auto* actions = new QVBoxLayout();
    actions->setSpacing(4);
    importRow_ = datasetAction(QStringLiteral("Import data"), QStringLiteral("square.and.arrow.down"), block);
    importRow_->setObjectName(QStringLiteral("importRow"));
    auto* createRow = datasetAction(QStringLiteral("Create new dataset"), QStringLiteral("plus.rectangle.on.rectangle"), block);
    createRow->setObjectName(QStringLiteral("createRow"));
    // The command carries no screen, since opening the importer needs none; execute() reads the
    // screen for selectScreen alone.
    connect(importRow_, &QToolButton::clicked, this, [this] { execute({ShellEffect::openImporter, std::nullopt}); });
    connect(createRow, &QToolButton::clicked, this, [this] { execute({ShellEffect::createDataset, std::nullopt}); });
    actions->addWidget(importRow_);
    actions->addWidget(createRow);
    layout->addLayout(actions);
    return block;
}

QWidget* MainWindow::buildSidebar() {
    auto* pane = new PaintedFill([](const QWidget* w) { return Palette::studioBackground(w); }, splitter_);
    pane->setObjectName(QStringLiteral("sidebarPane"));
    pane->setMinimumWidth(220);
    pane->setMaximumWidth(300);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* blockRow = new QVBoxLayout();
    blockRow->setContentsMargins(12, 10, 12, 6);
    auto* block = buildDatasetBlock();
    // The block was made without a parent, so the pane takes it over here and owns it from then
    // on.
    block->setParent(pane);
    blockRow->addWidget(block);
    layout->addLayout(blockRow);
    sidebar_ = new QListWidget(pane);
    sidebar_->setAccessibleName(QStringLiteral("Zentra navigation sidebar"));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidebar_->setTextElideMode(Qt::ElideRight);
    sidebar_->setItemDelegate(new SidebarDelegate(sidebar_));
    sidebar_->setMouseTracking(true);
    sidebar_->setAutoFillBackground(false);
    sidebar_->viewport()->setAutoFillBackground(false);
    // Leaves the list transparent, so that the colour the pane paints at paint time shows through
    // behind the rows.
    sidebar_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    for (const SidebarSection& section : sidebarSections(0)) {
        auto* header = new QListWidgetItem(section.title, sidebar_);
        // Without flags a header can be neither selected nor clicked into being the current row.
        header->setFlags(Qt::NoItemFlags);
        for (const SidebarRow& row : section.rows) {
            auto* item = new QListWidgetItem(row.title, sidebar_);
            // Stored as the raw text value, the same form the click handler, refreshChrome() and
            // writeWalkState() compare with.
            item->setData(screenRole, rawValue(row.screen));
            item->setData(Qt::DecorationRole + 100, row.symbol);
            item->setData(Qt::AccessibleTextRole, row.accessibleName);
        }
    }
    // Turns a chosen row into the state's selection. Headers and a cleared current row carry no
    // valid screen and are passed over, and a screen already selected is not set again, which
    // would start a needless refresh.
    connect(sidebar_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item || !state_) return;
        if (auto screen = fromRawValue<StudioScreen>(item->data(screenRole).toString()))
            if (state_->selection() != *screen) state_->selection.set(*screen);
    });
    layout->addWidget(sidebar_, 1);
    // Scrolling moves the rows without changing the state, so the recorded positions have to be
    // written anew.
    connect(sidebar_->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::writeWalkState);
    return pane;
}

void MainWindow::writeWalkState() {
    // For scripted walks of the real application (tools/xvfb_user_path.sh): which screen shows and
    // where each sidebar entry is on the screen, so a walk clicks entries by name and checks it
    // reached the screen it named. Written only when ZENTRA_WALK_STATE names a file.
    static const QString path = qEnvironmentVariable("ZENTRA_WALK_STATE");
    if (path.isEmpty() || !state_ || !sidebar_) return;
    QJsonArray rows;
    // A first answer, taken from the screen's own title. The loop below replaces it when the
    // screen has a row in the sidebar.
    QString screen = content_->currentWidget() == startPage_ ? QStringLiteral("Start") : title(state_->selection());
    const QRect viewport = sidebar_->viewport()->rect();
    for (int i = 0; i < sidebar_->count(); ++i) {
        const QListWidgetItem* item = sidebar_->item(i);
        if (!item->data(screenRole).isValid()) continue;
        if (content_->currentWidget() != startPage_ && item->data(screenRole).toString() == rawValue(state_->selection()))
            screen = item->text();  // the screen by its sidebar name
        // visualItemRect() counts from the viewport, so the corner is mapped to the screen for the
        // file, while the "shown" test uses the rectangle as it is. A row cut off by the
        // viewport's edge counts as not shown.
        const QRect r = sidebar_->visualItemRect(item);
        const QPoint topLeft = sidebar_->viewport()->mapToGlobal(r.topLeft());
        rows.append(QJsonObject{{QStringLiteral("title"), item->text()},
                                {QStringLiteral("x"), topLeft.x()},
                                {QStringLiteral("y"), topLeft.y()},
                                {QStringLiteral("width"), r.width()},
                                {QStringLiteral("height"), r.height()},
                                {QStringLiteral("shown"), sidebarPane_->isVisible() && viewport.contains(r)}});
    }
    // Every button, tick box, picker, stepper and text field the window shows, by its text,
    // accessible name and object name, so a walk clicks them by name too (tools/xvfb_button.py)
    // rather than at positions that move whenever a page's content above them grows. "shown" says
    // the whole control lies inside every parent (one scrolled out of its page's viewport is not);
    // "scroller" is where the wheel scrolls the nearest scrolling page holding it: its vertical
    // bar, or the viewport itself when the bar is hidden.
    QJsonArray controls;
    for (QWidget* control : findChildren<QWidget*>()) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        auto* picker = qobject_cast<QComboBox*>(control);
        auto* stepper = qobject_cast<QAbstractSpinBox*>(control);
        auto* field = qobject_cast<QLineEdit*>(control);
        // A picker's or stepper's own line edit is part of it, not a field of its own.
        if (field && (qobject_cast<QComboBox*>(field->parentWidget()) || qobject_cast<QAbstractSpinBox*>(field->parentWidget())))
            field = nullptr;
        // findChildren() also reaches into dialogs that belong to this window. Their controls have
        // another window() and are left out, as are hidden ones.
        if ((!button && !picker && !stepper && !field) || !control->isVisible() || control->window() != this) continue;
        // Walks outwards and cuts the rectangle down to each parent in turn, moving it into the
        // parent's coordinates before the next cut. A button 30 high at y 380 in a viewport 400
        // high keeps 20 rows, which is not its full size, so "shown" is false.
        QRect inside = control->rect();
        QAbstractScrollArea* area = nullptr;
        for (QWidget* w = control; w; w = w->parentWidget()) {
            inside &= w->rect();
            if (!area && w != control) {
                // Takes the nearest enclosing area that has something to scroll; one whose content
                // fits has a maximum of 0 and is passed over in favour of an outer one.
                if (auto* a = qobject_cast<QAbstractScrollArea*>(w); a && a->verticalScrollBar()->maximum() > 0) area = a;
            }
            if (w->isWindow()) break;
            inside.translate(w->pos());
        }
        QString text = button ? button->text() : picker ? picker->currentText() : stepper ? stepper->text() : field->text();
        // Drops an "&" that no other "&" follows. In "SEM && CFA" the first stays and the second
        // goes, which leaves "SEM & CFA"; in "&Open" the mark disappears.
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const QPoint topLeft = control->mapToGlobal(QPoint(0, 0));
        // The address serves as an id that tells apart controls with the same text, for as long as
        // the control exists.
        QJsonObject entry{{QStringLiteral("id"), QString::number(reinterpret_cast<quintptr>(control), 16)},
                          {QStringLiteral("kind"), button ? QStringLiteral("button") : picker ? QStringLiteral("picker") : QStringLiteral("field")},
                          {QStringLiteral("text"), text},
                          {QStringLiteral("name"), control->accessibleName()},
                          {QStringLiteral("object"), control->objectName()},
                          {QStringLiteral("enabled"), control->isEnabled()},
                          {QStringLiteral("x"), topLeft.x()},
                          {QStringLiteral("y"), topLeft.y()},
                          {QStringLiteral("width"), control->width()},
                          {QStringLiteral("height"), control->height()},
                          {QStringLiteral("shown"), inside.size() == control->size()}};
        if (button && button->isCheckable()) entry.insert(QStringLiteral("checked"), button->isChecked());
        if (area) {
            QWidget* wheel = area->verticalScrollBar()->isVisible() ? static_cast<QWidget*>(area->verticalScrollBar())
                                                                    : area->viewport();
            const QPoint at = wheel->mapToGlobal(wheel->rect().center());
            const QPoint view = area->viewport()->mapToGlobal(QPoint(0, 0));
            entry.insert(QStringLiteral("scroller"), QJsonObject{{QStringLiteral("x"), at.x()},
                                                                 {QStringLiteral("y"), at.y()},
                                                                 {QStringLiteral("top"), view.y()},
                                                                 {QStringLiteral("bottom"), view.y() + area->viewport()->height()}});
        }
        controls.append(entry);
    }
    // QSaveFile writes beside the target and replaces it at commit(), so a walk reading at the
    // same moment sees the old file or the new one, never half of one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("screen"), screen},
                                         {QStringLiteral("rows"), rows},
                                         {QStringLiteral("controls"), controls}})
                   .toJson());
    file.commit();
}

QWidget* MainWindow::buildLabStrip() {
    // Orange edge to edge, white type: a window started in lab mode says so above its workspace.
    auto* strip = new PaintedFill([](const QWidget*) { return Palette::cautionOrange(); }, workspace_);
    strip->setObjectName(QStringLiteral("labStrip"));
    strip->setAccessibleName(QStringLiteral("Lab mode demonstrating Linux native recommendations"));
    // The strip is orange in light and dark alike, so its text is set to white here and not left
    // to the window's palette.
    QPalette white = strip->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        white.setColor(role, Qt::white);
    strip->setPalette(white);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(10);
    auto* hammer = new QLabel(strip);
    hammer->setPixmap(symbolIcon(QStringLiteral("hammer.fill"), Qt::white).pixmap(14, 14));
    row->addWidget(hammer);
    auto* text = new QLabel(QStringLiteral("Lab mode: Linux-native recommendations demo"), strip);
    text->setObjectName(QStringLiteral("labStripText"));
    text->setFont(kitFont(12, QFont::DemiBold));
    row->addWidget(text);
    row->addStretch(1);
    auto* tools = new QPushButton(QStringLiteral("Linux Tools…"), strip);
    tools->setObjectName(QStringLiteral("labStripTools"));
    tools->setFlat(true);
    tools->setCursor(Qt::PointingHandCursor);
    QFont underlined = kitFont(12, QFont::DemiBold);
    underlined.setUnderline(true);
    tools->setFont(underlined);
    tools->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; padding: 0; background: transparent; }"));
    connect(tools, &QPushButton::clicked, this, &MainWindow::showToolsPanel);
    row->addWidget(tools);
    // A label that just displays the keys; no shortcut is bound here.
    auto* shortcut = new QLabel(QStringLiteral("Ctrl+,"), strip);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    mono.setBold(true);
    shortcut->setFont(mono);
    QPalette dimmed = shortcut->palette();
    dimmed.setColor(QPalette::WindowText, QColor(255, 255, 255, 190));
    shortcut->setPalette(dimmed);
    row->addWidget(shortcut);
    return strip;
}

QWidget* MainWindow::buildFooter() {
    auto* footer = new PaintedFill([](const QWidget* w) { return w->palette().color(QPalette::Window); }, workspace_);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(34);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(10);
    footerStatus_ = new QWidget(footer);
    // Caps the status area so that a long message cannot push the brand aside; within the cap
    // FooterStatusLabel wraps and elides.
    footerStatus_->setMaximumWidth(360);
    auto* status = new QHBoxLayout(footerStatus_);
    status->setContentsMargins(8, 0, 0, 0);
    status->setSpacing(6);
    auto* check = new QLabel(footerStatus_);
    check->setPixmap(symbolIcon(QStringLiteral("checkmark.circle.fill"), Palette::successGreen()).pixmap(14, 14));
    // refreshChrome() casts this member back to FooterStatusLabel without a check, so the class
    // has to stay the same.
    footerStatusText_ = new FooterStatusLabel(footerStatus_);
    footerStatusText_->setObjectName(QStringLiteral("footerStatus"));
    footerStatusText_->setFont(kitFont(12));
    setSecondaryText(footerStatusText_);
    status->addWidget(check);
    status->addWidget(footerStatusText_, 1);
    row->addWidget(footerStatus_);
    // This stretch and its equal after the motto share the free space, which holds the brand
    // between them.
    row->addStretch(1);
    auto* mark = new QLabel(footer);
    mark->setPixmap(symbolIcon(QStringLiteral("waveform.path.ecg"), Palette::veritraceOrange()).pixmap(16, 16));
    auto* brand = new QLabel(QStringLiteral("Veritrace"), footer);
    brand->setFont(kitFont(13, QFont::Bold));
    auto* hair = new PaintedFill([](const QWidget* w) { return Palette::studioLine(w); }, footer);
    hair->setFixedSize(1, 14);
    auto* motto = new QLabel(QStringLiteral("something matters"), footer);
    QFont italic = kitFont(12);
    italic.setItalic(true);
    motto->setFont(italic);
    QPalette mp = motto->palette();
    QColor orange = Palette::veritraceOrange();
    orange.setAlphaF(0.9f);
    mp.setColor(QPalette::WindowText, orange);
    motto->setPalette(mp);
    row->addWidget(mark);
    row->addWidget(brand);
    row->addWidget(hair);
    row->addWidget(motto);
    row->addStretch(1);
    return footer;
}

void MainWindow::buildToolbar() {
    toolbar_ = addToolBar(QStringLiteral("Shell"));
    toolbar_->setObjectName(QStringLiteral("shellToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(18, 18));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* weights = new QLabel(toolbar_);
    weights->setObjectName(QStringLiteral("weightsLabel"));
    weights->setFont(kitFont(12, QFont::Medium));
    setSecondaryText(weights);
    weights->setToolTip(QStringLiteral("Survey weights are declared. Weighted population estimates appear in Descriptives."));
    weights->setAccessibleName(QStringLiteral("Survey weights active"));
    weights->setContentsMargins(8, 0, 8, 0);
    // The action that addWidget() returns is kept, not the label: a widget in a toolbar is shown
    // and hidden through its action.
    toolbarActions_.insert(QStringLiteral("weights"), toolbar_->addWidget(weights));
    auto* spacer = new QWidget(toolbar_);
    // An expanding blank takes up the free width, so the actions added after it sit at the
    // trailing end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    struct Button {
        // Serves as the object name and as the key in toolbarActions_. refreshChrome() and
        // importTipAnchor() look up "export", "roles" and "import" by it and use the result
        // without a null check, so a renamed key has to be renamed there too.
        const char* key;
        const char* title;
        const char* symbol;
        const char* tip;
        const char* accessible;
        ShellCommand command;
    };
    const Button buttons[] = {
        {"open", "Open", "folder", "Open project (.vtq)", "Open project", {ShellEffect::openProject, std::nullopt}},
        {"save", "Save", "square.and.arrow.down", "Save project (.vtq)", "Save project", {ShellEffect::saveProject, std::nullopt}},
        {"import", "Import", "square.and.arrow.down.on.square", "Import data", "Import data", {ShellEffect::openImporter, std::nullopt}},
        {"create", "Create dataset", "plus.rectangle.on.rectangle", "Create a blank dataset grid", "Create new dataset",
         {ShellEffect::createDataset, std::nullopt}},
        {"export", "Export to tablet", "ipad.and.arrow.forward", "Export a presentation packet (.zpk) for Podium Studio on the tablet",
         "Export to tablet", {ShellEffect::exportToTablet, std::nullopt}},
        {"share", "Share…", "square.and.arrow.up", "PDF, Word, or export to the tablet", "Share and export",
         {ShellEffect::selectScreen, StudioScreen::exportScreen}},
        {"roles", "Assign roles", "list.bullet.rectangle.portrait", "Open variable roles (instrument map)", "Assign variable roles",
         {ShellEffect::selectScreen, StudioScreen::instrumentMap}},
    };
    const QColor tint = palette().color(QPalette::ButtonText);
    for (const Button& b : buttons) {
        QAction* a = toolbar_->addAction(symbolIcon(QString::fromUtf8(b.symbol), tint), QString::fromUtf8(b.title));
        a->setToolTip(QString::fromUtf8(b.tip));
        a->setObjectName(QString::fromUtf8(b.key));
        // Kept on the action so that changeEvent() can draw the icon again in the new text colour.
        a->setProperty("symbol", QString::fromUtf8(b.symbol));
        // The table is local to this function, so the connected function takes its own copy of the
        // command.
        const ShellCommand command = b.command;
        connect(a, &QAction::triggered, this, [this, command] { execute(command); });
        // The accessible name belongs to the button the toolbar made for the action, not to the
        // action itself.
        if (auto* w = toolbar_->widgetForAction(a)) w->setAccessibleName(QString::fromUtf8(b.accessible));
        toolbarActions_.insert(QString::fromUtf8(b.key), a);
    }
    if (platform_.labMode) {
        QAction* recommendations =
            toolbar_->addAction(symbolIcon(QStringLiteral("list.bullet.rectangle"), tint), QStringLiteral("Recommendations"));
        recommendations->setObjectName(QStringLiteral("recommendations"));
        recommendations->setProperty("symbol", QStringLiteral("list.bullet.rectangle"));
        recommendations->setToolTip(QStringLiteral("Show all Linux-native recommendations in lab mode"));
        connect(recommendations, &QAction::triggered, this, &MainWindow::showRecommendations);
        toolbarActions_.insert(QStringLiteral("recommendations"), recommendations);
    if (platform_.labMode) {
        QAction* tools = toolbar_->addAction(symbolIcon(QStringLiteral("hammer"), tint), QStringLiteral("Linux Tools"));
        tools->setObjectName(QStringLiteral("labTools"));
        tools->setToolTip(QStringLiteral("Desktop actions, thumbnails, PDF metadata, logging and chart demos"));
        connect(tools, &QAction::triggered, this, &MainWindow::showToolsPanel);
        toolbarActions_.insert(QStringLiteral("labTools"), tools);
    }
    }
    QAction* inspector = toolbar_->addAction(symbolIcon(QStringLiteral("sidebar.right"), tint), QStringLiteral("Inspector"));
    inspector->setObjectName(QStringLiteral("inspector"));
    inspector->setProperty("symbol", QStringLiteral("sidebar.right"));
    connect(inspector, &QAction::triggered, this, &MainWindow::toggleInspector);
    if (auto* w = toolbar_->widgetForAction(inspector)) w->setAccessibleName(QStringLiteral("Setup inspector"));
    toolbarActions_.insert(QStringLiteral("inspector"), inspector);
}

// Copies what the window's frame shows into one plain value. The functions that decide on the
// toolbar, the data set card and the start page work from it alone, so one refresh cannot mix
// older and newer values. Before the shell exists the result is the default one.
ChromeSnapshot MainWindow::snapshot() const {
    ChromeSnapshot s;
    if (!state_) return s;
    const auto& d = state_->dataset();
    s.selection = state_->selection();
    s.datasetName = QString::fromStdString(d.name);
    s.hasColumns = !d.headers.empty();
    s.rowCount = d.rowCount();
    s.columnCount = d.columnCount();
    s.isDatasetEditable = state_->isDatasetEditable();
    s.reportItemCount = state_->reportItems().size();
    s.reliabilityItemCount = static_cast<std::int64_t>(state_->reliabilityVariables().size());
    s.surveyWeightsActive = state_->surveyWeightsActive();
    s.surveyWeight = state_->svWeight();
    s.saveStatusMessage = state_->saveStatusMessage();
    s.inspectorVisible = inspectorVisible_;
    return s;
}

// Brings the whole frame in line with the state and can be called at any time, however often. It
// sets each part from the snapshot and does not look at what has changed.
void MainWindow::refreshChrome() {
    if (!state_) return;
    const ChromeSnapshot s = snapshot();
    // The start page has no toolbar, so both follow from the same test.
    content_->setCurrentWidget(showsStartPage(s) ? startPage_ : workspace_);
    toolbar_->setVisible(!showsStartPage(s));

    const ToolbarState t = toolbarState(s);
    QAction* weights = toolbarActions_.value(QStringLiteral("weights"));
    weights->setVisible(t.weightsLabel.has_value());
    if (auto* label = qobject_cast<QLabel*>(toolbar_->widgetForAction(weights))) label->setText(t.weightsLabel.value_or(QString()));
    toolbarActions_.value(QStringLiteral("export"))->setEnabled(t.exportEnabled);
    toolbarActions_.value(QStringLiteral("roles"))->setVisible(t.assignRolesVisible);
    QAction* inspector = toolbarActions_.value(QStringLiteral("inspector"));
    inspector->setToolTip(t.inspectorToolTip);
    if (auto* w = toolbar_->widgetForAction(inspector)) w->setAccessibleDescription(t.inspectorAccessibleValue);

    const DatasetBlockText b = datasetBlockText(s);
    static_cast<DatasetNameLabel*>(datasetName_)->setFullText(b.name);
    datasetSubtitle_->setText(b.subtitle);
    importRow_->setText(b.importTitle);
    // Drawing the icon again is worth it just when the symbol differs; the text above is set each
    // time.
    if (importRow_->property("symbol").toString() != b.importSymbol) {
        importRow_->setProperty("symbol", b.importSymbol);
        tintDatasetAction(importRow_);
    }
    datasetBlock_->setAccessibleName(b.accessibleName);

    // The area is shown before its message is set, because setMessage() lays out the footer and
    // measures the width the label then has.
    footerStatus_->setVisible(s.saveStatusMessage.has_value());
    if (s.saveStatusMessage) {
        static_cast<FooterStatusLabel*>(footerStatusText_)->setMessage(*s.saveStatusMessage);
    }

    {
        // Without the blocker, moving the current row here would reach the handler in
        // buildSidebar() and be taken for a click by the user.
        const QSignalBlocker block(sidebar_);
        // The highlight is cleared first, so a screen that has no row in the sidebar leaves none
        // highlighted.
        sidebar_->setCurrentItem(nullptr);
        sidebar_->clearSelection();
        for (int i = 0; i < sidebar_->count(); ++i) {
            QListWidgetItem* item = sidebar_->item(i);
            if (item->data(screenRole).toString() == rawValue(StudioScreen::scalesReliability)) {
                // With 5 reliability variables the row shows "5" at its right edge, and its
                // accessible text is the screen's title followed by ", 5 items".
                item->setData(countRole, QString::number(s.reliabilityItemCount));
                item->setData(Qt::AccessibleTextRole, title(StudioScreen::scalesReliability) + QStringLiteral(", ") +
                                                          QString::number(s.reliabilityItemCount) + QStringLiteral(" items"));
            }
            if (item->data(screenRole).toString() == rawValue(s.selection)) sidebar_->setCurrentItem(item);
        }
    }
    refreshRouter();
    if (platform_.showsTips) importTip_->follow(importTipAnchor(s));
    writeWalkState();
}

QWidget* MainWindow::importTipAnchor(const ChromeSnapshot& s) const {
    // The tip asks for the first import: from the first launch on, over the start page's Import
    // Data or the toolbar's Import button, whichever is on screen; once data is in, it has nothing
    // left to say.
    if (!state_->dataset().headers.empty()) return nullptr;
    // Never drawn behind an open question: the tip waits until the Resume question is answered.
    if (resumeQuestionPending_) return nullptr;
    // The button is found by its object name, and a start page without one gives null, the same
    // answer as for no tip.
    if (showsStartPage(s)) return startPage_->findChild<QWidget*>(QStringLiteral("startNav_importData"));
    return toolbar_->widgetForAction(toolbarActions_.value(QStringLiteral("import")));
}

// Smaller than refreshChrome(): the changes of the chosen test are wired straight to it because
// they touch the screen area and not the frame around it.
void MainWindow::refreshRouter() {
    router_->refresh();
    overlay_->refresh(showsStartPage(snapshot()));
}

// The single place where menu, toolbar and data set commands take effect. Most cases hand over to
// the state or to a helper, and whatever that changes comes back through the signals connected in
// buildShell().
void MainWindow::execute(const ShellCommand& command) {
    if (!state_) return;  // nothing to act on before the agreement is accepted
    switch (command.effect) {
    case ShellEffect::ignore: return;
    // A selectScreen command has to carry a screen, which is read here without a test. Setting the
    // selection is enough, since selectionChanged then refreshes the frame and stores the session.
    case ShellEffect::selectScreen: state_->selection.set(*command.screen); return;
    case ShellEffect::openImporter:
        // The flag and the signal come before the file chooser, so whoever listens learns of the
        // request even if the user then cancels.
        importRequested_ = true;
        emit importerRequested();
        importEntry_->chooseAndImport();
        return;
    case ShellEffect::createDataset:
        // If no data set was made, the status message and the inspector stay as they were.
        if (!importEntry_->createDataset()) return;
        state_->saveStatusMessage.set(std::nullopt);
        setInspectorVisible(true);
        return;
    case ShellEffect::showInspector: setInspectorVisible(true); return;
    case ShellEffect::toggleInspector: toggleInspector(); return;
    case ShellEffect::openProject: importEntry_->openProject(); return;
    case ShellEffect::saveProject: state_->saveProject(false); return;
    case ShellEffect::openReport:
        // A draft replaces the report being edited: over edits, the menu asks as Findings does.
        state_->flushReportEdits();
        if (FindingsPresenter::openDraftAsksFirst(FindingsPresenter::documentExists(state_->reportRTFData()),
                                                  state_->reportEdited())) {
            const ReportQuestion q = FindingsPresenter::openDraftQuestion();
            // A "no" leaves the report being edited untouched. The question is skipped when
            // openDraftAsksFirst() finds nothing to ask about.
            if (!importEntry_->ask(ShellQuestion{q.title, q.message, q.confirm, q.cancel, true})) return;
        }
        state_->openReport();
        return;
    case ShellEffect::saveReport: state_->saveReport(); return;
    case ShellEffect::exportToTablet: packetExporter_->exportToTablet(true); return;
    case ShellEffect::presentOnTablet: presentOnTablet(); return;
    }
}

ToolsLabPanel* MainWindow::toolsPanel() const { return toolsPanel_; }

void MainWindow::showToolsPanel() {
    if (!state_ || !platform_.labMode) return;
    if (toolsPanel_) {
        toolsPanel_->raise();
        return;
    }
    toolsPanel_ = new ToolsLabPanel(*state_, platform_.dialogs, ProjectThumbnailCache::shared(), this);
    toolsPanel_->setAttribute(Qt::WA_DeleteOnClose);
    // The panel is opened with show(), which does not make it modal by itself the way open() does
    // for a dialog.
    toolsPanel_->setWindowModality(Qt::WindowModal);
    toolsPanel_->resize(640, 760);
    toolsPanel_->show();
}

// Starts or restarts the link and shows the sheet for it. The link starts first, so a new sheet
// already finds its state when it draws itself; if the sheet is open, it is raised and follows
// through the publisher's changed signal.
void MainWindow::presentOnTablet() {
    std::optional<QByteArray> packet = packetExporter_->packetForPresenting();
    // True when there is no packet and also no data columns and no report items. It is set before
    // start(), so a refresh of the sheet caused by starting reads the new value through
    // emptyWindow.
    liveLinkHadNothing_ = !packet && state_->dataset().headers.empty() && state_->reportItems().isEmpty();
    liveLink_->start(std::move(packet));
    if (liveSheet_) {
        liveSheet_->raise();
        return;
    }
    LiveLinkSheet::Actions actions;
    actions.exportPacket = [this] { packetExporter_->exportToTablet(true); };
    // Repeats the steps above with a packet fetched anew, so findings staged since the first
    // attempt can be included.
    actions.startAgain = [this] {
        std::optional<QByteArray> again = packetExporter_->packetForPresenting();
        liveLinkHadNothing_ = !again && state_->dataset().headers.empty() && state_->reportItems().isEmpty();
        liveLink_->start(std::move(again));
    };
    // The packet goes together with the link: nothing built for this presentation stays behind in
    // the exporter.
    actions.stop = [this] {
        liveLink_->stop();
        packetExporter_->clearLatestPayload();
    };
    actions.emptyWindow = [this] { return liveLinkHadNothing_; };
    // The sheet takes the callbacks over, and its done() calls stop, so this window needs no close
    // handler of its own for it.
    liveSheet_ = new LiveLinkSheet(*liveLink_, std::move(actions), this);
    liveSheet_->setAttribute(Qt::WA_DeleteOnClose);
    liveSheet_->open();
}

void MainWindow::askToResume() {
    if (!state_) return;
    // Without a way to ask, the autosave is kept for a later window.
    if (platform_.dialogs && state_->dataset().headers.empty() && state_->hasAutosave()) {
        // The answer decides the fate of the saved work: yes loads it, no discards it. The
        // question is not asked once data is loaded, so resuming cannot replace work already
        // begun.
        if (platform_.dialogs->ask(this, resumeQuestion())) state_->resumeAutosave();
        else state_->discardAutosave();
    }
    // Clears the flag whether or not a question was asked, and refreshes just when it was set.
    // importTipAnchor() returns null until then, so this refresh is what lets the tip appear.
    if (std::exchange(resumeQuestionPending_, false)) refreshChrome();
}

void MainWindow::autosave() {
    if (state_) state_->autosave();
}

// A drop is welcome when the shell is on top and ImportEntry finds a file it takes. The move and
// drop handlers below repeat the same test, so the three have to be changed together.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (state_ && root_->currentWidget() == content_ && ImportEntry::droppedFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (state_ && root_->currentWidget() == content_ && ImportEntry::droppedFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    // The path is empty in the same cases in which the drag would have been refused, so one test
    // below covers them.
    const auto path = state_ && root_->currentWidget() == content_ ? ImportEntry::droppedFile(event->mimeData())
                                                                  : std::nullopt;
    if (!path) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop is reported handled at once; its question and import run after this returns.
    importEntry_->importAfterEvent(*path);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Quitting closes every window before the application's quit signal: each window keeps its
    // work in its autosave file while it still has its state.
    autosave();
    QMainWindow::closeEvent(event);
    // A fit still running for this window stops at its next stop point, so quitting never
    // waits for it and its result never lands in a closing window.
    if (event->isAccepted()) state_->cancelAllRuns();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Palette changes can arrive before the toolbar is built; there is nothing to tint then.
    if (event->type() != QEvent::PaletteChange || !toolbar_) return;
    const bool dark = Palette::appearanceOf(this) == Appearance::dark;
    // A palette change that stays within light or within dark needs none of the work below.
    if (dark == drawnDark_) return;
    // Recorded before the work starts: setting style sheets again can raise further palette
    // changes, and those now stop at the test above.
    drawnDark_ = dark;
    // A new appearance. Widgets with a style sheet keep the palette they were polished with
    // until they are polished again.
    for (QWidget* widget : findChildren<QWidget*>())
        if (!widget->styleSheet().isEmpty()) widget->setStyleSheet(widget->styleSheet());
    // The toolbar's icons are tinted in the text colour: they are tinted anew.
    const QColor tint = palette().color(QPalette::ButtonText);
    for (QAction* action : toolbar_->actions())
        if (const QString symbol = action->property("symbol").toString(); !symbol.isEmpty())
            action->setIcon(symbolIcon(symbol, tint));
    // The tile and the two buttons carry colours worked out when they were last tinted, so they
    // are found by object name and tinted once more.
    if (auto* tile = findChild<QLabel*>(QStringLiteral("datasetTile"))) tintDatasetTile(tile);
    for (const char* name : {"importRow", "createRow"})
        if (auto* action = findChild<QToolButton*>(QLatin1String(name))) tintDatasetAction(action);
    // Screens and their setup panels take some colours when they are built: the shown ones are
    // built again.
    router_->rebuild();
    if (inspector_) inspector_->rebuildScreenPanels();
}

void MainWindow::toggleInspector() { setInspectorVisible(!inspectorVisible_); }

// Inspector and feedback lane take turns: one is shown exactly when the other is hidden. The
// choice is stored at once, and the refresh brings the toolbar's inspector tooltip up to date.
void MainWindow::setInspectorVisible(bool visible) {
    inspectorVisible_ = visible;
    if (splitter_) splitter_->widget(2)->setVisible(visible);
    if (feedbackLane_) feedbackLane_->setVisible(!visible);
    storeSession();
    refreshChrome();
}

void MainWindow::restoreSession() {
    QSettings settings;
    settings.beginGroup(QStringLiteral("window.main"));
    // A missing or unknown value gives no screen, and the selection keeps the state's own default.
    if (auto screen = fromRawValue<StudioScreen>(settings.value(QStringLiteral("zentra.shell.selection")).toString()))
        state_->selection.set(*screen);
    inspectorVisible_ = settings.value(QStringLiteral("zentra.shell.inspectorVisible"), true).toBool();
    // Applied straight to the widgets, because setInspectorVisible() would also store and refresh;
    // buildShell() does the refresh right after this.
    splitter_->widget(2)->setVisible(inspectorVisible_);
    feedbackLane_->setVisible(!inspectorVisible_);
}

// Called on every change of the selection or the inspector, so nothing has to be saved at closing.
// The group name is the same for all main windows, so the window that stored last decides how the
// next one opens.
void MainWindow::storeSession() {
    if (!state_) return;
    QSettings settings;
    settings.beginGroup(QStringLiteral("window.main"));
    settings.setValue(QStringLiteral("zentra.shell.selection"), rawValue(state_->selection()));
    settings.setValue(QStringLiteral("zentra.shell.inspectorVisible"), inspectorVisible_);
}

}  // namespace zentra
