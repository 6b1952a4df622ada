#!/usr/bin/env bash
# Builds the game, makes its data files when they are missing, and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
wyrm_install_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DWYRM_BENCH=OFF >/dev/null
ninja -C build zintrax zintrax-data
if [ ! -f data/race1.map ] || [ ! -f data/race2.map ] || [ ! -f data/graphics.dat ]; then
    build/zintrax-data
fi
exec build/zintrax
