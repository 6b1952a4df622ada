#include "race/race.h"

#include "render/screen.h"
#include "shell/window.h"

namespace wyrmhold {

float car_x[car_slots], car_y[car_slots], car_angle[car_slots], car_speed[car_slots];
int32_t car_gear[car_slots];
float car_penalty[car_slots];
int32_t car_cycle[car_slots], car_last[car_slots], car_best[car_slots];
int32_t car_idle_frames[car_slots], turn_count[car_slots];
float turn_history[60];
float probe_dx[6], probe_dy[6];
int32_t map_sx = 0, map_sy = 0;
int32_t free_camera = 0;

void run_race_frame()
{
    clear_screen();
    pump_message();
    if (is_key_down(vk_escape)) quit_requested = 1;
    if (quit_requested == 0) present_screen();
}

void set_probe_offsets(float) {}

}  // namespace wyrmhold
