/*
 * Builds the Categorical Tests page by passing a title and a model callback to the shared evidence
 * screen, and registers the factory for it.
 */
#include "app/screens/categorical_tests/categorical_tests_screen.h"

#include "app/screens/shared/evidence_screen_view.h"
#include "app/state/screens/nonparametric_presenter.h"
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

QWidget* makeCategoricalTestsScreen(const ScreenContext& context) {
    // The callback receives the state as an argument instead of capturing it, and reads nothing
    // from it but the data set.
    return makeEvidenceScreen(context, QStringLiteral("Categorical tests"), {},
                              [](const StudioState& s) { return CategoricalTestsPresenter::present(s.dataset()); });
}

void registerCategoricalTestsScreen(ScreenRegistry& registry) {
    // The second slot holds the setup panel's factory on screens that have one; this screen
    // registers none.
    registry.add(StudioScreen::categoricalTests, {makeCategoricalTestsScreen, {}, {}});
}

}  // namespace zentra
