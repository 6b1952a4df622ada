#!/usr/bin/env bash
# Builds everything and runs every test: unit, world-size, build-switch and
# end-to-end tests (in a private Xvfb), then the unit suites again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then (with clang) each file
# reader's fuzz target for a few seconds. Benchmarks are built, not run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
wyrm_install_packages test
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWYRM_SANITIZE=ON -DWYRM_BENCH=OFF >/dev/null
ninja -C build-sanitize unit_tests world_tests switch_tests
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE e2e

fuzzer_probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
if echo "$fuzzer_probe" | clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - 2>/dev/null; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWYRM_FUZZ=ON \
        -DWYRM_BENCH=OFF >/dev/null
    ninja -C build-fuzz fuzzers
    ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
else
    echo "clang++ with libFuzzer not found: fuzz targets skipped."
fi
echo "All tests passed."
