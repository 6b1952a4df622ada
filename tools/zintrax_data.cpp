// Makes the shipped data files under ./data: the two race maps and the graphics store.
// Each old file stays until its new one is whole on disk.
#include "base/view.h"
#include "render/bitmap.h"
#include "shell/globals.h"
#include "tools/circuits.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// What save_graphics_dat writes for the store as it stands.
uint64_t graphics_dat_size()
{
    uint64_t size = 0;
    for (int32_t id = 0; id < wyrmhold::bitmap_count; ++id) {
        const wyrmhold::bitmap& b = wyrmhold::bitmaps[id];
        size += 12;
        const int32_t bytes = b.width * b.height * b.bpp;
        if (bytes > 0) size += static_cast<uint64_t>(bytes);
    }
    return size;
}

}  // namespace

int main()
{
    const fs::path data = "data";
    const fs::path files[wyrmhold::shipped_file_count] = {data / "race1.map", data / "race2.map", data / "graphics.dat"};
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) {
        std::fprintf(stderr, "zintrax-data: cannot create %s: %s\n", data.string().c_str(), ec.message().c_str());
        return 1;
    }

    wyrmhold::alloc_globals();
    bool written[wyrmhold::shipped_file_count] = {};
    bool ok = wyrmhold::make_shipped_data(written);
    for (const wyrmhold::shipped_picture& p : wyrmhold::shipped_pictures)
        if (wyrmhold::bitmaps[p.id].pixels == nullptr)
            std::fprintf(stderr, "zintrax-data: could not read assets/bitmap/%s.bmp (id %d)\n", p.name, p.id);
    const uint64_t sizes[wyrmhold::shipped_file_count] = {wyrmhold::track_bytes, wyrmhold::track_bytes,
                                                          graphics_dat_size()};
    // A file that could not be written has been named on stderr by the writer.
    for (int32_t k = 0; k < wyrmhold::shipped_file_count; ++k)
        if (written[k])
            std::printf("wrote %s (%llu bytes)\n", files[k].string().c_str(), static_cast<unsigned long long>(sizes[k]));
    wyrmhold::free_globals();
    return ok ? 0 : 1;
}
