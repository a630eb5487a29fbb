#pragma once

// The correlation and regression family screens and their setup panels in the window.

namespace zentra {

class ScreenRegistry;

void registerRelationshipScreens(ScreenRegistry& registry);

}  // namespace zentra
