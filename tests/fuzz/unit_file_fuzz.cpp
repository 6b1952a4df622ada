// The unit-file peek and upgrade on any file. The peek returns the file's first
// u16; the upgrade rewrites a file marked 2 as the current layout and leaves any
// other file as it was.
#include "tests/fuzz/fuzz_support.h"
#include "world/records.h"
#include "world/save_set.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace wyrmhold;

constexpr const char* unit_path = "data/game.fuzz.dat.unit";
constexpr uint8_t untouched = 0x5A;
// Two fill bytes read as one u16; it has to change together with untouched.
constexpr uint16_t untouched_mark = 0x5A5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fill makes a short read visible: bytes the file does not supply keep 0x5A, and the
    // expected mark below relies on that.
    std::memset(units_old, untouched, sizeof(unit_old) * unit_count);
    std::memset(units, untouched, sizeof(unit) * unit_count);
    fuzz::write_scratch_file(unit_path, data, size);

    uint16_t mark;
    {
        fuzz::in_scratch here;
        mark = peek_unit_file("fuzz");
    }
    // Low byte first: 02 00 gives 2. A lone 02 gives 0x5A02, its high byte being the fill, and an
    // empty file gives 0x5A5A.
    const uint16_t file_mark = size >= 2 ? static_cast<uint16_t>(data[0] | data[1] << 8)
                             : size == 1 ? static_cast<uint16_t>(data[0] | untouched << 8)
                                         : untouched_mark;
    fuzz::require(mark == file_mark, "the peek did not return the file's mark");
    const size_t read = std::min<size_t>(size, old_unit_file_bytes);
    fuzz::require(std::memcmp(units_old, data, read) == 0, "the old records do not start with the file");

    {
        fuzz::in_scratch here;
        upgrade_unit_file("fuzz");
    }
    const int64_t now = fuzz::scratch_file_size(unit_path);
    // Files under two bytes end up here as well, since the fill in their mark keeps it from being
    // 2.
    if (mark != layout_old) {
        std::vector<uint8_t> back(size);
        fuzz::require(now == static_cast<int64_t>(size) && fuzz::read_scratch_file(unit_path, back.data(), size) == size &&
                          std::equal(back.begin(), back.end(), data),
                      "an upgrade changed a file not marked 2");
        return 0;
    }
    // A shorter file grows to the full current size, while a longer one keeps its length.
    fuzz::require(now == static_cast<int64_t>(std::max<size_t>(size, unit_file_bytes)),
                  "the upgraded file has the wrong size");
    // The first converted record, as written.
    uint8_t head[sizeof(unit)];
    // The record on disk must equal the one in memory and carry the current mark, so another
    // upgrade would not take the file for an old one.
    fuzz::require(fuzz::read_scratch_file(unit_path, head, sizeof head) == sizeof head &&
                      std::memcmp(head, &units[0], sizeof head) == 0 && units[0].layout_version == layout_current,
                  "the upgraded file does not hold the converted records");
    return 0;
}
