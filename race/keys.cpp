/*
 * Turns entries of the shared key table into changes of the race options and the view.
 * handle_race_option_keys clamps race_track before switch_race_track builds the file name from it,
 * reloads the map and wipes the laps driven on the old one. An entry of 1 means pressed, so a key
 * whose entry is not cleared here acts in each frame while held.
 */
#include "race/keys.h"

#include "base/input.h"
#include "base/view.h"
#include "platform/platform.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/switches.h"
#include "race/track.h"

#include <cstdio>

namespace wyrmhold {

int32_t race_difficulty = 3;
int32_t race_track = 1;
uint8_t f1_toggle = 0;
int32_t f2_counter = 1;
int32_t view_value = 0;

namespace {

bool is_pressed(int virtual_key) { return keys[virtual_key] == 1; }

}  // namespace

void switch_race_track()
{
    char filename[100];
    std::snprintf(filename, sizeof filename, race_map_format, race_track);
    load_race_map(filename);
    clear_lap_records();
    reset_car();
    // reset_car leaves car_best alone, so without this line a best result from the previous map
    // would stand.
    car_best[player_car] = no_best_lap;
}

void handle_race_option_keys()
{
    if (is_pressed(vk_f1)) {
        keys[vk_f1] = 0;
        f1_toggle = f1_toggle == 0 ? 1 : 0;
        if (f1_toggle == 1) f2_counter = 1;
        os_sleep(f1_pause_ms);
        // Cleared again after the pause, so an entry set in the meantime does not flip the toggle
        // back.
        keys[vk_f1] = 0;
    }
    if (is_pressed(vk_f2)) {
        keys[vk_f2] = 0;
        f2_counter += 1;
        if (f2_counter > 1) f2_counter = 1;
        os_sleep(f2_pause_ms);
        keys[vk_f2] = 0;
    }
    // The track keys act in every frame while held, reloading the same track too.
    if (is_pressed(vk_oem_4)) {
        race_track -= 1;
        if (race_track < 1) race_track = 1;
        switch_race_track();
    }
    if (is_pressed(vk_oem_6)) {
        race_track += 1;
        if (race_track > race_track_count) race_track = race_track_count;
        switch_race_track();
    }
    if (is_pressed('1')) race_difficulty = 1;
    if (is_pressed('2')) race_difficulty = 2;
    if (is_pressed('3')) race_difficulty = 3;

    if constexpr (free_camera_switch) {
        bool ctrl_shift = is_pressed(vk_control) && is_pressed(vk_shift);
        if (ctrl_shift && is_pressed(vk_return)) free_camera = free_camera_held;
        // Keypad divide works only from the held state, so the value goes from 10 to 1;
        // move_camera treats both as not following the car.
        if (ctrl_shift && is_pressed(vk_divide) && free_camera == free_camera_held) free_camera = free_camera_fixed;
    }
}

// While free_camera is 0, move_camera sets the origin from the car at the end of the frame, so a
// scroll lasts only with a non-zero free_camera.
void handle_view_keys()
{
    if (is_pressed(vk_up)) {
        map_sy -= 1;
        if (map_sy < 0) map_sy = 0;
    }
    if (is_pressed(vk_down)) {
        map_sy += 1;
        if (map_sy >= camera_max_y) map_sy = camera_max_y;
    }
    if (is_pressed(vk_left)) {
        map_sx -= 1;
        if (map_sx < 0) map_sx = 0;
    }
    if (is_pressed(vk_right)) {
        map_sx += 1;
        if (map_sx >= camera_max_x) map_sx = camera_max_x;
    }
    if (is_pressed(vk_oem_plus)) {
        view_value += 1;
        if (view_value > view_value_max) view_value = view_value_max;
    }
    if (is_pressed(vk_oem_minus)) {
        view_value -= 1;
        if (view_value < 0) view_value = 0;
    }
    // The layer keys pause and clear their entry, so one press moves one layer.
    if (is_pressed(vk_add)) {
        current_layer += 1;
        if (current_layer > layer_max) current_layer = layer_max;
        os_sleep(layer_key_pause_ms);
        keys[vk_add] = 0;
    }
    if (is_pressed(vk_subtract)) {
        current_layer -= 1;
        if (current_layer < 0) current_layer = 0;
        os_sleep(layer_key_pause_ms);
        keys[vk_subtract] = 0;
    }
}

}  // namespace wyrmhold
