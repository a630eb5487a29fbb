/*
 * Builds the results page and the setup panel of the multivariate screen and registers both under
 * one screen id. The two widgets hold no link to each other: presses and hooks write into the
 * shared StudioState, and its multivariateChanged signal makes each of them take a freshly
 * presented model. A change made in the panel therefore reaches the page through the state. The
 * lambdas keep a reference to that state, so it has to outlive both widgets.
 */
#include "app/screens/multivariate/multivariate_screens.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/screens/multivariate/multivariate_setup_panel.h"
#include "app/screens/shared/fit_screen.h"
#include "app/state/screens/multivariate_presenter.h"
#include "app/state/studio_state.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

// The "Choose a method" card: one segment per test. Pressing a segment asks for that test; the
// chosen segment follows the state.
class MultivariateMethodCard final : public QWidget {
public:
    // A segment is known by its position in the methods list alone, and that position is what goes
    // to choose. The caller casts it to MVTest, so the list has to stay in the order of that enum.
    MultivariateMethodCard(const QStringList& methods, const QString& note, std::function<void(int)> choose, QWidget* parent = nullptr)
        : QWidget(parent) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* card = new StudioCard(QStringLiteral("Choose a method"), QStringLiteral("Set up on the right"), this);
        card->setObjectName(QStringLiteral("methodCard"));
        outer->addWidget(card);
        auto* row = new QWidget(card);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // A button group is exclusive by default, so checking one segment unchecks the one before
        // it. Without the group, pressed segments would stay lit until the next setChosen.
        auto* group = new QButtonGroup(row);
        for (int i = 0; i < methods.size(); ++i) {
            auto* button = new QPushButton(methods[i], row);
            button->setObjectName(QStringLiteral("method_") + QString::number(i));
            button->setCheckable(true);
            button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
            // The chosen segment in the brand blue, so it reads at a glance in both appearances.
            // The same padding chosen or not, so a segment asks for the room its chosen look needs.
            button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 8px; } "
                                                 "QPushButton:checked { background: %1; color: white; border: 1px solid %1; "
                                                 "border-radius: 4px; padding: 3px 8px; }")
                                      .arg(Palette::veritraceBlue().name()));
            group->addButton(button, i);
            layout->addWidget(button);
            buttons_.push_back(button);
            // The clicked signal comes from a press and not from setChecked, so setChosen can
            // follow the state without asking for the test again.
            connect(button, &QPushButton::clicked, this, [choose, i] { choose(i); });
        }
        card->bodyLayout()->setSpacing(8);
        card->bodyLayout()->addWidget(row);
        auto* text = new QLabel(note, card);
        text->setWordWrap(true);
        text->setFont(kitFont(13));
        setSecondaryText(text);
        card->bodyLayout()->addWidget(text);
    }

    // In an exclusive group Qt refuses to uncheck the checked button directly; the old segment
    // goes out when the loop checks the new one. An index outside the list therefore leaves the
    // last chosen segment lit.
    void setChosen(int index) {
        for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) buttons_[i]->setChecked(i == index);
    }

private:
    std::vector<QPushButton*> buttons_;
};

}  // namespace

QWidget* makeMultivariateScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    FitResultView::Actions actions = fitActions(context, [&state] { state.mvSeed(); });
    auto* view = new FitResultView(QStringLiteral("Multivariate"), std::move(actions));
    // The method names and the note are taken from this first page alone. Later changes move the
    // chosen segment and replace the page, so names that varied with the state would not be
    // redrawn.
    const MultivariatePage first = MultivariatePresenter::present(MultivariatePresenter::snapshot(state));
    auto* method = new MultivariateMethodCard(first.methods, first.methodNote, [&state](int index) {
        // The bounds keep the cast inside the enum: -1 and canonical + 1 are both dropped. This
        // relies on canonical having the highest value, so a test placed after it needs a new
        // upper bound.
        if (index >= 0 && index <= static_cast<int>(MVTest::canonical)) state.mvChooseTest(static_cast<MVTest>(index));
    });
    method->setChosen(first.methodIndex);
    view->setLead(method);
    followFitState(state, &StudioState::multivariateChanged, view, [&state, view, method] {
        MultivariatePage page = MultivariatePresenter::present(MultivariatePresenter::snapshot(state));
        method->setChosen(page.methodIndex);
        view->setPage(std::move(page.page));
    });
    // A report change refreshes the staging marks without presenting the page again. With view as
    // the context object, the connection ends when the view is destroyed.
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

QWidget* makeMultivariateSetup(const ScreenContext& context) {
    StudioState& state = context.state;
    MultivariateSetupPanel::Hooks hooks;
    hooks.chooseGroup = [&state](const QString& name) { state.mvChooseGroup(name); };
    hooks.toggle = [&state](const QString& list, const QString& name) {
        // These keys must match the list keys of the setup model, which the panel hands back
        // unchanged. A key other than setX or setY counts as vars, so a misspelt key would toggle
        // the wrong list silently.
        const auto which = list == QLatin1String("setX")   ? StudioState::MvList::setX
                           : list == QLatin1String("setY") ? StudioState::MvList::setY
                                                           : StudioState::MvList::vars;
        state.mvToggle(which, name);
    };
    hooks.run = [&state] { state.runMV(); };
    hooks.editRoles = [&state] { state.selection.set(StudioScreen::instrumentMap); };
    hooks.shown = [&state] { state.mvSeed(); };
    auto* panel = new MultivariateSetupPanel(std::move(hooks));
    followFitState(state, &StudioState::multivariateChanged, panel, [&state, panel] { panel->setModel(MultivariatePresenter::presentSetup(state)); });
    return panel;
}

void registerMultivariateScreens(ScreenRegistry& registry) {
    // Both makers have the same signature, so swapping them would still compile: the page comes
    // first, the setup panel second.
    registry.add(StudioScreen::multivariate, {makeMultivariateScreen, makeMultivariateSetup, {}});
}

}  // namespace zentra
