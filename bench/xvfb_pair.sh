# Sourced by bench/frame_cpu.sh and bench/peak_memory.sh, which run the program and bare_frame side
# by side, each on its own private X server. The sourcing script sets BENCH_NAME (for messages) and
# WORK (its scratch folder, removed at exit).

SERVERS=()
stop_servers() {
  for pid in "${SERVERS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${SERVERS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}

# Starts an Xvfb server on a display number of its own choosing (-displayfd, so servers started
# together never race for one); sets DISPLAY_NUMBER.
start_server() {
  local fifo="$WORK/display-$1"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  SERVERS+=("$!")
  read -r DISPLAY_NUMBER <"$fifo" || { echo "$BENCH_NAME: Xvfb did not start" >&2; exit 1; }
}

# Stops a measured process: SDL turns SIGTERM into a quit request; whatever is still running 5 s
# later is killed.
stop_measured() {
  local pid="$1"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
