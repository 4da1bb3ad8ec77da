#!/usr/bin/env bash
# Installs Blender, the optional peer of the end-to-end tracking and solve
# comparison (bench/blender/run_comparison.sh): it renders the test clip and
# runs its own tracker and solver on it. Quick when it is present: apt-get
# runs only when a package is missing.
set -euo pipefail

PACKAGES=(blender python3-numpy)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
