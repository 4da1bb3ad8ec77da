#!/usr/bin/env bash
# The end-to-end comparison with Blender (see README.md here):
#   run_comparison.sh [build dir] [work dir]
# build dir defaults to the source tree's build/ (EndToEndSolve built in it),
# work dir to $TMPDIR/kv-blender (else /tmp/kv-blender). The clip is
# rendered once into <work dir>/frames and reused while it is there; remove
# that folder to render again. KV_E2E_FRAMES and KV_E2E_SAMPLES set the
# frame and sample counts of a new render (80, 16).
# Blender: scripts/install-blender-peer.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
work=${2:-${TMPDIR:-/tmp}/kv-blender}
frames=${KV_E2E_FRAMES:-80}
samples=${KV_E2E_SAMPLES:-16}
python=/usr/bin/python3   # Debian's, with python3-numpy

solver="$build/bench/EndToEndSolve"
if [ ! -x "$solver" ]; then
  echo "no $solver: build it first (ninja -C $build EndToEndSolve)" >&2
  exit 1
fi
command -v blender >/dev/null || { echo "no blender: run scripts/install-blender-peer.sh" >&2; exit 1; }

# Blender runs headless; without a display it may still want one.
run_blender() {
  if blender -b --python-expr "" >/dev/null 2>&1; then
    blender -b "$@"
  else
    xvfb-run -a blender -b "$@"
  fi
}

mkdir -p "$work"
if [ ! -f "$work/frames/truth.json" ]; then
  echo "rendering $frames frames at $samples samples into $work/frames"
  rm -rf "$work/frames.partial"
  run_blender --python "$here/render_scene.py" -- "$work/frames.partial" "$frames" "$samples" \
    > "$work/render.log" 2>&1 || { echo "render failed: see $work/render.log" >&2; exit 1; }
  grep '^rendered' "$work/render.log" || true
  mv "$work/frames.partial" "$work/frames"
fi
truth="$work/frames/truth.json"
focal=$("$python" -c 'import json, sys; print(repr(float(json.load(open(sys.argv[1]))["focal_px"])))' "$truth")

echo "ours: auto-track at the defaults, solve with the focal length known ($focal px)"
"$solver" "$work/frames" "$focal" "$work/ours.txt" > "$work/ours.log" 2>&1 ||
  { echo "EndToEndSolve failed: see $work/ours.log" >&2; exit 1; }
grep -E '^(frames|focal|wall)' "$work/ours.log"

echo "Blender: detect, track forwards, solve; then cleaned and solved again"
run_blender --python "$here/blender_track_solve.py" -- "$work/frames" "$work/blender" "$truth" \
  > "$work/blender.log" 2>&1 || { echo "Blender's run failed: see $work/blender.log" >&2; exit 1; }
grep -E '^(tracking|defaults|cleaned)' "$work/blender.log"

echo
"$python" "$here/compare.py" "$truth" "$work/ours.txt" "$work/blender/blender_defaults.txt" \
  "$work/blender/blender_cleaned.txt" | tee "$work/table.txt"
