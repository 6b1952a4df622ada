// The start-up of the whole program for its test suites.
#include "tests/support/test_support.h"

#include "base/input.h"
#include "base/trig.h"
#include "base/workers.h"
#include "platform/headless.h"
#include "race/laps.h"
#include "shell/globals.h"
#include "shell/window.h"

namespace wyrmhold::test {
namespace {

bool globals_ready = false;

}  // namespace

void discard_kept_tables()
{
    // A program that never started kept nothing; releasing nothing does nothing.
    // One whose start-up ended early may have left its helpers filling.
    finish_jobs();
    release_lap_records();
    release_trig_tables();
}

void ensure_globals()
{
    if (globals_ready) return;
    headless_reset();
    create_game_window();
    alloc_globals();
    globals_ready = true;
}

int run_program(const std::function<void()>& prepare)
{
    if (globals_ready) {
        free_globals();
        destroy_game_window();
        discard_kept_tables();
        globals_ready = false;
    }
    headless_reset();
    if (prepare) prepare();
    quit_requested = 0;
    int code = WinMain(os_module_handle(), nullptr, nullptr, 1);
    discard_kept_tables();
    return code;
}

}  // namespace wyrmhold::test
