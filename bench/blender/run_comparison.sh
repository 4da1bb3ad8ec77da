#!/usr/bin/env bash
# The end-to-end comparison with Blender (see README.md here):
#   run_comparison.sh [build dir] [work dir]
# build dir defaults to the source tree's build/ (EndToEndSolve built in it),
# work dir to $TMPDIR/kv-blender (else /tmp/kv-blender). The clip is
# rendered once into <work dir>/frames and reused while it is there; remove
# that folder to render again. KV_E2E_FRAMES and KV_E2E_SAMPLES set the
# frame and sample counts of a new render (80, 16), KV_E2E_RUNS how many
# times each side runs (3): the table takes each variant's fastest run (the
# tracks and solves do not change between runs, only the time does, with
# the machine's load).
# Blender: scripts/install-blender-peer.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
work=${2:-${TMPDIR:-/tmp}/kv-blender}
frames=${KV_E2E_FRAMES:-80}
samples=${KV_E2E_SAMPLES:-16}
runs=${KV_E2E_RUNS:-3}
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

# The result file of the fastest run among those given.
fastest() {
  "$python" - "$@" <<'PY'
import sys
def wall(path):
    for line in open(path, encoding="utf-8"):
        if line.startswith("# wall_s "):
            return float(line.split()[2])
    return float("inf")
print(min(sys.argv[1:], key=wall))
PY
}

ours=()
defaults=()
cleaned=()
for run in $(seq 1 "$runs"); do
  echo "run $run of $runs"
  echo "ours: auto-track at the defaults, solve with the focal length known ($focal px)"
  "$solver" "$work/frames" "$focal" "$work/ours.$run.txt" > "$work/ours.$run.log" 2>&1 ||
    { echo "EndToEndSolve failed: see $work/ours.$run.log" >&2; exit 1; }
  grep -E '^(frames|focal|wall)' "$work/ours.$run.log"
  ours+=("$work/ours.$run.txt")

  echo "Blender: detect, track forwards, solve; then cleaned and solved again"
  run_blender --python "$here/blender_track_solve.py" -- "$work/frames" "$work/blender.$run" "$truth" \
    > "$work/blender.$run.log" 2>&1 || { echo "Blender's run failed: see $work/blender.$run.log" >&2; exit 1; }
  grep -E '^(tracking|defaults|cleaned)' "$work/blender.$run.log"
  defaults+=("$work/blender.$run/blender_defaults.txt")
  cleaned+=("$work/blender.$run/blender_cleaned.txt")
done

echo
"$python" "$here/compare.py" "$truth" "$(fastest "${ours[@]}")" "$(fastest "${defaults[@]}")" \
  "$(fastest "${cleaned[@]}")" | tee "$work/table.txt"
