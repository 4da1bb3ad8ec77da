#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

BUILD_DIR="${KV_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KV_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j"$(nproc)" --target kolvane
# Run from the source tree: the installation data (formatStandards.xml, ...)
# is the repository's data/ folder unless an installation is named.
export KOLVANE_APP_DIR="${KOLVANE_APP_DIR:-$PWD/data}"
exec "$BUILD_DIR/bin/kolvane" "$@"
