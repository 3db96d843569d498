#!/usr/bin/env bash
# Installs what is missing, builds Zorvilane (Release) and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target zorvilane
exec build/zorvilane "$@"
