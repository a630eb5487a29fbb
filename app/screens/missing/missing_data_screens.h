#pragma once

// The data quality screen's inspector panel (imputation and cleaning setup).

namespace zentra {

class ScreenRegistry;

void registerMissingDataScreens(ScreenRegistry& registry);

}  // namespace zentra
