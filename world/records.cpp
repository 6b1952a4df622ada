#include "world/records.h"

namespace wyrmhold {

unit* units = nullptr;
unit_old* units_old = nullptr;
structure* structures = nullptr;
descriptor* descriptors = nullptr;
uint8_t* records84 = nullptr;
uint8_t* area_440000 = nullptr;

}  // namespace wyrmhold
