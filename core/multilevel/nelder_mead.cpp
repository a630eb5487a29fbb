/*
 * Builds the settings records for the simplex search, starting from the struct's defaults and
 * overriding what differs.
 */
#include "core/multilevel/nelder_mead.h"

namespace zentra {

NelderMeadSettings NelderMeadSettings::general(std::int64_t maxIterations) {
    NelderMeadSettings settings;
    settings.passCap = maxIterations;
    return settings;
}

NelderMeadSettings NelderMeadSettings::generalized(std::int64_t maxIterations) {
    return general(maxIterations);
}

NelderMeadSettings NelderMeadSettings::nestedVariance() {
    NelderMeadSettings settings;
    // With these steps a start coordinate of 2 gets its vertex at 2.1, and one of 0 at 0.05.
    settings.initialStepFraction = 0.05;
    settings.smallCoordinateThreshold = 1e-6;
    settings.absoluteInitialStep = 0.05;
    settings.tolerance = 1e-10;
    // The limit is then the tolerance itself, however large the criterion is.
    settings.spreadTest = SpreadTest::absolute;
    settings.passCap = 250;
    // A point whose profile cannot be formed scores this rather than stopping the search.
    settings.nonFiniteValue = 1e300;
    return settings;
}

NelderMeadSettings NelderMeadSettings::crossedVariance() {
    return nestedVariance();
}

}  // namespace zentra
