#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest: the Linux
# suite, then the Windows build of the core, the platform layer and the window under Wine.
# Arguments go to both ctest runs. The Windows side needs a static Qt for Windows, built once
# into a cache outside the clone by scripts/build_qt_windows.sh: cold, that takes about 20
# minutes on 8 cores and 70 minutes or more on 2; a build that was stopped part-way resumes
# on the next run, so run the script once on a new machine before its first CI run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
# ccache keeps compiled objects between runs and clones: paths below the clone's parent are
# hashed relative to the build folder, so a clone in another folder reuses the same objects.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$(pwd)")}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVILANE_WERROR="$werror" "${launcher[@]}" >/dev/null
cmake --build build
status=0
linux=0
(export QT_QPA_PLATFORM=offscreen; cd build && ctest --output-on-failure -j "$(nproc)" "$@") || linux=$?
# Run even when a Linux test failed, so one run reports both; either failing fails the whole.
JOBS=$(nproc) CTEST_JOBS=$(nproc) scripts/windows_tests.sh "$@" || status=$?
# The Linux failures again at the end, where the Windows run's output would bury them.
if [ "$linux" -ne 0 ]; then
  echo "=== the Linux tests failed"
  scripts/show_failures.sh build/Testing/Temporary/LastTest.log
  status=$linux
fi
exit "$status"
