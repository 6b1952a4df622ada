// The world tables of a test process. They are allocated once (alloc_world_tables)
// and installed into the globals only for the scope of a test, so that a
// run_program elsewhere in the binary (whose free_globals releases whatever the
// globals point to) never frees them. The scope also keeps the stop flag and
// both random sources as it found them.
#pragma once

#include "base/input.h"
#include "base/rand.h"
#include "tests/support/test_support.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"

#include <cstdint>

namespace wyrmhold::test {

struct world_table_set {
    uint8_t *map, *map_b, *map_c, *map_d;
    unit* units;
    unit_old* units_old;
    structure* structures;
    uint8_t* area_440000;
    descriptor* descriptors;
    uint8_t* random_table;
};

inline world_table_set current_world_tables()
{
    return {wyrmhold::map, map_b, map_c, map_d, units, units_old, structures, area_440000, descriptors, random_table};
}

inline void install_world_tables(const world_table_set& t)
{
    wyrmhold::map = t.map;
    map_b = t.map_b;
    map_c = t.map_c;
    map_d = t.map_d;
    units = t.units;
    units_old = t.units_old;
    structures = t.structures;
    area_440000 = t.area_440000;
    descriptors = t.descriptors;
    random_table = t.random_table;
}

// This process's own tables, made on first use.
inline const world_table_set& process_world_tables()
{
    static const world_table_set tables = [] {
        world_table_set before = current_world_tables();
        alloc_world_tables();
        world_table_set made = current_world_tables();
        install_world_tables(before);
        return made;
    }();
    return tables;
}

class world_tables_scope {
public:
    world_tables_scope()
    {
        ensure_globals();
        before_ = current_world_tables();
        install_world_tables(process_world_tables());
    }
    ~world_tables_scope()
    {
        install_world_tables(before_);
        rand_state = rand_state_;
        rnd_position = rnd_position_;
        quit_requested = quit_requested_;
    }
    world_tables_scope(const world_tables_scope&) = delete;
    world_tables_scope& operator=(const world_tables_scope&) = delete;

private:
    world_table_set before_{};
    uint32_t rand_state_ = rand_state;
    uint32_t rnd_position_ = rnd_position;
    int32_t quit_requested_ = quit_requested;
};

}  // namespace wyrmhold::test
