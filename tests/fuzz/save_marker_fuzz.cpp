// The recovery of an interrupted save: any marker and any temporaries beside a
// set, then a load. The input is
//   four u32 LE lengths (marker, unit, structure and descriptor temporary; 0xFFFFFFFF:
//   not there), then the four files back to back (each cut to what the input holds).
// Whatever the marker says, each table takes its file's bytes from the set as it
// was or from its temporary, the set on disk is then what was read, nothing of the
// interrupted save is left, and a second load reads the same without a word.
#include "base/input.h"
#include "tests/fuzz/fuzz_support.h"
#include "world/records.h"
#include "world/save_set.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

using namespace wyrmhold;
using bytes = std::vector<uint8_t>;

constexpr uint8_t untouched = 0xA5;
constexpr uint32_t absent = 0xFFFFFFFF;
constexpr const char* marker_path = "data/game.fuzz.dat.commit";

struct set_file {
    const char* path;
    const char* temporary;
    void* table;
    size_t file_bytes;   // what the load takes of a file
    size_t old_bytes;    // the size of the set's file as it was
};

bytes old_content(size_t n, uint8_t seed)
{
    bytes b(n);
    for (size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>(k * 31 + seed);
    if (n >= 4 && seed == 1) b[0] = 3, b[1] = 0, b[2] = 5, b[3] = 0;   // accepted marks
    return b;
}

bytes read_back(const char* path)
{
    const int64_t n = fuzz::scratch_file_size(path);
    bytes b(n < 0 ? 0 : static_cast<size_t>(n));
    b.resize(fuzz::read_scratch_file(path, b.data(), b.size()));
    return b;
}

// The table holds the file as far as both reach, and after that the fill.
bool table_took(const set_file& f, const bytes& file)
{
    const auto* t = static_cast<const uint8_t*>(f.table);
    const size_t read = std::min(file.size(), f.file_bytes);
    return (read == 0 || std::memcmp(t, file.data(), read) == 0) &&
           std::all_of(t + read, t + std::min(f.file_bytes, read + 4096), [](uint8_t b) { return b == untouched; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const set_file files[3] = {
        {"data/game.fuzz.dat.unit", "data/game.fuzz.dat.unit.tmp", units, unit_file_bytes, 1000},
        {"data/game.fuzz.dat.structure", "data/game.fuzz.dat.structure.tmp", structures, structure_file_bytes, 360},
        {"data/game.fuzz.dat.descriptor", "data/game.fuzz.dat.descriptor.tmp", descriptors, descriptor_file_bytes, 400},
    };
    uint32_t lengths[4];
    for (uint32_t& n : lengths) n = fuzz::take_le32(data, size);
    const uint8_t* parts[4];
    for (int k = 0; k < 4; ++k) {
        parts[k] = data;
        if (lengths[k] == absent) continue;
        lengths[k] = static_cast<uint32_t>(std::min<size_t>(lengths[k], size));
        data += lengths[k];
        size -= lengths[k];
    }
    auto lay = [&](const char* path, int k) {
        if (lengths[k] == absent)
            fuzz::remove_scratch_file(path);
        else
            fuzz::write_scratch_file(path, parts[k], lengths[k]);
    };
    lay(marker_path, 0);
    bytes olds[3], temporaries[3];
    for (int k = 0; k < 3; ++k) {
        olds[k] = old_content(files[k].old_bytes, static_cast<uint8_t>(k + 1));
        fuzz::write_scratch_file(files[k].path, olds[k].data(), olds[k].size());
        lay(files[k].temporary, k + 1);
        if (lengths[k + 1] != absent) temporaries[k].assign(parts[k + 1], parts[k + 1] + lengths[k + 1]);
    }

    auto load = [&] {
        for (const set_file& f : files) std::memset(f.table, untouched, f.file_bytes);
        quit_requested = 0;
        fuzz::in_scratch here;
        load_game("fuzz");
    };
    load();
    bytes read[3];
    for (int k = 0; k < 3; ++k) {
        const bool took_old = table_took(files[k], olds[k]);
        const bool took_new = lengths[k + 1] != absent && table_took(files[k], temporaries[k]);
        fuzz::require(took_old || took_new, "a table holds neither the set's file nor its temporary");
        read[k] = read_back(files[k].path);
        fuzz::require(table_took(files[k], read[k]), "the file on disk is not what the load read");
        fuzz::require(fuzz::scratch_file_size(files[k].temporary) < 0, "a temporary was left");
    }
    fuzz::require(fuzz::scratch_file_size(marker_path) < 0, "the marker was left");

    // Nothing is left to complete: the next load reads the same and says nothing.
    const long said = std::ftell(stderr);
    load();
    for (int k = 0; k < 3; ++k) fuzz::require(table_took(files[k], read[k]), "a second load read something else");
    fuzz::require(said < 0 || std::ftell(stderr) == said, "a second load had something to say");
    return 0;
}
