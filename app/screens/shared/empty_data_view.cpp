/*
 * Builds the page shown without data: a header over one card of three rows, each with a symbol
 * tile, two texts and a button. The wording comes from emptyDataCardText, while looks and click
 * actions sit in local arrays, so one index ties together a row's text, look, action and stored
 * button. A click goes to the command bus for the first two rows and to the import entry for the
 * third. The view borrows both, so they have to outlive it. The tiles and dividers ask for their
 * colours at each paint, with themselves as the argument.
 */
#include "app/screens/shared/empty_data_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/state/command_bus.h"
#include "app/screens/shared/import_entry.h"
#include "app/state/workspace_routes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace zentra {

namespace {

// The rounded square behind a row's symbol.
class IconTile final : public QWidget {
public:
    IconTile(QString symbol, int symbolSize, ColorSource symbolColor, ColorSource fill, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), symbolSize_(symbolSize), symbolColor_(std::move(symbolColor)),
          fill_(std::move(fill)) {
        setFixedSize(38, 38);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_(this));
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        // Held as qreal so that centring keeps half pixels: a 22 symbol in the 38 tile gets a
        // margin of 8, a 19 symbol one of 9.5, which integer division would cut to 9.
        const qreal s = symbolSize_;
        paintSymbol(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), symbol_, symbolColor_(this));
    }

private:
    QString symbol_;
    int symbolSize_;
    ColorSource symbolColor_;
    ColorSource fill_;
};

class Divider final : public QWidget {
public:
    // Only the height is fixed; the card's layout gives the line its width.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Palette::studioLine(this));
    }
};

// The shared minimum of 112 lines the buttons up, as each row has a layout of its own and nothing
// else ties their widths together. A plain button keeps the application's style.
QPushButton* rowButton(const QString& text, bool prominent, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumWidth(112);
    if (prominent) {
        // These colours are written into the style sheet once, unlike the painted ones, so they
        // stay as built.
        const QColor blue = Palette::veritraceBlue();
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                             "padding: 6px 16px; font-weight: 600; } QPushButton:hover { background: %2; }"
                                             " QPushButton:pressed { background: %3; }")
                                  .arg(blue.name(), blue.darker(110).name(), blue.darker(125).name()));
    }
    return button;
}

}  // namespace

EmptyDataView::EmptyDataView(const QString& screenTitle, CommandBus& bus, ImportEntry* entry, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyDataView"));
    const EmptyDataCardText text = emptyDataCardText(screenTitle);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new WorkspaceHeader(text.eyebrow, text.title, text.subtitle, this));

    auto* card = new StudioCard(text.cardTitle, text.cardTag, this);
    card->setObjectName(QStringLiteral("getStartedCard"));
    card->bodyLayout()->setSpacing(12);
    const ColorSource blue = fixedColor(Palette::veritraceBlue());
    const ColorSource blueSoft = [](const QWidget* w) { return Palette::veritraceBlueSoft(w); };
    const ColorSource secondary = [](const QWidget* w) { return w->palette().color(QPalette::PlaceholderText); };
    // A nearly clear veil over the card: white at 18 of 255 (about 7%) on dark, black at 13 of 255
    // (about 5%) on light.
    const ColorSource faint = [](const QWidget* w) {
        return Palette::appearanceOf(w) == Appearance::dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 13);
    };
    struct Look {
        int symbolSize;
        ColorSource symbol;
        ColorSource tile;
    };
    // Both arrays follow the order of text.rows; moving a row means moving its entry in each of
    // them, and the button accessors count on the same order.
    const Look looks[3] = {{22, blue, blueSoft}, {19, blue, blueSoft}, {19, secondary, faint}};
    const std::function<void()> actions[3] = {
        [&bus] { bus.action(QStringLiteral("import")); },
        [&bus] { bus.action(QStringLiteral("createDataset")); },
        [entry] {
            // Without an import entry the example row is still drawn, and its click does nothing.
            if (entry) entry->reloadSample();
        },
    };
    for (int i = 0; i < 3; ++i) {
        if (i > 0) card->bodyLayout()->addWidget(new Divider(card));
        const EmptyDataRow& row = text.rows[static_cast<size_t>(i)];
        auto* line = new QHBoxLayout();
        line->setSpacing(12);
        line->addWidget(new IconTile(row.symbol, looks[i].symbolSize, looks[i].symbol, looks[i].tile, card),
                        0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* title = new QLabel(row.title, card);
        title->setFont(kitFont(14, QFont::DemiBold));
        auto* detail = new QLabel(row.detail, card);
        detail->setFont(kitFont(13));
        detail->setWordWrap(true);
        setSecondaryText(detail);
        texts->addWidget(title);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        line->addSpacing(8);
        QPushButton* button = rowButton(row.button, i == 0, card);
        // A screen reader hears the row's title, which says more than the short button label.
        button->setAccessibleName(row.title);
        buttons_[i] = button;
        // The array ends with the constructor, so the connection needs its own copy of the
        // function.
        const std::function<void()> action = actions[i];
        connect(button, &QPushButton::clicked, this, [action] { action(); });
        line->addWidget(button, 0, Qt::AlignVCenter);
        card->bodyLayout()->addLayout(line);
    }
    column->addWidget(card);
    // Takes up the height left over, so the card stays at its natural size under the header.
    column->addStretch(1);
}

}  // namespace zentra
