// Start-up helpers: every part of every queued job runs exactly once, on
// helpers or, where none could be made, on the thread that finishes.
#include "base/workers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace wyrmhold {
namespace {

constexpr uint32_t parts_a = 37, parts_b = 1, parts_c = 200;
std::atomic<int> runs_a[parts_a], runs_b[parts_b], runs_c[parts_c];

void part_a(uint32_t p) { runs_a[p].fetch_add(1); }
void part_b(uint32_t p) { runs_b[p].fetch_add(1); }
void part_c(uint32_t p) { runs_c[p].fetch_add(1); }

template <size_t n> bool each_ran_once(const std::atomic<int> (&runs)[n])
{
    for (const auto& r : runs)
        if (r.load() != 1) return false;
    return true;
}

TEST(WorkersTest, EveryPartRunsOnce)
{
    for (bool with_helpers : {true, false}) {
        for (auto& r : runs_a) r = 0;
        for (auto& r : runs_b) r = 0;
        for (auto& r : runs_c) r = 0;
        queue_job(part_a, parts_a);
        queue_job(part_b, parts_b);
        queue_job(part_c, parts_c);
        if (with_helpers) {
            start_helpers();
            EXPECT_GE(helpers_running(), 1);
        }
        finish_jobs();
        EXPECT_EQ(helpers_running(), 0);
        EXPECT_TRUE(each_ran_once(runs_a)) << with_helpers;
        EXPECT_TRUE(each_ran_once(runs_b)) << with_helpers;
        EXPECT_TRUE(each_ran_once(runs_c)) << with_helpers;
        finish_jobs();   // nothing queued: nothing runs again
        EXPECT_TRUE(each_ran_once(runs_c));
    }
}

}  // namespace
}  // namespace wyrmhold
