#!/usr/bin/env bash
# Runs merge, split, compress and images-to-PDF with pdf_tools_cli side by side with qpdf's command
# line, Ghostscript and img2pdf on the same files, and prints time, output size and peak memory of
# each and their ratios (ours / theirs; below 1 is better for us).
#
#   bench/pdf_bench/run.sh [path/to/pdf_tools_cli] [repetitions]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cli="${1:-$root/build/dev/bin/pdf_tools_cli}"
reps="${2:-5}"
data="$root/../shared/testdata"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# Distinct files: qpdf's command line opens a file named twice only once and shares its resources.
merge_inputs=("$data/pdf/valid/pypdf-009-GeoTopo-komprimiert.pdf" "$data/pdf/valid/qpdf-fax-decode-parms.pdf"
              "$data/pdf/valid/pypdf-018-base64image.pdf" "$data/pdf/valid/qpdf-hybrid-xref.pdf"
              "$data/pdf/valid/pypdf-006-pdflatex-outline.pdf" "$data/pdf/valid/pypdf-026-multicolumn.pdf")
split_input="$data/pdf/valid/pypdf-009-GeoTopo-komprimiert.pdf"
compress_inputs=("$data/pdf/valid/pypdf-009-GeoTopo-komprimiert.pdf" "$data/pdf/valid/pypdf-018-base64image.pdf"
                 "$data/pdf/valid/pypdf-026-multicolumn.pdf")
images=("$data"/images/exif-*.jpg "$data/images/large-4608px-HMD_Nokia_8.3_5G.jpg"
        "$data/images/camera-canon_hdr_NO-orient6.jpg")

# measure NAME OUTPUT_GLOB COMMAND...: median wall time (s), largest peak RSS (KiB), output bytes.
measure() {
  local name="$1" outglob="$2"; shift 2
  local times=() rss=0 size=0
  for ((i = 0; i < reps; i++)); do
    rm -rf "$work/out" "$HOME/Documents"; mkdir -p "$work/out"
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2> "$work/err" || { cat "$work/err"; return 1; }
    read -r t m < "$work/time"
    times+=("$t"); (( m > rss )) && rss=$m
  done
  size=$(cat $outglob 2>/dev/null | wc -c)
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$name $median $rss $size"
}

report() { # OURS_LINE THEIRS_LINE
  read -r on ot om os <<< "$1"; read -r tn tt tm ts <<< "$2"
  awk -v on="$on" -v ot="$ot" -v om="$om" -v os="$os" -v tn="$tn" -v tt="$tt" -v tm="$tm" -v ts="$ts" 'BEGIN {
    printf "%-26s time %6.3fs  size %10d  peak %7d KiB\n", on, ot, os, om
    printf "%-26s time %6.3fs  size %10d  peak %7d KiB\n", tn, tt, ts, tm
    printf "%-26s time %6.2f    size %10.3f  peak %7.2f\n\n", "  ratio ours/theirs", (tt > 0 ? ot / tt : 0), (ts > 0 ? os / ts : 0), (tm > 0 ? om / tm : 0)
  }'
}

docs="$HOME/Documents"
echo "pdf_tools_cli: $cli; $reps runs each (median time, largest peak)"
echo

ours=$(measure "ours:merge" "$docs/*.pdf" "$cli" merge "${merge_inputs[@]}")
report "$ours" "$(measure "qpdf:merge" "$work/out/*.pdf" qpdf --empty --pages "${merge_inputs[@]}" -- "$work/out/m.pdf")"
report "$ours" "$(measure "gs:merge" "$work/out/*.pdf" gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o "$work/out/m.pdf" "${merge_inputs[@]}")"

ours=$(measure "ours:split-1" "$docs/*.pdf" "$cli" split "$split_input" 1)
report "$ours" "$(measure "qpdf:split-1" "$work/out/*.pdf" qpdf --split-pages=1 "$split_input" "$work/out/p-%d.pdf")"
ours=$(measure "ours:split-10" "$docs/*.pdf" "$cli" split "$split_input" 10)
report "$ours" "$(measure "qpdf:split-10" "$work/out/*.pdf" qpdf --split-pages=10 "$split_input" "$work/out/p-%d.pdf")"

for input in "${compress_inputs[@]}"; do
  n=$(basename "$input" .pdf)
  ours=$(measure "ours:compress:${n:0:12}" "$docs/*.pdf" "$cli" compress "$input")
  report "$ours" "$(measure "qpdf:compress:${n:0:12}" "$work/out/*.pdf" qpdf --object-streams=generate --compression-level=9 --recompress-flate "$input" "$work/out/c.pdf")"
  report "$ours" "$(measure "gs:compress:${n:0:12}" "$work/out/*.pdf" gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/prepress -o "$work/out/c.pdf" "$input")"
done

jpeg_total=$(cat "${images[@]}" | wc -c)
ours=$(measure "ours:images" "$docs/*.pdf" "$cli" images "${images[@]}")
report "$ours" "$(measure "img2pdf:images" "$work/out/*.pdf" img2pdf --rotation=ifvalid --pagesize A4 --border 2cm:2cm --output "$work/out/i.pdf" "${images[@]}")"
read -r _ _ _ osize <<< "$ours"
awk -v o="$osize" -v j="$jpeg_total" 'BEGIN { printf "images-to-PDF output vs the JPEGs themselves: %d / %d bytes = %+.3f %%\n", o, j, (o / j - 1) * 100 }'
