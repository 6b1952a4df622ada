#include "race/keys.h"

namespace wyrmhold {

int32_t race_difficulty = 3;
int32_t race_track = 1;
uint8_t f1_toggle = 0;
int32_t f2_counter = 1;
int32_t view_value = 0;
int32_t current_layer = 0;

void handle_race_option_keys() {}
void handle_view_keys() {}

}  // namespace wyrmhold
