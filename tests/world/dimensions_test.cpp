// The generators' world: the build-time size and the cell index.
#include "world/dimensions.h"

#include <gtest/gtest.h>

namespace wyrmhold {
namespace {

TEST(WorldDimensionsTest, GeneratorsWorldSizeAndCellIndex)
{
    static_assert(MAP_W == 1024 && MAP_H == 1024 && LAYERS == 110);
    EXPECT_EQ(cell_index(0, 0, 0), 0);
    EXPECT_EQ(cell_index(1023, 0, 0), 1023);
    EXPECT_EQ(cell_index(0, 1, 0), 1024);
    EXPECT_EQ(cell_index(5, 7, 109), 5 + 1024 * 7 + 1024 * 1024 * 109);
    EXPECT_EQ(WORLD_CELLS, 1024 * 1024 * 110);
}

}  // namespace
}  // namespace wyrmhold
