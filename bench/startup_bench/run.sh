#!/usr/bin/env bash
# Start-up with a PDF, ours beside qpdfview in one run: the seconds from the start of the process
# until its window is mapped, and its peak resident memory (VmHWM) a few seconds later, once the
# document is open. Both start with the 117-page GeoTopo file of the test data, on one Xvfb
# display without a window manager, each with an empty HOME of its own, in turns, on one private
# session bus with an unlocked Secret Service (gnome-keyring), as on a desktop: without a bus, a
# program that asks for one has D-Bus start one for it first.
#
#   bench/startup_bench/run.sh [build dir (default build/dev)] [runs (default 7)] [settle seconds (default 3)]
#
# Prints each side's median time and largest peak, and ours / qpdfview beside the goals. qpdfview
# is installed from Debian when it is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/dev}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
runs="${2:-7}"
settle="${3:-3}"
pdf="$root/../shared/testdata/pdf/valid/pypdf-009-GeoTopo-komprimiert.pdf"
program="$build/bundle/velmorinpdf"
[ -x "$program" ] || { echo "no program at $program: build it first (cmake --build --preset dev)" >&2; exit 1; }
[ -f "$pdf" ] || { echo "missing test file $pdf" >&2; exit 1; }

if ! command -v qpdfview >/dev/null 2>&1; then
  echo "installing qpdfview"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qpdfview >/dev/null
fi

if [ -z "${VELMORIN_BENCH_BUS:-}" ]; then
  work="$(mktemp -d)"
  xvfb=""
  cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
  trap cleanup EXIT
  cc -O2 -o "$work/window_timer" "$here/window_timer.c" -lX11
  exec 5> "$work/display"
  Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
else
  work=$VELMORIN_BENCH_WORK
fi
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR

if [ -z "${VELMORIN_BENCH_BUS:-}" ]; then
  # The rest of the script once more, on a session bus of its own that ends with it.
  rc=0
  VELMORIN_BENCH_BUS=1 VELMORIN_BENCH_WORK="$work" env -u DBUS_SESSION_BUS_ADDRESS dbus-run-session -- \
    bash "$0" "$build" "$runs" "$settle" || rc=$?
  exit "$rc"
fi
echo -n bench-password | gnome-keyring-daemon --unlock --components=secrets > /dev/null

# start SIDE: "seconds KiB" of one start in a fresh HOME.
start() {
  local home="$work/home-$1"
  rm -rf "$home"; mkdir -p "$home/Documents" "$home/run"; chmod 700 "$home/run"
  case $1 in
    ours) HOME=$home XDG_RUNTIME_DIR=$home/run "$work/window_timer" "$settle" "$program" "$pdf" ;;
    qpdfview) HOME=$home XDG_RUNTIME_DIR=$home/run "$work/window_timer" "$settle" qpdfview "$pdf" ;;
  esac 2> "$work/$1.err" || { cat "$work/$1.err" >&2; return 1; }
}

# One start of each first, not counted: both find their libraries in the page cache then.
start ours > /dev/null
start qpdfview > /dev/null
for ((i = 0; i < runs; i++)); do
  start ours >> "$work/ours"
  start qpdfview >> "$work/qpdfview"
done

summary() { # FILE -> "median_seconds largest_KiB"
  sort -n "$1" | awk '{t[NR] = $1; if ($2 > m) m = $2} END {print t[int((NR + 1) / 2)], m}'
}
read -r ot om <<< "$(summary "$work/ours")"
read -r tt tm <<< "$(summary "$work/qpdfview")"
echo "start-up with $(basename "$pdf") (117 pages), $runs runs each in turns, median time, largest peak ${settle} s after the window is mapped"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
awk -v ot="$ot" -v om="$om" -v tt="$tt" -v tm="$tm" 'BEGIN {
  printf "%-10s %7.3f s to the window  peak %7d KiB\n", "ours", ot, om
  printf "%-10s %7.3f s to the window  peak %7d KiB\n", "qpdfview", tt, tm
  printf "ours / qpdfview: time %.3f (goal <= 0.7) %s, memory %.3f (goal <= 0.72) %s\n",
    ot / tt, (ot / tt <= 0.7 ? "met" : "NOT met"), om / tm, (om / tm <= 0.72 ? "met" : "NOT met")
}'
