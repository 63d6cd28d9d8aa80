#!/usr/bin/env bash
# Signing up and out as a user would, against the real Authentication emulator on a port of its own:
# "Entrar" on the home screen, an e-mail address and a password typed in, "Criar conta com Email";
# the home screen then has the account icon and "Minha conta", each opening the account screen; the
# settings screen opens from there; "Sair" signs out and the home screen shows "Entrar" again.
source "$(dirname "$0")/lib.sh"
e2e_setup

fail() { echo "$1"; cat "$E2E_TMP/program.log"; e2e_screenshot account-failure.png || true; exit 1; }

# The project's accounts in the emulator, one e-mail address a line.
accounts() {
  curl -s -X POST -H 'Authorization: Bearer owner' -H 'Content-Type: application/json' -d '{"returnUserInfo":true}' \
    "http://$FIREBASE_AUTH_EMULATOR_HOST/identitytoolkit.googleapis.com/v1/projects/demo-velmorinpdf/accounts:query" |
    python3 -c 'import json, sys; [print(u.get("email", "")) for u in json.load(sys.stdin).get("userInfo", [])]'
}

e2e_start_auth_emulator || fail "the emulator did not start"
e2e_start_with_keyring
win=$(e2e_window velmorinpdf 60) || fail "no window"
geometry=$(xwininfo -id "$win")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
sleep 1 # the first frames of the home screen

# The top bars are 56 high with 4 at each end; the back control is the 40-wide button at the start.
# Home: "Entrar" is the last action; once signed in, the 40-wide account icon takes its place.
back_x=24
bar_y=28
e2e_click "$win" $(( width - 40 )) $bar_y
e2e_wait_opened LoginPage 1 || fail "the sign-in screen did not open"
sleep 0.5

# The sign-in column, 24 in: the e-mail field (62 high with its floating label), 12, the password
# field, 12, then the three 40-high buttons 12 apart.
e2e_click "$win" $(( width / 2 )) $(( 56 + 24 + 34 ))
xdotool type --delay 20 "ana@example.com"
e2e_click "$win" $(( width / 2 )) $(( 56 + 24 + 74 + 34 ))
xdotool type --delay 20 "segredo1"
sleep 0.3
e2e_screenshot account-login.png
e2e_click "$win" $(( width / 2 )) $(( 56 + 24 + 148 + 52 + 20 ))
for _ in $(seq 200); do
  [ "$(accounts)" = "ana@example.com" ] && break
  sleep 0.1
done
[ "$(accounts)" = "ana@example.com" ] || fail "no account ana@example.com in the emulator: $(accounts)"
sleep 1 # the sign-in screen closes, the home screen rebuilds
e2e_screenshot account-home-signed-in.png

# The account icon in the bar.
e2e_click "$win" $(( width - 24 )) $bar_y
e2e_wait_opened AccountPage 1 || fail "the account icon did not open the account screen"
sleep 0.5
e2e_screenshot account-screen.png
e2e_click "$win" $back_x $bar_y
sleep 0.5
# "Minha conta" at the end of the first row of the home screen's list (16 in, 40 high).
e2e_click "$win" $(( width - 16 - 40 )) $(( 56 + 16 + 20 ))
e2e_wait_opened AccountPage 2 || fail "\"Minha conta\" did not open the account screen"
sleep 0.5

# The account bar: the settings icon, then "Sair" (an 18-px icon and the label) at the end.
e2e_click "$win" $(( width - 4 - 84 - 20 )) $bar_y
e2e_wait_opened SettingsPage 1 || fail "the settings screen did not open"
sleep 0.5
e2e_screenshot account-settings.png
e2e_click "$win" $back_x $bar_y
sleep 0.5

e2e_click "$win" $(( width - 4 - 40 )) $bar_y
sleep 1.5 # the sign-out, then the account screen closes and the home screen rebuilds
e2e_screenshot account-home-signed-out.png
grep -q "open PlaceholderPage" "$E2E_TMP/program.log" && fail "a placeholder opened"
# "Entrar" is back.
e2e_click "$win" $(( width - 40 )) $bar_y
e2e_wait_opened LoginPage 2 || fail "\"Entrar\" is not back after \"Sair\""
sleep 0.3
e2e_click "$win" $back_x $bar_y
sleep 0.3

e2e_close_and_wait || fail "exit code $?"
echo "1 passed, 0 failed"
