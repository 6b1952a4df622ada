# The real program on the shipped data: shift into first gear, hold Up until
# the view follows the car (two seconds at most), check that "Gear : 1" is drawn;
# then Escape ends the program with exit code 0.
. "$(dirname "$0")/lib.sh"

E2E_SOURCE=$(readlink -f "$(dirname "$0")/../..")
GEAR_REFERENCE="$E2E_SOURCE/tests/golden/gear_1_text.bmp"
[ -f "$GEAR_REFERENCE" ] || e2e_fail "missing $GEAR_REFERENCE"

# Prints the pixels of region WxH+X+Y of a picture as a mask: white where the
# pixel is exactly white, black elsewhere (as text, one pixel a line).
white_mask() {
    convert "$1" -crop "$2" +repage -fill black +opaque '#FFFFFF' -depth 8 txt:- | tail -n +2 | awk '{print $1, $3}'
}

e2e_start_x
e2e_start_race
id=$E2E_WINDOW

# The start marker stands 80 cells ahead of the car at rest, at logical
# (152, 32) to (167, 47); once the car has moved, the view has moved it away.
marker_box="40x40+300+60"
# Start-up (buffers, graphics, the track) takes a moment after the window shows.
for _ in $(seq 50); do
    e2e_screenshot "$id" "$E2E_WORK/first.png"
    [ "$(white_mask "$E2E_WORK/first.png" "$marker_box" | grep -c '#FFFFFF')" -gt 20 ] && break
    sleep 0.2
done
[ "$(white_mask "$E2E_WORK/first.png" "$marker_box" | grep -c '#FFFFFF')" -gt 20 ] ||
    e2e_fail "the start marker did not appear ahead of the car"

xdotool key a
sleep 0.5
# Speeds count frames: at a high frame rate a long drive leaves the track and
# Advanced sends the car back to the start, so the view is looked at while it moves.
convert "$E2E_WORK/first.png" -crop "$marker_box" +repage "$E2E_WORK/first-marker.png"
xdotool keydown Up
changed=
for _ in $(seq 20); do
    sleep 0.1
    e2e_screenshot "$id" "$E2E_WORK/driven.png"
    convert "$E2E_WORK/driven.png" -crop "$marker_box" +repage "$E2E_WORK/driven-marker.png"
    changed=$(compare -metric AE "$E2E_WORK/first-marker.png" "$E2E_WORK/driven-marker.png" null: 2>&1 | cut -d' ' -f1)
    [ "${changed:-0}" -gt 20 ] 2>/dev/null && break
done
xdotool keyup Up
[ "${changed:-0}" -gt 20 ] 2>/dev/null ||
    e2e_fail "the view did not follow the car: ${changed:-?} pixels around the start marker changed"

# "Gear : 1" at logical (30, 30): physical x 60 to 139, y 60 to 83.
gear_box="80x24+60+60"
diff <(white_mask "$GEAR_REFERENCE" "$gear_box") <(white_mask "$E2E_WORK/driven.png" "$gear_box") >"$E2E_WORK/gear.diff" ||
    e2e_fail "the gear text is not \"Gear : 1\" (white pixels differ from the headless rendering: $(wc -l <"$E2E_WORK/gear.diff") lines)"
[ "$(white_mask "$GEAR_REFERENCE" "$gear_box" | grep -c '#FFFFFF')" -gt 20 ] ||
    e2e_fail "the reference rendering of \"Gear : 1\" has no glyph pixels"

e2e_hold_key Escape 0.3
e2e_wait_exit 10
[ "$E2E_EXIT" = "0" ] || e2e_fail "Escape ended the program with $E2E_EXIT"
echo "PASS"
