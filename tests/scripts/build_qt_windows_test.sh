#!/usr/bin/env bash
# Runs scripts/build_qt_windows.sh against stand-ins for apt, dpkg, the compiler and cmake, so
# that its resuming and its stopping on a failed step are checked in seconds: the stand-in
# cmake "compiles" five objects, can fail on one or have the script killed on one, and logs
# every step it takes.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
script=${1:-$root/scripts/build_qt_windows.sh}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bin=$tmp/bin
mkdir -p "$bin"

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
  source*) mkdir -p qt6-base-6.4.2+dfsg/src && echo fetch >>"$FAKE_LOG" ;;
esac
STUB
cat >"$bin/cmake" <<'STUB'
#!/bin/bash
case "$1" in
  -S)
    build=$4
    prefix=$(printf '%s\n' "$@" | sed -n 's/^-DCMAKE_INSTALL_PREFIX=//p')
    mkdir -p "$build" && echo "$prefix" >"$build/prefix" && touch "$build/build.ninja"
    echo configure >>"$FAKE_LOG" ;;
  --build)
    for i in 1 2 3 4 5; do
      [ -f "$2/obj$i" ] && continue
      if [ "${FAKE_FAIL_AT:-}" = "$i" ]; then echo "error compiling obj$i"; exit 1; fi
      # A time limit ends the whole run while an object is being compiled.
      if [ "${FAKE_KILL_AT:-}" = "$i" ]; then kill -KILL "$PPID"; exit 1; fi
      touch "$2/obj$i"
      echo "compile $i" >>"$FAKE_LOG"
    done ;;
  --install)
    prefix=$(cat "$2/prefix")
    mkdir -p "$prefix/lib" && touch "$prefix/lib/libQt6Core.a"
    echo install >>"$FAKE_LOG" ;;
esac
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
# Runs the script with a fresh step log; prints its exit code.
build() {
  : >"$FAKE_LOG"
  env PATH="$bin:$PATH" "$@" bash "$script" >"$tmp/out" 2>"$tmp/err"
  echo $?
}
steps() { tr '\n' ' ' <"$FAKE_LOG" | sed 's/ $//'; }
export FAKE_LOG=$tmp/steps

# Killed part-way, then started again: the finished objects are not built again.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-resume
check "killed run exits with failure" "$(build FAKE_KILL_AT=3)" 137
check "killed run's steps" "$(steps)" "fetch configure compile 1 compile 2"
check "killed run marks nothing complete" "$(ls "$ZORVILANE_QT_WIN_CACHE"/qt-*/.complete 2>/dev/null)" ""
check "resumed run succeeds" "$(build)" 0
check "resumed run builds only what was left" "$(steps)" "configure compile 3 compile 4 compile 5 install"
prefix=$(cat "$tmp/out")
check "resumed run prints the prefix" "$(dirname "$prefix")" "$ZORVILANE_QT_WIN_CACHE"
check "resumed run marks the prefix complete" "$(test -f "$prefix/.complete" && echo yes)" yes
check "the work folder is gone once complete" "$(ls -d "$ZORVILANE_QT_WIN_CACHE"/work-* 2>/dev/null)" ""
check "a complete build is returned at once" "$(build)" 0
check "a complete build takes no step" "$(steps)" ""
check "and prints the same prefix" "$(cat "$tmp/out")" "$prefix"

# A failed compile ends the run there: no install, nothing complete; the next run goes on.
export ZORVILANE_QT_WIN_CACHE=$tmp/cache-fail
check "failed build exits with failure" "$(build FAKE_FAIL_AT=2)" 1
check "failed build stops at the failed step" "$(steps)" "fetch configure compile 1"
check "failed build marks nothing complete" "$(ls "$ZORVILANE_QT_WIN_CACHE"/qt-*/.complete 2>/dev/null)" ""
check "failed build installs nothing" "$(ls -d "$ZORVILANE_QT_WIN_CACHE"/qt-* 2>/dev/null)" ""
check "failed build says where to look" "$(grep -c 'the build failed' "$tmp/err")" 1
check "the run after a failure succeeds" "$(build)" 0
check "and builds from the failed object on" "$(steps)" "configure compile 2 compile 3 compile 4 compile 5 install"

echo "build_qt_windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
