#pragma once

namespace zentra {

// How many cores this process may run on: those of its affinity mask (a process pinned to four
// cores of eight gets four), else the machine's; at least one. Work split over more threads
// than this only waits for them to take turns.
unsigned usableCores();

}  // namespace zentra
