#!/usr/bin/env bash
# Installs Blender, the optional peer of the end-to-end tracking and solve
# comparison (bench/blender/run_comparison.sh): it renders the test clip and
# runs its own tracker and solver on it. Quick when it is present: apt-get
# runs only when a package is missing.
set -euo pipefail

PACKAGES=(blender python3-numpy)

source "$(dirname "$0")/apt-install-missing.sh"
install_missing "${PACKAGES[@]}"
