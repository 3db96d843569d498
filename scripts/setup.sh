#!/usr/bin/env bash
# Installs the Debian packages Zorvilane needs to build, test and benchmark.
# Idempotent: asks apt only for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev
  libtbb-dev nlohmann-json3-dev libcurl4-openssl-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-core fonts-noto-cjk fonts-noto-cjk-extra fonts-noto-color-emoji fonts-material-design-icons-iconfont
  openssl ca-certificates xdg-utils
  gdu
)

# --- Unicode tables ---
# The build turns Unicode's own data (which characters draw as nothing, the sequences that give
# them a job, the Alphabetic property) into tables with a script of its own.
PACKAGES+=(unicode-data python3)

# --- toolkit texts ---
# Qt's own translations: its file dialogs and standard buttons speak the UI language.
PACKAGES+=(qt6-translations-l10n)

# --- HTML report tests ---
# A generated report is opened in headless Chromium to check that it renders offline.
PACKAGES+=(chromium)

# --- analysis client tests ---
# The in-process TLS test server of tests/ai_analyzer links OpenSSL's library.
PACKAGES+=(libssl-dev)
# Under Wine the Windows build's HTTPS exchange tests use Wine's TLS, which loads the host's
# GnuTLS: only a recommendation of Wine's packages.
PACKAGES+=(libgnutls30)

# --- mount-safety tests ---
# A btrfs image (loop-mounted in a private mount namespace) shows that a subvolume, with a
# device of its own but no mount, is walked like any folder.
PACKAGES+=(btrfs-progs)

# --- Windows build ---
# scripts/windows_tests.sh cross-builds the core with MinGW-w64 (GoogleTest from its sources)
# and runs its tests under Wine.
PACKAGES+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 googletest)
# The window's Windows build links a static Qt that scripts/build_qt_windows.sh builds from
# Debian's source package of the host's Qt: apt-get source unpacks it with dpkg-source
# (dpkg-dev, which brings xz-utils and patch), Qt's build runs its header script with perl,
# and its code generators are the host's (qt6-base-dev, above).
PACKAGES+=(dpkg-dev perl)
# Under Wine the window draws emoji with an outline face from the host: Windows' font engines
# cannot draw the colour-bitmap emoji face above.
PACKAGES+=(fonts-symbola)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=sudo
  else
    echo "setup: these packages are missing and installing them needs root:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
