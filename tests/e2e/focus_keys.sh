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

# Start-up (buffers, graphics, the track) takes a moment after the window shows.
for _ in $(seq 50); do
    car_points start
    [ "$(convert "$E2E_WORK/start.png" -fill black +opaque '#FFFFFF' -format '%[fx:int(mean*w*h)]' info:)" -gt 0 ] && break
    sleep 0.2
done
xdotool keydown Left
sleep 0.3
car_points held1
sleep 0.3
car_points held2
turned held1 held2 || { xdotool keyup Left; e2e_fail "Left held in the window does not turn the car"; }

root=$(xwininfo -root | awk '/Window id/ {print $4}')
xdotool windowfocus "$root"
sleep 0.2
xdotool keyup Left
sleep 0.3
car_points away1
sleep 0.3
car_points away2
turned away1 away2 || e2e_fail "the key-up sent to another window reached the game"

xdotool windowfocus --sync "$id" 2>/dev/null || true
e2e_hold_key Escape 0.3
e2e_wait_exit 10
[ "$E2E_EXIT" = "0" ] || e2e_fail "Escape ended the program with $E2E_EXIT"
echo "PASS"
