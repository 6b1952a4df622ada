#!/usr/bin/env bash
# Exec to the first presented frame: zintrax beside the floor program (a bare
# SDL2 + OpenGL window with one glDrawPixels and swap), interleaved, under a
# private Xvfb. Prints each median and its ratio to the floor's.
# Usage: bench/startup_floor.sh [BUILD_DIR] [RUNS] [OTHER_ZINTRAX...]
# Other builds of zintrax (an older one, say) are timed in the same rounds.
# SETTLE_SECONDS=N waits N seconds before each run: where the system hands
# freed memory back to a hypervisor, a program started after a pause meets
# memory that costs more to touch than memory another run has just freed.
set -euo pipefail
build=$(readlink -f "${1:-build}")
runs=${2:-15}
for exe in zintrax zintrax-data startup_floor startup_probe; do
    [ -x "$build/$exe" ] || { echo "no $build/$exe: build the project first" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wyrmhold-startup.XXXXXX")
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r display_number <"$work/displayfd"
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# The shipped data: the first frame of the race is the off-track green.
mkdir -p "$work/game"
(cd "$work/game" && "$build/zintrax-data") >/dev/null
probe() { "$build/startup_probe" "$work/game" 600 300 0 200 0 "$@"; }

programs=("$build/startup_floor" "$build/zintrax")
for other in "${@:3}"; do programs+=("$(readlink -f "$other")"); done
declare -A times
# One of each first, to warm the page cache and the libraries.
for p in "${programs[@]}"; do probe "$p" >/dev/null; done
for _ in $(seq "$runs"); do
    for i in "${!programs[@]}"; do
        sleep "${SETTLE_SECONDS:-0}"
        times[$i]+="$(probe "${programs[$i]}") "
    done
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# shellcheck disable=SC2086
f=$(median ${times[0]})
echo "exec to first frame, median of $runs interleaved runs, ${SETTLE_SECONDS:-0} s apart (floor: startup_floor):"
for i in "${!programs[@]}"; do
    # shellcheck disable=SC2086
    m=$(median ${times[$i]})
    awk -v name="${programs[$i]}" -v m="$m" -v f="$f" -v runs="${times[$i]}" 'BEGIN {
        n = split(runs, r, " "); list = ""
        for (k = 1; k <= n; ++k) list = list sprintf(" %.0f", r[k])
        printf "  %-44s %7.1f ms   ratio %.2f   (runs, ms:%s)\n", name, m, m / f, list }'
done
