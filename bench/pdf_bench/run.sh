#!/usr/bin/env bash
# Runs join, split, compress and images-to-PDF with pdf_tools_cli side by side with qpdf's command
# line (and img2pdf for images), prints time, output size and peak memory of each, each goal's
# ratio (ours / theirs; below 1 is better for us) beside the goal, and a table of join, split and
# compress over inputs of 10 to 10,000 pages made from the corpus's pages.
#
#   bench/pdf_bench/run.sh [path/to/pdf_tools_cli] [repetitions] [scale repetitions]
#
# Times are medians of the repetitions (other work on the machine makes single runs noisy), peaks
# the largest peak RSS. Our memory is the driver's peak less its peak on a no-op run (Qt and the
# libraries loaded, a one-page file counted), so that what is compared is the operation's own.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cli="${1:-$root/build/dev/bin/pdf_tools_cli}"
reps="${2:-5}"
scale_reps="${3:-1}"
data="$root/../shared/testdata"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/in"
docs="$HOME/Documents"

# The corpus: every valid PDF with pages that qpdf itself can join.
corpus=()
for f in "$data"/pdf/valid/*.pdf; do
  n=$(qpdf --show-npages "$f" 2>/dev/null || true)
  [ "${n:-0}" -ge 1 ] || continue
  rc=0; qpdf --empty --pages "$f" -- "$work/probe.pdf" 2>/dev/null || rc=$?
  [ "$rc" -eq 0 ] || [ "$rc" -eq 3 ] || continue
  corpus+=("$f")
done
corpus3=("${corpus[@]}" "${corpus[@]}" "${corpus[@]}")

# Inputs of a given number of pages, cut from the corpus joined once (qpdf shares the resources of
# a file named more than once, so they stay the size of documents that long).
joined="$work/in/corpus.pdf"
qpdf --empty --pages "${corpus[@]}" -- "$joined" 2>/dev/null || true
joined_pages=$(qpdf --show-npages "$joined")
pages_input() { # N -> path of an N-page file
  local n="$1" out="$work/in/pages-$1.pdf" args=() left="$1"
  if [ ! -f "$out" ]; then
    while ((left > 0)); do
      if ((left >= joined_pages)); then args+=("$joined" "1-z"); ((left -= joined_pages))
      else args+=("$joined" "1-$left"); left=0; fi
    done
    qpdf --empty --pages "${args[@]}" -- "$out" 2>/dev/null || true
  fi
  echo "$out"
}

images=("$data"/images/exif-*.jpg "$data/images/large-4608px-HMD_Nokia_8.3_5G.jpg"
        "$data/images/camera-canon_hdr_NO-orient6.jpg")

# measure REPS OUTDIR COMMAND...: "median_seconds largest_peak_KiB output_bytes" of the runs.
measure() {
  local n="$1" outdir="$2"; shift 2
  local times=() rss=0 size=0
  for ((i = 0; i < n; i++)); do
    rm -rf "$work/out" "$docs"; mkdir -p "$work/out"
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2> "$work/err" || { cat "$work/err" >&2; return 1; }
    read -r t m < "$work/time"
    times+=("$t"); ((m > rss)) && rss=$m
  done
  size=$(find "$outdir" -type f -name '*.pdf' -printf '%s\n' 2>/dev/null | awk '{s += $1} END {print s + 0}')
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
  echo "$median $rss $size"
}

# qpdf run once per file of a list, in one shell, so that time is their sum and peak their largest.
qpdf_each() { # OUTDIR QPDF_ARGS... -- FILES...
  local outdir="$1"; shift
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done; shift
  local i=0
  for f in "$@"; do qpdf "${args[@]}" "$f" "$outdir/c-$i.pdf" || [ $? -eq 3 ]; i=$((i + 1)); done
}
export -f qpdf_each

noop=$(measure "$reps" "$work/out" "$cli" count "$data/pdf/valid/qpdf-inherited-rotate.pdf")
read -r _ noop_peak _ <<< "$noop"

goal_lines=()
# compare LABEL OURS THEIRS: prints both and the ratios; OURS and THEIRS as measure prints them.
compare() {
  local label="$1"; read -r ot om os <<< "$2"; read -r tt tm ts <<< "$3"
  local onet=$((om - noop_peak))
  awk -v l="$label" -v ot="$ot" -v om="$om" -v on="$onet" -v os="$os" -v tt="$tt" -v tm="$tm" -v ts="$ts" 'BEGIN {
    printf "%-30s ours   %7.3f s  %11d B  peak %7d KiB (own %7d)\n", l, ot, os, om, on
    printf "%-30s qpdf   %7.3f s  %11d B  peak %7d KiB\n", "", tt, ts, tm
    printf "%-30s ratio  %7.3f    %11.3f    peak %7.3f (own / qpdf)\n\n", "", (tt > 0 ? ot / tt : 0), (ts > 0 ? os / ts : 0), (tm > 0 ? on / tm : 0)
  }'
}
goal() { # TEXT RATIO LIMIT
  goal_lines+=("$(awk -v t="$1" -v r="$2" -v g="$3" 'BEGIN { printf "  %-52s %7.3f  (goal <= %s)  %s", t, r, g, (r <= g ? "met" : "NOT met") }')")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0 ? a / b : 0) }'; }

echo "pdf_tools_cli: $cli"
echo "$reps runs each (median time, largest peak); corpus: ${#corpus[@]} files, $joined_pages pages; no-op peak $noop_peak KiB"
echo

for set in 1 3; do
  if [ "$set" = 1 ]; then list=("${corpus[@]}"); else list=("${corpus3[@]}"); fi
  ours=$(measure "$reps" "$docs" "$cli" merge "${list[@]}")
  theirs=$(measure "$reps" "$work/out" qpdf --empty --pages "${list[@]}" -- "$work/out/m.pdf")
  compare "join corpus x$set" "$ours" "$theirs"
  read -r ot om _ <<< "$ours"; read -r tt tm _ <<< "$theirs"
  goal "join, corpus x$set: time" "$(ratio "$ot" "$tt")" 0.8
  goal "join, corpus x$set: own peak memory" "$(ratio $((om - noop_peak)) "$tm")" 1.0
done

split_input=$(pages_input 400)
for n in 1 10; do
  ours=$(measure "$reps" "$docs" "$cli" split "$split_input" "$n")
  theirs=$(measure "$reps" "$work/out" qpdf --split-pages="$n" "$split_input" "$work/out/p-%d.pdf")
  compare "split 400 pages into $n-page files" "$ours" "$theirs"
  read -r ot om _ <<< "$ours"; read -r tt tm _ <<< "$theirs"
  goal "split 400 pages, $n-page files: time" "$(ratio "$ot" "$tt")" "$([ "$n" = 1 ] && echo 1.0 || echo 0.83)"
  goal "split 400 pages, $n-page files: own peak memory" "$(ratio $((om - noop_peak)) "$tm")" 1.0
done

# Compress: the whole corpus, ours in one process, qpdf's best lossless settings once per file.
best=(--object-streams=generate --compression-level=9 --recompress-flate)
ours=$(measure "$reps" "$docs" "$cli" compress "${corpus[@]}")
theirs=$(measure "$reps" "$work/out" bash -c 'qpdf_each "$@"' _ "$work/out" "${best[@]}" -- "${corpus[@]}")
compare "compress corpus" "$ours" "$theirs"
read -r ot om os <<< "$ours"; read -r tt tm ts <<< "$theirs"
goal "compress, corpus: size" "$(ratio "$os" "$ts")" 0.97
goal "compress, corpus: time" "$(ratio "$ot" "$tt")" 1.5
goal "compress, corpus: own peak memory" "$(ratio $((om - noop_peak)) "$tm")" 1.0

jpeg_total=$(cat "${images[@]}" | wc -c)
ours=$(measure "$reps" "$docs" "$cli" images "${images[@]}")
theirs=$(measure "$reps" "$work/out" img2pdf --rotation=ifvalid --pagesize A4 --border 2cm:2cm --output "$work/out/i.pdf" "${images[@]}")
compare "images to PDF (vs img2pdf)" "$ours" "$theirs"
read -r _ _ osize <<< "$ours"
awk -v o="$osize" -v j="$jpeg_total" 'BEGIN { printf "images-to-PDF output vs the JPEGs themselves: %d / %d bytes = %+.3f %%\n\n", o, j, (o / j - 1) * 100 }'

echo "Goals (ours / qpdf):"
printf '%s\n' "${goal_lines[@]}"
echo

echo "Scale ($scale_reps run(s) each; split into 10-page files; own peak = peak less the no-op's):"
printf "%-9s %6s | %9s %12s %12s | %9s %10s | %s\n" op pages "ours s" "ours KiB" "own KiB" "qpdf s" "qpdf KiB" "ours s per 1000 pages"
for op in join split compress; do
  for n in 10 100 1000 10000; do
    input=$(pages_input "$n")
    case $op in
      join) ours=$(measure "$scale_reps" "$docs" "$cli" merge "$input")
            theirs=$(measure "$scale_reps" "$work/out" qpdf --empty --pages "$input" -- "$work/out/m.pdf") ;;
      split) ours=$(measure "$scale_reps" "$docs" "$cli" split "$input" 10)
             theirs=$(measure "$scale_reps" "$work/out" qpdf --split-pages=10 "$input" "$work/out/p-%d.pdf") ;;
      compress) ours=$(measure "$scale_reps" "$docs" "$cli" compress "$input")
                theirs=$(measure "$scale_reps" "$work/out" qpdf "${best[@]}" "$input" "$work/out/c.pdf") ;;
    esac
    read -r ot om _ <<< "$ours"; read -r tt tm _ <<< "$theirs"
    awk -v op="$op" -v n="$n" -v ot="$ot" -v om="$om" -v on="$((om - noop_peak))" -v tt="$tt" -v tm="$tm" 'BEGIN {
      printf "%-9s %6d | %9.3f %12d %12d | %9.3f %10d | %.3f\n", op, n, ot, om, on, tt, tm, ot / n * 1000 }'
  done
done
