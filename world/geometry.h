// Bearings, vector lengths and point rotation in single precision.
// Bearings are degrees from the +y axis towards +x: 0 along +y, 90 along +x.
#pragma once

namespace wyrmhold {

extern float rot_x, rot_y, rot_z;          // the point of rotate_point, turned in place
extern float abs_x, abs_y, abs_z;          // component magnitudes read by compute_vector_lengths
extern float vector_length_xy;             // sqrt(abs_x^2 + abs_y^2)
extern float vector_length;                // sqrt(vector_length_xy^2 + abs_z^2)
extern float bearing_xy, bearing_xz, bearing_yz;   // the bearing found before each turn

// The bearing from (x1, y1) to (x2, y2), 0 to 360; 0 for equal points, -1 when
// a difference is not a number.
float bearing_deg(float x1, float y1, float x2, float y2);
// Sets vector_length_xy and vector_length from abs_x, abs_y, abs_z.
void compute_vector_lengths();
// Turns (x, y, z) in the x-y, then the x-z, then the y-z plane by the angles in
// degrees; the result is left in rot_x, rot_y, rot_z.
void rotate_point(float x, float y, float z, float angle_xz, float angle_yz, float angle_xy);

}  // namespace wyrmhold
