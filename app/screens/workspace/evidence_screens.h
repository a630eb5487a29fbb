#pragma once

// The Scale & Reliability, Categorical Tests, Group Patterns and nonparametric family screens
// with their setup panels, each bound to the window's state.

#include "app/shell/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeReliabilityScreen(const ScreenContext& context);
QWidget* makeReliabilitySetup(const ScreenContext& context);
QWidget* makeCategoricalTestsScreen(const ScreenContext& context);
QWidget* makeGroupPatternsScreen(const ScreenContext& context);
QWidget* makeNonparametricScreen(const ScreenContext& context);
QWidget* makeNonparametricSetup(const ScreenContext& context);

void registerEvidenceScreens(ScreenRegistry& registry);

}  // namespace zentra
