#!/usr/bin/env bash
# Starts and stops the local Firebase emulators for development and tests.
#
#   emulators.sh start            start the Authentication emulator in the background, wait until it answers
#   emulators.sh stop             stop the emulator started by "start"
#   emulators.sh status           exit 0 when the emulator answers
#   emulators.sh run CMD [ARG...] start, run CMD with FIREBASE_AUTH_EMULATOR_HOST set, stop; exits with CMD's code
#
# Environment:
#   VELMORIN_AUTH_EMULATOR_PORT   port of the Authentication emulator (default 9099); on another port the
#                                 emulator hub and the logging service take the next two ports, so that
#                                 emulators of parallel test runs do not meet
#   VELMORIN_EMULATOR_STATE       folder for the pid file, the generated configuration and the log
#                                 (default: a folder per port under ${TMPDIR:-/tmp})
#   VELMORIN_EMULATOR_TIMEOUT     seconds to wait for the emulator to answer (default 60)
#   VELMORIN_EMULATOR_OWNER_PID   when set, the emulator is stopped as soon as that process ends (a test
#                                 that crashes leaves no emulator behind)
#
# Only the Authentication emulator is started, with its web UI disabled, so nothing is downloaded.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
project=demo-velmorinpdf
port="${VELMORIN_AUTH_EMULATOR_PORT:-9099}"
state="${VELMORIN_EMULATOR_STATE:-${TMPDIR:-/tmp}/velmorin-auth-emulator-$port}"
timeout="${VELMORIN_EMULATOR_TIMEOUT:-60}"
pidfile="$state/emulator.pid"
logfile="$state/emulator.log"
firebase="$here/node_modules/.bin/firebase"

answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

running_pid() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid="$(cat "$pidfile")"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

start() {
  if [ ! -x "$firebase" ]; then
    echo "emulators.sh: firebase-tools is not installed; run: (cd tools/firebase && npm ci)" >&2
    return 1
  fi
  if running_pid >/dev/null; then
    echo "emulators.sh: already running (pid $(cat "$pidfile")) on port $port"
    return 0
  fi
  if answers; then
    echo "emulators.sh: port $port is already in use by another program" >&2
    return 1
  fi
  mkdir -p "$state"
  # A configuration of our own for this port. The CLI's own choice of free hub and logging ports
  # races when two emulators start at once, so off the default port they are fixed next to it.
  local extra=""
  if [ "$port" != 9099 ]; then
    extra="\"hub\": { \"host\": \"127.0.0.1\", \"port\": $((port + 1)) },
    \"logging\": { \"host\": \"127.0.0.1\", \"port\": $((port + 2)) },"
  fi
  cat >"$state/firebase.json" <<JSON
{
  "emulators": {
    "auth": { "host": "127.0.0.1", "port": $port },
    $extra
    "ui": { "enabled": false },
    "singleProjectMode": true
  }
}
JSON
  cp "$here/.firebaserc" "$state/.firebaserc"
  # Its own session (process group), so that "stop" ends the CLI and every child it started.
  (
    cd "$state"
    export NO_UPDATE_NOTIFIER=1 FIREBASE_CLI_DISABLE_UPDATE_CHECK=true CI="${CI:-true}"
    exec setsid "$firebase" emulators:start --only auth --project "$project" --config "$state/firebase.json" \
      </dev/null >"$logfile" 2>&1
  ) &
  echo $! >"$pidfile"
  local emulator_pid=$!
  if [ -n "${VELMORIN_EMULATOR_OWNER_PID:-}" ]; then
    owner="$VELMORIN_EMULATOR_OWNER_PID"
    (
      while kill -0 "$owner" 2>/dev/null && kill -0 "$emulator_pid" 2>/dev/null; do sleep 1; done
      kill -TERM -- "-$emulator_pid" 2>/dev/null || true
    ) </dev/null >/dev/null 2>&1 &
    disown
  fi
  local waited=0
  while ! answers; do
    if ! running_pid >/dev/null; then
      echo "emulators.sh: the emulator ended before it answered; its log:" >&2
      cat "$logfile" >&2 || true
      rm -f "$pidfile"
      return 1
    fi
    if [ "$waited" -ge $((timeout * 10)) ]; then
      echo "emulators.sh: the emulator did not answer on port $port within ${timeout}s; its log:" >&2
      cat "$logfile" >&2 || true
      stop
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "emulators.sh: Authentication emulator on 127.0.0.1:$port (pid $(cat "$pidfile"))"
}

stop() {
  local pid
  if ! pid="$(running_pid)"; then
    rm -f "$pidfile"
    return 0
  fi
  # setsid made the CLI the leader of its own process group: end the group, then wait for it.
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  local waited=0
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge 100 ]; then
      kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  rm -f "$pidfile"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) answers ;;
  run)
    shift
    [ $# -gt 0 ] || { echo "usage: emulators.sh run CMD [ARG...]" >&2; exit 2; }
    start
    trap stop EXIT
    export FIREBASE_AUTH_EMULATOR_HOST="127.0.0.1:$port"
    set +e
    "$@"
    rc=$?
    set -e
    exit "$rc"
    ;;
  *)
    echo "usage: emulators.sh start|stop|status|run CMD [ARG...]" >&2
    exit 2
    ;;
esac
