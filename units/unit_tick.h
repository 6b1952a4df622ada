// The unit tick: every live unit steps between cells and, at its action
// times, follows its walk or follow order through the path search.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr uint16_t order_none = 0;
inline constexpr uint16_t order_walk = 1;         // to dest_x, dest_y
inline constexpr uint16_t order_follow = 200;     // unit follow_unit

inline constexpr float action_time = 40.0f;       // action_timer value at which a unit acts
inline constexpr float step_length = 16.0f;       // step_progress of a whole cell
inline constexpr float step_rate = 0.4f;          // step_progress gained per tick and unit of speed

inline constexpr int32_t follow_window = 32;
inline constexpr int32_t follow_rounds = 1024;
inline constexpr int32_t walk_window = 256;
inline constexpr int32_t walk_rounds = 65536;

// One tick for every record whose in_use is 1, in index order.
void tick_units();

}  // namespace wyrmhold
