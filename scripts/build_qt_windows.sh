#!/usr/bin/env bash
# Builds a static Qt (Core, Gui, Widgets, Test and the Windows platform plugin) for 64-bit
# Windows with MinGW-w64, from Debian's own source package of the very Qt the host has, and
# installs it into a cache folder outside the clone. The folder is keyed by Qt's package
# version, the options below, the compiler and the toolchain file, so a later run with the
# same key reuses it; a cold build takes about 20 minutes on 8 cores and over an hour on 2.
# Prints the install prefix on standard output; the build's own output goes to a log.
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
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work-$key
log=$cache/build-$key.log
mkdir -p "$work"
echo "qt-windows: building Qt $version for Windows into $prefix (log: $log)" >&2
start=$(date +%s)
{
  # The source comes through apt, which checks it against the archive's signed index. The
  # archive's deb-src entry is added next to the machine's own deb entries when missing.
  if [ ! -d "$work/src" ]; then
    if ! apt-get source --print-uris "qt6-base=$version" >/dev/null 2>&1; then
      sources=/etc/apt/sources.list.d/debian.sources
      [ -f "$sources" ] || { echo "qt-windows: no $sources to take the archive from" >&2; exit 1; }
      sed 's/^Types: deb$/Types: deb-src/' "$sources" >/etc/apt/sources.list.d/zorvilane-deb-src.sources
      apt-get update -qq
    fi
    rm -rf "$work/fetch"
    mkdir -p "$work/fetch"
    (cd "$work/fetch" && apt-get source -qq "qt6-base=$version")
    mv "$work/fetch/qt6-base-$upstream"* "$work/src"
    rm -rf "$work/fetch"
  fi
  rm -rf "$work/build" "$prefix"
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}"
  cmake --build "$work/build" -j"$jobs"
  cmake --install "$work/build"
} >"$log" 2>&1 || { echo "qt-windows: the build failed; see $log" >&2; tail -20 "$log" >&2; exit 1; }
rm -rf "$work"
echo "$(( $(date +%s) - start )) s on $jobs jobs" >"$prefix/.complete"
echo "qt-windows: built in $(( $(date +%s) - start )) s" >&2
echo "$prefix"
