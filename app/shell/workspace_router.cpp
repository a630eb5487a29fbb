/*
 * Chooses the page in the middle of the window and swaps it when what it depends on has changed.
 * refresh() reads the state, asks routeDecision what to show, and compares the screen, the card
 * decision and the data set generation with those of the page on show. On a difference the old
 * page goes and buildPage makes a card, a registered screen or a placeholder. The banner is built
 * once, before the first refresh(), and is afterwards reworded, restyled, shown or hidden in
 * place. The class does not watch the state itself, so refresh() must be called after a change.
 */
#include "app/shell/workspace_router.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/screens/shared/empty_data_view.h"
#include "app/state/studio_state.h"
#include "app/state/workspace_routes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace zentra {

namespace {

QColor systemOrange(qreal alpha) {
    QColor c = Palette::cautionOrange();
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// A page background in the window's background colour.
class Backdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is looked up at each paint, so a repaint is enough to follow a new appearance.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Palette::studioBackground(this));
    }
};

// The weights banner's tinted, outlined box.
class BannerBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the outline
        // inside the widget: in a box 200 wide the path runs from 0.5 to 199.5 and the line covers
        // 0 to 200.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, systemOrange(0.08));
        p.setPen(QPen(systemOrange(0.35), 1));
        p.drawPath(path);
    }
};

// Puts content on the window background, scrolling, with the router's padding.
QWidget* scrollingPage(QWidget* content) {
    auto* backdrop = new Backdrop();
    auto* outer = new QVBoxLayout(backdrop);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(backdrop);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget();
    inner->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(18);
    column->addWidget(content);
    // Set after inner has its layout: QScrollArea does not show a widget whose layout is added
    // later.
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    return backdrop;
}

}  // namespace

WorkspaceRouter::WorkspaceRouter(ScreenContext context, ScreenRegistry& registry, QWidget* parent)
    : QWidget(parent), context_(context), registry_(registry) {
    setObjectName(QStringLiteral("workspaceRouter"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    bannerHost_ = buildBanner();
    bannerHost_->hide();
    // Added before any page, so the banner stays above the pages that refresh() appends.
    layout_->addWidget(bannerHost_);
    refresh();
}

// isHidden() reads the banner's own flag; isVisible() would also be false while the window itself
// is not on screen.
bool WorkspaceRouter::showsWeightsBanner() const { return !bannerHost_->isHidden(); }

void WorkspaceRouter::refresh() {
    const StudioState& state = context_.state;
    const StudioScreen screen = state.selection();
    const RouterDecision decision =
        routeDecision(screen, !state.dataset().headers.empty(), state.surveyWeightsActive(),
                      state.cmTest() == InferentialTest::tTest);
    // The suffix gives the card and the real screen different keys, so the page is swapped when
    // the card decision flips although the selection is the same.
    const QString key = rawValue(screen) + (decision.showsEmptyDataCard ? QStringLiteral("#card") : QString());
    if (key != pageKey_ || state.datasetGeneration() != pageGeneration_) {
        pageKey_ = key;
        pageGeneration_ = state.datasetGeneration();
        showsCard_ = decision.showsEmptyDataCard;
        if (page_) {
            // The old page stays a child of the router until the event loop deletes it, so it is
            // taken out of the layout and hidden first. The delay also means that a refresh()
            // called from one of the page's own signal handlers does not destroy the sender during
            // the call.
            layout_->removeWidget(page_);
            page_->hide();
            page_->deleteLater();
        }
        page_ = buildPage(screen, decision.showsEmptyDataCard);
        // buildPage passes no parent, so ownership is settled here. The stretch of 1 gives the
        // page the height the banner leaves.
        page_->setParent(this);
        layout_->addWidget(page_, 1);
        page_->show();
    }
    if (decision.showsWeightsBanner) {
        // Over the chi-square test the Rao-Scott card is weighted: the banner says which card is.
        const WeightsBannerText text =
            weightsBannerText(screen == StudioScreen::nonparametric && state.npTest() == NPTest::chiSquare);
        // Worded before the banner is shown. While it is hidden the labels may keep older text,
        // which the next showing corrects.
        if (bannerTitle_->text() != text.title) bannerTitle_->setText(text.title);
        if (bannerDetail_->text() != text.detail) bannerDetail_->setText(text.detail);
    }
    bannerHost_->setVisible(decision.showsWeightsBanner);
}

void WorkspaceRouter::rebuild() {
    // An empty key no longer matches the shown page, so refresh() replaces it even for the same
    // screen and data; the page's view-local state goes with it.
    pageKey_.clear();
    // A new appearance: the banner stays, its link takes the blue that reads in it.
    styleBannerLink();
    refresh();
}

void WorkspaceRouter::styleBannerLink() {
    if (!bannerButton_) return;
    // The colour is written into the style sheet as a fixed value and does not follow the palette,
    // so this must run again after an appearance change.
    bannerButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 4px; }")
                                     .arg(Palette::veritraceBlueText(Palette::appearanceOf(QApplication::palette())).name()));
}

// The card comes first, even for a registered screen; an entry without a content function counts
// as not built and gets the placeholder. All three results carry the same object name for a given
// screen. A content function must not return null, as its result is used unchecked.
QWidget* WorkspaceRouter::buildPage(StudioScreen screen, bool card) {
    const QString name = QStringLiteral("screen_") + rawValue(screen);
    if (card) {
        auto* view = new EmptyDataView(title(screen), context_.bus, context_.importEntry);
        QWidget* page = scrollingPage(view);
        page->setObjectName(name);
        return page;
    }
    if (const ScreenEntry* entry = registry_.find(screen); entry && entry->content) {
        QWidget* built = entry->content(context_);
        built->setObjectName(name);
        return built;
    }
    QWidget* page = buildPlaceholder(screen);
    page->setObjectName(name);
    return page;
}

// A screen that is not built yet: its header and an empty card, so the window stays usable.
QWidget* WorkspaceRouter::buildPlaceholder(StudioScreen screen) {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(new WorkspaceHeader(title(section(screen)).toUpper(), title(screen),
                                          QStringLiteral("This screen is being built. Its setup lives in the inspector on the "
                                                         "right; its results will appear here as cards, tables and APA sentences."),
                                          content));
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(12);
    // The tiles copy these numbers as they are built; they change when the page is built again.
    const auto& d = context_.state.dataset();
    tiles->addWidget(new MetricTile(QStringLiteral("Cases"), QString::number(d.rowCount()),
                                    QStringLiteral("Rows in the working dataset"), QStringLiteral("tablecells"), content));
    tiles->addWidget(new MetricTile(QStringLiteral("Variables"), QString::number(d.columnCount()),
                                    QStringLiteral("Columns available to this screen"), QStringLiteral("tag"), content));
    tiles->addWidget(new MetricTile(QStringLiteral("Scale items"),
                                    QString::number(context_.state.reliabilityVariables().size()),
                                    QStringLiteral("Items eligible for reliability"), QStringLiteral("diamond.lefthalf.filled"),
                                    content));
    column->addLayout(tiles);
    auto* card = new StudioCard(title(screen), QStringLiteral("Coming soon"), content);
    card->bodyLayout()->addWidget(new EmptyStateView(symbol(screen), QStringLiteral("Nothing to show yet"),
                                                     QStringLiteral("Choose variables in the setup inspector. Results, "
                                                                    "assumption checks and the report actions appear in this card."),
                                                     fixedColor(Palette::veritraceBlue()), card));
    column->addWidget(card);
    // Takes the spare height, so the header, tiles and card stay together at the top.
    column->addStretch(1);
    return scrollingPage(content);
}

// Also sets bannerTitle_, bannerDetail_ and bannerButton_; refresh() uses the two labels without a
// null check, so this has to run before it.
QWidget* WorkspaceRouter::buildBanner() {
    // The banner sits on the window background with the router's padding around it.
    auto* host = new Backdrop(this);
    host->setObjectName(QStringLiteral("weightsBanner"));
    auto* hostLayout = new QVBoxLayout(host);
    // No bottom margin, because pages from scrollingPage bring their own 30 pixels at the top.
    hostLayout->setContentsMargins(30, 18, 30, 0);
    auto* box = new BannerBox(host);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // Starting text for the labels; refresh() puts in the wording for the current screen before it
    // shows the banner.
    const WeightsBannerText text = weightsBannerText();
    auto* icon = new QLabel(box);
    icon->setPixmap(symbolIcon(QStringLiteral("scalemass"), Palette::cautionOrange()).pixmap(18, 18));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* title = new QLabel(text.title, box);
    bannerTitle_ = title;
    title->setFont(kitFont(13, QFont::DemiBold));
    // Both lines wrap: a title held to one line would set the banner's least width above what
    // a narrow window gives it, and the layout would then size the text for a width it never gets.
    title->setWordWrap(true);
    auto* detail = new QLabel(text.detail, box);
    bannerDetail_ = detail;
    detail->setFont(kitFont(12));
    detail->setWordWrap(true);
    setSecondaryText(detail);
    texts->addWidget(title);
    texts->addWidget(detail);
    // The texts take the spare width, which keeps the button at the right edge.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    bannerButton_ = new QPushButton(text.button, box);
    bannerButton_->setFlat(true);
    bannerButton_->setCursor(Qt::PointingHandCursor);
    bannerButton_->setFont(kitFont(12, QFont::DemiBold));
    // Must follow the creation of the button: without one, styleBannerLink() returns and sets
    // nothing.
    styleBannerLink();
    // Changes the selection in the state and leaves the page alone; the swap happens in the next
    // refresh().
    connect(bannerButton_, &QPushButton::clicked, this,
            [this] { context_.state.selection.set(StudioScreen::survey); });
    row->addWidget(bannerButton_, 0, Qt::AlignTop);
    hostLayout->addWidget(box);
    return host;
}

}  // namespace zentra
