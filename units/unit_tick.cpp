#include "units/unit_tick.h"

#include "units/path_search.h"
#include "world/dimensions.h"
#include "world/records.h"

namespace wyrmhold {

namespace {

constexpr int32_t path_mode_free_ends = 1;   // units block, start and target freed

// A window must lie on the map with room for its nodes; in a smaller world
// the order's search would run off the path storage.
constexpr bool window_fits(int32_t w)
{
    return w <= MAP_W - 1 && w <= MAP_H - 1 && static_cast<int64_t>(w) * w <= static_cast<int64_t>(MAP_W) * MAP_H;
}

void advance_step(unit& u)
{
    const float d = step_rate * u.speed;
    if (u.next_x > u.x) u.offset_x += d;
    if (u.next_x < u.x) u.offset_x -= d;
    if (u.next_y > u.y) u.offset_y += d;
    if (u.next_y < u.y) u.offset_y -= d;
    u.step_progress += d;
    if (u.step_progress >= step_length) {
        u.stepping = 0;
        u.offset_x = 0.0f;
        u.offset_y = 0.0f;
        u.x = u.next_x;
        u.y = u.next_y;
        if (u.x == u.dest_x && u.y == u.dest_y && u.order == order_walk) u.order = order_none;
    }
}

void begin_step_to_result(unit& u)
{
    u.stepping = 1;
    u.next_x = static_cast<uint16_t>(path_result_x);
    u.next_y = static_cast<uint16_t>(path_result_y);
    u.step_progress = 0.0f;
    u.offset_x = 0.0f;
    u.offset_y = 0.0f;
}

void act(unit& u)
{
    if (u.order == order_follow && u.stepping == 0 && window_fits(follow_window) && u.follow_unit < unit_count) {
        const unit& leader = units[u.follow_unit];
        begin_path_search(path_mode_free_ends, u.x, u.y, leader.x, leader.y, u.layer, follow_window);
        step_path_search(follow_rounds);
        // A follower already beside its unit stays where it is.
        if (path_found == path_reached && copy_path_current_to_result() == 1) {
            copy_path_first_step_to_result();
            begin_step_to_result(u);
        }
    }
    if (u.order == order_walk && u.stepping == 0) {
        if (!window_fits(walk_window)) {
            u.order = order_none;
            return;
        }
        begin_path_search(path_mode_free_ends, u.x, u.y, u.dest_x, u.dest_y, u.layer, walk_window);
        step_path_search(walk_rounds);
        // A path too long for the first-step reader leaves no next cell: the walk ends as without a path.
        if (path_found == path_reached && copy_path_first_step_to_result() < path_link_limit)
            begin_step_to_result(u);
        else
            u.order = order_none;
    }
}

}  // namespace

void tick_units()
{
    for (int32_t i = 0; i < unit_count; ++i) {
        unit& u = units[i];
        if (u.in_use != 1) continue;
        if (u.stepping == 1) advance_step(u);
        if (u.action_timer < action_time) {
            u.action_timer += u.speed;
            continue;
        }
        u.action_timer = 0.0f;
        act(u);
    }
}

}  // namespace wyrmhold
