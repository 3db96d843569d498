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
# without a trace. Its program may have ended while another process holds its output open, so
# the watcher goes by ctest's own progress, not by the programs it sees: for each test started
# and not finished after 90 s it writes what every process of the prefix is doing, which the run
# prints as it ends.
stacks=$build/Testing/Temporary/stacks
progress=$stacks/ctest-progress.txt
# The processes of this prefix: the server, the system's own and the tests' programs.
prefix_pids() {
  grep -lsxzF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ | cut -d/ -f3 || true
}
# Each process of the prefix from the Unix side (its standard handles, whether it holds one of
# ctest's pipes, where it waits), then the stacks of the threads of every Windows process.
dump_prefix() {
  local pid fd target ctest_pipes commands=$stacks/winedbg-commands
  # ctest's own standard handles are left out: its output pipe is not one it reads.
  ctest_pipes=" $(for pid in $(pgrep -x -P "$$" ctest); do
    for fd in /proc/"$pid"/fd/*; do
      case ${fd##*/} in 0 | 1 | 2) ;; *) readlink "$fd" ;; esac
    done; done 2>/dev/null | grep '^pipe:' | tr '\n' ' ')"
  for pid in $(prefix_pids); do
    # A process that ended since the listing (one of this watcher's own commands) has nothing to say.
    [ -r "/proc/$pid/cmdline" ] || continue
    echo "--- process $pid, parent $(ps -o ppid= -p "$pid" | tr -d ' '), running for" \
      "$(ps -o etimes= -p "$pid" | tr -d ' ') s: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    for fd in 0 1 2; do
      target=$(readlink "/proc/$pid/fd/$fd" 2>/dev/null) || continue
      case $ctest_pipes in
        *" $target "*) echo "  fd $fd -> $target: a pipe ctest reads a test's output from" ;;
        *) echo "  fd $fd -> $target" ;;
      esac
    done
    echo "  waits in $(cat "/proc/$pid/wchan" 2>/dev/null)"
    sed 's/^/  /' "/proc/$pid/stack" 2>/dev/null
  done
  timeout 60 winedbg --command "info thread" 2>/dev/null | awk '
    /^=?[0-9a-f]+ / {
      if (open) print "detach"
      open = 1
      print "attach 0x" $1 "\necho process " $1 " " $2
      next
    }
    open && /^\t[0-9a-f]+/ { print "echo thread " $1 "\nbt 0x" $1 }
    END { if (open) print "detach"; print "quit" }' >"$commands" || true
  timeout 120 winedbg --file "$commands" || true
}
# Reads ctest's progress every 5 s: a test is running from its "Start" line to its result line.
watch_for_hangs() {
  local -A started=() dumped=()
  local now key num name
  while [ ! -e "$stacks/stop" ]; do
    now=$(date +%s)
    # Each run of a test is known by its "Start" line, so that a retried test counts anew.
    while read -r key num name; do
      [ -n "${started[$key]:-}" ] || started[$key]=$now
      if [ -z "${dumped[$key]:-}" ] && [ $((now - started[$key])) -ge 90 ]; then
        dumped[$key]=1
        { echo "test $num ($name), running for $((now - started[$key])) s"; dump_prefix; } \
          >"$stacks/stacks-$key.txt" 2>&1 || true
      fi
    done < <(awk '
      /^ *Start +[0-9]+: / { n = $0; sub(/^ *Start +/, "", n); num = n; sub(/:.*/, "", num)
                             sub(/^[0-9]+: /, "", n); key[num] = NR; running[num] = n }
      /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { n = $0; sub(/^.*Test +#/, "", n); sub(/:.*/, "", n)
                                             delete running[n] }
      END { for (num in running) print key[num], num, running[num] }' "$progress" 2>/dev/null)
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
    echo "=== a test still running after 90 s: every process of the prefix ($file)"
    cat "$file"
  done
}
# The first program of a Wine session starts the system's own processes (services, devices,
# plug and play, RPC), and they keep that program's error output open for as long as the session
# lasts. Were that program a test, ctest would wait for its output until the time-out, long after
# the test passed and its program ended. So a session is started here, by a program whose output
# goes nowhere, and the server outlives its programs by ten minutes, so that one session lasts
# the whole run. The server is stopped however the script ends; should this shell be killed
# outright, it still leaves ten minutes after its last program. ctest stops the test server
# after its tests; the trap also covers a run cut short.
trap 'rc=$?; show_stacks; "$host_server" stop "$build/https-test-server" || true
  wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true
  [ "$rc" -eq 0 ] || "$root/scripts/show_failures.sh" "$build/Testing/Temporary/LastTest.log"' EXIT
# Starts the session if none is running (the first start in a prefix also sets the prefix up),
# and the desktop process, which starts with the first program that needs it (the shell's
# recycle-bin calls) and stays: started by a test it too would keep that test's output open.
desktop_running() {
  local pid
  for pid in $(prefix_pids); do
    case "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" in *'explorer.exe /desktop'*) return 0 ;; esac
  done
  return 1
}
start_session() {
  # A server already running answers with an error: that session goes on.
  wineserver -p600 2>/dev/null || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  desktop_running && return 0
  wine explorer /desktop </dev/null >/dev/null 2>&1 &
  for _ in $(seq 60); do desktop_running && return 0; sleep 0.5; done
  echo "windows tests: Wine's desktop process did not start" >&2
}
start_session
# Building discovers the tests, which runs them through Wine: the prefix must be ready first.
# Wine can end a program as it starts there too, and the test program's discovery then fails
# with no output. Only a build that failed that way, and nothing else, is run once more: it
# links nothing again and asks the failed program for its tests anew.
build_log=$(mktemp)
if ! cmake --build "$build" -j"$jobs" 2>&1 | tee "$build_log"; then
  if ! grep -q 'GoogleTestAddTests.cmake:[0-9]* (message)' "$build_log" ||
    [ "$(grep -c '^FAILED: ' "$build_log")" -ne "$(grep -c 'Error running test executable' "$build_log")" ]; then
    rm -f "$build_log"
    exit 1
  fi
  echo "windows tests: a test program's discovery ended under Wine; building once more"
  cmake --build "$build" -j"$jobs"
fi
rm -f "$build_log"
cd "$build"
# A long build can outlast the session (ten minutes without a program): the tests must not be
# the ones to start the next.
start_session

rm -rf "$stacks"
mkdir -p "$stacks"
watch_for_hangs &
watcher=$!

# Now and then Wine ends a test program as it starts, before it prints a line of its own, in a
# run where it otherwise passes; more rarely the host's loader trips over its own check as the
# program exits after its tests passed. Only a failed test with one of those marks (no GoogleTest
# "[ RUN" line in its output; or GoogleTest's "[  PASSED  ]", no "[  FAILED  ]" and the loader's
# "Inconsistency detected by ld.so") is run once more, and each retry is named in the log; a
# test that failed with anything of its own to say fails the run, so a fault that fails one run
# in two cannot pass.
failed_log=Testing/Temporary/LastTestsFailed.log
test_log=Testing/Temporary/LastTest.log
rm -f "$failed_log"
status=0
ctest -j"${CTEST_JOBS:-4}" --output-on-failure --timeout 120 "$@" | tee "$progress" || status=$?
[ "$status" -eq 0 ] && exit 0
failed=()
if [ -f "$failed_log" ]; then mapfile -t failed < <(sed 's/^[0-9]*://' "$failed_log"); fi
# A failure that names no test (a discovery error, say) is not Wine's start-up.
[ "${#failed[@]}" -gt 0 ] || exit "$status"
# A test killed at the time-out hung, whatever it printed: that is never Wine's start-up.
if grep -q '\*\*\*Timeout' "$progress"; then exit 1; fi
# The tests of the last run that Wine ended: with no test of their own in their output, or
# with their tests passed and the loader's complaint after them.
mapfile -t silent < <(awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); ran = 0; passed = 0; failed = 0; loader = 0; next }
  /^\[ RUN / { ran = 1 }
  /^\[  PASSED  \]/ { passed = 1 }
  /^\[  FAILED  \]/ { failed = 1 }
  /^Inconsistency detected by ld\.so: / { loader = 1 }
  /^<end of output>$/ { if (name != "" && (!ran || (passed && !failed && loader))) print name; name = "" }
' "$test_log" 2>/dev/null)
retry=()
for name in "${failed[@]}"; do
  for quiet in "${silent[@]}"; do
    if [ "$name" = "$quiet" ]; then retry+=("$name"); fi
  done
done
[ "${#retry[@]}" -eq "${#failed[@]}" ] || exit 1
for name in "${retry[@]}"; do echo "retrying under Wine, ended by Wine itself: $name"; done
pattern=$(printf '%s\n' "${retry[@]}" | sed 's/[][\\.*^$+?(){}|]/\\&/g' | paste -sd'|')
ctest --output-on-failure --timeout 120 -R "^($pattern)\$" | tee -a "$progress"
