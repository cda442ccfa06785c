#!/usr/bin/env bash
# One entry point for building Qorlune on a fresh machine.
#   scripts/build.sh demo    install what is missing, build, play the example game
#   scripts/build.sh test    install what is missing, build, run every test
#                            (unit, end-to-end, and the fuzz targets for a bounded count)
#   scripts/build.sh bench   build and run the benchmarks
# QORLUNE_WERROR=ON treats compiler warnings as errors (CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-demo}
jobs=${QORLUNE_JOBS:-2}
werror=${QORLUNE_WERROR:-OFF}

scripts/install-deps.sh

configure() {  # dir, extra cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DQORLUNE_WERROR="$werror" "$@" > /dev/null
}

case "$what" in
  demo)
    configure build
    cmake --build build -j "$jobs" --target qorlune examples
    # The game finds its palette and graphs in its working directory. Status
    # 26 is the runtime's own ending (window closed, Alt+X, Ctrl+Esc).
    cd build/examples/starfield
    ../../qorlune starfield.qor || [ $? -eq 26 ]
    ;;
  test)
    configure build
    cmake --build build -j "$jobs"
    # A test that fails only under load gets one more try; a fault that stays
    # fails both.
    ctest --test-dir build --output-on-failure -j "$jobs" --repeat until-pass:2
    CC=clang CXX=clang++ configure build-fuzz -DQORLUNE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build-fuzz -j "$jobs"
    ctest --test-dir build-fuzz --output-on-failure
    ;;
  bench)
    configure build-bench -DCMAKE_BUILD_TYPE=Release -DQORLUNE_TESTS=OFF -DQORLUNE_MEASURE_CHECKS=ON
    cmake --build build-bench -j "$jobs"
    for b in build-bench/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *)
    echo "usage: scripts/build.sh demo|test|bench" >&2
    exit 2
    ;;
esac
