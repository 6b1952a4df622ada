/*
 * Finds bearings and lengths and turns a point about the three axes, one plane at a time. Each
 * turn takes the length from abs_x, abs_y and abs_z and the bearing from the signed coordinates,
 * adds the angle and rebuilds both coordinates. Everything passes through globals, so a result
 * must be read before the next call overwrites it.
 */
#include "world/geometry.h"

#include "base/trig.h"


#include <cmath>

namespace wyrmhold {

float rot_x = 0, rot_y = 0, rot_z = 0;
float abs_x = 0, abs_y = 0, abs_z = 0;
float vector_length_xy = 0;
float vector_length = 0;
float bearing_xy = 0, bearing_xz = 0, bearing_yz = 0;

namespace {

// Pi is written 3.141592653 throughout, here as in degrees_to_radians.
double deg(double radians) { return radians * 180.0 / 3.141592653; }

// The plane's length from the magnitudes, then its bearing, then the point on
// the turned bearing: first coordinate by the sine, second by the cosine.
void turn(float& first, float& second, float& bearing, float angle)
{
    compute_vector_lengths();
    // Offsetting both points by 1000 rounds the coordinates to the float spacing there, about
    // 0.00006, so much smaller components vanish from the bearing.
    bearing = bearing_deg(1000.0f, 1000.0f, 1000.0f + first, 1000.0f + second);
    float sum = bearing + angle;
    double t = static_cast<double>(sum) * degrees_to_radians;
    first = static_cast<float>(std::sin(t)) * vector_length;
    second = static_cast<float>(std::cos(t)) * vector_length;
}

}  // namespace

float bearing_deg(float x1, float y1, float x2, float y2)
{
    float dx = x1 - x2;
    float dy = y1 - y2;
    float ax = std::fabs(dx);
    float ay = std::fabs(dy);
    // Equal points leave here, before the division by a zero length.
    if (ax == 0.0f && ay == 0.0f) return 0.0f;
    float sum = ax * ax + ay * ay;
    float len = static_cast<float>(std::sqrt(static_cast<double>(sum)));
    float r = ax / len;
    double rd = static_cast<double>(r);
    bool x_larger = ax > ay;
    // The signs choose the quadrant and r gives the angle within it. From (0, 0) to (3, 4), r is
    // 0.6 and the arcsine gives 36.87; to (4, 3), r is 0.8 and 90 - 36.87 gives 53.13.
    if (dx <= 0.0f && dy <= 0.0f)
        return static_cast<float>(x_larger ? 90.0 - deg(std::acos(rd)) : deg(std::asin(rd)));
    if (dx <= 0.0f && dy > 0.0f)
        return static_cast<float>(x_larger ? deg(std::acos(rd)) + 90.0 : 180.0 - deg(std::asin(rd)));
    if (dx > 0.0f && dy > 0.0f)
        return static_cast<float>(x_larger ? 270.0 - deg(std::acos(rd)) : deg(std::asin(rd)) + 180.0);
    if (dx > 0.0f && dy <= 0.0f)
        return static_cast<float>(x_larger ? deg(std::acos(rd)) + 270.0 : 360.0 - deg(std::asin(rd)));
    return -1.0f;
}

void compute_vector_lengths()
{
    float xy = abs_x * abs_x + abs_y * abs_y;
    vector_length_xy = static_cast<float>(std::sqrt(static_cast<double>(xy)));
    float all = vector_length_xy * vector_length_xy + abs_z * abs_z;
    vector_length = static_cast<float>(std::sqrt(static_cast<double>(all)));
}

void rotate_point(float x, float y, float z, float angle_xz, float angle_yz, float angle_xy)
{
    rot_x = x;
    rot_y = y;
    rot_z = z;

    abs_x = std::fabs(rot_x);
    abs_y = std::fabs(rot_y);
    abs_z = 0.0f;
    turn(rot_x, rot_y, bearing_xy, angle_xy);

    // Magnitudes are taken afresh because the first turn changed rot_x. The coordinate outside the
    // plane is set to 0, otherwise it would lengthen the turned pair.
    abs_x = std::fabs(rot_x);
    abs_y = 0.0f;
    abs_z = std::fabs(rot_z);
    turn(rot_x, rot_z, bearing_xz, angle_xz);

    abs_x = 0.0f;
    abs_y = std::fabs(rot_y);
    abs_z = std::fabs(rot_z);
    turn(rot_y, rot_z, bearing_yz, angle_yz);
}

}  // namespace wyrmhold
