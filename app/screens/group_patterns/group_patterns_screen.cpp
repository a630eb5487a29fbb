/*
 * Describes the Group Patterns screen to the shared evidence screen builder and registers the
 * resulting factory. The description consists of a title, the change signal to watch, a presenter
 * call that turns the state into what is shown, and a callback that refreshes the analysis
 * defaults.
 */
#include "app/screens/group_patterns/group_patterns_screen.h"

#include "app/screens/shared/evidence_screen_view.h"
#include "app/state/screens/group_patterns_presenter.h"
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/tab_order.h"
#include "app/screens/shared/evidence_screens.h"
#include "app/state/command_bus.h"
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

QWidget* makeGroupPatternsScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    // The callback refers to the StudioState itself, not to context, so the state has to outlive
    // the screen.
    return makeEvidenceScreen(
        context, QStringLiteral("Group Patterns"), {&StudioState::descriptivesChanged}, [](const StudioState& s) { return GroupPatternsPresenter::present(s); },
        [&state] { state.refreshAnalysisDefaults(); });
}

void registerGroupPatternsScreen(ScreenRegistry& registry) {
    registry.add(StudioScreen::groupPatterns, {makeGroupPatternsScreen, {}, {}});
}

}  // namespace zentra
