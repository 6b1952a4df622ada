// Bearings, vector lengths and point rotation in single precision.
#pragma once

namespace wyrmhold {
}  // namespace wyrmhold
