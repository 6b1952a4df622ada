# A key let go while another window has the keyboard keeps acting, as its key-up
# went elsewhere: the car, turning at rest with Left held, goes on turning.
. "$(dirname "$0")/lib.sh"

e2e_start_x
e2e_start_race
id=$E2E_WINDOW

# The five car points at logical (160, 120), in physical pixels.
car_box="40x40+300+220"
car_points() {
    e2e_screenshot "$id" "$E2E_WORK/shot.png"
    convert "$E2E_WORK/shot.png" -crop "$car_box" +repage "$E2E_WORK/$1.png"
}
turned() {
    [ "$(compare -metric AE "$E2E_WORK/$1.png" "$E2E_WORK/$2.png" null: 2>&1 | cut -d' ' -f1)" -gt 0 ] 2>/dev/null
}
# Whether the car turns: a shot, then more after uneven pauses until one differs.
# Turns count frames, so at some frame rates one whole turn takes as long as any
# single pause.
turning() {
    car_points "$1-0"
    local k
    for k in 1 2 3 4 5; do
        sleep "0.$((k * 6 + 7))"
        car_points "$1-$k"
        turned "$1-0" "$1-$k" && return 0
    done
    return 1
}

# Start-up (buffers, graphics, the track) takes a moment after the window shows.
for _ in $(seq 50); do
    car_points start
    [ "$(convert "$E2E_WORK/start.png" -fill black +opaque '#FFFFFF' -format '%[fx:int(mean*w*h)]' info:)" -gt 0 ] && break
    sleep 0.2
done
xdotool keydown Left
sleep 0.3
turning held || { xdotool keyup Left; e2e_fail "Left held in the window does not turn the car"; }

root=$(xwininfo -root | awk '/Window id/ {print $4}')
xdotool windowfocus "$root"
sleep 0.2
xdotool keyup Left
sleep 0.3
turning away || e2e_fail "the key-up sent to another window reached the game"

xdotool windowfocus --sync "$id" 2>/dev/null || true
e2e_hold_key Escape 0.3
e2e_wait_exit 10
[ "$E2E_EXIT" = "0" ] || e2e_fail "Escape ended the program with $E2E_EXIT"
echo "PASS"
