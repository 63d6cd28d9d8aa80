#!/usr/bin/env bash
# scripts/run.sh docs/a.pdf started from a folder other than the repository's root, by a relative
# path: the program runs in that folder (not the repository's), is given the file the user named
# and opens it in the reader. Started again without a file, its file dialog opens in the documents
# folder: names typed there are that folder's files, not those of the folder run.sh was started in.
source "$(dirname "$0")/lib.sh"
source "$SCRIPTS_ROOT/tests/e2e/lib.sh"
e2e_setup
trap scripts_teardown EXIT

work=$E2E_TMP/work
mkdir -p "$work/docs"
cp "$VELMORIN_TESTDATA/pdf/valid/pypdf-001-minimal-document.pdf" "$work/docs/a.pdf"
cd "$work"
script=$(relative_to "$work" "$SCRIPTS_ROOT/scripts/run.sh")

QT_LOGGING_RULES="velmorin.*.info=true" "$script" docs/a.pdf >"$E2E_TMP/program.log" 2>&1 &
run_pid=$!
E2E_PID=$(run_sh_program "$run_pid" 300) || { cat "$E2E_TMP/program.log"; exit 1; }

# The program runs in the folder run.sh was started from.
cwd=$(readlink "/proc/$E2E_PID/cwd")
[ "$cwd" -ef "$work" ] || { echo "the program runs in $cwd, not in $work"; exit 1; }
# The program's first argument, read from its folder, is the file given to run.sh.
mapfile -d '' argv <"/proc/$E2E_PID/cmdline"
given=${argv[1]:-}
[[ "$given" == /* ]] || given="$(readlink "/proc/$E2E_PID/cwd")/$given"
if [ ! "$given" -ef "$work/docs/a.pdf" ]; then
  echo "the program was given ${argv[1]:-nothing} (from $(readlink "/proc/$E2E_PID/cwd")), not $work/docs/a.pdf"
  exit 1
fi
e2e_wait_log "open PdfReaderPage" 60
e2e_window velmorinpdf 60 >/dev/null || { echo "no window"; cat "$E2E_TMP/program.log"; exit 1; }
close_program "$E2E_PID"
code=0
wait "$run_pid" || code=$?
E2E_PID=
[ "$code" = 0 ] || { echo "run.sh ended with $code"; cat "$E2E_TMP/program.log"; exit 1; }

# Files of the same names in both folders, of different page counts: 4 + 3 pages in the documents
# folder, 1 + 1 in the folder run.sh starts in.
data=$VELMORIN_TESTDATA/pdf/valid
cp "$data/pypdf-006-pdflatex-outline.pdf" "$HOME/Documents/first.pdf"
cp "$data/pypdf-026-multicolumn.pdf" "$HOME/Documents/second.pdf"
cp "$work/docs/a.pdf" "$work/first.pdf"
cp "$work/docs/a.pdf" "$work/second.pdf"
QT_LOGGING_RULES="velmorin.*.info=true" "$script" >"$E2E_TMP/program.log" 2>&1 &
run_pid=$!
E2E_PID=$(run_sh_program "$run_pid" 300) || { cat "$E2E_TMP/program.log"; exit 1; }
win=$(e2e_window velmorinpdf 60) || { echo "no window"; cat "$E2E_TMP/program.log"; exit 1; }
width=$(xwininfo -id "$win" | sed -n 's/^ *Width: //p'); height=$(xwininfo -id "$win" | sed -n 's/^ *Height: //p')
sleep 1
# "Juntar PDFs", then "Selecionar PDFs" (as in the join's end-to-end test), the names typed as they are.
tile_w=$(( (width - 32 - 14) / 2 )); tile_h=$(( tile_w * 100 / 115 ))
e2e_click "$win" $(( 16 + tile_w + 14 + tile_w / 2 )) $(( 56 + 16 + tile_h / 2 ))
e2e_wait_log "open MergePdfsPage" 10 || { echo "the join screen did not open"; exit 1; }
sleep 0.5
e2e_click "$win" $(( width / 2 )) $(( 56 + 16 + 20 ))
e2e_choose_files Abrir first.pdf second.pdf || { echo "no file dialog"; exit 1; }
e2e_click "$win" $(( width / 2 )) $(( height - 16 - 20 ))
joined=
for _ in $(seq 300); do
  joined=$(ls "$HOME"/Documents/VelmorinPDF_unido_*.pdf 2>/dev/null | head -n1 || true)
  [ -n "$joined" ] && break
  sleep 0.1
done
[ -n "$joined" ] || { echo "no joined file"; cat "$E2E_TMP/program.log"; exit 1; }
pages=$(qpdf --show-npages "$joined")
[ "$pages" = 7 ] || { echo "the joined file has $pages pages, not the 7 of the documents folder's files"; exit 1; }
sheet=$(e2e_window Compartilhar 20) || { echo "no share sheet"; exit 1; }
"$E2E_X11_CLOSE" "$sheet"
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Compartilhar$' >/dev/null 2>&1 || break; sleep 0.1; done
close_program "$E2E_PID"
code=0
wait "$run_pid" || code=$?
E2E_PID=
[ "$code" = 0 ] || { echo "run.sh ended with $code"; cat "$E2E_TMP/program.log"; exit 1; }
echo "2 passed, 0 failed"
