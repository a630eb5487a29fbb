#include "app/state/autosave_slot.h"

#include <set>

namespace zentra {

namespace {

// Slots in use by the windows of this process (all windows live on the GUI thread).
std::set<int>& takenSlots() {
    static std::set<int> taken;
    return taken;
}

}  // namespace

AutosaveSlot::~AutosaveSlot() {
    if (number_ != 0) takenSlots().erase(number_);
}

int AutosaveSlot::number() {
    if (number_ == 0) {
        int candidate = 1;
        while (takenSlots().count(candidate) != 0) ++candidate;
        takenSlots().insert(candidate);
        number_ = candidate;
    }
    return number_;
}

QString AutosaveSlot::fileName() {
    const int slot = number();
    return slot == 1 ? QStringLiteral("autosave.vtq") : QStringLiteral("autosave-%1.vtq").arg(slot);
}

}  // namespace zentra
