// The system's own random generator: a 32-bit linear congruential state.
// Every draw of the race, the generators and the units goes through it.
#pragma once

#include <cstdint>

namespace wyrmhold {

extern uint32_t rand_state;   // state = state * 214013 + 2531011 (mod 2^32)

// Advances the state and returns (state >> 16) & 0x7FFF, 0 to 32767.
int rand();
// Sets the state.
void srand(uint32_t seed);

}  // namespace wyrmhold
