// One frame of the race and the car model: steering with its turn history,
// gears, throttle and brake, movement with drift, probes and penalty, camera
// and cursor. The race drives car 1 of the per-car arrays alone.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int car_slots = 20;
inline constexpr int player_car = 1;
inline constexpr int turn_history_size = 60;
inline constexpr int turn_count_max = 59;
inline constexpr int drift_heading = 15;      // the turn_history entry the car drifts along
inline constexpr int32_t drift_min_turns = 16;  // headings held before the car may drift
inline constexpr int car_points = 5;          // nose, front corners, rear corners
inline constexpr int32_t max_gear = 6;
inline constexpr int32_t camera_max_x = 9680;   // 10000 - 320: the view stays on the map
inline constexpr int32_t camera_max_y = 9760;   // 10000 - 240
inline constexpr int32_t cursor_id = 250;
inline constexpr uint32_t gear_key_pause_ms = 300;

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

extern float turn_history[turn_history_size];   // headings of steering frames; entry 15 is the drift heading
extern float probe_dx[6], probe_dy[6];   // offsets of the five car points (0 nose, 1/3 front, 2/4 rear)
extern int32_t free_camera;       // non-zero: the camera does not follow the car

// One frame of the race, in its fixed order of 26 steps.
void run_race_frame();
// The five points of a car or ghost with that heading, on a circle of radius 6.
void set_probe_offsets(float heading);

// Car model steps of the race frame, in the order it calls them.
// LEFT, then RIGHT: record the heading, turn by 1.2 + speed.
void steer_car();
// Restarts the turn history after two idle frames or more than 40 headings.
void reset_turn_history();
// UP within the current gear's speed band.
void apply_throttle();
// DOWN in the first speed band that holds the speed.
void apply_brake();
// 'A' and 'Z', each followed by a 300 ms pause and its key entry cleared.
void handle_gear_keys();
// Moves car 1 along its heading, or along the drift heading in 27 of 30 fast frames.
void move_car(float vx, float vy, float dx, float dy);
// Plots the five car points and counts the probes 1 to 4 standing off the track.
int32_t test_probes();
// 1 when the cell under the point is off the track; a point outside the map is off it.
int is_off_track(float x, float y);
// Follows the car unless the free camera holds the view; the view stays on the map.
void move_camera();
// The cursor sprite under the pointer.
void draw_cursor();

}  // namespace wyrmhold
