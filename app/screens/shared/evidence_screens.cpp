/*
 * Binds a result page to the window's state in both directions. Requests from the page become
 * calls on the command bus, the state or the clipboard, and the state's change signals come back
 * as a freshly presented model for the view. One direct update fills the page before it is
 * returned. The two link helpers belong together: the markup one builds is read as a link by the
 * label the other makes.
 */
#include "app/screens/shared/evidence_screens.h"

#include "app/kit/cards.h"
#include "app/report/report_clipboard.h"
#include "app/screens/shared/evidence_screen_view.h"
#include "app/state/command_bus.h"
#include "app/state/screens/nonparametric_presenter.h"
#include "app/state/studio_state.h"

#include <QLabel>
#include <QPointer>

namespace zentra {

EvidenceScreenView* makeEvidenceScreen(const ScreenContext& context, const QString& name,
                                       std::initializer_list<StudioState::ChangeSignal> records, EvidencePresenter present,
                                       std::function<void()> shown) {
    StudioState& state = context.state;
    QPointer<CommandBus> bus(&context.bus);
    EvidenceScreenView::Actions actions;
    actions.navigate = [bus](const QString& screen) {
        if (bus) bus->navigate(screen);
    };
    actions.isInReport = [&state](const QString& title, const QString& apa) {
        // A finding is matched by title and summary together, so a rerun whose summary reads
        // differently counts as not yet added.
        for (const ReportItem& item : state.reportItems())
            if (item.title == title && item.apaSummary == apa) return true;
        return false;
    };
    actions.addToReport = [&state](const ReportItem& item) { state.addToReport(item); };
    actions.copyTable = [](const ReportTable& table, const QString& caption) { ReportClipboard::copyTable(table, caption); };
    actions.choose = [&state](const QString& option) {
        const auto test = NonparametricPresenter::testFromTitle(option);
        // Picking the test already in force must not go on to clear its finished run; an unknown
        // title is ignored too.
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
    // The view is the context object, so these connections end when it is destroyed.
    QObject::connect(&state, &StudioState::datasetChanged, view, update);
    for (auto record : records) QObject::connect(&state, record, view, update);
    // A report change affects the action bars alone, so no new model is presented.
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    update();
    return view;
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
    // Escaping makes a name such as "a<b" show as typed instead of being read as markup.
    return QStringLiteral("<a href=\"#\" style=\"text-decoration:none\">") + text.toHtmlEscaped() + QStringLiteral("</a>");
}

}  // namespace zentra
