#!/usr/bin/env bash
# The peak memory of the program against the plain SDL program: runs the program (the main menu it
# shows from start) and bare_frame (the same menu picture drawn with SDL alone on SDL's software
# renderer) side by side, each on its own private X server, for the same time, and reads each
# process's peak resident size (VmHWM of /proc/<pid>/status) just before stopping it. Repeated,
# the two started together each time; prints each run and the medians.
#
# Usage: bench/peak_memory.sh [build folder] [seconds] [runs]
#   build folder: a Release build with the targets q5 and bare_frame (default build/release)
#   seconds: how long each runs (default 6); runs: repetitions (default 5)
set -euo pipefail
BENCH_NAME=peak_memory
source "$(dirname "$0")/xvfb_pair.sh"

if [[ "${1:-}" == "--measure" ]]; then
  seconds="$2"
  out="$3"
  shift 3
  "$@" >/dev/null 2>&1 &
  pid=$!
  sleep "$seconds"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "failed" >"$out"
    exit 1
  fi
  awk '/^VmHWM:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$pid/status" >"$out"
  stop_measured "$pid"
  exit 0
fi

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/release}" && pwd)"
SECONDS_RUN="${2:-6}"
RUNS="${3:-5}"
PROGRAM="$BUILD/app/q5"
BARE="$BUILD/bench/bare_frame"
for f in "$PROGRAM" "$BARE"; do
  [[ -x "$f" ]] || { echo "peak_memory: $f is missing (build the targets q5 and bare_frame)" >&2; exit 1; }
done

WORK="$(mktemp -d)"
trap stop_servers EXIT
SELF="$ROOT/bench/peak_memory.sh"

start_server program
program_display=":$DISPLAY_NUMBER"
start_server bare
bare_display=":$DISPLAY_NUMBER"

programs=()
bares=()
for run in $(seq 1 "$RUNS"); do
  # A fresh copy of the game folder without saves and an empty player folder each run: every run
  # starts as a new player, and nothing the last run wrote is read.
  rm -rf "$WORK/data" "$WORK/home"
  cp -r "$ROOT/data" "$WORK/data"
  rm -rf "$WORK/data/saves"
  mkdir "$WORK/home"
  (cd "$WORK/data" && XDG_DATA_HOME="$WORK/home" DISPLAY="$program_display" "$SELF" --measure "$SECONDS_RUN" \
    "$WORK/program" "$PROGRAM") &
  program_job=$!
  (SDL_RENDER_DRIVER=software DISPLAY="$bare_display" "$SELF" --measure "$SECONDS_RUN" "$WORK/bare" "$BARE" \
    "$ROOT/data") &
  bare_job=$!
  wait "$program_job" || true
  wait "$bare_job" || true
  p="$(cat "$WORK/program")"
  b="$(cat "$WORK/bare")"
  echo "run $run: program ${p} MiB, plain SDL ${b} MiB"
  programs+=("$p")
  bares+=("$b")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
pm="$(median "${programs[@]}")"
bm="$(median "${bares[@]}")"
echo "median peak: program ${pm} MiB, plain SDL ${bm} MiB, ratio $(awk -v a="$pm" -v b="$bm" 'BEGIN { printf "%.2f", a / b }')"
