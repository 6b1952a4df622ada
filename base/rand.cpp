/*
 * Steps one shared 32-bit state; after srand(1) the first draw is 41.
 */
#include "base/rand.h"

namespace wyrmhold {

uint32_t rand_state = 0;

int rand()
{
    rand_state = rand_state * 214013u + 2531011u;
    return static_cast<int>((rand_state >> 16) & 0x7FFF);
}

void srand(uint32_t seed) { rand_state = seed; }

}  // namespace wyrmhold
