#pragma once

// The multivariate tests screen (MANOVA, discriminant analysis, canonical correlation): its
// results page with the method picker, and its setup panel in the inspector.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeMultivariateScreen(const ScreenContext& context);
QWidget* makeMultivariateSetup(const ScreenContext& context);
void registerMultivariateScreens(ScreenRegistry& registry);

}  // namespace zentra
