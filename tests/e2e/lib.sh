# Helpers of the end-to-end tests: a private X server, the game's window,
# screenshots, key presses and waiting for the program to end.
# Source it; every test script gets PATH_TO_ZINTRAX and BUILD_DIR as $1 and $2.
set -u

E2E_ZINTRAX=$(readlink -f "${1:?path to zintrax}")
E2E_BUILD=$(readlink -f "${2:?build directory}")
E2E_TITLE="Wyrmhold - Zintrax V0.1"
E2E_SCREEN_W=1366
E2E_SCREEN_H=768
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/wyrmhold-e2e.XXXXXX")
E2E_XVFB_PID=
E2E_GAME_PID=

e2e_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

e2e_cleanup() {
    [ -n "$E2E_GAME_PID" ] && kill -9 "$E2E_GAME_PID" 2>/dev/null
    [ -n "$E2E_XVFB_PID" ] && kill "$E2E_XVFB_PID" 2>/dev/null
    rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

# Starts Xvfb on a free display (further Xvfb options as arguments) and points
# DISPLAY at it. Without -noreset the server resets whenever its last client
# leaves, and a program connecting during the reset is refused.
e2e_start_x() {
    command -v Xvfb >/dev/null || e2e_fail "Xvfb is not installed"
    local fifo="$E2E_WORK/displayfd"
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN_W}x${E2E_SCREEN_H}x24" -nolisten tcp -noreset "$@" 3>"$fifo" >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    local n
    read -r -t 10 n <"$fifo" || e2e_fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
    export DISPLAY=":$n"
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# Kills the X server as a crash would (SIGKILL).
e2e_kill_x() {
    kill -9 "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
    E2E_XVFB_PID=
}


# Starts the game in directory $1 (its data folder is $1/data); sets E2E_GAME_PID.
# SIGINT reaches it as when started from a terminal (a script's background job
# would inherit it ignored).
e2e_start_game() {
    (cd "$1" && exec env --default-signal=INT "$E2E_ZINTRAX") >"$E2E_WORK/game.out" 2>"$E2E_WORK/game.err" &
    E2E_GAME_PID=$!
}

# Prints the id of the game's window once it is mapped (waits up to 10 s).
e2e_window_id() {
    local id= i
    for i in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^${E2E_TITLE}\$" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$E2E_GAME_PID" 2>/dev/null ||
            e2e_fail "the game ended before its window appeared: $(cat "$E2E_WORK/game.out" "$E2E_WORK/game.err")"
        sleep 0.1
    done
    e2e_fail "no window titled '$E2E_TITLE' appeared"
}

# Prints "x y width height border" of a window.
e2e_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} /Border width:/ {b=$NF}
        END {print x, y, w, h, b}'
}

# Saves the window's picture (cropped from the root window) as PNG file $2.
e2e_screenshot() {
    local x y w h
    read -r x y w h _ <<<"$(e2e_geometry "$1")"
    import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$2" 2>/dev/null ||
        e2e_fail "screenshot failed"
}

# Prints the colour of pixel ($2, $3) of PNG file $1 as "r g b".
e2e_pixel() {
    convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)] %[fx:int(255*p{'"$2"','"$3"'}.g)] %[fx:int(255*p{'"$2"','"$3"'}.b)]' info:
}

# Holds key $1 for $2 seconds.
e2e_hold_key() {
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}

# Waits up to $1 seconds for the game to end; its exit code goes to E2E_EXIT.
# Call it directly, not in $(...): only this shell can wait for the game.
e2e_wait_exit() {
    local i
    for i in $(seq $(( $1 * 10 ))); do
        if ! kill -0 "$E2E_GAME_PID" 2>/dev/null; then
            wait "$E2E_GAME_PID"
            E2E_EXIT=$?
            E2E_GAME_PID=
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the game did not end within $1 seconds"
}

# Makes the shipped data in a fresh game directory (once), starts the game there
# and keeps the pointer (and so, without a window manager, the keyboard) over its
# window; the window id goes to E2E_WINDOW.
e2e_start_race() {
    local game="$E2E_WORK/game" wx wy
    mkdir -p "$game"
    [ -s "$game/data/graphics.dat" ] || (cd "$game" && "$E2E_BUILD/zintrax-data") >"$E2E_WORK/data.out" 2>&1 ||
        e2e_fail "zintrax-data failed: $(cat "$E2E_WORK/data.out")"
    e2e_start_game "$game"
    E2E_WINDOW=$(e2e_window_id) || exit 1
    read -r wx wy _ <<<"$(e2e_geometry "$E2E_WINDOW")"
    xdotool mousemove $((wx + 600)) $((wy + 440))
    xdotool windowfocus --sync "$E2E_WINDOW" 2>/dev/null || true
}

# Waits up to 10 s for the first race frame in window $1: anything but black.
e2e_wait_drawn() {
    local i
    for i in $(seq 50); do
        e2e_screenshot "$1" "$E2E_WORK/drawn.png"
        [ "$(convert "$E2E_WORK/drawn.png" -format '%[fx:maxima>0]' info:)" = 1 ] && return 0
        sleep 0.2
    done
    e2e_fail "no race frame appeared"
}
