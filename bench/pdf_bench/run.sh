#!/usr/bin/env bash
# Runs join, split, compress and images-to-PDF with pdf_tools_cli side by side with qpdf's command
# line (and img2pdf for images), prints time, output size and peak memory of each, each goal's
# ratio (ours / theirs; below 1 is better for us) beside the goal; the split into 1-page files
# again with 20,000 files already in the documents folder (both sides write into it); a row per
# operation of its time with 0, 1,000 and 20,000 files in the folder; and a table of join, split
# and compress over inputs of 10 to 10,000 pages made from the corpus's pages.
#
#   bench/pdf_bench/run.sh [path/to/pdf_tools_cli] [repetitions] [scale repetitions (0: no scale table)]
#
# Times are medians of the repetitions (other work on the machine makes single runs noisy), peaks
# the largest peak RSS. Memory is counted the same way for both sides: "whole" is the process's
# peak, "own" its peak less the peak of its own no-op run (ours: `count` of a one-page file, Qt
# and the libraries loaded; qpdf: `--show-npages` of the same file), so that what is compared is
# what the operation itself needs.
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

# 400 small pages of text, as a user's scanned letters are not: each a line of Helvetica and a bar.
small_input="$work/in/small-400.pdf"
awk -v n=400 'BEGIN {
  obj[1] = "<< /Type /Catalog /Pages 2 0 R >>"
  kids = ""; for (i = 0; i < n; i++) kids = kids (4 + 2 * i) " 0 R "
  obj[2] = "<< /Type /Pages /Kids [" kids "] /Count " n " >>"
  obj[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
  for (i = 0; i < n; i++) {
    c = "BT /F1 24 Tf 72 720 Td (Page " (i + 1) ") Tj ET 72 700 " (1 + i) " 4 re f"
    obj[4 + 2 * i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " (5 + 2 * i) " 0 R >>"
    obj[5 + 2 * i] = "<< /Length " length(c) " >>\nstream\n" c "\nendstream"
  }
  total = 3 + 2 * n; out = "%PDF-1.7\n"; pos = length(out); printf "%s", out
  for (i = 1; i <= total; i++) { off[i] = pos; o = i " 0 obj\n" obj[i] "\nendobj\n"; printf "%s", o; pos += length(o) }
  printf "xref\n0 %d\n0000000000 65535 f \n", total + 1
  for (i = 1; i <= total; i++) printf "%010d 00000 n \n", off[i]
  printf "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n", total + 1, pos
}' > "$small_input"
[ "$(qpdf --show-npages "$small_input")" = 400 ]

# The documents folder holding FILL files of earlier results (empty ones: what a write meets is
# their number in the folder, not their bytes) and nothing else, made afresh when FILL changes.
FILL=0
filled=-1
prepare_docs() {
  if [ "$filled" != "$FILL" ]; then
    rm -rf "$docs"; mkdir -p "$docs"
    if ((FILL > 0)); then (cd "$docs" && seq -f 'VelmorinPDF_antigo_%.0f.pdf' 1 "$FILL" | xargs touch); fi
    filled=$FILL
  else
    find "$docs" -mindepth 1 -maxdepth 1 ! -name 'VelmorinPDF_antigo_*' -exec rm -rf {} +
  fi
}

# measure REPS OUTDIR COMMAND...: "median_seconds largest_peak_KiB output_bytes" of the runs, each
# into a documents folder as prepare_docs leaves it.
measure() {
  local n="$1" outdir="$2"; shift 2
  local times=() rss=0 size=0
  for ((i = 0; i < n; i++)); do
    rm -rf "$work/out"; mkdir -p "$work/out"; prepare_docs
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

one_page="$data/pdf/valid/qpdf-inherited-rotate.pdf"
noop=$(measure "$reps" "$work/out" "$cli" count "$one_page")
read -r _ noop_peak _ <<< "$noop"
qpdf_noop=$(measure "$reps" "$work/out" qpdf --show-npages "$one_page")
read -r _ qpdf_noop_peak _ <<< "$qpdf_noop"

goal_lines=()
# compare LABEL OURS THEIRS: prints both and the ratios; OURS and THEIRS as measure prints them.
compare() {
  local label="$1"; read -r ot om os <<< "$2"; read -r tt tm ts <<< "$3"
  local onet=$((om - noop_peak)) tnet=$((tm - qpdf_noop_peak))
  awk -v l="$label" -v ot="$ot" -v om="$om" -v on="$onet" -v os="$os" -v tt="$tt" -v tm="$tm" -v tn="$tnet" -v ts="$ts" 'BEGIN {
    printf "%-34s ours   %7.3f s  %11d B  peak whole %7d KiB  own %7d KiB\n", l, ot, os, om, on
    printf "%-34s qpdf   %7.3f s  %11d B  peak whole %7d KiB  own %7d KiB\n", "", tt, ts, tm, tn
    printf "%-34s ratio  %7.3f    %11.3f    peak whole %7.3f      own %7.3f\n\n", "", (tt > 0 ? ot / tt : 0), (ts > 0 ? os / ts : 0), (tm > 0 ? om / tm : 0), (tn > 0 ? on / tn : 0)
  }'
}
own_ratio() { ratio $(($1 - noop_peak)) $(($2 - qpdf_noop_peak)); } # OUR_PEAK QPDF_PEAK
goal() { # TEXT RATIO LIMIT
  goal_lines+=("$(awk -v t="$1" -v r="$2" -v g="$3" 'BEGIN { printf "  %-52s %7.3f  (goal <= %s)  %s", t, r, g, (r <= g ? "met" : "NOT met") }')")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0 ? a / b : 0) }'; }

echo "pdf_tools_cli: $cli"
echo "$reps runs each (median time, largest peak); corpus: ${#corpus[@]} files, $joined_pages pages"
echo "no-op peaks: ours $noop_peak KiB (pdf_tools_cli count), qpdf $qpdf_noop_peak KiB (qpdf --show-npages); own = peak less its side's no-op"
echo

for set in 1 3; do
  if [ "$set" = 1 ]; then list=("${corpus[@]}"); else list=("${corpus3[@]}"); fi
  ours=$(measure "$reps" "$docs" "$cli" merge "${list[@]}")
  theirs=$(measure "$reps" "$work/out" qpdf --empty --pages "${list[@]}" -- "$work/out/m.pdf")
  compare "join corpus x$set" "$ours" "$theirs"
  read -r ot om _ <<< "$ours"; read -r tt tm _ <<< "$theirs"
  goal "join, corpus x$set: time" "$(ratio "$ot" "$tt")" 0.8
  goal "join, corpus x$set: own peak memory" "$(own_ratio "$om" "$tm")" "$([ "$set" = 3 ] && echo 0.9 || echo 1.0)"
done

# Split: both sides write into the documents folder, empty or holding 20,000 files.
split_input=$(pages_input 400)
for fill in 0 20000; do
  FILL=$fill
  for input in corpus small; do
    if [ "$input" = corpus ]; then file=$split_input; else file=$small_input; fi
    for n in 1 10; do
      [ "$n" = 10 ] && { [ "$input" = small ] || [ "$fill" != 0 ]; } && continue
      ours=$(measure "$reps" "$docs" "$cli" split "$file" "$n")
      theirs=$(measure "$reps" "$docs" qpdf --split-pages="$n" "$file" "$docs/p-%d.pdf")
      beside=$([ "$fill" = 0 ] && echo "empty folder" || echo "20,000 files beside")
      compare "split 400 $input pages, $n-page, $fill" "$ours" "$theirs"
      read -r ot om _ <<< "$ours"; read -r tt tm _ <<< "$theirs"
      goal "split 400 $input pages, $n-page files, $beside: time" "$(ratio "$ot" "$tt")" "$([ "$n" = 1 ] && echo 1.0 || echo 0.83)"
      if [ "$fill" = 0 ] && [ "$input" = corpus ]; then
        goal "split 400 corpus pages, $n-page files: own peak memory" "$(own_ratio "$om" "$tm")" "$([ "$n" = 1 ] && echo 0.9 || echo 1.0)"
      fi
    done
  done
done
FILL=0

# Compress: the whole corpus, ours in one process, qpdf's best lossless settings once per file.
best=(--object-streams=generate --compression-level=9 --recompress-flate)
ours=$(measure "$reps" "$docs" "$cli" compress "${corpus[@]}")
theirs=$(measure "$reps" "$work/out" bash -c 'qpdf_each "$@"' _ "$work/out" "${best[@]}" -- "${corpus[@]}")
compare "compress corpus" "$ours" "$theirs"
read -r ot om os <<< "$ours"; read -r tt tm ts <<< "$theirs"
goal "compress, corpus: size" "$(ratio "$os" "$ts")" 0.97
goal "compress, corpus: time" "$(ratio "$ot" "$tt")" 1.5
goal "compress, corpus: own peak memory" "$(own_ratio "$om" "$tm")" 0.9

jpeg_total=$(cat "${images[@]}" | wc -c)
ours=$(measure "$reps" "$docs" "$cli" images "${images[@]}")
theirs=$(measure "$reps" "$work/out" img2pdf --rotation=ifvalid --pagesize A4 --border 2cm:2cm --output "$work/out/i.pdf" "${images[@]}")
compare "images to PDF (vs img2pdf)" "$ours" "$theirs"
read -r _ _ osize <<< "$ours"
awk -v o="$osize" -v j="$jpeg_total" 'BEGIN { printf "images-to-PDF output vs the JPEGs themselves: %d / %d bytes = %+.3f %%\n\n", o, j, (o / j - 1) * 100 }'

# Each operation's write beside 0, 1,000 and 20,000 files in the documents folder (ours only: the
# time of one whole operation, on small inputs, so that the write weighs most).
stamp_png="$work/in/stamp.png"
convert -size 120x60 xc:'rgba(0,0,255,0.5)' "$stamp_png"
extract_input=$(pages_input 10)
echo "Folder size (median of $reps; seconds with 0 / 1,000 / 20,000 files in the documents folder):"
printf "%-9s %9s %9s %9s   %s\n" op 0 1000 20000 "20,000 / 0"
for op in join split extract compress images sign editor; do
  row=()
  for fill in 0 1000 20000; do
    FILL=$fill
    case $op in
      join) args=(merge "$one_page" "$extract_input") ;;
      split) args=(split "$small_input" 1) ;;
      extract) args=(extract "$extract_input" 2 6) ;;
      compress) args=(compress "$extract_input") ;;
      images) args=(images "${images[0]}") ;;
      sign) args=(stamp "$extract_input" 0 "$stamp_png" 0.5 0.5 0.3) ;;
      editor) args=(annotate "$extract_input" --text 0.1 0.1 "Revisado" --image "$stamp_png" 0.5 0.5 0.3) ;;
    esac
    read -r t _ _ <<< "$(measure "$reps" "$docs" "$cli" "${args[@]}")"
    row+=("$t")
  done
  line=$(awk -v op="$op" -v a="${row[0]}" -v b="${row[1]}" -v c="${row[2]}" 'BEGIN { printf "%-9s %9.3f %9.3f %9.3f   %.2f", op, a, b, c, (a > 0 ? c / a : 0) }')
  echo "$line"
done
FILL=0
echo

echo "Goals (ours / qpdf; memory: own / own):"
printf '%s\n' "${goal_lines[@]}"
echo

if [ "$scale_reps" = 0 ]; then exit 0; fi
echo "Scale ($scale_reps run(s) each; split into 10-page files; own peak = peak less its side's no-op):"
printf "%-9s %6s | %9s %12s %12s | %9s %10s %10s | %s\n" op pages "ours s" "ours KiB" "own KiB" "qpdf s" "qpdf KiB" "own KiB" "ours s per 1000 pages"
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
    awk -v op="$op" -v n="$n" -v ot="$ot" -v om="$om" -v on="$((om - noop_peak))" -v tt="$tt" -v tm="$tm" -v tn="$((tm - qpdf_noop_peak))" 'BEGIN {
      printf "%-9s %6d | %9.3f %12d %12d | %9.3f %10d %10d | %.3f\n", op, n, ot, om, on, tt, tm, tn, ot / n * 1000 }'
  done
done
