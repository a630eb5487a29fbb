#pragma once

// Which autosave file a window writes. Every open window of the process holds a different slot
// for as long as it lives, so no window overwrites another window's autosave: the first window
// writes "autosave.vtq", further windows "autosave-2.vtq", "autosave-3.vtq" and so on. A slot is
// taken on first use and given back when the window closes.

#include <QString>

namespace zentra {

class AutosaveSlot {
public:
    AutosaveSlot() = default;
    AutosaveSlot(const AutosaveSlot&) = delete;
    AutosaveSlot& operator=(const AutosaveSlot&) = delete;
    ~AutosaveSlot();

    int number();  // 1, 2, …; taken on first call
    QString fileName();

private:
    int number_ = 0;
};

}  // namespace zentra
