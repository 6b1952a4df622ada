// SIGTERM and SIGINT end the program in every state: through a close request
// while the frame loop pumps messages, at once anywhere else. Each case runs
// in a child process, as the handlers stay installed.
#include "platform/headless.h"
#include "platform/stop.h"
#include "base/input.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wyrmhold {
namespace {

constexpr int not_ended = 99;   // a child that the signal failed to end

class StopDeathTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

INSTANTIATE_TEST_SUITE_P(Signals, StopDeathTest, ::testing::Values(SIGTERM, SIGINT));

TEST_P(StopDeathTest, DuringStartUpEndsAtOnce)
{
    int sig = GetParam();
    EXPECT_EXIT(
        {
            os_catch_stop_signals();
            raise(sig);
            std::_Exit(not_ended);
        },
        ::testing::ExitedWithCode(128 + sig), "");
}

// The race frame that sees the close is the last; the black frame follows and
// the status names the signal.
TEST_P(StopDeathTest, DuringTheRaceEndsTheLoopTheUsualWay)
{
    int sig = GetParam();
    auto race_then_signal = [sig] {
        os_catch_stop_signals();
        test::scratch_dir dir;
        int code = test::run_program([sig] {
            headless_on_present([sig](int frames) {
                if (frames == 3) raise(sig);
            });
        });
        bool black = !headless_last_frame().empty();
        for (uint8_t b : headless_last_frame()) black = black && b == 0;
        if (code != 0 || headless_frames_presented() != 4 || !black || !headless_window().destroyed)
            std::_Exit(not_ended + 1);
        std::exit(os_exit_status(code));
    };
    EXPECT_EXIT(race_then_signal(), ::testing::ExitedWithCode(128 + sig), "");
}

// A message box blocks the loop: the signal must not wait for it.
TEST_P(StopDeathTest, InsideAMessageBoxEndsAtOnce)
{
    int sig = GetParam();
    EXPECT_EXIT(
        {
            os_catch_stop_signals();
            headless_reset();
            pump_message();
            headless_on_message_box([sig] { raise(sig); });
            show_error_box("Video Mode Not Supported");
            std::_Exit(not_ended);
        },
        ::testing::ExitedWithCode(128 + sig), "");
}

// A loop that was pumping but then gets stuck is ended after the grace.
TEST_P(StopDeathTest, AStuckLoopEndsAfterTheGrace)
{
    int sig = GetParam();
    EXPECT_EXIT(
        {
            os_catch_stop_signals();
            headless_reset();
            pump_message();
            raise(sig);
            std::fprintf(stderr, "waiting for the close\n");
            sleep(stop_grace_seconds + 5);
            std::_Exit(not_ended);
        },
        ::testing::ExitedWithCode(128 + sig), "waiting for the close");
}

TEST_P(StopDeathTest, ASecondSignalEndsAtOnce)
{
    int sig = GetParam();
    EXPECT_EXIT(
        {
            os_catch_stop_signals();
            headless_reset();
            pump_message();
            raise(sig);
            raise(SIGTERM + SIGINT - sig);
            std::_Exit(not_ended);
        },
        ::testing::ExitedWithCode(128 + sig), "");
}

// As for any program started in the background by a shell.
TEST_P(StopDeathTest, ASignalIgnoredAtStartStaysIgnored)
{
    int sig = GetParam();
    EXPECT_EXIT(
        {
            signal(sig, SIG_IGN);
            os_catch_stop_signals();
            raise(sig);
            std::_Exit(not_ended);
        },
        ::testing::ExitedWithCode(not_ended), "");
}

// A helper the window system forks (SDL's message box) goes with the program.
TEST(StopTest, ForkedHelpersDieWithTheProgram)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        os_catch_stop_signals();
        if (fork() == 0) {
            close(fds[0]);
            sleep(30);   // holds the pipe open while it lives
            _exit(0);
        }
        _exit(0);
    }
    close(fds[1]);
    int status = 0;
    waitpid(program, &status, 0);
    pollfd p{fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1) << "the helper outlived the program";
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 0);
    close(fds[0]);
}

}  // namespace
}  // namespace wyrmhold
