/*
 * Runs the race one frame at a time: keys change heading, gear and speed, these give a velocity,
 * and the moved car is tested against the track, the reset rule and the lap square. The steps
 * share the per-car arrays, the probe offsets and the view origin, so their order in
 * run_race_frame matters. The track is drawn with the origin left by the previous frame, and
 * move_camera changes it only after the car and ghosts are plotted.
 */
#include "race/race.h"

#include "base/input.h"
#include "base/rand.h"
#include "base/trig.h"
#include "base/view.h"
#include "race/brushes.h"
#include "race/hud.h"
#include "race/keys.h"
#include "race/laps.h"
#include "race/switches.h"
#include "render/bitmap.h"
#include "render/screen.h"

#include <cmath>

namespace wyrmhold {

float car_x[car_slots], car_y[car_slots], car_angle[car_slots], car_speed[car_slots];
int32_t car_gear[car_slots];
float car_penalty[car_slots];
int32_t car_cycle[car_slots], car_last[car_slots], car_best[car_slots];
int32_t car_idle_frames[car_slots], turn_count[car_slots];
float turn_history[turn_history_size];
float probe_dx[6], probe_dy[6];
int32_t free_camera = 0;

namespace {

// Letter keys go by their upper-case codes.
constexpr int key_gear_up = 'A', key_gear_down = 'Z';

bool is_pressed(int virtual_key) { return keys[virtual_key] == 1; }

// x takes the sine and y the cosine, so heading 0 points down the screen, 90 to the right and 180
// up.
double sin_deg(float degrees) { return std::sin(static_cast<double>(degrees) * degrees_to_radians); }
double cos_deg(float degrees) { return std::cos(static_cast<double>(degrees) * degrees_to_radians); }

// One steering frame of one key.
void turn_car(bool left)
{
    // The count is also the index of the next free entry, which receives the heading from before
    // this turn.
    int32_t n = turn_count[player_car];
    turn_history[n] = car_angle[player_car];
    // Entry n - 1 is not moved, so it stands twice afterwards.
    for (int32_t i = 0; i < n - 1; ++i) turn_history[i] = turn_history[i + 1];
    n = n + 1;
    // Faster cars turn more sharply: at speed 2.0 one frame turns 3.2 degrees.
    float turn = 1.2f + car_speed[player_car];
    car_angle[player_car] = left ? car_angle[player_car] + turn : car_angle[player_car] - turn;
    car_idle_frames[player_car] = 0;
    // 59 is the last index of turn_history, so the cap keeps the next write inside the array.
    if (n > 58) n = turn_count_max;
    turn_count[player_car] = n;
}

void plot_car_point(int k)
{
    auto lx = static_cast<int32_t>((car_x[player_car] + probe_dx[k]) - static_cast<float>(map_sx));
    auto ly = static_cast<int32_t>((car_y[player_car] + probe_dy[k]) - static_cast<float>(map_sy));
    plot_2x2(lx, ly, 255, 255, 255);
}

}  // namespace

// With both keys held the two turns cancel out, yet each adds a heading to the history.
void steer_car()
{
    if (is_pressed(vk_left)) turn_car(true);
    if (is_pressed(vk_right)) turn_car(false);
}

void reset_turn_history()
{
    // run_race_frame adds 1 to the idle count before steering clears it, so a single frame without
    // steering keeps the history. Only the count is reset; the old headings stay in the array, but
    // move_car ignores them until 16 new ones are held.
    if (car_idle_frames[player_car] >= 2 || turn_count[player_car] > 40) {
        (void)rand();   // unused, but every later draw depends on it
        turn_count[player_car] = 0;
    }
}

// Each gear multiplies the speed inside its own band and does nothing outside it, so shifting up
// too early gives no acceleration: gear 3 has no effect at 0.35. In gear 0, where reset_car leaves
// the car, the throttle does nothing.
void apply_throttle()
{
    if (!is_pressed(vk_up)) return;
    float& s = car_speed[player_car];
    // A factor cannot lift a speed of 0, so gear 1 starts at 0.1; from there 31 frames at 1.06
    // carry it past 0.6.
    if (s < 0.1f && car_gear[player_car] == 1) s = 0.1f;
    switch (car_gear[player_car]) {
    case 1:
        if (0.1f <= s && s < 0.6f) s = s * 1.06f;
        break;
    case 2:
        if (0.3f < s && s < 1.0f) s = s * 1.03f;
        break;
    case 3:
        if (0.4f < s && s < 1.6f) s = s * 1.01f;
        break;
    case 4:
        if (0.5f < s && s < 2.1f) s = s * 1.006f;
        break;
    case 5:
        if (0.6f < s && s < 2.7f) s = s * 1.003f;
        break;
    case 6:
        if (0.7f < s && s < 3.3f) s = s * 1.001f;
        break;
    default:
        break;
    }
}

// Dividing brings the speed closer to 0 without making it negative. The share lost shrinks at
// higher speed: 2.5 drops to about 2.475 in one frame.
void apply_brake()
{
    if (!is_pressed(vk_down)) return;
    float& s = car_speed[player_car];
    if (0.0f < s && s < 0.3f)
        s = s / 1.06f;
    else if (0.3f < s && s < 1.0f)
        s = s / 1.04f;
    else if (1.0f < s && s < 2.0f)
        s = s / 1.02f;
    else if (2.0f < s && s < 3.0f)
        s = s / 1.01f;
    else if (3.0f < s && s < 4.0f)
        s = s / 1.005f;
}

void handle_gear_keys()
{
    if (is_pressed(key_gear_up)) {
        if (car_gear[player_car] < max_gear) car_gear[player_car] += 1;
        // The pause holds up the whole frame, even when the gear is already at its limit.
        os_sleep(gear_key_pause_ms);
        keys[key_gear_up] = 0;
    }
    if (is_pressed(key_gear_down)) {
        if (car_gear[player_car] > 0) car_gear[player_car] -= 1;
        os_sleep(gear_key_pause_ms);
        keys[key_gear_down] = 0;
    }
}

// At heading 0 the nose is at (0, 6), the front corners at (-4.24, 4.24) and (4.24, 4.24), and the
// rear corners at y = -4.24. The result goes to shared arrays, so it is valid only until the next
// call.
void set_probe_offsets(float heading)
{
    constexpr float offsets[car_points] = {0.0f, -45.0f, -135.0f, 45.0f, 135.0f};
    for (int k = 0; k < car_points; ++k) {
        float b = heading + offsets[k];
        probe_dx[k] = static_cast<float>(sin_deg(b) * 6.0);
        probe_dy[k] = static_cast<float>(cos_deg(b) * 6.0);
    }
}

void move_car(float vx, float vy, float dx, float dy)
{
    // Slow frames return before the draw, so they take no number from the random sequence.
    if (car_speed[player_car] < 0.5f) {
        car_x[player_car] += vx;
        car_y[player_car] += vy;
        return;
    }
    int r = rand() % 30;
    // r is 0 to 26 in 27 of 30 cases. A count of 16 means entries 0 to 15 are filled, so the drift
    // heading at entry 15 belongs to the current turn.
    if (r <= 26 && turn_count[player_car] >= drift_min_turns) {
        car_x[player_car] += dx;
        car_y[player_car] += dy;
        (void)rand();   // unused, but every later draw depends on it
    } else {
        car_x[player_car] += vx;
        car_y[player_car] += vy;
    }
}

int is_off_track(float x, float y)
{
    // Truncation toward zero maps (-1, 10000) onto the columns 0 to 9999; anything
    // else (and NaN) lies beyond the map's edge and must not be looked up.
    if (!(x > -1.0f && x < static_cast<float>(track_side))) return 1;
    if (!(y > -1.0f && y < static_cast<float>(track_side))) return 1;
    auto column = static_cast<int32_t>(x);
    auto row = static_cast<int32_t>(y);
    // The largest index, 9999 * 10000 + 9999 = 99,999,999, fits in int32_t.
    return track_map[row * track_side + column] == track_off ? 1 : 0;
}

// The nose is plotted but not tested. Each wheel off the track costs a point in each frame, so two
// wheels off for ten frames add 20. Needs the offsets of the car's current heading.
int32_t test_probes()
{
    int32_t hits = 0;
    plot_car_point(0);
    for (int k = 1; k < car_points; ++k) {
        if (is_off_track(car_x[player_car] + probe_dx[k], car_y[player_car] + probe_dy[k])) {
            car_penalty[player_car] += 1.0f;
            hits += 1;
        }
        plot_car_point(k);
    }
    return hits;
}

// At x = 2400 the origin is 2400 - 160 = 2240. The clamps also apply to the free camera, since
// draw_track_view reads a full 320 x 240 cells from the origin.
void move_camera()
{
    if (free_camera == 0) {
        map_sx = static_cast<int32_t>(car_x[player_car]) - logical_width / 2;
        map_sy = static_cast<int32_t>(car_y[player_car]) - logical_height / 2;
    }
    if (map_sx < 0) map_sx = 0;
    if (map_sy < 0) map_sy = 0;
    if (map_sx > camera_max_x) map_sx = camera_max_x;
    if (map_sy > camera_max_y) map_sy = camera_max_y;
}

void draw_cursor()
{
    // The pointer arrives in window pixels; sprites are placed in logical pixels.
    draw_sprite_keyed(mouse_x / 2, mouse_y / 2, cursor_id);
}

void run_race_frame()
{
    clear_screen();
    pump_message();
    if (quit_requested == 0) draw_track_and_hud();
    if constexpr (view_keys_switch) handle_view_keys();
    handle_race_option_keys();
    if constexpr (track_editor_switch) run_track_editor();
    car_idle_frames[player_car] += 1;
    // Escape only sets the flag: the rest of the frame still runs, but the cursor and the present
    // are skipped.
    if (is_key_down(vk_escape) == 1) quit_requested = 1;

    steer_car();
    reset_turn_history();
    apply_throttle();
    apply_brake();
    handle_gear_keys();
    // Must follow steering, and replaces the offsets that the last ghost of the previous frame
    // left behind.
    set_probe_offsets(car_angle[player_car]);

    float speed = car_speed[player_car];
    auto vx = static_cast<float>(speed * sin_deg(car_angle[player_car]));
    auto vy = static_cast<float>(speed * cos_deg(car_angle[player_car]));
    auto dx = static_cast<float>(speed * sin_deg(turn_history[drift_heading]));
    auto dy = static_cast<float>(speed * cos_deg(turn_history[drift_heading]));

    // Stores the position reached in the previous frame with the heading steered in this one.
    record_lap_sample();
    move_car(vx, vy, dx, dy);
    int32_t hits = test_probes();
    apply_reset_rule(hits);
    draw_start_marker();
    run_lap_test();
    if (free_camera != 0) draw_free_camera_text();
    draw_fixed_texts();
    // A lap started in this frame goes from 1 to 2 here, so its first sample is stored at index 2.
    // Counting before the ghosts are drawn lines them up with the car, whose new position is
    // recorded under this same cycle in the next frame.
    if (car_cycle[player_car] > 0) car_cycle[player_car] += 1;
    draw_ghost_laps();
    move_camera();
    if (quit_requested == 0) draw_cursor();
    if (quit_requested == 0) present_screen();
}

}  // namespace wyrmhold
