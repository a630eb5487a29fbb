#pragma once

#include <cstddef>

namespace zentra {

// Asks for large pages for the whole pages inside [data, data + bytes): memory about to be
// filled or spread over at random, such as a file's bytes or a big hash table. Only a hint the
// system may refuse; it changes nothing but how many page faults and address-translation
// misses using the memory takes, which are costly on virtual machines. Does nothing below 2 MB.
void adviseLargePages(const void* data, std::size_t bytes);

// Called first thing in main(): unless the C library was already told so (or ZENTRA_DEFAULT_HEAP
// is set), starts the program again at once with the heap allowed to use large pages. A data set
// of a million rows is millions of small allocations, and on virtual machines the first touch of
// each fresh 4 KB page costs more than parsing the text that fills it; with 2 MB pages an import
// runs about twice as fast. The setting can only be read when a process starts, hence the
// restart. Returns (and the program carries on with the usual heap) when the restart fails.
void restartWithLargePageHeap(char** argv);

}  // namespace zentra
