#!/usr/bin/env bash
# Builds the game, makes its data files when they are missing or broken, and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
wyrm_install_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DWYRM_BENCH=OFF >/dev/null
ninja -C build zintrax zintrax-data
# A race map is exactly 100,000,000 bytes; an empty store has no pictures.
size_of() { stat -L -c %s "$1" 2>/dev/null || echo 0; }
if [ "$(size_of data/race1.map)" != 100000000 ] || [ "$(size_of data/race2.map)" != 100000000 ] ||
    [ ! -f data/graphics.dat ] || [ ! -s data/graphics.dat ]; then
    build/zintrax-data
fi
exec build/zintrax
