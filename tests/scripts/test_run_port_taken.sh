#!/usr/bin/env bash
# scripts/run.sh with port 9099 taken by another program: the program still starts, and talks to
# the emulator the run started, on the port it actually uses. With VELMORIN_AUTH_EMULATOR_PORT set,
# the program talks to that port. When the program ends, the emulator is gone and the other program
# still listens.
source "$(dirname "$0")/lib.sh"
source "$SCRIPTS_ROOT/tests/e2e/lib.sh"
e2e_setup
trap 'scripts_teardown; [ -n "${squatter:-}" ] && kill "$squatter" 2>/dev/null; true' EXIT

# Another program on 9099 (unless one is there already).
squatter=
if ! answers 9099; then
  node -e 'require("net").createServer((s) => { s.on("error", () => {}); s.end("not an emulator\n"); }).listen(9099, "127.0.0.1")' &
  squatter=$!
  for _ in $(seq 100); do answers 9099 && break; sleep 0.1; done
fi
answers 9099 || { echo "could not take port 9099"; exit 1; }

work=$E2E_TMP/work
mkdir -p "$work"
cd "$work"
script=$(relative_to "$work" "$SCRIPTS_ROOT/scripts/run.sh")

# check_run EXPECTED_PORT: starts run.sh, checks the program's emulator host, closes the program.
check_run() {
  "$script" >"$E2E_TMP/program.log" 2>&1 &
  run_pid=$!
  E2E_PID=$(run_sh_program "$run_pid" 300) || { cat "$E2E_TMP/program.log"; return 1; }
  local host port
  host=$(program_env "$E2E_PID" FIREBASE_AUTH_EMULATOR_HOST)
  port=${host##*:}
  echo "the program talks to ${host:-nothing}"
  [ "${host%:*}" = 127.0.0.1 ] || { echo "not a loopback host: $host"; return 1; }
  if [ "$1" = any ]; then
    [ "$port" != 9099 ] || { echo "the program was pointed at the taken port 9099"; return 1; }
  else
    [ "$port" = "$1" ] || { echo "the program was pointed at $port, not $1"; return 1; }
  fi
  auth_emulator_answers "$host" || { echo "no Authentication emulator answers on $host"; cat "$E2E_TMP/program.log"; return 1; }
  e2e_window velmorinpdf 60 >/dev/null || { echo "no window"; cat "$E2E_TMP/program.log"; return 1; }
  close_program "$E2E_PID"
  local code=0
  wait "$run_pid" || code=$?
  E2E_PID= run_pid=
  [ "$code" = 0 ] || { echo "run.sh ended with $code"; cat "$E2E_TMP/program.log"; return 1; }
  ! answers "$port" || { echo "the emulator on $port was not stopped"; return 1; }
  answers 9099 || { echo "the program on 9099 was disturbed"; return 1; }
}

unset VELMORIN_AUTH_EMULATOR_PORT
check_run any
# A port of the user's choosing: below the range the system hands out for free ports, so that no
# other run that asks for a free port (the emulators' hubs, the tests' servers) can be given it
# between this choice and the emulator's start.
read -r ephemeral_low _ </proc/sys/net/ipv4/ip_local_port_range
chosen=
for _ in $(seq 50); do
  candidate=$(( 20000 + RANDOM % (ephemeral_low - 20000) ))
  answers "$candidate" || { chosen=$candidate; break; }
done
[ -n "$chosen" ] || { echo "no free port below $ephemeral_low"; exit 1; }
export VELMORIN_AUTH_EMULATOR_PORT=$chosen
check_run "$chosen"
echo "2 passed, 0 failed"
