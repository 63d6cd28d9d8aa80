#!/usr/bin/env bash
# scripts/run.sh keeps the accounts of the local Authentication emulator between runs: an account
# made while the program runs signs in when run.sh is started again the next time, from another
# folder. They are kept in the user's data folder (XDG), private to the user.
source "$(dirname "$0")/lib.sh"
source "$SCRIPTS_ROOT/tests/e2e/lib.sh"
e2e_setup
trap scripts_teardown EXIT
unset XDG_DATA_HOME VELMORIN_EMULATOR_DATA
# Free ports of the script's choosing, so that no other test's emulator is met.
export VELMORIN_AUTH_EMULATOR_PORT=0 VELMORIN_FUNCTIONS_EMULATOR_PORT=0

work=$E2E_TMP/work
mkdir -p "$work"
cd "$work"
script=$(relative_to "$work" "$SCRIPTS_ROOT/scripts/run.sh")
data=$HOME/.local/share/velmorinpdf/emulators

# account REQUEST HOST: signs up or in (signUp, signInWithPassword) with the test's address; prints
# the address the emulator answers with, or its error message.
account() {
  local reply
  reply=$(curl -s --max-time 10 -X POST -H 'Content-Type: application/json' \
    -d '{"email":"kept@example.com","password":"secret-123","returnSecureToken":true}' \
    "http://$2/identitytoolkit.googleapis.com/v1/accounts:$1?key=demo-key") || true
  python3 -c 'import json, sys
answer = json.loads(sys.argv[1] or "{}")
print(answer.get("email") or answer.get("error", {}).get("message", "no answer"))' "$reply"
}

# one_run REQUEST EXPECTED: starts run.sh, makes the request against the program's emulator,
# closes the program.
one_run() {
  "$script" >"$E2E_TMP/program.log" 2>&1 &
  run_pid=$!
  E2E_PID=$(run_sh_program "$run_pid" 300) || { cat "$E2E_TMP/program.log"; return 1; }
  local host answer
  host=$(program_env "$E2E_PID" FIREBASE_AUTH_EMULATOR_HOST)
  auth_emulator_answers "$host" 30 || { echo "no Authentication emulator answers on $host"; return 1; }
  answer=$(account "$1" "$host")
  [ "$answer" = "$2" ] || { echo "$1 in this run: $answer, not $2"; return 1; }
  e2e_window velmorinpdf 60 >/dev/null || { echo "no window"; cat "$E2E_TMP/program.log"; return 1; }
  close_program "$E2E_PID"
  local code=0
  wait "$run_pid" || code=$?
  E2E_PID= run_pid=
  [ "$code" = 0 ] || { echo "run.sh ended with $code"; cat "$E2E_TMP/program.log"; return 1; }
}

one_run signUp kept@example.com
[ -d "$data" ] || { echo "no data folder $data"; exit 1; }
[ "$(stat -c '%a %u' "$data")" = "700 $(id -u)" ] || { echo "the data folder is not private: $(stat -c '%a %u' "$data")"; exit 1; }
one_run signInWithPassword kept@example.com
echo "1 passed, 0 failed"
