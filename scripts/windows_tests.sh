#!/usr/bin/env bash
# Cross-builds the core, the Windows platform layer and their tests with MinGW-w64 into
# build-win/ and runs the tests under Wine in a prefix of their own (build-win/wine-prefix).
# Needs: g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 googletest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${ZORVILANE_WIN_BUILD:-$root/build-win}
jobs=${JOBS:-3}

# The WinHTTP exchange tests talk to a TLS server on the host: a program of the Linux build.
host_build=${ZORVILANE_HOST_BUILD:-$root/build}
if [ ! -f "$host_build/CMakeCache.txt" ]; then
  cmake -S . -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$host_build" --target https_test_server >/dev/null
host_server=$host_build/tests/https_test_server

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DZORVILANE_WERROR=ON \
  -DZORVILANE_HTTPS_TEST_SERVER="$host_server" "${launcher[@]}"

export WINEPREFIX=$build/wine-prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's recycle bin is the host user's freedesktop Trash under XDG_DATA_HOME: the tests get a
# folder of their own (set before the server starts, which reads it), and the recycle-bin
# tests run only when ZORVILANE_WINE_TRASH names that very folder.
export XDG_DATA_HOME=$build/wine-data
export ZORVILANE_WINE_TRASH=$XDG_DATA_HOME
mkdir -p "$XDG_DATA_HOME"
mkdir -p "$WINEPREFIX"
# A persistent server for the whole run, and one program run before the tests: the first
# start in a prefix sets it up and can otherwise hold the first test until its time-out.
wineserver -p
# ctest stops the test server after its tests; this also covers a run cut short.
trap '"$host_server" stop "$build/https-test-server"; wineserver -k || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true

# Building discovers the tests, which runs them through Wine: the prefix must be ready first.
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest -j"${CTEST_JOBS:-4}" --output-on-failure --timeout 120)
