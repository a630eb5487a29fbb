#pragma once

#include <cstddef>

namespace zentra {

// Asks for large pages for the whole pages inside [data, data + bytes): memory about to be
// filled or spread over at random, such as a file's bytes or a big hash table. Only a hint the
// system may refuse; it changes nothing but how many page faults and address-translation
// misses using the memory takes, which are costly on virtual machines. Does nothing below 2 MB.
void adviseLargePages(const void* data, std::size_t bytes);

// Has the system give the whole pages inside [data, data + bytes) their memory now, side by
// side on all cores: for a large block that one thread is about to fill. Its first touch of each
// page is what filling fresh memory mostly costs on a virtual machine, and on all cores that
// takes a fraction of the time. Only a hint: without it, the writes take the pages as usual.
void populatePages(void* data, std::size_t bytes);

// The same on the calling thread alone, in one call: for a stretch of a block that is about to
// be written (page faults one at a time cost several times as much). Only a hint.
void populatePagesHere(void* data, std::size_t bytes);

}  // namespace zentra
