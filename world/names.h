// Creature and class names by code.
#pragma once

namespace wyrmhold {
}  // namespace wyrmhold
