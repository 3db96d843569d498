#!/usr/bin/env bash
# Cross-builds the core, the Windows platform layer, the window (zorvilane.exe) and their tests
# with MinGW-w64 into build-win/ and runs the tests under Wine in a prefix of their own
# (build-win/wine-prefix). The window needs a static Qt for Windows: scripts/build_qt_windows.sh
# builds it once into a cache outside the clone (about 20 minutes on 8 cores) and later returns
# it at once. Arguments go to ctest. Needs: g++-mingw-w64-x86-64-posix mingw-w64-tools wine
# wine64 googletest, and for Qt qt6-base-dev and dpkg-dev (scripts/setup.sh installs them).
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
# The program's icon file is drawn by the program's own code: a Linux program writes it.
cmake --build "$host_build" --target https_test_server write_app_icon >/dev/null
host_server=$host_build/tests/https_test_server
icon_tool=$host_build/src/write_app_icon

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Settled before HOME moves below, so the user's own cache stays the one used.
  CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
  export CCACHE_DIR CCACHE_BASEDIR
fi
# Prints the Qt prefix; a build's progress goes to its log, and a failed build ends the run.
qt=$(JOBS=$jobs scripts/build_qt_windows.sh)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DZORVILANE_WERROR=ON \
  -DZORVILANE_QT_WINDOWS="$qt" -DZORVILANE_HTTPS_TEST_SERVER="$host_server" \
  -DZORVILANE_APP_ICON_TOOL="$icon_tool" "${launcher[@]}" >/dev/null

# Wine writes outside its prefix too: menu entries and file associations (winemenubuilder,
# switched off), the profile folders it links to the user's own, the recycle bin (the
# freedesktop Trash under XDG_DATA_HOME), and the server's folder under TMPDIR. A home, a data
# folder and a temporary folder inside the build tree keep the user's untouched (the test
# programs get the same from cmake/windows.cmake, ZORVILANE_WINE_ENV). They are set
# before the server starts, which reads them; the recycle-bin tests run only when
# ZORVILANE_WINE_TRASH names that very data folder.
home=$build/wine-home
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_DATA_HOME=$build/wine-data TMPDIR=$build/wine-tmp
export ZORVILANE_WINE_TRASH=$XDG_DATA_HOME
export WINEPREFIX=$build/wine-prefix WINEARCH=win64 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
mkdir -p "$home" "$XDG_DATA_HOME" "$TMPDIR" "$WINEPREFIX"
# A test still running after 90 s is most likely stuck, and ctest's time-out would kill it
# without a trace. Before that, winedbg writes the stacks of the threads of every running
# process of that program to a file, which the run prints as it ends.
stacks=$build/Testing/Temporary/stacks
# The stacks of every running process of the program named $1 (app_test.exe, say).
dump_stacks() {
  local commands=$stacks/winedbg-commands
  timeout 60 winedbg --command "info thread" 2>/dev/null | awk -v name="$1" '
    /^=?[0-9a-f]+ / {
      if (open) print "detach"
      open = tolower($2) == tolower(name)
      if (open) print "attach 0x" $1 "\necho process " $1
      next
    }
    open && /^\t[0-9a-f]+/ { print "echo thread " $1 "\nbt 0x" $1 }
    END { if (open) print "detach"; print "quit" }' >"$commands" || true
  timeout 60 winedbg --file "$commands" || true
}
watch_for_hangs() {
  local dumped=" " pid secs program
  while [ ! -e "$stacks/stop" ]; do
    while read -r pid secs program; do
      case $dumped in *" $pid "*) continue ;; esac
      dumped+="$pid "
      { ps -o args= -p "$pid"; echo "running for $secs s"; dump_stacks "${program##*/}"; } \
        >"$stacks/stacks-$pid.txt" 2>&1 || true
    # (ps gives a program that is just being started a nonsense age of billions of seconds.)
    done < <(ps -eo pid=,etimes=,args= | awk -v dir="$build/" '
      $2 < 90 || $2 > 86400 { next }
      index($3, dir) == 1 && $3 ~ /\.exe$/ { print $1, $2, $3; next }
      index($4, dir) == 1 && $4 ~ /\.exe$/ { print $1, $2, $4 }')
    sleep 5
  done
}
# Stops the watcher, letting it finish a dump it is writing, and prints what it caught.
show_stacks() {
  [ -n "${watcher:-}" ] || return 0
  touch "$stacks/stop"
  wait "$watcher" || true
  watcher=
  for file in "$stacks"/stacks-*.txt; do
    [ -e "$file" ] || continue
    echo "=== a test still running after 90 s: the stacks of its program ($file)"
    cat "$file"
  done
}
# A persistent server for the whole run, and one program run before the tests: the first
# start in a prefix sets it up and can otherwise hold the first test until its time-out.
# The server is stopped however the script ends; should this shell be killed outright, it
# still leaves ten minutes after its last program. ctest stops the test server after its
# tests; the trap also covers a run cut short.
trap 'rc=$?; show_stacks; "$host_server" stop "$build/https-test-server" || true
  wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true
  [ "$rc" -eq 0 ] || "$root/scripts/show_failures.sh" "$build/Testing/Temporary/LastTest.log"' EXIT
wineserver -p600
wine cmd /c exit >/dev/null 2>&1 || true
# The desktop process starts with the first program that needs it (the shell's recycle-bin
# calls) and stays; started by a test it would keep that test's output open, and ctest would
# wait for it until the time-out. Started here, it holds nothing of ctest's.
wine explorer /desktop >/dev/null 2>&1 &

# Building discovers the tests, which runs them through Wine: the prefix must be ready first.
cmake --build "$build" -j"$jobs"
cd "$build"

rm -rf "$stacks"
mkdir -p "$stacks"
watch_for_hangs &
watcher=$!

# Now and then Wine ends a test program as it starts, before it prints a line of its own, in a
# run where it otherwise passes. Only a failed test with that mark (no GoogleTest "[ RUN" line
# in its output) is run once more, and each retry is named in the log; a test that failed with
# anything of its own to say fails the run, so a fault that fails one run in two cannot pass.
failed_log=Testing/Temporary/LastTestsFailed.log
test_log=Testing/Temporary/LastTest.log
rm -f "$failed_log"
status=0
ctest -j"${CTEST_JOBS:-4}" --output-on-failure --timeout 120 "$@" || status=$?
[ "$status" -eq 0 ] && exit 0
failed=()
if [ -f "$failed_log" ]; then mapfile -t failed < <(sed 's/^[0-9]*://' "$failed_log"); fi
# A failure that names no test (a discovery error, say) is not Wine's start-up.
[ "${#failed[@]}" -gt 0 ] || exit "$status"
# The tests of the last run whose output holds no test of their own.
mapfile -t silent < <(awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); ran = 0; next }
  /^\[ RUN / { ran = 1 }
  /^<end of output>$/ { if (name != "" && !ran) print name; name = "" }
' "$test_log" 2>/dev/null)
retry=()
for name in "${failed[@]}"; do
  for quiet in "${silent[@]}"; do
    if [ "$name" = "$quiet" ]; then retry+=("$name"); fi
  done
done
[ "${#retry[@]}" -eq "${#failed[@]}" ] || exit 1
for name in "${retry[@]}"; do echo "retrying under Wine, ended at its start: $name"; done
pattern=$(printf '%s\n' "${retry[@]}" | sed 's/[][\\.*^$+?(){}|]/\\&/g' | paste -sd'|')
ctest --output-on-failure --timeout 120 -R "^($pattern)\$"
