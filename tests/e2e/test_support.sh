#!/usr/bin/env bash
# The support screen as a user reaches it: the help icon of the home screen's bar opens it, its
# screenshot is kept; on a desktop without a mail program the e-mail card starts nothing and the
# screen stays as it is; the back control returns to the home screen.
source "$(dirname "$0")/lib.sh"
e2e_setup
# A desktop of the test's own, with no program for any link scheme.
mkdir -p "$E2E_TMP/xdg-config" "$E2E_TMP/xdg-data"
export XDG_CONFIG_HOME=$E2E_TMP/xdg-config XDG_CONFIG_DIRS=$E2E_TMP/xdg-config \
       XDG_DATA_HOME=$E2E_TMP/xdg-data XDG_DATA_DIRS=$E2E_TMP/xdg-data XDG_CURRENT_DESKTOP=X-Generic

fail() { echo "$1"; cat "$E2E_TMP/program.log"; e2e_screenshot support-failure.png || true; exit 1; }

e2e_start
win=$(e2e_window velmorinpdf 60) || fail "no window"
width=$(sed -n 's/^ *Width: //p' <<<"$(xwininfo -id "$win")")
sleep 1 # the first frames of the home screen

# The bar's actions sit at its end (4 in): "Entrar" (about 70 wide), and before it the 40-wide help icon.
e2e_click "$win" $(( width - 4 - 70 - 20 )) 28
e2e_wait_log "open SupportPage" 10 || fail "the support screen did not open"
sleep 0.5
e2e_screenshot support.png

# The e-mail card: under the bar, the list's margin and the first heading.
e2e_click "$win" $(( width / 2 )) 155
e2e_wait_log 'no program on this desktop for links of scheme "mailto"' 20 || fail "the e-mail link was not asked for"
sleep 0.5
kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended"
e2e_screenshot support-after-email.png

# The back control at the start of the bar returns to the home screen, whose help icon opens the
# support screen again.
e2e_click "$win" 24 28
sleep 0.5
e2e_click "$win" $(( width - 4 - 70 - 20 )) 28
for _ in $(seq 100); do
  [ "$(grep -c "open SupportPage" "$E2E_TMP/program.log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c "open SupportPage" "$E2E_TMP/program.log")" -ge 2 ] || fail "the back control did not return to the home screen"
e2e_close_and_wait || fail "exit code $?"
echo "1 passed, 0 failed"
