#!/usr/bin/env bash
# Joining two PDFs as a user would: the home screen's "Juntar PDFs" tile, the real file dialog with
# the two file names typed in, "Unir PDFs"; the joined file lands in the documents directory with
# the pages of both, and the share sheet opens for it.
source "$(dirname "$0")/lib.sh"
e2e_setup
data=$PWD/../shared/testdata/pdf/valid
first=$data/pypdf-006-pdflatex-outline.pdf   # 4 pages
second=$data/pypdf-026-multicolumn.pdf       # 3 pages

fail() { echo "$1"; cat "$E2E_TMP/program.log"; e2e_screenshot merge-failure.png || true; exit 1; }

e2e_start
win=$(e2e_window velmorinpdf 60) || fail "no window"
geometry=$(xwininfo -id "$win")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry"); height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
sleep 1 # the first frames of the home screen

# The tool grid: under the 56-high bar, a margin of 16, two columns 14 apart, tiles 1.15 times as wide
# as high. "Juntar PDFs" is the second tile of the first row.
tile_w=$(( (width - 32 - 14) / 2 ))
tile_h=$(( tile_w * 100 / 115 ))
e2e_click "$win" $(( 16 + tile_w + 14 + tile_w / 2 )) $(( 56 + 16 + tile_h / 2 ))
e2e_wait_log "open MergePdfsPage" 10 || fail "the join screen did not open"
sleep 0.5

# "Selecionar PDFs" is the first control under the bar (16 in, 40 high); "Unir PDFs" the last one.
e2e_click "$win" $(( width / 2 )) $(( 56 + 16 + 20 ))
# The dialog's title is Qt's own text, which the program shows in Portuguese whatever the locale.
e2e_choose_files Abrir "$first" "$second" || fail "no file dialog"
e2e_screenshot merge-rows.png

e2e_click "$win" $(( width / 2 )) $(( height - 16 - 20 ))
joined=
for _ in $(seq 300); do
  joined=$(ls "$HOME"/Documents/VelmorinPDF_unido_*.pdf 2>/dev/null | head -n1 || true)
  [ -n "$joined" ] && break
  sleep 0.1
done
[ -n "$joined" ] || fail "no joined file in $HOME/Documents"
pages=$(qpdf --show-npages "$joined") || fail "qpdf cannot read $joined"
[ "$pages" = 7 ] || fail "the joined file has $pages pages, not 7"

sheet=$(e2e_window Compartilhar 20) || fail "no share sheet"
sleep 0.5
e2e_screenshot merge-share-sheet.png

# The sheet is modal: it is closed first, then the window.
"$E2E_X11_CLOSE" "$sheet"
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Compartilhar$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Compartilhar$' >/dev/null 2>&1 && fail "the share sheet did not close"
e2e_close_and_wait || fail "exit code $?"
echo "1 passed, 0 failed"
