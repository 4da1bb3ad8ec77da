#!/usr/bin/env bash
# Installs the Debian packages of the optional benchmark peers: Ceres (and the
# Eigen it is built on) for bench/CeresBundleBench.cpp, colmap for
# bench/colmap_bundle_reference.py. Neither the build nor the tests need them
# (bench/CMakeLists.txt builds the Ceres benchmark only when Ceres is found),
# so ./test.sh does not call this script: run it by hand before timing the
# peers. Quick when everything is present: apt-get runs only for what is
# missing.
set -euo pipefail

PACKAGES=(
  # the whole-solve benchmark's Ceres bundle adjuster
  libceres-dev libeigen3-dev
  # the whole-solve benchmark's colmap bundle adjuster
  colmap
  # the colmap reference script reads and writes its text model with numpy
  python3 python3-numpy
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
