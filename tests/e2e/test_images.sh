#!/usr/bin/env bash
# Making a PDF from images as a user would, with the program in a Portuguese locale (decimal comma):
# the home screen's "Converter Imagens" tile, "Selecionar Imagens" and the real file dialog with a
# JPEG and a PNG typed in, "Gerar PDF". The result has one page per image, passes qpdf's check, and
# each page, rendered by pdftoppm, shows its image where the fit-and-centre placement puts it.
source "$(dirname "$0")/lib.sh"
e2e_setup
images=$PWD/../shared/testdata/images
jpeg=$images/exif-landscape-1.jpg
png=$images/pngsuite-basn2c16-rgb16.png

fail() { echo "$1"; cat "$E2E_TMP/program.log"; e2e_screenshot images-failure.png || true; exit 1; }

LC_ALL=pt_BR.UTF-8 LANG=pt_BR.UTF-8 e2e_start
win=$(e2e_window velmorinpdf 60) || fail "no window"
# Narrow, so that the whole tool grid fits without scrolling.
xdotool windowsize --sync "$win" 420 720
sleep 1 # the first frames of the home screen at that size
geometry=$(xwininfo -id "$win")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry"); height=$(sed -n 's/^ *Height: //p' <<<"$geometry")

# The tool grid: under the 56-high bar, a margin of 16, two columns 14 apart, tiles 1.15 times as wide
# as high. "Converter Imagens" is the first tile of the third row.
tile_w=$(( (width - 32 - 14) / 2 ))
tile_h=$(( tile_w * 100 / 115 ))
e2e_click "$win" $(( 16 + tile_w / 2 )) $(( 56 + 16 + 2 * (tile_h + 14) + tile_h / 2 ))
e2e_wait_log "open ConvertImagesPage" 10 || fail "the images screen did not open"
sleep 0.5

# "Selecionar Imagens" is the first control under the bar (16 in, 40 high); "Gerar PDF" the last one.
e2e_click "$win" $(( width / 2 )) $(( 56 + 16 + 20 ))
e2e_choose_files "Selecionar imagens" "$jpeg" "$png" || fail "no file dialog"
e2e_screenshot images-rows.png

e2e_click "$win" $(( width / 2 )) $(( height - 16 - 20 ))
result=
for _ in $(seq 300); do
  result=$(ls "$HOME"/Documents/velmorinpdf_*.pdf 2>/dev/null | head -n1 || true)
  [ -n "$result" ] && break
  sleep 0.1
done
[ -n "$result" ] || fail "no PDF in $HOME/Documents"
e2e_window Compartilhar 20 >/dev/null || fail "no share sheet"
pages=$(qpdf --show-npages "$result") || fail "qpdf cannot read $result"
[ "$pages" = 2 ] || fail "the PDF has $pages pages, not 2"
check=0; qpdf --check "$result" >"$E2E_TMP/check.log" 2>&1 || check=$?
[ "$check" = 0 ] || { cat "$E2E_TMP/check.log"; fail "qpdf --check ends with $check"; }

# Each page at 36 pixels per inch (half a pixel per point): what is not white is the image, fitted
# into the A4 page's area inside its 2 cm margins and centred there; it looks like the image itself.
page=1
for image in "$jpeg" "$png"; do
  pdftoppm -r 36 -f $page -l $page -singlefile -png "$result" "$E2E_TMP/page" || fail "pdftoppm failed on page $page"
  read -r w h < <(identify -format '%w %h\n' "$image")
  # awk and compare run in the C locale, so the numbers they write carry a point.
  read -r ex ey ew eh < <(LC_ALL=C awk -v w="$w" -v h="$h" 'BEGIN {
    m = 2 * 72 / 2.54; aw = 21 * 72 / 2.54 - 2 * m; ah = 29.7 * 72 / 2.54 - 2 * m
    s = aw / w < ah / h ? aw / w : ah / h
    printf "%d %d %d %d\n", (m + (aw - w * s) / 2) / 2, (m + (ah - h * s) / 2) / 2, w * s / 2, h * s / 2 }')
  read -r fw fh fx fy < <(convert "$E2E_TMP/page.png" -fuzz 4% -trim -format '%w %h %X %Y\n' info: | tr -d '+')
  [ "$fw" -gt 1 ] || fail "page $page is blank"
  for pair in "$fx $ex" "$fy $ey" "$fw $ew" "$fh $eh"; do
    read -r got want <<<"$pair"
    (( got - want <= 2 && want - got <= 2 )) \
      || fail "page $page: the image is drawn at ${fw}x${fh}+${fx}+${fy}, not ${ew}x${eh}+${ex}+${ey}"
  done
  # The drawn area against the image scaled to its size: root-mean-square difference (0..1).
  convert "$E2E_TMP/page.png" -crop "${ew}x${eh}+${ex}+${ey}" +repage -resize 16x16\! "$E2E_TMP/shown.png"
  convert "$image" -auto-orient -background white -flatten -resize 16x16\! "$E2E_TMP/want.png"
  # compare ends with 1 when the images differ at all; the measure is what counts.
  rmse=$({ LC_ALL=C compare -metric RMSE "$E2E_TMP/shown.png" "$E2E_TMP/want.png" null: 2>&1 || true; } | sed "s/.*(\(.*\))/\1/")
  LC_ALL=C awk -v d="$rmse" 'BEGIN { exit !(d < 0.1) }' || fail "page $page does not show $image (difference $rmse)"
  page=$(( page + 1 ))
done
e2e_screenshot images-share-sheet.png

sheet=$(e2e_window Compartilhar 5)
"$E2E_X11_CLOSE" "$sheet"
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Compartilhar$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Compartilhar$' >/dev/null 2>&1 && fail "the share sheet did not close"
e2e_close_and_wait || fail "exit code $?"
echo "1 passed, 0 failed"
