#!/usr/bin/env bash
# Runs scripts/build_qt_windows.sh against stand-ins for apt, dpkg, the compiler, cmake and rm,
# so that its resuming and its stopping on a failed step are checked in seconds: the stand-in
# apt fetches a source of two files, the stand-in cmake configures (failing over a torn cache,
# a broken build folder, half a source tree, or a missing host package), "compiles" five
# objects and installs, and any step can have the whole run killed part-way, as a time limit
# or a reboot would; every step taken is logged.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
script=${1:-$root/scripts/build_qt_windows.sh}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bin=$tmp/bin
mkdir -p "$bin"

# A stop kills the run's whole process group: the script runs in a session of its own.
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/sh
printf '6.4.2+dfsg-10'
STUB
cat >"$bin/x86_64-w64-mingw32-g++-posix" <<'STUB'
#!/bin/sh
echo 12-posix
STUB
cat >"$bin/apt-get" <<'STUB'
#!/bin/sh
case "$*" in
  *--print-uris*) exit 0 ;;
  source*)
    mkdir -p qt6-base-6.4.2+dfsg/src && echo part >qt6-base-6.4.2+dfsg/src/part1
    if [ "${FAKE_KILL_AT:-}" = fetch ]; then kill -KILL 0; fi
    echo project >qt6-base-6.4.2+dfsg/CMakeLists.txt
    echo fetch >>"$FAKE_LOG" ;;
esac
STUB
cat >"$bin/cmake" <<'STUB'
#!/bin/bash
case "$1" in
  -S)
    src=$2 build=$4
    step=configure
    [ "$(basename "$build")" = build ] || step=probe
    prefix=$(printf '%s\n' "$@" | sed -n 's/^-DCMAKE_INSTALL_PREFIX=//p')
    if [ ! -f "$src/CMakeLists.txt" ] || [ -n "${FAKE_CONFIGURE_FAIL:-}" ] ||
       grep -qs torn "$build/CMakeCache.txt" || [ -e "$build/folder-broken" ]; then
      echo "$step failed" >>"$FAKE_LOG"
      exit 1
    fi
    mkdir -p "$build/CMakeFiles"
    if [ "${FAKE_KILL_AT:-}" = configure ]; then echo torn >"$build/CMakeCache.txt"; kill -KILL 0; fi
    echo cache >"$build/CMakeCache.txt" && echo "$prefix" >"$build/prefix" && touch "$build/build.ninja"
    echo "$step" >>"$FAKE_LOG" ;;
  --build)
    for i in 1 2 3 4 5; do
      [ -f "$2/obj$i" ] && continue
      if [ "${FAKE_FAIL_AT:-}" = "$i" ]; then echo "error compiling obj$i"; exit 1; fi
      if [ "${FAKE_KILL_AT:-}" = "$i" ]; then kill -KILL 0; fi
      touch "$2/obj$i"
      echo "compile $i" >>"$FAKE_LOG"
    done ;;
  --install)
    prefix=$(cat "$2/prefix")
    mkdir -p "$prefix/lib" && touch "$prefix/lib/partial"
    if [ "${FAKE_KILL_AT:-}" = install ]; then kill -KILL 0; fi
    rm "$prefix/lib/partial" && touch "$prefix/lib/libQt6Core.a"
    echo install >>"$FAKE_LOG" ;;
esac
STUB
# The removal of the work folder stopped half-way: half its source is gone.
cat >"$bin/rm" <<'STUB'
#!/bin/sh
if [ "${FAKE_KILL_AT:-}" = cleanup ]; then
  for a in "$@"; do
    case "$a" in
      */work-*/*) ;;
      */work-*) /bin/rm -f "$a/src/CMakeLists.txt"; kill -KILL 0 ;;
    esac
  done
fi
exec /bin/rm "$@"
STUB
chmod +x "$bin"/*

passed=0
failed=0
check() {
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$3" "$2"
  fi
}
# Runs the script in a session of its own with a fresh step log; prints its exit code, or
# "stopped" when a stand-in killed it.
build() {
  : >"$FAKE_LOG"
  # The shell's own "Killed" notice of a stopped run is no output of the script.
  { env PATH="$bin:$PATH" "$@" setsid -w bash "$script" >"$tmp/out" 2>"$tmp/err"; } 2>/dev/null
  local rc=$?
  case $rc in 137 | 9) echo stopped ;; *) echo $rc ;; esac
}
steps() { tr '\n' ' ' <"$FAKE_LOG" | sed 's/ $//'; }
complete_marks() { ls "$ZORVILANE_QT_WIN_CACHE"/qt-*/.complete 2>/dev/null; }
work_folder() { ls -d "$ZORVILANE_QT_WIN_CACHE"/work-* 2>/dev/null; }
# The work folder a stopped run left, or a path inside the test's folder that holds nothing.
left_work() { work_folder || echo "$tmp/no-work-folder"; }
export FAKE_LOG=$tmp/steps

# Killed while compiling, then started again: the finished objects are not built again.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-resume
check "killed run stops" "$(build FAKE_KILL_AT=3)" stopped
check "killed run's steps" "$(steps)" "fetch configure compile 1 compile 2"
check "killed run marks nothing complete" "$(complete_marks)" ""
check "resumed run succeeds" "$(build)" 0
check "resumed run builds only what was left" "$(steps)" "configure compile 3 compile 4 compile 5 install"
prefix=$(cat "$tmp/out"); prefix=${prefix:-$tmp/no-prefix}
check "resumed run prints the prefix" "$(dirname "$prefix")" "$ZORVILANE_QT_WIN_CACHE"
check "resumed run marks the prefix complete" "$(test -f "$prefix/.complete" && echo yes)" yes
check "the work folder is gone once complete" "$(work_folder)" ""
check "a complete build is returned at once" "$(build)" 0
check "a complete build takes no step" "$(steps)" ""
check "and prints the same prefix" "$(cat "$tmp/out")" "$prefix"

# Killed while fetching: the half-unpacked source is fetched again.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-fetch
check "run killed in the fetch stops" "$(build FAKE_KILL_AT=fetch)" stopped
check "the next run fetches again and completes" "$(build)" 0
check "with every step once" "$(steps)" "fetch configure compile 1 compile 2 compile 3 compile 4 compile 5 install"

# A source whose fetch did not finish, as a removal cut short leaves it, is never built from.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-unmarked
build FAKE_KILL_AT=3 >/dev/null
rm -f "$(left_work)/src.fetched" "$(left_work)/src/CMakeLists.txt"
check "a source without its fetch mark is fetched again" "$(build)" 0
check "and the compiled objects stay" "$(steps)" "fetch configure compile 3 compile 4 compile 5 install"

# Killed while configuring, over compiled objects: the torn cache goes, the objects stay.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-configure
build FAKE_KILL_AT=3 >/dev/null
check "run killed in the configure stops" "$(build FAKE_KILL_AT=configure)" stopped
check "the next run completes" "$(build)" 0
check "configuring again without the torn cache, building only what was left" "$(steps)" \
  "configure failed configure compile 3 compile 4 compile 5 install"

# A configure that fails for a cause outside the build folder (a missing host package) keeps
# the folder with its objects; once the cause is gone the build goes on from them.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-configure-fails
build FAKE_KILL_AT=3 >/dev/null
check "a failing configure fails the run" "$(build FAKE_CONFIGURE_FAIL=1)" 1
check "it tried the folder, then without its cache, then an empty folder" "$(steps)" \
  "configure failed configure failed probe failed"
check "and says so" "$(grep -c 'configuring failed' "$tmp/err")" 1
check "the compiled objects are kept" "$(find "$(left_work)/build" -name 'obj*' 2>/dev/null | wc -l)" 2
check "the run after the cause is gone completes" "$(build)" 0
check "building only what was left" "$(steps)" "configure compile 3 compile 4 compile 5 install"

# A build folder that cannot be configured, where an empty one can, is built afresh.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-broken-folder
build FAKE_KILL_AT=3 >/dev/null
mkdir -p "$(left_work)/build" && touch "$(left_work)/build/folder-broken"
check "a broken build folder is replaced" "$(build)" 0
check "and everything is built in the new one" "$(steps)" \
  "configure failed configure failed probe configure compile 1 compile 2 compile 3 compile 4 compile 5 install"

# Killed while installing: the next run installs afresh, over nothing half-installed.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-install
check "run killed in the install stops" "$(build FAKE_KILL_AT=install)" stopped
check "a half install is not complete" "$(complete_marks)" ""
check "the next run completes" "$(build)" 0
check "by installing again" "$(steps)" "configure install"
prefix=$(cat "$tmp/out"); prefix=${prefix:-$tmp/no-prefix}
check "nothing of the half install is left" "$(ls "$prefix/lib" 2>/dev/null)" "libQt6Core.a"

# Killed while removing the work folder: the prefix was complete already; the next run returns
# it and finishes the removal.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-cleanup
check "run killed in the clean-up stops" "$(build FAKE_KILL_AT=cleanup)" stopped
check "the prefix was marked complete first" "$(complete_marks | wc -l)" 1
check "the next run succeeds" "$(build)" 0
check "without building anything" "$(steps)" ""
check "it prints the prefix" "$(dirname "$(cat "$tmp/out")")" "$ZORVILANE_QT_WIN_CACHE"
check "and the work folder is gone" "$(work_folder)" ""

# A failed compile ends the run there: no install, nothing complete; the next run goes on.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-fail
check "failed build exits with failure" "$(build FAKE_FAIL_AT=2)" 1
check "failed build stops at the failed step" "$(steps)" "fetch configure compile 1"
check "failed build marks nothing complete" "$(complete_marks)" ""
check "failed build installs nothing" "$(ls -d "$ZORVILANE_QT_WIN_CACHE"/qt-* 2>/dev/null)" ""
check "failed build says where to look" "$(grep -c 'the build failed' "$tmp/err")" 1
check "the run after a failure succeeds" "$(build)" 0
check "and builds from the failed object on" "$(steps)" "configure compile 2 compile 3 compile 4 compile 5 install"

echo "build_qt_windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
