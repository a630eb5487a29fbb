#pragma once

#include <cstddef>

namespace zentra {

// Asks for large pages for the whole pages inside [data, data + bytes): memory about to be
// filled or spread over at random, such as a file's bytes or a big hash table. Only a hint the
// system may refuse; it changes nothing but how many page faults and address-translation
// misses using the memory takes, which are costly on virtual machines. Does nothing below 2 MB.
void adviseLargePages(const void* data, std::size_t bytes);

}  // namespace zentra
