// The eight dungeon makers: each sets the dungeon kind, picks where the
// dungeon lies and how large and deep it is, runs the kind's generator and,
// for the six ring kinds, links the dungeon to one surface site of the
// matching code. A ring slot fixes one of twelve sites around the middle of
// the world and a band of ten layers: site slot % 12, first layer
// slot / 12 * 10 + 1, link slot + 1. A maker whose layers would not fit in
// the world (a negative slot, a band past the last layer) does nothing.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t ring_site_count = 12;
inline constexpr int32_t ring_band_layers = 10;

// Centres of the twelve outer 256-cell blocks of the 1024 x 1024 world, clockwise from the top left.
extern const int32_t ring_x[ring_site_count];
extern const int32_t ring_y[ring_site_count];

// The cavern below the middle of the world, layers 1 to 7.
void make_babilon_dungeon();
// The celestial one above it, layers 103 to 109.
void make_babilon_dungeon_celest();
// Ring dungeons numbered ordinal + 1 at slot ordinal + slot_base.
void make_castle_dungeon(int32_t ordinal, int32_t slot_base);
// A palace of a drawn element, numbered after its element's temples that already lead somewhere.
void make_elemental_palace(int32_t ordinal, int32_t slot_base);
void make_ruin(int32_t ordinal, int32_t slot_base);
void make_grottus(int32_t ordinal, int32_t slot_base);
void make_dark_castle(int32_t ordinal, int32_t slot_base);
void make_cavern_mine(int32_t ordinal, int32_t slot_base);

}  // namespace wyrmhold
