#include "world/random_bits.h"

namespace wyrmhold {

uint8_t* random_table = nullptr;

}  // namespace wyrmhold
