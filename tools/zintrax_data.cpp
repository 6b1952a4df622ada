// Makes the shipped data files under ./data: the two race maps and the graphics store.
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

// The writers do not report; the size on disk tells whether a file was written whole.
bool check_written(const fs::path& path, uint64_t expected)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size != expected) {
        std::fprintf(stderr, "zintrax-data: could not write %s\n", path.string().c_str());
        return false;
    }
    std::printf("wrote %s (%llu bytes)\n", path.string().c_str(), static_cast<unsigned long long>(size));
    return true;
}

}  // namespace

int main()
{
    const fs::path data = "data";
    const fs::path files[] = {data / "race1.map", data / "race2.map", data / "graphics.dat"};
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) {
        std::fprintf(stderr, "zintrax-data: cannot create %s: %s\n", data.string().c_str(), ec.message().c_str());
        return 1;
    }
    // The writers never truncate: start from no files, so that nothing of an older set remains.
    for (const fs::path& f : files) {
        fs::remove(f, ec);
        if (ec) {
            std::fprintf(stderr, "zintrax-data: cannot replace %s: %s\n", f.string().c_str(), ec.message().c_str());
            return 1;
        }
    }

    wyrmhold::alloc_globals();
    bool ok = wyrmhold::make_shipped_data();
    if (!ok) {
        for (const wyrmhold::shipped_picture& p : wyrmhold::shipped_pictures)
            if (wyrmhold::bitmaps[p.id].pixels == nullptr)
                std::fprintf(stderr, "zintrax-data: could not read assets/bitmap/%s.bmp (id %d)\n", p.name, p.id);
    }
    ok = check_written(files[0], wyrmhold::track_bytes) && ok;
    ok = check_written(files[1], wyrmhold::track_bytes) && ok;
    ok = check_written(files[2], graphics_dat_size()) && ok;
    wyrmhold::free_globals();
    return ok ? 0 : 1;
}
