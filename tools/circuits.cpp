#include "tools/circuits.h"

#include "base/view.h"
#include "race/brushes.h"
#include "race/track.h"
#include "render/bmp_file.h"
#include "render/graphics_store.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

namespace wyrmhold {

namespace {

// A corner of the centre line's polygon, rounded off by an arc of that radius.
struct corner {
    double x, y, radius;
};

// Both circuits leave the start (2400, 2480) heading up the screen: their last
// corner lies below it and their first above the lap square, both on x = 2400.

// Clockwise: a long top straight, a fast sweeper, a tight inner loop and two
// wide corners back onto the start straight.
constexpr corner circuit_1[] = {
    {2400, 1700, 220}, {3600, 1700, 160}, {4000, 2100, 300}, {4000, 2700, 140}, {3400, 2700, 100},
    {3400, 2350, 90},  {2900, 2350, 90},  {2900, 3100, 150}, {2400, 3100, 150},
};

// Anticlockwise: two S bends down the west side, a hairpin and a long run home.
constexpr corner circuit_2[] = {
    {2400, 1300, 250}, {1200, 1300, 300}, {1200, 2000, 200}, {1500, 2300, 200}, {1500, 2700, 200},
    {1300, 2900, 200}, {1300, 3400, 120}, {1900, 3400, 100}, {1900, 2700, 90},  {2100, 2700, 90},
    {2100, 3600, 100}, {2400, 3600, 150},
};

constexpr double disc_step = 3.0;   // centre-line distance between two discs; well below the radius

std::span<const corner> circuit_corners(int32_t number)
{
    if (number == 1) return circuit_1;
    return circuit_2;
}

// The tangent points and arc of one rounded corner.
struct rounded_corner {
    double ax, ay;           // where the arc leaves the incoming straight
    double bx, by;           // where it joins the outgoing straight
    double cx, cy, radius;   // arc centre
    double start, sweep;     // angle of (a - c) and the signed turn, radians
};

rounded_corner round_corner(const corner& prev, const corner& at, const corner& next)
{
    double ux = at.x - prev.x, uy = at.y - prev.y;
    double vx = next.x - at.x, vy = next.y - at.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    ux /= lu, uy /= lu, vx /= lv, vy /= lv;
    const double turn = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    const double tangent = at.radius * std::tan(std::fabs(turn) / 2.0);
    rounded_corner r{};
    r.ax = at.x - ux * tangent, r.ay = at.y - uy * tangent;
    r.bx = at.x + vx * tangent, r.by = at.y + vy * tangent;
    const double side = turn > 0 ? 1.0 : -1.0;   // the centre lies on the side the road turns to
    r.cx = r.ax - uy * side * at.radius, r.cy = r.ay + ux * side * at.radius;
    r.radius = at.radius;
    r.start = std::atan2(r.ay - r.cy, r.ax - r.cx);
    r.sweep = turn;
    return r;
}

// Calls visit(x, y) at points no more than disc_step apart along the closed centre line
// and returns its length.
template <typename Visit> double walk_centre_line(std::span<const corner> corners, Visit visit)
{
    const size_t n = corners.size();
    double length = 0.0;
    rounded_corner last = round_corner(corners[n - 2], corners[n - 1], corners[0]);
    for (size_t i = 0; i < n; ++i) {
        const rounded_corner r = round_corner(corners[(i + n - 1) % n], corners[i], corners[(i + 1) % n]);
        const double straight = std::hypot(r.ax - last.bx, r.ay - last.by);
        const int steps = static_cast<int>(std::ceil(straight / disc_step));
        for (int k = 0; k < steps; ++k) {
            const double f = static_cast<double>(k) / steps;
            visit(last.bx + (r.ax - last.bx) * f, last.by + (r.ay - last.by) * f);
        }
        const double arc = r.radius * std::fabs(r.sweep);
        const int arc_steps = static_cast<int>(std::ceil(arc / disc_step));
        for (int k = 0; k < arc_steps; ++k) {
            const double a = r.start + r.sweep * k / arc_steps;
            visit(r.cx + r.radius * std::cos(a), r.cy + r.radius * std::sin(a));
        }
        length += straight + arc;
        last = r;
    }
    return length;
}

}  // namespace

double circuit_length(int32_t number)
{
    return walk_centre_line(circuit_corners(number), [](double, double) {});
}

void paint_circuit(int32_t number)
{
    std::memset(track_map, track_off, track_bytes);
    const int32_t kept_brush = track_brush;
    track_brush = 0;
    walk_centre_line(circuit_corners(number), [](double x, double y) {
        paint_track_disc(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)),
                         circuit_half_width, 0, 0, 0, 1);
    });
    track_brush = kept_brush;
}

bool load_shipped_pictures()
{
    bool all = true;
    for (const shipped_picture& p : shipped_pictures) {
        char filename[512];
        std::snprintf(filename, sizeof filename, "%s/assets/bitmap/%s.bmp", WYRM_SOURCE_DIR, p.name);
        if (!load_bitmap(filename, p.id)) all = false;
    }
    return all;
}

bool make_shipped_data(bool* written)
{
    bool all = true;
    // Whole new files: nothing of an older, longer one stays behind them.
    for (int32_t number = 1; number <= circuit_count; ++number) {
        paint_circuit(number);
        const bool saved = save_race_map(race_map_files[number - 1], old_tail::dropped);
        if (written) written[number - 1] = saved;
        all = saved && all;
    }
    all = load_shipped_pictures() && all;
    const bool saved = save_graphics_dat(old_tail::dropped);
    if (written) written[circuit_count] = saved;
    return saved && all;
}

}  // namespace wyrmhold
