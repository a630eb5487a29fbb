#include "app/screens/shared/evidence_screens.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/tab_order.h"
#include "app/report/report_clipboard.h"
#include "app/screens/shared/evidence_screen_view.h"
#include "app/state/command_bus.h"
#include "app/state/screens/evidence_setup_presenter.h"
#include "app/state/screens/group_patterns_presenter.h"
#include "app/state/screens/nonparametric_presenter.h"
#include "app/state/screens/reliability_presenter.h"
#include "app/state/studio_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>


namespace zentra {

EvidenceScreenView* makeEvidenceScreen(const ScreenContext& context, const QString& name, EvidencePresenter present,
                                       std::function<void()> shown) {
    StudioState& state = context.state;
    QPointer<CommandBus> bus(&context.bus);
    EvidenceScreenView::Actions actions;
    actions.navigate = [bus](const QString& screen) {
        if (bus) bus->navigate(screen);
    };
    actions.isInReport = [&state](const QString& title, const QString& apa) {
        for (const ReportItem& item : state.reportItems())
            if (item.title == title && item.apaSummary == apa) return true;
        return false;
    };
    actions.addToReport = [&state](const ReportItem& item) { state.addToReport(item); };
    actions.copyTable = [](const ReportTable& table, const QString& caption) { ReportClipboard::copyTable(table, caption); };
    actions.choose = [&state](const QString& option) {
        const auto test = NonparametricPresenter::testFromTitle(option);
        if (!test || *test == state.npTest()) return;
        state.npTest.set(*test);
        state.npHasRun.set(false);
        state.npResultTab.set(QStringLiteral("result"));
    };
    actions.pick = [&state](const QString& key, const QString& option) {
        if (key == QStringLiteral("outcome")) state.selectedANOVAOutcomeName.set(option);
        else if (key == QStringLiteral("group")) state.selectedANOVAGroupName.set(option);
    };
    actions.shown = std::move(shown);
    auto* view = new EvidenceScreenView(name, std::move(actions));
    auto update = [&state, view, present] { view->setModel(present(state)); };
    QObject::connect(&state, &StudioState::datasetChanged, view, update);
    QObject::connect(&state, &StudioState::screenStateChanged, view, update);
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    update();
    return view;
}

QLabel* setupCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(12, QFont::Bold));
    setTertiaryText(label);
    return label;
}

QWidget* setupHeader(const QString& title, QWidget* parent, QLabel** titleLabel) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(setupCaption(QStringLiteral("SETUP"), box));
    auto* label = new QLabel(title, box);
    label->setFont(kitFont(18, QFont::DemiBold));
    label->setWordWrap(true);
    column->addWidget(label);
    if (titleLabel) *titleLabel = label;
    return box;
}

// A scrolling inspector column with 20 points of padding.
QVBoxLayout* setupColumn(QWidget* panel, int spacing) {
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(spacing);
    scroll->setWidget(content);
    return column;
}

// Buttons, pickers and fields of the inspector take its width rather than their text's.
void fitToPanel(QWidget* widget) {
    widget->setSizePolicy(QSizePolicy::Ignored, widget->sizePolicy().verticalPolicy());
    widget->setMinimumWidth(0);
}

void refillCombo(QComboBox* combo, const QStringList& labels, const QStringList& values, const QString& current) {
    fitToPanel(combo);
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (qsizetype i = 0; i < labels.size(); ++i) combo->addItem(labels[i], values.value(i));
    combo->setCurrentIndex(static_cast<int>(values.indexOf(current)));
}

// A plain text action of the panel: a link in one colour that wraps in a narrow inspector.
QLabel* linkButton(const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setFont(kitFont(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::Link, color);
    label->setPalette(palette);
    return label;
}

QString linkText(const QString& text) {
    return QStringLiteral("<a href=\"#\" style=\"text-decoration:none\">") + text.toHtmlEscaped() + QStringLiteral("</a>");
}

}  // namespace zentra
