#!/usr/bin/env bash
# The AI assistant as a user reaches it, through the README's run command: scripts/run.sh starts the
# Authentication and Functions emulators together and the program pointed at both; "Entrar", an
# account created on the sign-in screen, the account screen's "Assistente IA", a text typed in,
# "Enviar"; the local stand-in of aiAssist answers, and "Copiar" puts exactly its answer on the
# clipboard. When the program ends, both emulators are gone.
source "$(dirname "$0")/../scripts/lib.sh"
source "$SCRIPTS_ROOT/tests/e2e/lib.sh"
e2e_setup
trap scripts_teardown EXIT

fail() { echo "$1"; cat "$E2E_TMP/program.log"; e2e_screenshot ai-failure.png || true; exit 1; }

unset VELMORIN_AUTH_EMULATOR_PORT VELMORIN_FUNCTIONS_EMULATOR_PORT FIREBASE_AUTH_EMULATOR_HOST FUNCTIONS_EMULATOR_HOST
# On a private session bus with an unlocked gnome-keyring, where the program keeps its signed-in user.
mkdir -p "$HOME/.local/share"
env -u DBUS_SESSION_BUS_ADDRESS QT_LOGGING_RULES="velmorin.*.info=true" dbus-run-session -- sh -c \
  'echo -n e2e-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec scripts/run.sh' \
  >"$E2E_TMP/program.log" 2>&1 &
run_pid=$!
E2E_PID=$(run_sh_program "$run_pid" 300) || fail "the program did not start"

# Both emulators answer where the program was pointed.
auth_host=$(program_env "$E2E_PID" FIREBASE_AUTH_EMULATOR_HOST)
functions_host=$(program_env "$E2E_PID" FUNCTIONS_EMULATOR_HOST)
[ "${auth_host%:*}" = 127.0.0.1 ] || fail "no loopback Authentication emulator host: $auth_host"
[ "${functions_host%:*}" = 127.0.0.1 ] || fail "no loopback Functions emulator host: $functions_host"
http_get "$auth_host" / | grep -q '"authEmulator"' || fail "no Authentication emulator answers on $auth_host"
answers "${functions_host##*:}" || fail "no Functions emulator answers on $functions_host"

win=$(e2e_window velmorinpdf 60) || fail "no window"
geometry=$(xwininfo -id "$win")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
sleep 1 # the first frames of the home screen

# The top bars are 56 high.
bar_y=28
e2e_sign_up "$win" "$width" ia@example.com segredo1 || fail "the sign-in screen did not open"
sleep 2 # the account is created, the sign-in screen closes, the home screen rebuilds

# The account icon in the bar, then the account screen's second tile, "Assistente IA".
e2e_click "$win" $(( width - 24 )) $bar_y
e2e_wait_opened AccountPage || fail "the account icon did not open the account screen"
sleep 0.5
ACCOUNT_TILE_Y=${ACCOUNT_TILE_Y:-$(( 56 + 16 + 48 + 16 + 50 ))}
e2e_click "$win" $(( 16 + (width - 32 - 12) / 2 + 12 + (width - 32 - 12) / 4 )) "$ACCOUNT_TILE_Y"
e2e_wait_opened AiPage || fail "\"Assistente IA\" did not open the assistant"
sleep 0.5

# The assistant's column, 16 in, 12 apart: the 40-high segments, the input field (56 high for one
# line), the 40-high "Enviar".
text="O VelmorinPDF junta PDFs. Ele também divide arquivos. E comprime."
e2e_click "$win" $(( width / 2 )) $(( 56 + 16 + 40 + 12 + 28 ))
# Pasted rather than typed: xdotool types a character outside the keymap (the "é") by remapping a
# key for a moment, which a loaded machine can miss.
printf '%s' "$text" | xclip -selection clipboard
xdotool key ctrl+v
e2e_click "$win" $(( width / 2 )) $(( 56 + 16 + 40 + 12 + 56 + 12 + 20 ))
expected="Resposta local de teste (modo chat): O VelmorinPDF junta PDFs. Ele também divide arquivos."

# "Copiar" sits at the bottom right of the answer box, under the answer: the box fills the column
# down to its 16 margin, and the 40-high button keeps 6 of it below and 8 to the right.
height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
for _ in $(seq 100); do
  printf '' | xclip -selection clipboard -i 2>/dev/null || true
  sleep 0.3
  e2e_click "$win" $(( width - 16 - 8 - 50 )) $(( height - 16 - 6 - 20 ))
  sleep 0.2
  [ "$(xclip -selection clipboard -o 2>/dev/null || true)" = "$expected" ] && break
done
e2e_screenshot ai-answer.png
got=$(xclip -selection clipboard -o 2>/dev/null || true)
[ "$got" = "$expected" ] || fail "the clipboard holds \"$got\", not the stand-in's answer \"$expected\""

close_program "$E2E_PID"
code=0
wait "$run_pid" || code=$?
E2E_PID= run_pid=
[ "$code" = 0 ] || fail "run.sh ended with $code"
! answers "${auth_host##*:}" || { echo "the Authentication emulator on $auth_host was not stopped"; exit 1; }
! answers "${functions_host##*:}" || { echo "the Functions emulator on $functions_host was not stopped"; exit 1; }
echo "1 passed, 0 failed"
