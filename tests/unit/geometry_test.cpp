// Bearings, vector lengths and the three-plane turn, in their float and double steps.
#include "world/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wyrmhold {
namespace {

class GeometryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        rot_x = rot_y = rot_z = 0;
        abs_x = abs_y = abs_z = 0;
        vector_length_xy = vector_length = 0;
        bearing_xy = bearing_xz = bearing_yz = 0;
    }
};

TEST_F(GeometryTest, BearingsWithExactResults)
{
    struct bearing_case {
        float x1, y1, x2, y2, bearing;
    };
    const bearing_case cases[] = {
        {0, 0, 0, 5, 0.0f},
        {0, 0, 5, 0, 90.0f},
        {0, 0, 0, -5, 180.0f},
        {0, 0, -5, 0, 270.0f},
        {0, 0, 3, 3, 45.000004f},   // the arc sine of 3 / 4.2426405f, not 45
        // Here the arc sine and the arc cosine round apart: the column decides.
        {0, 0, 1, 15, 3.81407475f},
        {0, 0, 39, 2, 87.0643463f},
        {0, 0, 39, -2, 92.9356537f},
        {0, 0, -48, -19, 248.404678f},
        {0, 0, -43, 21, 296.029602f},
        // Pi as 3.141592653 shows in the last place.
        {0, 0, 7, 40, 9.92624664f},
        {7, -2, 7, -2, 0.0f},
        {0, 0, -0.0f, 0.0f, 0.0f},
        {1000, 1000, 1000.00001f, 1000, 0.0f},   // lost in the float sum
    };
    for (const bearing_case& c : cases)
        EXPECT_EQ(bearing_deg(c.x1, c.y1, c.x2, c.y2), c.bearing) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
}

TEST_F(GeometryTest, BearingsInEveryOctant)
{
    struct bearing_case {
        float x1, y1, x2, y2, bearing;
    };
    const bearing_case cases[] = {
        {0, 0, 3, 4, 36.8699f},  {0, 0, 4, 3, 53.1301f},  {0, 0, 4, -3, 126.8699f}, {0, 0, 3, -4, 143.1301f},
        {0, 0, -3, -4, 216.8699f}, {0, 0, -4, -3, 233.1301f}, {0, 0, -4, 3, 306.8699f}, {0, 0, -3, 4, 323.1301f},
        {2, 2, 5, 6, 36.8699f},  {0, 0, 3, -3, 135.0f},   {0, 0, -3, -3, 225.0f},    {0, 0, -3, 3, 315.0f},
    };
    for (const bearing_case& c : cases)
        EXPECT_NEAR(bearing_deg(c.x1, c.y1, c.x2, c.y2), c.bearing, 2e-4f)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
}

TEST_F(GeometryTest, BearingWithoutANumberIsMinusOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(bearing_deg(nan, 0, 1, 1), -1.0f);
    EXPECT_EQ(bearing_deg(0, nan, 1, 1), -1.0f);
    EXPECT_EQ(bearing_deg(0, 0, nan, 1), -1.0f);
    EXPECT_EQ(bearing_deg(0, 0, 0, nan), -1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(bearing_deg(inf, 0, inf, 0), -1.0f);
}

TEST_F(GeometryTest, VectorLengthsSquareInFloat)
{
    abs_x = 3;
    abs_y = 4;
    abs_z = 12;
    compute_vector_lengths();
    EXPECT_EQ(vector_length_xy, 5.0f);
    EXPECT_EQ(vector_length, 13.0f);

    // 1e20 squared overflows a float: the square is not taken in double.
    abs_x = 1e20f;
    abs_y = 0;
    abs_z = 0;
    compute_vector_lengths();
    EXPECT_EQ(vector_length_xy, std::numeric_limits<float>::infinity());
    abs_x = 0;
    abs_z = 1e20f;
    compute_vector_lengths();
    EXPECT_EQ(vector_length_xy, 0.0f);
    EXPECT_EQ(vector_length, std::numeric_limits<float>::infinity());
}

TEST_F(GeometryTest, QuarterTurns)
{
    // What is left off the axes is the cosine of 270 and 90 times 0.017453292516666667.
    rotate_point(1, 0, 0, 0, 0, 90);
    EXPECT_EQ(rot_x, 0.0f);
    EXPECT_EQ(rot_y, -1.0f);
    EXPECT_LT(std::fabs(rot_z), 1e-8f);
    EXPECT_NEAR(rot_z, -8.8469e-10f, 1e-14f);
    EXPECT_EQ(bearing_xy, 90.0f);
    EXPECT_EQ(bearing_xz, 0.0f);
    EXPECT_EQ(bearing_yz, 270.0f);

    rotate_point(0, 0, 5, 90, 0, 0);
    EXPECT_EQ(rot_x, 5.0f);
    EXPECT_EQ(rot_y, 0.0f);
    EXPECT_NEAR(rot_z, 1.474483e-9f, 1e-14f);

    rotate_point(0, 0, 5, 0, 90, 0);
    EXPECT_EQ(rot_x, 0.0f);
    EXPECT_EQ(rot_y, 5.0f);
    EXPECT_LT(std::fabs(rot_z), 1e-8f);
}

TEST_F(GeometryTest, ZeroAnglesStillPassThroughSineAndCosine)
{
    rotate_point(3, 4, 0, 0, 0, 0);
    EXPECT_EQ(rot_x, 3.0f);
    EXPECT_EQ(rot_y, 3.9999998f);
    EXPECT_LT(std::fabs(rot_z), 1e-8f);
}

// Every step of all three turns rounded as stated: float sums and products, double trigonometry.
TEST_F(GeometryTest, GeneralTurnToTheLastBit)
{
    rotate_point(1, 2, 3, 30, 45, 60);
    EXPECT_EQ(rot_x, 3.43301463f);
    EXPECT_EQ(rot_y, 1.14269781f);
    EXPECT_EQ(rot_z, 0.953233778f);
}

TEST_F(GeometryTest, ComponentsBelowTheResolutionAtAThousandVanish)
{
    rotate_point(0.00001f, 0, 0, 0, 0, 0);
    EXPECT_EQ(rot_x, 0.0f);
    EXPECT_EQ(rot_y, 0.0f);
    EXPECT_NEAR(rot_z, 0.00001f, 1e-11f);
    EXPECT_EQ(bearing_xy, 0.0f);
    EXPECT_EQ(bearing_xz, 0.0f);
    EXPECT_EQ(bearing_yz, 0.0f);
}

// The turns against a plain model: bearing b = atan2(first, second), the point put
// on b + angle, one plane after the other (x-y, x-z, y-z).
TEST_F(GeometryTest, TurnsFollowTheOrderOfThePlanes)
{
    struct turn_case {
        float x, y, z, angle_xz, angle_yz, angle_xy;
    };
    const turn_case cases[] = {
        {1, 2, 3, 30, 45, 60}, {-4, 1.5f, -2, -20, 170, 10}, {0.5f, -3, 7, 90, -90, 45}, {2, 2, 2, 359, 1, 180},
    };
    auto turn = [](double& first, double& second, double angle) {
        double length = std::hypot(first, second);
        double b = std::atan2(first, second) + angle * 3.141592653 / 180.0;
        first = std::sin(b) * length;
        second = std::cos(b) * length;
    };
    for (const turn_case& c : cases) {
        double x = c.x, y = c.y, z = c.z;
        turn(x, y, c.angle_xy);
        turn(x, z, c.angle_xz);
        turn(y, z, c.angle_yz);
        rotate_point(c.x, c.y, c.z, c.angle_xz, c.angle_yz, c.angle_xy);
        EXPECT_NEAR(rot_x, x, 1e-3) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(rot_y, y, 1e-3) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(rot_z, z, 1e-3) << c.x << "," << c.y << "," << c.z;
    }
}

}  // namespace
}  // namespace wyrmhold
