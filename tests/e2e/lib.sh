# Shared steps of the end-to-end tests: an Xvfb display, a private HOME, the real program.
set -euo pipefail

e2e_setup() {
  E2E_TMP=$(mktemp -d)
  export HOME=$E2E_TMP/home XDG_RUNTIME_DIR=$E2E_TMP/run
  mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_DOCUMENTS_DIR=$HOME/Documents
  exec 5> "$E2E_TMP/display"
  Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB=$!
  for _ in $(seq 100); do [ -s "$E2E_TMP/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$E2E_TMP/display")
  export QT_QPA_PLATFORM=xcb
  unset QT_SCALE_FACTOR
  trap e2e_teardown EXIT
}

e2e_teardown() {
  [ -n "${E2E_PID:-}" ] && kill "$E2E_PID" 2>/dev/null || true
  if [ -n "${E2E_EMULATOR_STATE:-}" ]; then
    VELMORIN_EMULATOR_STATE=$E2E_EMULATOR_STATE "$PWD/tools/firebase/emulators.sh" stop >/dev/null 2>&1 || true
  fi
  kill "$E2E_XVFB" 2>/dev/null || true
  rm -rf "$E2E_TMP"
}

# e2e_start_auth_emulator: the Firebase Authentication emulator on a free loopback port of its own
# (the emulator script picks the free ports, its emulators take them, and it keeps its state in a
# private folder), stopped by the teardown and when this script ends; FIREBASE_AUTH_EMULATOR_HOST
# points the program at it.
e2e_start_auth_emulator() {
  local host
  E2E_EMULATOR_STATE=$(VELMORIN_AUTH_EMULATOR_PORT=0 VELMORIN_EMULATOR_OWNER_PID=$$ \
    "$PWD/tools/firebase/emulators.sh" start --only auth) || return 1
  host=$(sed -n 's/^FIREBASE_AUTH_EMULATOR_HOST=//p' "$E2E_EMULATOR_STATE/hosts")
  [ -n "$host" ] || { echo "the emulator run names no host"; return 1; }
  export FIREBASE_AUTH_EMULATOR_HOST=$host
}

# e2e_start ARGS...: starts the program; its standard error goes to $E2E_TMP/program.log.
e2e_start() {
  QT_LOGGING_RULES="velmorin.*.info=true" "$E2E_BUNDLE/velmorinpdf" "$@" >"$E2E_TMP/program.log" 2>&1 &
  E2E_PID=$!
}

# e2e_wait_log PATTERN [SECONDS]
e2e_wait_log() {
  local limit=$(( ${2:-30} * 10 ))
  for _ in $(seq "$limit"); do
    grep -q -- "$1" "$E2E_TMP/program.log" && return 0
    kill -0 "$E2E_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "not seen in the program's log: $1"; cat "$E2E_TMP/program.log"; return 1
}

# e2e_window TITLE [SECONDS]: the id of the mapped window with exactly that title.
e2e_window() {
  local limit=$(( ${2:-30} * 10 ))
  for _ in $(seq "$limit"); do
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# e2e_click WINDOW X Y: a left click at window coordinates.
e2e_click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# e2e_wait_opened SCREEN [COUNT] [SECONDS]: until the program has logged opening SCREEN COUNT times
# (once unless told), within the time (20 seconds unless told).
e2e_wait_opened() {
  for _ in $(seq $(( ${3:-20} * 10 ))); do
    [ "$(grep -c -- "open $1\$" "$E2E_TMP/program.log" || true)" -ge "${2:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}

# e2e_sign_up WINDOW WIDTH EMAIL PASSWORD: on the home screen, "Entrar" (the top bar's last action),
# then EMAIL and PASSWORD typed into the sign-in screen and "Criar conta com Email" pressed. Fails
# when the sign-in screen does not open; what follows the press is the caller's to wait for.
e2e_sign_up() {
  local win=$1 width=$2
  # The top bars are 56 high.
  e2e_click "$win" $(( width - 40 )) 28
  e2e_wait_opened LoginPage || return 1
  sleep 0.5
  # The sign-in column, 24 in: the e-mail field (62 high with its floating label), 12, the password
  # field, 12, then the three 40-high buttons 12 apart; the second creates the account.
  e2e_click "$win" $(( width / 2 )) $(( 56 + 24 + 34 ))
  xdotool type --delay 20 "$3"
  e2e_click "$win" $(( width / 2 )) $(( 56 + 24 + 74 + 34 ))
  xdotool type --delay 20 "$4"
  sleep 0.3
  e2e_click "$win" $(( width / 2 )) $(( 56 + 24 + 148 + 52 + 20 ))
}

# e2e_choose_files TITLE FILE...: in the file dialog of that title, once it is shown (within 20
# seconds), types the files' paths, each in double quotes, and accepts them with Return; returns when
# the dialog has closed (or after 10 seconds). Fails, listing the windows that are shown, when no such
# dialog appears.
e2e_choose_files() {
  local title=$1 dialog file names=
  shift
  dialog=$(e2e_window "$title" 20) || { xdotool search --onlyvisible --name . getwindowname %@ || true; return 1; }
  sleep 0.5
  for file in "$@"; do names+="${names:+ }\"$file\""; done
  xdotool windowfocus --sync "$dialog" || return 1
  xdotool type --delay 10 "$names" || return 1
  xdotool key Return || return 1
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 || break
    sleep 0.1
  done
  sleep 0.5
}

# e2e_start_with_keyring ARGS...: as e2e_start, on a private session bus with an unlocked
# gnome-keyring as the Secret Service, where the program keeps its signed-in user.
e2e_start_with_keyring() {
  mkdir -p "$HOME/.local/share"
  env -u DBUS_SESSION_BUS_ADDRESS QT_LOGGING_RULES="velmorin.*.info=true" dbus-run-session -- sh -c \
    'echo -n e2e-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$0" "$@"' \
    "$E2E_BUNDLE/velmorinpdf" "$@" >"$E2E_TMP/program.log" 2>&1 &
  E2E_PID=$!
}

e2e_screenshot() {
  mkdir -p "$E2E_ARTIFACTS"
  import -window root "$E2E_ARTIFACTS/$1"
  echo "screenshot: $E2E_ARTIFACTS/$1"
}

# e2e_close_and_wait: closes the window as a window manager would and returns the exit code.
e2e_close_and_wait() {
  local id
  id=$(xdotool search --onlyvisible --name '^velmorinpdf$' | head -n1)
  "$E2E_X11_CLOSE" "$id"
  local code=0
  wait "$E2E_PID" || code=$?
  E2E_PID=
  return $code
}
