#!/usr/bin/env bash
# Installs what is missing, checks the library layering, builds everything
# (tests and benchmarks too) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

# A library reaching above its layer fails here, with its message, before the long build.
python3 scripts/check_layers.py

BUILD_DIR="${KV_BUILD_DIR:-build}"
JOBS="$(nproc)"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KV_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j"$JOBS"

# Widget tests draw on the offscreen platform; GL tests set the xcb platform
# themselves and draw on the X server that xvfb-run starts for the whole run.
export QT_QPA_PLATFORM=offscreen
# Qt wants a private run-time folder; never share the machine's /tmp one.
XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1920x1200x24 +extension GLX" \
  ctest --output-on-failure --timeout 600 -j"$JOBS" "$@"
