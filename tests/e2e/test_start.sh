#!/usr/bin/env bash
# The real program under Xvfb with a start PDF: the window appears titled exactly "velmorinpdf",
# 1280 x 720 at the origin (10, 10) (the display's DPI / 96 is 1 here), the home screen is drawn and the reader opens above it; closing ends with 0.
source "$(dirname "$0")/lib.sh"
e2e_setup
pdf=$PWD/../shared/testdata/pdf/valid/pypdf-001-minimal-document.pdf

e2e_start "$pdf"
win=$(e2e_window velmorinpdf 60) || { echo "no window"; cat "$E2E_TMP/program.log"; exit 1; }
geometry=$(xwininfo -id "$win")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry"); height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
[ "$width" = 1280 ] && [ "$height" = 720 ] || { echo "window is ${width}x${height}"; exit 1; }
# The origin scales as the size does: 10 at 1280 wide.
origin=$(( (10 * width + 640) / 1280 ))
x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$geometry"); y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$geometry")
[ "$x" = "$origin" ] && [ "$y" = "$origin" ] || { echo "window is at ($x, $y), not ($origin, $origin)"; exit 1; }
[ "$(xdotool getwindowname "$win")" = velmorinpdf ] || { echo "wrong title"; exit 1; }
e2e_wait_log "open PdfReaderPage" 30
sleep 1.5
e2e_screenshot start-with-pdf.png
e2e_close_and_wait || { echo "exit code $?"; cat "$E2E_TMP/program.log"; exit 1; }
echo "1 passed, 0 failed"
