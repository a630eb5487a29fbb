#pragma once

// How a survival run reads its event column. Survival data arrive coded 0/1 (censored/event),
// but just as often with two other codes, such as 1 = censored, 2 = dead; read as "nonzero =
// event", the second coding would make every case an event and the curve drop to zero.

namespace zentra {

struct SurvivalEventCoding {
    double censored = 0;  // the code read as censored
    double event = 1;     // the code read as the event
    // True when the column holds two codes other than 0 and 1, mapped to 0 and 1 for the fit.
    bool recoded = false;

    friend bool operator==(const SurvivalEventCoding&, const SurvivalEventCoding&) = default;
};

}  // namespace zentra
