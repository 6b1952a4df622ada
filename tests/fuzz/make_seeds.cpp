// Makes the seed corpora of the fuzz targets with the system's own writers:
//   fuzz_seeds <folder>  ->  <folder>/<target>/<seed>
// Large files are cut to a prefix: every reader takes a short file.
#include "base/rand.h"
#include "base/view.h"
#include "platform/file_faults.h"
#include "platform/headless.h"
#include "race/brushes.h"
#include "race/track.h"
#include "render/bitmap.h"
#include "render/bmp_file.h"
#include "render/graphics_store.h"
#include "render/screen.h"
#include "render/shapes.h"
#include "shell/globals.h"
#include "shell/window.h"
#include "tests/support/bitmap_store.h"
#include "tools/circuits.h"
#include "units/party.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "world/save_set.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace wyrmhold;
using bytes = std::vector<uint8_t>;

namespace {

// Absolute, and set by main before it changes the working directory: seed() writes here while the
// writers work under relative names.
fs::path out;

// Names are relative to the work folder main has entered. A file that cannot be opened ends the
// whole run with status 1, so a writer that left nothing is noticed here.
bytes read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", p.c_str());
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Works on its own copy, so the caller's bytes stay whole for further seeds. The min matters: a
// plain resize to a larger n would pad a short file with zeros.
bytes prefix(bytes b, size_t n)
{
    b.resize(std::min(b.size(), n));
    return b;
}

void seed(const char* target, const char* name, const bytes& b)
{
    fs::create_directories(out / target);
    std::ofstream f(out / target / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!f) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

// Overwrites four bytes in place, lowest first, so b must already reach at + 4. The value 99 is
// stored as 63 00 00 00 in hex.
void put_le32(bytes& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

void append(bytes& to, const bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

void bmp_seeds()
{
    clear_screen();
    fill_rect(10, 10, 100, 60, 200, 30, 30);
    draw_circle(160, 120, 50, 20, 220, 90, 1);
    draw_line(0, 239, 319, 0, 255, 255, 255);
    if (!save_screen_bmp("shot.bmp")) {
        std::fprintf(stderr, "fuzz_seeds: the screenshot was not written\n");
        std::exit(1);
    }
    const bytes shot = read_all("shot.bmp");
    seed("bmp_reader", "screenshot.bmp", shot);
    // The writer's header declaring a smaller picture, with that many of its pixels.
    const int32_t sizes[][2] = {{1, 1}, {5, 3}, {16, 16}};
    for (const auto& s : sizes) {
        // 54 header bytes and three for each pixel: 5x3 keeps 54 + 45 = 99 bytes, 16x16 keeps 54 +
        // 768 = 822.
        bytes small = prefix(shot, 54 + static_cast<size_t>(s[0]) * s[1] * 3);
        // The BMP header has the file size at offset 2, the width at 18 and the height at 22. All
        // three are patched so that the header agrees with the cut.
        put_le32(small, 2, static_cast<uint32_t>(small.size()));
        put_le32(small, 18, static_cast<uint32_t>(s[0]));
        put_le32(small, 22, static_cast<uint32_t>(s[1]));
        seed("bmp_reader", ("screenshot_" + std::to_string(s[0]) + "x" + std::to_string(s[1]) + ".bmp").c_str(), small);
    }
}

void graphics_seeds()
{
    test::empty_store();
    save_graphics_dat();
    seed("graphics_dat", "empty_store.dat", read_all("data/graphics.dat"));

    // Each store is saved with no earlier file in place, so a seed cannot carry over bytes of the
    // one before.
    fs::remove("data/graphics.dat");
    if (!load_shipped_pictures()) {
        std::fprintf(stderr, "fuzz_seeds: the shipped pictures could not be read\n");
        std::exit(1);
    }
    save_graphics_dat();
    const bytes shipped = read_all("data/graphics.dat");
    seed("graphics_dat", "shipped.dat", shipped);
    // Cut inside the start marker's pixels.
    seed("graphics_dat", "shipped_cut.dat", prefix(shipped, 30 * 12 + 12 + 100));

    // Entries the drawers cannot use as they stand: no pixels for bpp 0 or a negative
    // height, one byte a pixel.
    fs::remove("data/graphics.dat");
    // The store is not emptied first, so the shipped pictures stay in the records not replaced
    // here. set_record allocates only for a positive product: 2 * 2 * 3 gives 12 bytes, while 16 *
    // 16 * 0 and 4 * -4 * 3 give none.
    test::set_record(0, 2, 2, 3, 1);
    test::set_record(1, 16, 16, 0, 0);
    test::set_record(2, 4, -4, 3, 0);
    test::set_record(3, 4, 4, 1, 2);
    // Record 250 is the one the graphics target draws as the cursor; here it has four bytes a
    // pixel, 36 in all.
    test::set_record(250, 3, 3, 4, 3);
    save_graphics_dat();
    seed("graphics_dat", "odd_entries.dat", read_all("data/graphics.dat"));
    test::empty_store();
}

void race_map_seeds()
{
    paint_circuit(1);
    // Track in the first rows, so that the prefix holds both kinds of cell.
    const int32_t kept_brush = track_brush;
    // The brush is a global that outlives this function, so it is put back after the painting.
    track_brush = 0;
    paint_track_disc(40, 1, 12, 0, 0, 0, 1);
    paint_track_line(60, 0, 300, 2, 0, 0, 0);
    track_brush = kept_brush;
    save_race_map(".\\data\\race1.map");
    // A cell is one byte, so three rows are 3 * track_side bytes. The writer's backslash name
    // above and this path mean the same file.
    const bytes three_rows = prefix(read_all("data/race1.map"), 3 * track_side);
    fs::remove("data/race1.map");
    seed("race_map", "circuit_three_rows.map", three_rows);
    seed("race_map", "ten_cells.map", prefix(three_rows, 10));
    seed("race_map", "empty.map", {});
    std::memset(track_map, track_off, track_bytes);
}

// The save-set target's input: two lengths, then the three files back to back.
bytes save_set_input(const bytes& unit_file, const bytes& structure_file, const bytes& descriptor_file)
{
    // The two lengths need their eight bytes before anything is appended. The descriptor file has
    // no length of its own: the target gives it whatever follows the other two.
    bytes in(8);
    put_le32(in, 0, static_cast<uint32_t>(unit_file.size()));
    put_le32(in, 4, static_cast<uint32_t>(structure_file.size()));
    append(in, unit_file);
    append(in, structure_file);
    append(in, descriptor_file);
    return in;
}

void save_set_seeds()
{
    reset_world();
    create_party();
    // One structure and one descriptor are filled in by hand, so that those two files are not all
    // blank records.
    structures[1].in_use = 1;
    descriptors[1].active = 1;
    descriptors[1].index = 1;
    descriptors[1].kind = 8;
    save_game("seed");
    const bytes unit_file = read_all("data/game.seed.dat.unit");
    const bytes structure_file = read_all("data/game.seed.dat.structure");
    const bytes descriptor_file = read_all("data/game.seed.dat.descriptor");
    seed("save_set", "party.set", save_set_input(prefix(unit_file, 8 * sizeof(unit)), structure_file, descriptor_file));
    // This input is 8 + 4 + 36 = 48 bytes with an empty descriptor file; the next one is just
    // eight zero bytes, three empty files.
    seed("save_set", "short.set", save_set_input(prefix(unit_file, 4), prefix(structure_file, 36), {}));
    seed("save_set", "empty.set", save_set_input({}, {}, {}));

    // The same save also gives the unit-file target a seed as the current writer makes it, beside
    // the old-layout ones of unit_file_seeds.
    seed("unit_file", "saved.unit", prefix(unit_file, 4 * sizeof(unit)));
    reset_world();
}

// The marker target's input: four lengths (0xFFFFFFFF: not there), then the files.
bytes marker_input(const std::optional<bytes> (&parts)[4])
{
    // The order is fixed by the target: marker, unit, structure, descriptor. A missing file adds
    // only its length word, whereas an empty one would have length 0.
    bytes in(16);
    for (int k = 0; k < 4; ++k) {
        put_le32(in, 4 * static_cast<size_t>(k), parts[k] ? static_cast<uint32_t>(parts[k]->size()) : 0xFFFFFFFFu);
        if (parts[k]) append(in, *parts[k]);
    }
    return in;
}

void save_marker_seeds()
{
    // A save whose first rename fails is saved: its marker and temporaries stay for the next load.
    reset_world();
    create_party();
    file_faults_reset();
    file_faults_arm(file_step::rename, 1, file_fault::fail, EIO);
    const bool saved = save_game("mark");
    // Disarmed at once, so that the fault cannot reach the file work that follows.
    file_faults_reset();
    if (!saved) {
        std::fprintf(stderr, "fuzz_seeds: the interrupted save was not saved\n");
        std::exit(1);
    }
    // All four must be read before the load_game below, which completes the save and removes the
    // marker and the temporaries.
    const bytes marker = read_all("data/game.mark.dat.commit");
    const bytes unit_tmp = read_all("data/game.mark.dat.unit.tmp");
    const bytes structure_tmp = read_all("data/game.mark.dat.structure.tmp");
    const bytes descriptor_tmp = read_all("data/game.mark.dat.descriptor.tmp");
    const std::optional<bytes> whole[4] = {marker, unit_tmp, structure_tmp, descriptor_tmp};
    // An empty brace makes an empty optional here, so the file is absent rather than of zero
    // length.
    const std::optional<bytes> marker_alone[4] = {marker, {}, {}, {}};
    const std::optional<bytes> cut[4] = {prefix(marker, 20), prefix(unit_tmp, 100), structure_tmp, {}};
    const std::optional<bytes> unmarked[4] = {{}, prefix(unit_tmp, 64), prefix(structure_tmp, 64),
                                              prefix(descriptor_tmp, 64)};
    seed("save_marker", "saved.in", marker_input(whole));
    seed("save_marker", "marker_alone.in", marker_input(marker_alone));
    seed("save_marker", "cut.in", marker_input(cut));
    seed("save_marker", "unmarked.in", marker_input(unmarked));
    load_game("mark");
    reset_world();
}

void unit_file_seeds()
{
    // No writer of the old layout is left: its file is the raw image of units_old.
    std::memset(units_old, 0, sizeof(unit_old) * unit_count);
    // The mark is the first u16 of the image, which is what the peek reads; record 0 carries
    // nothing else.
    units_old[0].layout_version = layout_old;
    // Records 1 to 3 get values that differ by record: r = 2 has x 20, y 40 and graphic 402. With
    // record 0 they make the four records written below.
    for (int32_t r = 1; r <= 3; ++r) {
        unit_old& u = units_old[r];
        u.in_use = 1;
        u.x = static_cast<uint16_t>(10 * r);
        u.y = static_cast<uint16_t>(20 * r);
        u.graphic = static_cast<uint16_t>(400 + r);
        u.present = 1;
        u.attributes[0] = static_cast<uint8_t>(r);
    }
    const auto* image = reinterpret_cast<const uint8_t*>(units_old);
    seed("unit_file", "old_layout.unit", bytes(image, image + 4 * sizeof(unit_old)));
    seed("unit_file", "old_mark_only.unit", bytes(image, image + 2));
    std::memset(units_old, 0, sizeof(unit_old) * unit_count);
}

void random_dat_seeds()
{
    // The system writes no random.dat: entries of 0 and 1 from its own rand, after a start position.
    wyrmhold::srand(1);
    bytes table(4096);
    for (uint8_t& e : table) e = static_cast<uint8_t>(wyrmhold::rand() & 1);
    // The second start lies ten entries before the table's end, so the first draws already work at
    // that edge.
    const uint32_t starts[] = {0, random_table_size - 10};
    for (uint32_t start : starts) {
        // The target takes these four bytes off as the start position; only the table after them
        // becomes random.dat.
        bytes in(4);
        put_le32(in, 0, start);
        append(in, table);
        seed("random_dat", ("start_" + std::to_string(start) + ".dat").c_str(), in);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    out = fs::absolute(argv[1]);
    // Whatever the named folder held is deleted, so no seed of an earlier run survives among the
    // new ones.
    fs::remove_all(out);
    fs::create_directories(out);
    // The writers use the program's relative names: work in a folder of our own.
    const fs::path work = out / "work";
    fs::create_directories(work / "data");
    fs::current_path(work);

    // The window, the globals and the world tables are set up before any seed function, since
    // those draw on the screen and write straight into the tables.
    headless_reset();
    create_game_window();
    alloc_globals();
    alloc_world_tables();

    bmp_seeds();
    graphics_seeds();
    race_map_seeds();
    save_set_seeds();
    save_marker_seeds();
    unit_file_seeds();
    random_dat_seeds();

    // Step out of the work folder before deleting it; only the targets' folders then remain under
    // out.
    fs::current_path(out);
    fs::remove_all(work);
    free_globals();
    return 0;
}
