// Creature and class names by code.
#pragma once

#include <cstdint>

namespace wyrmhold {

// The display name of a class or creature code; "None" for a code without one.
// The text is constant and lives for the whole run.
const char* creature_name(int32_t code);

}  // namespace wyrmhold
