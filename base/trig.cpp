/*
 * Fills a sine and a cosine table, either in one go on ordinary memory or in parts on huge pages.
 * The second way needs the reserve call first; its parts then write disjoint ranges, so their
 * order does not matter. The tables_reserved flag remembers the way taken: it turns a later build
 * into a no-op and picks the matching release.
 */
#include "base/trig.h"

#include "base/memory.h"

#include <algorithm>
#include <cmath>

namespace wyrmhold {

float* sin_table = nullptr;
float* cos_table = nullptr;

namespace {

bool tables_reserved = false;
constexpr int32_t part_entries = 65536;
static_assert((trig_table_size + part_entries - 1) / part_entries == trig_fill_parts);

// Entries begin .. end - 1. The counter is a float, as in one run from 0: every
// entry index is an exact float, so any split gives the same values.
void fill_entries(int32_t begin, int32_t end)
{
    for (float a = static_cast<float>(begin); a < static_cast<float>(end); a += 1.0f) {
        auto i = static_cast<int32_t>(a);
        double x = (static_cast<double>(a) * degrees_to_radians) / 1000.0;
        sin_table[i] = static_cast<float>(std::sin(x));
        cos_table[i] = static_cast<float>(std::cos(x));
    }
}

}  // namespace

void build_trig_tables()
{
    if (tables_reserved) return;
    sin_table = alloc_array<float>(trig_table_size, "sin_table");
    cos_table = alloc_array<float>(trig_table_size, "cos_table");
    fill_entries(0, trig_table_size);
}

bool reserve_trig_tables()
{
    if (tables_reserved) return false;
    float* s = try_alloc_huge<float>(trig_table_size);
    float* c = try_alloc_huge<float>(trig_table_size);
    if (s == nullptr || c == nullptr) {
        // One of the two may have succeeded, so both go back; releasing the null one does nothing.
        release_huge(s);
        release_huge(c);
        return false;
    }
    sin_table = s;
    cos_table = c;
    tables_reserved = true;
    return true;
}

void fill_trig_tables_part(uint32_t part)
{
    auto begin = static_cast<int32_t>(part) * part_entries;
    // The last part, 54, begins at 3538944 and is cut at 3600000, which leaves it 61056 entries.
    fill_entries(begin, std::min(begin + part_entries, trig_table_size));
}

void release_trig_tables()
{
    if (tables_reserved) {
        release_huge(sin_table);
        release_huge(cos_table);
    } else {
        delete[] sin_table;
        delete[] cos_table;
    }
    tables_reserved = false;
    sin_table = cos_table = nullptr;
}

}  // namespace wyrmhold
