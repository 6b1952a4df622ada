// The save set of a named game and the conversion of old unit files.
#pragma once

namespace wyrmhold {
}  // namespace wyrmhold
