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

source "$(dirname "$0")/apt-install-missing.sh"
install_missing "${PACKAGES[@]}"
