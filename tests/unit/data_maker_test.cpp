// The data maker program over older files: each new file is whole with nothing of
// the old one behind it, and an old file that cannot be replaced stays as it was.
#include "base/view.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;

// The status is the child's exit code, or 128 plus the signal number if a signal ended it.
struct run_result {
    int status;
    std::string out, err;
};

// Runs zintrax-data in the working directory.
run_result run_data_maker()
{
    // The redirection and the exec happen in a child, so the test's own stdout and stderr stay as
    // they are.
    const int status = test::run_in_child([] {
        int out = ::open("maker.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("maker.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 for a failed redirection and 127 for a failed exec differ from the 0 and 1 the tests
        // expect, so neither passes for a result of the program.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) return 126;
        ::execl(ZINTRAX_DATA_PATH, "zintrax-data", static_cast<char*>(nullptr));
        return 127;
    });
    auto text = [](const char* f) {
        std::vector<uint8_t> b = test::read_file(f);
        return std::string(b.begin(), b.end());
    };
    // Both files lie beside data/, not in it, so they do not show up in a listing of that folder.
    return {status, text("maker.out"), text("maker.err")};
}

// Sorted because directory_iterator gives entries in no fixed order and the result is compared
// with a fixed list.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DataMakerTest, LongerOldFilesAreReplacedWhole)
{
    test::scratch_dir dir;
    // Ten bytes longer than the new map: writing over it without truncating would leave a tail of
    // 0xEE and a wrong size.
    test::write_file("data/race1.map", std::vector<uint8_t>(track_bytes + 10, 0xEE));
    test::write_file("data/graphics.dat", std::vector<uint8_t>(50000, 0xEE));
    test::write_file("data/race2.map.tmp", std::vector<uint8_t>(10, 0xEE));   // left by a kill

    const run_result r = run_data_maker();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("wrote data/race1.map (100000000 bytes)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wrote data/race2.map (100000000 bytes)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wrote data/graphics.dat"), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size("data/race1.map"), track_bytes);
    EXPECT_EQ(fs::file_size("data/race2.map"), track_bytes);
    EXPECT_LT(fs::file_size("data/graphics.dat"), 50000u);
    // The exact list also proves that the stale race2.map.tmp is gone.
    EXPECT_EQ(names_in("data"), (std::vector<std::string>{"graphics.dat", "race1.map", "race2.map"}));
}

TEST(DataMakerTest, AnOldFileThatCannotBeReplacedStays)
{
    test::scratch_dir dir;
    const std::vector<uint8_t> old_map(1000, 0x42);
    test::write_file("data/race2.map", old_map);
    // Where its temporary would go, a folder is in the way.
    fs::create_directories("data/race2.map.tmp/in_the_way");

    const run_result r = run_data_maker();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not write ./data/race2.map: ./data/race2.map.tmp is in the way: Is a directory"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("race2.map"), std::string::npos) << r.out;
    EXPECT_EQ(test::read_file("data/race2.map"), old_map);
    // One failed file sets the exit status to 1 but does not stop the others from being written.
    EXPECT_EQ(fs::file_size("data/race1.map"), track_bytes);
    // 1400 headers of three 4-byte sizes take 16800 bytes; the store must be larger than that.
    EXPECT_GT(fs::file_size("data/graphics.dat"), 1400u * 12);
}

}  // namespace
}  // namespace wyrmhold
