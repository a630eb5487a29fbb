/*
 * Supplies the bare version number as a view of static text.
 */
#include "core/model/engine_version.h"

namespace zentra {

std::string_view engineVersion() { return "0.1.0"; }

}  // namespace zentra
