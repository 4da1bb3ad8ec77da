#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Quick when everything is present: apt-get runs only for what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build ccache g++ pkg-config
  # libraries
  qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev
  libopenexr-dev libtiff-dev libjpeg-dev libexif-dev liblapacke-dev libopenblas-dev
  libcminpack-dev libassimp-dev libnlopt-dev libaudiofile-dev
  # test tools
  xvfb xauth libgl1-mesa-dri openimageio-tools python3 python3-pyopencolorio locales
  # the sound-file tests make their WAVE and AIFF files with sox
  sox
  # tracking reference transcriptions and their benchmark's peer
  python3-numpy python3-opencv
  # the triangulation test's reference and its benchmark's peer
  python3-scipy
  # optional, for coverage-guided fuzzing by hand (fuzz/README.md): clang libclang-rt-14-dev
  # optional, for the OpenCV references run by hand (bench/opencv_*_reference.py and
  # src/geometry/tests/fundamental_matrix_reference.py, which writes a checked-in table): python3-opencv
)

source "$(dirname "$0")/apt-install-missing.sh"
install_missing "${PACKAGES[@]}"

# The tests check that files are written the same under a locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
fi
