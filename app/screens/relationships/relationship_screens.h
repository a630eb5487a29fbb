#pragma once

// The correlation and regression family screens with their setup panels, and the Relationships
// workspace screen, in the window.

namespace zentra {

class ScreenRegistry;

void registerRelationshipScreens(ScreenRegistry& registry);

}  // namespace zentra
