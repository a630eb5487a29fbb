#pragma once

#include <string_view>

namespace zentra {

// The engine's version, written into the files it produces.
std::string_view engineVersion();

// The version text the engine writes into project archives and folder-package manifests.
namespace VeritraceEngine {
inline constexpr std::string_view version = "Veritrace native 0.1.0";
}

}  // namespace zentra
