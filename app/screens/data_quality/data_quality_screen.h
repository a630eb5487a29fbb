#pragma once

// The data quality screen and its inspector panel (imputation and cleaning setup), bound to the
// window's state.

#include "app/screens/screen_registry.h"

class QWidget;

namespace zentra {

QWidget* makeDataQualityScreen(const ScreenContext& context);

void registerDataQualityScreen(ScreenRegistry& registry);

}  // namespace zentra
