#!/usr/bin/env bash
# Builds a static Qt (Core, Gui, Widgets, Test and the Windows platform plugin) for 64-bit
# Windows with MinGW-w64, from Debian's own source package of the very Qt the host has, and
# installs it into a cache folder outside the clone. The folder is keyed by Qt's package
# version, the options below, the compiler and the toolchain file, so a later run with the
# same key reuses it. A cold build takes about 20 minutes on 8 cores and 70 minutes or more on
# 2. A run may be stopped at any moment (a time limit, a reboot): the next run with the same
# key finishes what it left, whatever step that was. A fetch counts only once its mark is
# written, a configure that fails keeps the compiled objects unless the build folder itself
# is at fault, Ninja rebuilds only what is not finished, and the prefix is marked complete
# before the work folder is removed, so that removal can be cut short harmlessly.
# Prints the install prefix on standard output; the build's own output goes to a log. Only a
# build that compiled and installed completely is marked complete and returned.
# Needs: qt6-base-dev (the host tools), dpkg-dev (apt-get source), the MinGW compiler.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
cache=${ZORVILANE_QT_WIN_CACHE:-/var/cache/zorvilane/qt-windows}
toolchain=$root/cmake/mingw-w64-x86_64.cmake

version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
upstream=${version%%+*}
options=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_icu=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF
)
key=$( { echo "$version"; printf '%s\n' "${options[@]}"; x86_64-w64-mingw32-g++-posix -dumpfullversion;
         sha256sum <"$toolchain"; } | sha256sum | cut -c1-12)
prefix=$cache/qt-$upstream-$key
mkdir -p "$cache"

# One build at a time per key: a second run (another clone's tests) waits for the first and
# then finds its result, instead of building into the same folders beside it.
exec 9>"$cache/lock-$key"
if ! flock -n 9; then
  echo "qt-windows: another run is building this Qt; waiting for it" >&2
  flock 9
fi
work=$cache/work-$key
log=$cache/build-$key.log
# The source counts as fetched only while this mark stands: it is written after the source is
# in place and removed before the source is touched again.
fetched=$work/src.fetched

# Removes the work folder, its mark first: a removal cut short leaves no source that looks
# fetched. Only once the prefix is marked complete, so a failure here only costs disk space.
clear_work() {
  { rm -f "$fetched" && rm -rf "$work"; } || echo "qt-windows: could not remove $work" >&2
}

if [ -f "$prefix/.complete" ]; then
  # A run stopped while it cleared its work folder: the next one finishes that.
  if [ -e "$work" ]; then clear_work; fi
  echo "$prefix"
  exit 0
fi

mkdir -p "$work"
if [ -f "$work/build/build.ninja" ]; then
  echo "qt-windows: resuming the build of Qt $version for Windows into $prefix (log: $log)" >&2
else
  echo "qt-windows: building Qt $version for Windows into $prefix (log: $log)" >&2
fi
echo "=== $(date -u '+%F %T') start on $jobs jobs" >>"$log"
start=$(date +%s)

# Each step's output goes to the log; the first step that fails ends the run there, so a
# failed compile never reaches the install or the completion mark.
fail() {
  echo "qt-windows: $1 failed; see $log" >&2
  tail -20 "$log" >&2
  exit 1
}
run() {
  local what=$1
  shift
  "$@" >>"$log" 2>&1 || fail "$what"
}

# The source comes through apt, which checks it against the archive's signed index. The
# archive's deb-src entry is added next to the machine's own deb entries when missing. It is
# unpacked beside the work folder's source, moved in whole, and then marked fetched.
# Called where bash ignores `set -e`, so each command says itself whether to go on.
fetch_source() {
  if ! apt-get source --print-uris "qt6-base=$version" >/dev/null 2>&1; then
    local sources=/etc/apt/sources.list.d/debian.sources
    [ -f "$sources" ] || { echo "qt-windows: no $sources to take the archive from"; return 1; }
    sed 's/^Types: deb$/Types: deb-src/' "$sources" >/etc/apt/sources.list.d/zorvilane-deb-src.sources &&
      apt-get update -qq || return 1
  fi
  rm -f "$fetched" && rm -rf "$work/src" "$work/fetch" && mkdir -p "$work/fetch" &&
    (cd "$work/fetch" && apt-get source -qq "qt6-base=$version") &&
    mv "$work/fetch/qt6-base-$upstream"* "$work/src" &&
    touch "$fetched" &&
    rm -rf "$work/fetch"
}
if [ ! -f "$fetched" ]; then
  [ -e "$work/src" ] && echo "qt-windows: the source's fetch did not finish; fetching it again" >&2
  run "fetching the source" fetch_source
fi

configure_in() {
  cmake -S "$work/src" -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}"
}
# A configure that fails keeps what was compiled unless the build folder itself is at fault.
# One cut short can leave a cache it cannot go on from: that cache alone goes first, and the
# objects stay. When that does not help, a configure into an empty folder tells the build
# folder's fault (it succeeds) from one of the machine, such as a missing package or a full
# disk (it fails too, and the build folder is kept for the run after the cause is gone).
configure() {
  configure_in "$work/build" >>"$log" 2>&1 && return 0
  [ -d "$work/build" ] || fail "configuring"
  echo "qt-windows: configuring over the earlier build folder failed; configuring it again without its cache" >&2
  rm -rf "$work/build/CMakeCache.txt" "$work/build/CMakeFiles"
  configure_in "$work/build" >>"$log" 2>&1 && return 0
  rm -rf "$work/probe"
  if ! configure_in "$work/probe" >>"$log" 2>&1; then
    rm -rf "$work/probe"
    fail "configuring"
  fi
  rm -rf "$work/probe"
  echo "qt-windows: the earlier build folder cannot be configured; building afresh" >&2
  rm -rf "$work/build"
  run "configuring" configure_in "$work/build"
}
configure
run "the build" cmake --build "$work/build" -j"$jobs"
rm -rf "$prefix"
run "the install" cmake --install "$work/build"
# The mark goes in under its own name at once, so an empty or torn one never counts.
echo "$(( $(date +%s) - start )) s on $jobs jobs" >"$prefix/.complete.new"
mv "$prefix/.complete.new" "$prefix/.complete"
clear_work
echo "qt-windows: built in $(( $(date +%s) - start )) s" >&2
echo "$prefix"
