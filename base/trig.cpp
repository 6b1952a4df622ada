#include "base/trig.h"

#include "base/memory.h"

#include <cmath>

namespace wyrmhold {

float* sin_table = nullptr;
float* cos_table = nullptr;

void build_trig_tables()
{
    sin_table = alloc_array<float>(trig_table_size, "sin_table");
    cos_table = alloc_array<float>(trig_table_size, "cos_table");
    for (float a = 0.0f; a < 3600000.0f; a += 1.0f) {
        auto i = static_cast<int32_t>(a);
        double x = (static_cast<double>(a) * degrees_to_radians) / 1000.0;
        sin_table[i] = static_cast<float>(std::sin(x));
        cos_table[i] = static_cast<float>(std::cos(x));
    }
}

}  // namespace wyrmhold
