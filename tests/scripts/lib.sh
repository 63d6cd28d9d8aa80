# Shared steps of the script tests: the scripts are started as a user starts them, from a folder
# other than the repository's root and by a relative path.
set -euo pipefail
SCRIPTS_ROOT=$PWD   # CTest starts every test from the repository's root

# answers PORT: something listens on the loopback PORT.
answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# http_get HOST:PORT PATH: the answer (headers and body) of a plain HTTP GET.
http_get() {
  local reply
  exec 4<>"/dev/tcp/${1%:*}/${1##*:}"
  printf 'GET %s HTTP/1.0\r\nHost: %s\r\n\r\n' "$2" "$1" >&4
  reply=$(cat <&4)
  exec 4<&-
  printf '%s' "$reply"
}

# auth_emulator_answers HOST:PORT [SECONDS]: an Authentication emulator answers there within the
# time (10 seconds unless told); otherwise prints what did answer, if anything.
auth_emulator_answers() {
  local reply=
  for _ in $(seq $(( ${2:-10} * 5 ))); do
    reply=$(http_get "$1" / 2>/dev/null || true)
    [[ $reply == *'"authEmulator"'* ]] && return 0
    sleep 0.2
  done
  echo "the answer on $1: ${reply:-none}"
  return 1
}

# relative_to DIR PATH: PATH written relative to DIR.
relative_to() {
  realpath --relative-to="$1" "$2"
}

# run_sh_program RUNPID SECONDS: the pid of the program that scripts/run.sh (RUNPID) started, at any
# depth below it (run.sh may run under dbus-run-session and a shell), once it runs; fails when
# run.sh ends first.
run_sh_program() {
  local limit=$(( $2 * 10 )) pid
  for _ in $(seq "$limit"); do
    local queue=("$1")
    while [ ${#queue[@]} -gt 0 ]; do
      pid=${queue[0]}
      queue=("${queue[@]:1}")
      if [ "$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)")" = velmorinpdf ]; then echo "$pid"; return 0; fi
      mapfile -t -O "${#queue[@]}" queue < <(pgrep -P "$pid" || true)
    done
    kill -0 "$1" 2>/dev/null || { echo "run.sh ended before the program started" >&2; return 1; }
    sleep 0.1
  done
  echo "the program did not start within $2 s" >&2
  return 1
}

# program_env PID NAME: the value of NAME in the environment of process PID.
program_env() {
  tr '\0' '\n' <"/proc/$1/environ" | sed -n "s/^$2=//p"
}

# close_program PID: closes the program's window as a window manager would.
close_program() {
  local id
  id=$(xdotool search --onlyvisible --pid "$1" --name '^velmorinpdf$' | head -n1)
  "$E2E_X11_CLOSE" "$id"
}

# After e2e_setup: ends what a failed test leaves running (the program first, then run.sh, whose
# emulator script stops its emulator as it ends), then the display.
scripts_teardown() {
  [ -n "${E2E_PID:-}" ] && kill "$E2E_PID" 2>/dev/null || true
  E2E_PID=
  if [ -n "${run_pid:-}" ] && kill -0 "$run_pid" 2>/dev/null; then
    kill "$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  e2e_teardown
}
