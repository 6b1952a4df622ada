#!/usr/bin/env bash
# Runs one fuzz target for a few seconds on a copy of its seed corpus, so that the
# run does not grow the tree. A crashing input is kept in the artifact folder.
#   run.sh <target> <seed folder> <seconds> <artifact folder> [libFuzzer flags...]
set -euo pipefail
target=$1 seeds=$2 seconds=$3 artifacts=$4
shift 4
name=$(basename "$target")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/tmp" "$artifacts"
cp "$seeds"/* "$work/corpus/"
# The target's scratch folder goes under the run's own temporary folder.
TMPDIR="$work/tmp" "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$@" "$work/corpus" 2>"$work/log" || {
    status=$?
    tail -n 60 "$work/log"
    echo "$name failed (exit $status); the input is in $artifacts/"
    exit 1
}
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)' "$work/log" || true
