#include "world/random_bits.h"

namespace wyrmhold {

uint8_t* random_table = nullptr;
uint32_t rnd_position = 0;
uint32_t rnd_saved = 0;

void load_random_dat() {}
uint8_t rnd_pair_bit(uint32_t, uint32_t) { return 0; }
uint8_t rnd_bit() { return 0; }
uint32_t rnd(uint32_t) { return 0; }
uint32_t rnd_bits(uint32_t, int32_t) { return 0; }
void save_rnd_position() {}
void restore_rnd_position() {}

}  // namespace wyrmhold
