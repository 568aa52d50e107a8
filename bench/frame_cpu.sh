#!/usr/bin/env bash
# The cost of a frame in CPU: runs the program (the main menu it shows from start, one frame every
# 20 ms) and the bare SDL program bare_frame (the same menu picture drawn straight on its window with
# SDL alone, at the same pace; `bare_frame <data> --dump f.bmp` writes its frame, which is pixel for
# pixel the program's window) side by side, each on its own private X server, and compares the CPU
# time each process takes over the same stretch of time, read from /proc/<pid>/stat (user +
# system, all threads). Each server picks a free display number itself and reports it
# (-displayfd), so servers started together never race for one.
#
# Usage: bench/frame_cpu.sh [build folder] [seconds]
#   build folder: a Release build with the targets q5 and bare_frame (default build/release)
#   seconds: how long each is measured after a 3 s start (default 20)
set -euo pipefail
BENCH_NAME=frame_cpu
source "$(dirname "$0")/xvfb_pair.sh"

if [[ "${1:-}" == "--measure" ]]; then
  # Inner part, with DISPLAY set: starts the command, waits for it to settle, measures, stops it.
  seconds="$2"
  out="$3"
  shift 3
  "$@" >/dev/null 2>&1 &
  pid=$!
  ticks() {
    # Fields 14 and 15 of /proc/<pid>/stat, counted after the command name's closing parenthesis.
    local stat
    stat="$(cat "/proc/$pid/stat")"
    stat="${stat##*) }"
    set -- $stat
    echo $(( ${12} + ${13} ))
  }
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "failed: the program ended before it was measured" >"$out"
    exit 1
  fi
  t0="$(ticks)"
  s0="$(date +%s.%N)"
  sleep "$seconds"
  t1="$(ticks)"
  s1="$(date +%s.%N)"
  hz="$(getconf CLK_TCK)"
  awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "%.1f\n", 100 * t / hz / (s1 - s0) }' >"$out"
  stop_measured "$pid"
  exit 0
fi

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/release}" && pwd)"
SECONDS_RUN="${2:-20}"
PROGRAM="$BUILD/app/q5"
BARE="$BUILD/bench/bare_frame"
for f in "$PROGRAM" "$BARE"; do
  [[ -x "$f" ]] || { echo "frame_cpu: $f is missing (build the targets q5 and bare_frame)" >&2; exit 1; }
done

WORK="$(mktemp -d)"
trap stop_servers EXIT
# The program runs in a copy of the game folder, so that nothing it writes lands in the tree.
cp -r "$ROOT/data" "$WORK/data"
SELF="$ROOT/bench/frame_cpu.sh"


start_server program
program_display=":$DISPLAY_NUMBER"
start_server bare
bare_display=":$DISPLAY_NUMBER"
start_server bare-software
bare_software_display=":$DISPLAY_NUMBER"

(cd "$WORK/data" && DISPLAY="$program_display" "$SELF" --measure "$SECONDS_RUN" "$WORK/program" "$PROGRAM") &
program_job=$!
(DISPLAY="$bare_display" "$SELF" --measure "$SECONDS_RUN" "$WORK/bare" "$BARE" "$ROOT/data") &
bare_job=$!
# The bare program once more on SDL's software renderer, the renderer the program draws with
# where OpenGL is only a software rasteriser (as on Xvfb).
(SDL_RENDER_DRIVER=software DISPLAY="$bare_software_display" "$SELF" --measure "$SECONDS_RUN" "$WORK/bare-software" \
  "$BARE" "$ROOT/data") &
bare_software_job=$!
wait "$program_job" || true
wait "$bare_job" || true
wait "$bare_software_job" || true

result() { cat "$WORK/$1" 2>/dev/null || echo failed; }
ratio() {
  if [[ "$1" =~ ^[0-9.]+$ && "$2" =~ ^[0-9.]+$ ]]; then
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'
  else
    printf -- "-"
  fi
}
program_cpu="$(result program)"
bare_cpu="$(result bare)"
bare_software_cpu="$(result bare-software)"
echo "program (q5, main menu):                  ${program_cpu} % of a core"
echo "bare SDL (bare_frame, renderer it picks): ${bare_cpu} % of a core  ratio $(ratio "$program_cpu" "$bare_cpu")"
echo "bare SDL on SDL's software renderer:      ${bare_software_cpu} % of a core  ratio $(ratio "$program_cpu" "$bare_software_cpu")"
