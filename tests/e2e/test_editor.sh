#!/usr/bin/env bash
# The annotation editor as a user meets it: signed up against the real Authentication emulator, the
# account screen's "Editar PDF", a 3-page PDF chosen in the real file dialog, a label added, the view
# scrolled to page 2, "save". What the screen then says (read from a screenshot) is checked against
# what page 1 of the written file shows (rendered by pdftoppm): a save that says it succeeded must
# show the label on page 1; with the label over page 2 the editor refuses and writes nothing. Back at
# page 1 the next save succeeds and page 1 shows the label where the screen showed it.
source "$(dirname "$0")/lib.sh"
e2e_setup

fail() { echo "$1"; cat "$E2E_TMP/program.log"; e2e_screenshot editor-failure.png || true; exit 1; }

# Three empty 16:9 pages (960 x 540 points).
pdf=$E2E_TMP/slides.pdf
python3 - "$pdf" <<'PY'
import sys
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>"]
for i in range(3):
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 960 540] /Resources << >> /Contents %d 0 R >>" % (4 + 2 * i))
    objects.append(b"<< /Length 0 >>\nstream\n\nendstream")
out = b"%PDF-1.4\n"
offsets = []
for n, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (n, body)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY

# What the window's snack bar area says: the lower part of a screenshot, read by Tesseract.
screen_says() {
  import -window "$win" "$E2E_TMP/screen.png"
  convert "$E2E_TMP/screen.png" -gravity south -crop "${width}x160+0+0" +repage -resize 200% "$E2E_TMP/bottom.png"
  tesseract "$E2E_TMP/bottom.png" - 2>/dev/null | tr '\n' ' '
}
# The newest result file of the editor, if any.
newest_result() { ls -t "$HOME"/Documents/VelmorinPDF_editado_*.pdf 2>/dev/null | head -n1 || true; }
# The bounding box (WxH+X+Y) of what is not white on page 1 of a PDF rendered W pixels wide.
ink_on_page1() {
  pdftoppm -png -f 1 -l 1 -scale-to-x "$2" -scale-to-y -1 -singlefile "$1" "$E2E_TMP/page1"
  convert "$E2E_TMP/page1.png" -fuzz 20% -trim -format '%wx%h%O' info:
}
# A save, then until the screen has said something about it (within 20 seconds).
save_and_read() {
  e2e_click "$win" $(( width - 24 )) 28
  local said=
  for _ in $(seq 40); do
    sleep 0.5
    said=$(screen_says)
    case $said in *sucesso*|*primeira*|*Erro*) break ;; esac
  done
  echo "$said"
}

e2e_start_auth_emulator || fail "the emulator did not start"
e2e_start_with_keyring
win=$(e2e_window velmorinpdf 60) || fail "no window"
geometry=$(xwininfo -id "$win")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry"); height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
sleep 1 # the first frames of the home screen

# Sign up.
e2e_sign_up "$win" "$width" bia@example.com segredo1 || fail "the sign-in screen did not open"
for _ in $(seq 200); do
  grep -q "open LoginPage" "$E2E_TMP/program.log" && xdotool search --onlyvisible --name '^velmorinpdf$' >/dev/null && break
  sleep 0.1
done
sleep 2 # the sign-in screen closes, the home screen rebuilds with "Minha conta"

# "Minha conta" at the end of the home screen's first row, then the account screen's "Editar PDF",
# the first of its two tools under the greeting.
e2e_click "$win" $(( width - 16 - 40 )) $(( 56 + 16 + 20 ))
e2e_wait_opened AccountPage 1 || fail "\"Minha conta\" did not open the account screen"
sleep 0.5
e2e_screenshot editor-account.png
e2e_click "$win" $(( 16 + (width - 32 - 12) / 4 )) $(( 56 + 16 + 60 + 40 ))
title=
for _ in $(seq 200); do
  for t in Abrir Open; do
    xdotool search --onlyvisible --name "^$t\$" >/dev/null 2>&1 && title=$t && break 2
  done
  sleep 0.1
done
[ -n "$title" ] || fail "no file dialog"
e2e_choose_files "$title" "$pdf" || fail "the file dialog did not take the PDF"
e2e_wait_opened PdfEditorPage 1 || fail "the editor did not open"
sleep 1

# The tool strip (64 high): five 40-wide icons with equal stretches around them; the text tool is
# the first. Its add button lies 16 in from the editing area's bottom right corner.
stretch=$(( (width - 5 * 40) / 6 ))
strip_y=$(( height - 32 ))
e2e_click "$win" $(( stretch + 20 )) $strip_y
sleep 0.3
e2e_click "$win" $(( width - 16 - 28 )) $(( height - 64 - 16 - 28 ))
sleep 0.5
xdotool type --delay 20 "APROVADO"
# The dialog's actions: "Cancelar", then "Adicionar"; Tab moves from the field to them.
xdotool key Tab Tab space
sleep 0.5
e2e_screenshot editor-label.png

# The label shows at half the window content's size from the editing area's corner: (W/2, 56 + H/2).
# Page 2 comes into view under it when the viewer is scrolled down a screen.
e2e_click "$win" $(( width / 4 )) $(( height / 4 ))
xdotool key Next
sleep 0.5
e2e_screenshot editor-page2.png
said=$(save_and_read)
e2e_screenshot editor-saved-on-page2.png
result=$(newest_result)
case $said in
  *sucesso*)
    [ -n "$result" ] || fail "the screen says \"$said\" but no file was written"
    ink=$(ink_on_page1 "$result" 1000)
    [[ $ink != 1x1* ]] || fail "the screen says \"$said\" but page 1 of $result shows nothing" ;;
  *primeira*)
    [ -z "$result" ] || fail "the screen says \"$said\" but $result was written" ;;
  *) fail "the screen says neither success nor a refusal: \"$said\"" ;;
esac
case $said in *"1 item"*"fora da primeira"*) ;; *) fail "not the refusal for the label over page 2: \"$said\"" ;; esac

# Back at page 1 (the viewer takes the keys again once clicked), the save writes the label where
# it is shown over page 1.
e2e_click "$win" $(( width / 4 )) $(( height / 4 ))
xdotool key Prior
for _ in $(seq 30); do # until the refusal's snack bar has gone
  case $(screen_says) in *primeira*) sleep 0.5 ;; *) break ;; esac
done
e2e_screenshot editor-page1.png
said=$(save_and_read)
case $said in *sucesso*) ;; *) fail "the save at page 1 did not succeed: \"$said\"" ;; esac
result=$(newest_result)
[ -n "$result" ] || fail "the screen says \"$said\" but no file was written"
sheet=$(e2e_window Compartilhar 20) || fail "no share sheet"
# Page 1 fills the viewer's width less its margins: rendered that wide, the text starts a few
# pixels right of and below where the label's box shows.
page_w=$(( width - 12 ))
ink=$(ink_on_page1 "$result" "$page_w")
[[ $ink != 1x1* ]] || fail "the screen says \"$said\" but page 1 of $result shows nothing"
x=$(sed 's/^[0-9]*x[0-9]*+\([0-9]*\)+.*/\1/' <<<"$ink"); y=$(sed 's/^.*+\([0-9]*\)$/\1/' <<<"$ink")
label_x=$(( width / 2 - 6 )); label_y=$(( (height) / 2 - 6 ))
(( x >= label_x - 4 && x <= label_x + 30 && y >= label_y - 4 && y <= label_y + 30 )) ||
  fail "the label is at $x,$y on page 1, shown at $label_x,$label_y ($ink)"
"$E2E_X11_CLOSE" "$sheet"
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Compartilhar$' >/dev/null 2>&1 || break
  sleep 0.1
done
e2e_close_and_wait || fail "exit code $?"
echo "1 passed, 0 failed"
