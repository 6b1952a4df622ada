# The program ends in every state, with a status that tells why: without a
# usable window, when its X server dies, and on SIGTERM or SIGINT, in the race
# and in the "Window Creation Error" box.
. "$(dirname "$0")/lib.sh"

# The window of the error box, if one is shown (its title is its caption).
box_window() {
    xwininfo -root -tree 2>/dev/null | awk '/"Test": /{print $1; exit}'
}

# Prints the box window's id once it is shown (waits up to 10 s).
wait_box() {
    local id i
    for i in $(seq 100); do
        id=$(box_window)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$E2E_GAME_PID" 2>/dev/null ||
            e2e_fail "the game ended before its box appeared: $(cat "$E2E_WORK/game.err")"
        sleep 0.1
    done
    e2e_fail "no \"Window Creation Error\" box appeared"
}

e2e_start_x
mkdir -p "$E2E_WORK/game/data"

# A driver that cannot make an OpenGL window: the text (no box can show there),
# then a non-zero status instead of a race with no window.
SDL_VIDEODRIVER=dummy e2e_start_game "$E2E_WORK/game"
e2e_wait_exit 5
[ "$E2E_EXIT" -ne 0 ] || e2e_fail "with the dummy driver the program exited with 0"
grep -q "Window Creation Error" "$E2E_WORK/game.err" ||
    e2e_fail "with the dummy driver the program said: $(cat "$E2E_WORK/game.err")"

# SIGTERM and SIGINT in the race: the loop ends, the window closes, the status
# is 128 + the signal.
for signal in TERM INT; do
    e2e_start_race
    e2e_wait_drawn "$E2E_WINDOW"
    kill -s "$signal" "$E2E_GAME_PID"
    e2e_wait_exit 2
    expected=$((128 + $(kill -l "$signal")))
    [ "$E2E_EXIT" = "$expected" ] || e2e_fail "SIG$signal in the race ended the program with $E2E_EXIT, not $expected"
done

# The X server dies mid-race: one line and a non-zero status, never a hang.
# Several runs, as the moment of the loss varies.
for run in 1 2 3 4 5; do
    [ "$run" = 1 ] || e2e_start_x
    e2e_start_race
    e2e_wait_drawn "$E2E_WINDOW"
    sleep "0.$run"
    e2e_kill_x
    e2e_wait_exit 2
    [ "$E2E_EXIT" -ne 0 ] || e2e_fail "run $run: the lost display ended the program with 0"
    [ "$(cat "$E2E_WORK/game.err")" = "zintrax: lost the connection to the display" ] ||
        e2e_fail "run $run: the lost display gave: $(cat "$E2E_WORK/game.err")"
done

# An X server without OpenGL: the box shows and the program waits for it.
e2e_start_x -extension GLX
for signal in TERM INT; do
    e2e_start_game "$E2E_WORK/game"
    wait_box >/dev/null || exit 1
    kill -s "$signal" "$E2E_GAME_PID"
    e2e_wait_exit 2
    expected=$((128 + $(kill -l "$signal")))
    [ "$E2E_EXIT" = "$expected" ] || e2e_fail "SIG$signal in the box ended the program with $E2E_EXIT, not $expected"
    sleep 0.3
    [ -z "$(box_window)" ] || e2e_fail "the box outlived the program after SIG$signal"
done
# Its OK ends the program without a race frame, with a non-zero status.
e2e_start_game "$E2E_WORK/game"
box=$(wait_box) || exit 1
xdotool key --window "$box" Return
e2e_wait_exit 5
[ "$E2E_EXIT" -ne 0 ] || e2e_fail "after the box the program exited with 0"
echo "PASS"
