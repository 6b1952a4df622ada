// The race built with its switches on.
#include "race/switches.h"

#include <gtest/gtest.h>

namespace wyrmhold {
namespace {

TEST(SwitchesTest, AllSwitchesAreOnInThisBuild)
{
    EXPECT_TRUE(view_keys_switch);
    EXPECT_TRUE(free_camera_switch);
    EXPECT_TRUE(track_editor_switch);
}

}  // namespace
}  // namespace wyrmhold
