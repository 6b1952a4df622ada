# The real program in a real X server: its window, its first frames, and the
# two ways it ends (Escape and a close request from the window system).
. "$(dirname "$0")/lib.sh"

e2e_start_x
mkdir -p "$E2E_WORK/game/data"

# Without data files the track is all off-track: the view is green.
e2e_start_game "$E2E_WORK/game"
id=$(e2e_window_id) || exit 1
read -r x y w h border <<<"$(e2e_geometry "$id")"
[ "$w $h" = "640 480" ] || e2e_fail "window is ${w}x${h}, not 640x480"
[ "$x $y" = "$(( (E2E_SCREEN_W - 640) / 2 )) $(( (E2E_SCREEN_H - 480) / 2 ))" ] || e2e_fail "window at ($x, $y), not centred"
[ "$border" = "0" ] || e2e_fail "window has a border of $border"
# Start-up (buffers, tables) takes a moment after the window shows.
for _ in $(seq 50); do
    e2e_screenshot "$id" "$E2E_WORK/first.png"
    [ "$(e2e_pixel "$E2E_WORK/first.png" 600 300)" = "0 200 0" ] && break
    sleep 0.2
done
for p in "600 300" "20 400" "639 479"; do
    colour=$(e2e_pixel "$E2E_WORK/first.png" $p)
    [ "$colour" = "0 200 0" ] || e2e_fail "pixel ($p) is ($colour), not the off-track green"
done
e2e_hold_key Escape 0.3
e2e_wait_exit 10
[ "$E2E_EXIT" = "0" ] || e2e_fail "Escape ended the program with $E2E_EXIT"

# A close request as a window manager sends it.
e2e_start_game "$E2E_WORK/game"
id=$(e2e_window_id) || exit 1
sleep 0.3
"$E2E_BUILD/x-close-window" "$id" || e2e_fail "could not send the close request"
e2e_wait_exit 10
[ "$E2E_EXIT" = "0" ] || e2e_fail "the close request ended the program with $E2E_EXIT"

# No display at all: the program says so and fails instead of running unseen.
err=$(cd "$E2E_WORK/game" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$E2E_WORK" timeout -k 1 20 "$E2E_ZINTRAX" 2>&1 >/dev/null)
code=$?
[ "$code" -ne 0 ] && [ "$code" -ne 124 ] || e2e_fail "without a display the program exited with $code"
grep -q "no display" <<<"$err" || e2e_fail "without a display the program said: $err"
echo "PASS"
