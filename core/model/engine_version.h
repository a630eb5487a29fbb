#pragma once

#include <string_view>

namespace zentra {

// The engine's version, written into the files it produces.
std::string_view engineVersion();

}  // namespace zentra
