// The save-set load on any three files. The input is
//   unit length (u32 LE), structure length (u32 LE), unit file, structure file, descriptor file
// (lengths cut to what the input holds; the descriptor file takes the rest).
// Each table takes its file's bytes as far as the file and the table reach; the rest
// of the table keeps what it held.
#include "base/input.h"
#include "tests/fuzz/fuzz_support.h"
#include "world/records.h"
#include "world/save_set.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace wyrmhold;

constexpr uint8_t untouched = 0xA5;
constexpr size_t guard_bytes = 4096;

struct table_file {
    const char* path;
    void* table;
    size_t table_bytes;   // the whole table in memory
    size_t file_bytes;    // what the load takes of a file
};

// The bytes from `from` on (a window of them) still hold the fill.
bool untouched_from(const uint8_t* p, size_t from, size_t end)
{
    const size_t to = std::min(end, from + guard_bytes);
    return from >= to || std::all_of(p + from, p + to, [](uint8_t b) { return b == untouched; });
}

void check_table(const table_file& t, const uint8_t* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(t.table);
    const size_t read = std::min(size, t.file_bytes);
    fuzz::require(std::memcmp(p, data, read) == 0, "a table does not start with its file");
    fuzz::require(untouched_from(p, read, t.table_bytes), "bytes past a short file changed");
    fuzz::require(untouched_from(p, t.file_bytes, t.table_bytes), "bytes past the file's stretch changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const table_file files[3] = {
        {"data/game.fuzz.dat.unit", units, sizeof(unit) * unit_count, unit_file_bytes},
        {"data/game.fuzz.dat.structure", structures, sizeof(structure) * structure_count, structure_file_bytes},
        {"data/game.fuzz.dat.descriptor", descriptors, sizeof(descriptor) * descriptor_count_max,
         descriptor_file_bytes},
    };
    size_t lengths[3];
    lengths[0] = fuzz::take_le32(data, size);
    lengths[1] = fuzz::take_le32(data, size);
    lengths[0] = std::min(lengths[0], size);
    lengths[1] = std::min(lengths[1], size - lengths[0]);
    lengths[2] = size - lengths[0] - lengths[1];

    const uint8_t* parts[3];
    for (int k = 0; k < 3; ++k) {
        parts[k] = data;
        fuzz::write_scratch_file(files[k].path, data, lengths[k]);
        std::memset(files[k].table, untouched, files[k].table_bytes);
        data += lengths[k];
    }
    quit_requested = 0;
    {
        fuzz::in_scratch here;
        load_game("fuzz");
    }
    for (int k = 0; k < 3; ++k) check_table(files[k], parts[k], lengths[k]);
    return 0;
}
