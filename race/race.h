// One frame of the race and the car model: steering with its turn history,
// gears, throttle and brake, movement with drift, probes and penalty, camera
// and cursor. The race drives car 1 of the per-car arrays alone.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int car_slots = 20;
inline constexpr int player_car = 1;

extern float car_x[car_slots], car_y[car_slots];   // position in track cells, y grows downwards
extern float car_angle[car_slots];                 // heading in degrees, never wrapped
extern float car_speed[car_slots];                 // cells per frame, never negative
extern int32_t car_gear[car_slots];                // 0 to 6
extern float car_penalty[car_slots];               // penalty points of the current lap
extern int32_t car_cycle[car_slots];               // frame count of the running lap, 0 when none
extern int32_t car_last[car_slots];                // result of the last finished lap
extern int32_t car_best[car_slots];                // best result, 999999 when none
extern int32_t car_idle_frames[car_slots];         // frames since the last steering frame
extern int32_t turn_count[car_slots];              // headings held in turn_history, 0 to 59

extern float turn_history[60];    // headings of steering frames; entry 15 is the drift heading
extern float probe_dx[6], probe_dy[6];   // offsets of the five car points (0 nose, 1/3 front, 2/4 rear)
extern int32_t map_sx, map_sy;    // view origin: the track cell at the top-left logical pixel
extern int32_t free_camera;       // non-zero: the camera does not follow the car

// One frame of the race, in its fixed order of 26 steps.
void run_race_frame();
// The five points of a car or ghost with that heading, on a circle of radius 6.
void set_probe_offsets(float heading);

}  // namespace wyrmhold
