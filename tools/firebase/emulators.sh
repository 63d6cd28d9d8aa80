#!/usr/bin/env bash
# Starts and stops the local Firebase emulators for development and tests.
#
#   emulators.sh start [--only LIST]            start the emulators in the background, wait until they
#                                               answer, print this run's state folder on standard output
#   emulators.sh stop                           stop the emulators of the run in VELMORIN_EMULATOR_STATE
#   emulators.sh status                         exit 0 when that run's emulators are up and answer
#   emulators.sh run [--only LIST] CMD [ARG...] start, run CMD with each emulator's host variable set
#                                               (FIREBASE_AUTH_EMULATOR_HOST, ...), stop; exits with CMD's code
#
# LIST names the emulators, separated by commas (default: auth). Known emulators, each with its
# default port, the variable that sets its port and the variable that points a program at it:
#   auth        9099   VELMORIN_AUTH_EMULATOR_PORT        FIREBASE_AUTH_EMULATOR_HOST
#   functions   5001   VELMORIN_FUNCTIONS_EMULATOR_PORT   FUNCTIONS_EMULATOR_HOST
# (another emulator is one more entry in each of the three tables below). The state folder's file
# "hosts" holds the host variables of the run, one NAME=127.0.0.1:PORT a line.
#
# A port set by its variable is used as it is (start fails when it is taken); 0 asks for a free
# loopback port and never the default one. Otherwise the default port is used when it is free, and a
# free loopback port when it is not; the emulator hub and the logging service always take free ports,
# so that emulators of parallel runs do not meet. A free port is picked here and bound by the
# emulators a moment later: when another program takes it in between, the emulators fail to start
# and the run tries again on other free ports (a port set by its variable stays the same).
#
# Environment:
#   VELMORIN_EMULATOR_STATE     the run's state folder (pid file, generated configuration, ports, log).
#                               For "start" and "run" it is optional: without it a new private folder
#                               is made under ${TMPDIR:-/tmp} and removed again by "stop". A folder
#                               given here must be a directory of the user's own, not a symbolic link,
#                               closed to everyone else (mode 0700) and not in use by another run.
#   VELMORIN_EMULATOR_DATA      for "run" only: a folder that keeps the emulators' data (the accounts of
#                               the Authentication emulator) from one run to the next, private as the
#                               state folder must be. The run starts with the data the last run saved
#                               there and saves its own when its emulators stop (their own import and
#                               export on exit). One run at a time keeps its data: a run started while
#                               another keeps the folder starts with the same saved data, and what it
#                               changes is dropped when it stops (it says so as it starts).
#   VELMORIN_EMULATOR_TIMEOUT   seconds to wait for the emulators to answer (default 60)
#   VELMORIN_EMULATOR_OWNER_PID when set, the emulators are stopped as soon as that process ends (a test
#                               that crashes leaves no emulator behind)
#   VELMORIN_FUNCTIONS_SOURCE   the folder of the functions that the Functions emulator serves (default:
#                               the project's functions/, the local stand-in of aiAssist); it must hold
#                               its node modules (scripts/install-deps.sh installs those of functions/)
#
# The web UI is disabled, so nothing is downloaded; the Functions emulator runs the functions locally
# with node, and is kept from probing for a cloud metadata server.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
project=demo-velmorinpdf
timeout="${VELMORIN_EMULATOR_TIMEOUT:-60}"
firebase="$here/node_modules/.bin/firebase"

# The emulators this script knows: default port, port variable, host variable for the program.
declare -A default_port=([auth]=9099 [functions]=5001)
declare -A port_variable=([auth]=VELMORIN_AUTH_EMULATOR_PORT [functions]=VELMORIN_FUNCTIONS_EMULATOR_PORT)
declare -A host_variable=([auth]=FIREBASE_AUTH_EMULATOR_HOST [functions]=FUNCTIONS_EMULATOR_HOST)
functions_source="${VELMORIN_FUNCTIONS_SOURCE:-$here/../../functions}"

# serves NAME: whether this run starts the emulator NAME.
serves() {
  [[ " ${names[*]} " == *" $1 "* ]]
}

say() { echo "emulators.sh: $*" >&2; }

answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# free_ports N: N distinct loopback ports that are free right now, one a line.
free_ports() {
  node -e '
    const net = require("net");
    const servers = [];
    let left = Number(process.argv[1]);
    for (let i = Number(process.argv[1]); i > 0; i--) {
      const server = net.createServer();
      servers.push(server);
      server.listen(0, "127.0.0.1", () => {
        if (--left > 0) return;
        for (const s of servers) console.log(s.address().port);
        for (const s of servers) s.close();
      });
    }' "$1"
}

# port_free PORT: exit 0 when a listener could take PORT on the loopback address.
port_free() {
  node -e '
    const server = require("net").createServer();
    server.once("error", () => process.exit(1));
    server.listen(Number(process.argv[1]), "127.0.0.1", () => server.close(() => process.exit(0)));' "$1"
}

# process_alive PID STARTTIME: the process PID is alive and still the one started at STARTTIME
# (clock ticks after boot, as /proc reports it), not another that got its number since.
process_alive() {
  local stat fields
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  read -ra fields <<<"${stat##*) }"
  [ "${fields[0]}" != Z ] && [ "${fields[19]}" = "$2" ]
}

# process_is PID STARTTIME: as process_alive, and the leader of its own process group (setsid has run).
process_is() {
  local stat fields
  process_alive "$1" "$2" || return 1
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  read -ra fields <<<"${stat##*) }"
  [ "${fields[2]}" = "$1" ]
}

start_time() {
  local stat fields
  stat="$(cat "/proc/$1/stat")"
  read -ra fields <<<"${stat##*) }"
  echo "${fields[19]}"
}

# check_private DIR [WHAT]: a folder given by the caller (the state folder unless told) must be a
# directory private to this user.
check_private() {
  local dir="$1" what="${2:-state folder}"
  if [ -L "$dir" ] || [ ! -d "$dir" ]; then
    say "the $what $dir is not a directory"
    return 1
  fi
  if [ "$(stat -c %u "$dir")" != "$(id -u)" ] || (( 8#$(stat -c %a "$dir") & 8#077 )); then
    say "the $what $dir is not private (it must be the user's own, mode 0700)"
    return 1
  fi
}

# The kept data of VELMORIN_EMULATOR_DATA: "saved" holds the export of the last run that kept it
# (the CLI's own export format), replaced whole under an exclusive lock of "data.lock" and copied
# under a shared one, so that a copy never meets half a save. "keeper.lock" is held, for the whole
# of a run, by the one run that saves its data when it stops.
data=
keeps_data=0
data_fd=
keeper_fd=

# open_data: with VELMORIN_EMULATOR_DATA set, becomes the run that keeps it when no other does, and
# copies the saved data into this run's state folder, where the emulators import it from.
open_data() {
  [ -n "${VELMORIN_EMULATOR_DATA:-}" ] || return 0
  data="$VELMORIN_EMULATOR_DATA"
  check_private "$data" "data folder" || return 1
  exec {keeper_fd}>>"$data/keeper.lock"
  if flock -n "$keeper_fd"; then
    keeps_data=1
  else
    say "another run keeps the data of $data: this run starts with the data saved there, and what it changes is not kept"
    exec {keeper_fd}>&-
    keeper_fd=
  fi
  exec {data_fd}>>"$data/data.lock"
  flock -s "$data_fd"
  rm -rf "$state/import"
  local saved="$data/saved"
  [ -d "$saved" ] || saved="$data/saved.old"   # a save cut off between its two renames
  if [ -f "$saved/firebase-export-metadata.json" ]; then
    cp -R "$saved" "$state/import"
  fi
  flock -u "$data_fd"
}

# save_data: after this run's emulators have stopped, its export becomes the saved data, when this
# run keeps the folder.
save_data() {
  [ "$keeps_data" = 1 ] || return 0
  keeps_data=0
  if [ ! -f "$state/export/firebase-export-metadata.json" ]; then
    say "the emulators saved no data on exit; $data keeps what it held"
    return 0
  fi
  flock -x "$data_fd"
  rm -rf "$data/saved.new" "$data/saved.old"
  cp -R "$state/export" "$data/saved.new"
  if [ -d "$data/saved" ]; then mv -T "$data/saved" "$data/saved.old"; fi
  mv -T "$data/saved.new" "$data/saved"
  rm -rf "$data/saved.old"
  flock -u "$data_fd"
}

# Sets "state" for start and run: the caller's private folder or a new one of this run.
make_state() {
  if [ -n "${VELMORIN_EMULATOR_STATE:-}" ]; then
    state="$VELMORIN_EMULATOR_STATE"
    check_private "$state" || return 1
    if [ -e "$state/emulator.pid" ]; then
      say "the state folder $state belongs to a run that has not stopped"
      return 1
    fi
  else
    state="$(mktemp -d "${TMPDIR:-/tmp}/velmorin-emulators.XXXXXXXXXX")"
    : >"$state/made-by-start"
  fi
}

# Sets "state" for stop and status.
find_state() {
  if [ -z "${VELMORIN_EMULATOR_STATE:-}" ]; then
    say "VELMORIN_EMULATOR_STATE must name the state folder that start printed"
    return 2
  fi
  state="$VELMORIN_EMULATOR_STATE"
  check_private "$state"
}

# parse_only ARGS...: sets "names" from a leading --only LIST and "consumed" to the words it took.
parse_only() {
  names=(auth)
  consumed=0
  if [ "${1:-}" = --only ]; then
    [ $# -ge 2 ] || { say "--only needs a list of emulators"; return 2; }
    IFS=, read -ra names <<<"$2"
    consumed=2
  fi
  local name
  for name in "${names[@]}"; do
    [ -n "${default_port[$name]:-}" ] || { say "unknown emulator: $name"; return 2; }
  done
}

# Chooses the ports and writes the configuration; "explicit" tells whether every port was set.
configure() {
  local name variable port taken=() picked=() count=2
  declare -gA ports=()
  explicit=1
  for name in "${names[@]}"; do
    variable="${port_variable[$name]}"
    if [ -n "${!variable:-}" ] && [ "${!variable}" != 0 ]; then
      port="${!variable}"
      if ! port_free "$port"; then
        say "port $port ($variable) is already in use by another program"
        return 1
      fi
      ports[$name]=$port
      taken+=("$port")
    fi
  done
  for name in "${names[@]}"; do
    [ -n "${ports[$name]:-}" ] && continue
    explicit=0
    port="${default_port[$name]}"
    variable="${port_variable[$name]}"
    if [ "${!variable:-}" != 0 ] && port_free "$port" && [[ " ${taken[*]} " != *" $port "* ]]; then
      ports[$name]=$port
      taken+=("$port")
    else
      count=$((count + 1))
    fi
  done
  # Free ports for the emulators still without one, then the hub and the logging service.
  mapfile -t picked < <(free_ports $((count + ${#taken[@]})))
  local free=()
  for port in "${picked[@]}"; do
    [[ " ${taken[*]} " == *" $port "* ]] || free+=("$port")
  done
  for name in "${names[@]}"; do
    [ -n "${ports[$name]:-}" ] && continue
    ports[$name]=${free[0]}
    free=("${free[@]:1}")
  done
  hub_port=${free[0]}
  logging_port=${free[1]}

  {
    echo '{'
    if serves functions; then
      # The CLI takes the source folder relative to the configuration's folder.
      echo "  \"functions\": [{ \"source\": \"$(realpath --relative-to="$state" "$functions_source")\", \"codebase\": \"default\" }],"
    fi
    echo '  "emulators": {'
    for name in "${names[@]}"; do
      echo "    \"$name\": { \"host\": \"127.0.0.1\", \"port\": ${ports[$name]} },"
    done
    echo "    \"hub\": { \"host\": \"127.0.0.1\", \"port\": $hub_port },"
    echo "    \"logging\": { \"host\": \"127.0.0.1\", \"port\": $logging_port },"
    echo '    "ui": { "enabled": false },'
    echo '    "singleProjectMode": true'
    echo '  }'
    echo '}'
  } >"$state/firebase.json"
  cp "$here/.firebaserc" "$state/.firebaserc"
  # The host variables a program needs, one NAME=VALUE a line.
  for name in "${names[@]}"; do
    echo "${host_variable[$name]}=127.0.0.1:${ports[$name]}"
  done >"$state/hosts"
}

# listens_ours PORT PGID: the loopback listener on PORT is a socket of a process in group PGID, not
# another program's that got there first.
listens_ours() {
  local inode p fd
  inode="$(awk -v address="$(printf '0100007F:%04X' "$1")" '$2 == address && $4 == "0A" { print $10; exit }' /proc/net/tcp)"
  [ -n "$inode" ] || return 1
  for p in $(pgrep -g "$2"); do
    for fd in /proc/"$p"/fd/*; do
      [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ] && return 0
    done
  done
  return 1
}

# ready PID: 0 when the CLI reports its emulators ready and listens on each of their ports itself,
# 1 while it is starting, 4 when it reports ready but another program holds one of its ports, 5 when
# the Functions emulator could not load the functions.
ready() {
  local name
  if serves functions && grep -q "Failed to load function" "$state/emulator.log" 2>/dev/null; then
    return 5
  fi
  grep -q "All emulators ready" "$state/emulator.log" 2>/dev/null || return 1
  if serves functions; then
    grep -q "Loaded functions definitions" "$state/emulator.log" || return 1
  fi
  for name in "${names[@]}"; do
    listens_ours "${ports[$name]}" "$1" || return 4
  done
}

# launch: starts the CLI with the configuration of $state; 0 when it answers, 1 when it failed,
# 3 when it ended before it answered (a port may have been taken meanwhile).
launch() {
  local logfile="$state/emulator.log"
  # Its own session (process group), so that "stop" ends the CLI and every child it started.
  (
    cd "$state"
    export NO_UPDATE_NOTIFIER=1 FIREBASE_CLI_DISABLE_UPDATE_CHECK=true CI="${CI:-true}"
    # The emulators talk to loopback only: no probe for the cloud's metadata server.
    export METADATA_SERVER_DETECTION=none
    # The CLI keeps its hub locator file (named after the project) in the temporary folder: one of
    # this run's own, so that runs started at the same moment do not meet in a shared one.
    # Likewise its settings store, which runs started together would write at the same moment.
    mkdir -p "$state/tmp" "$state/config"
    export TMPDIR="$state/tmp" XDG_CONFIG_HOME="$state/config"
    # The kept data's locks stay with this script, which saves the data after the CLI has ended.
    [ -z "$keeper_fd" ] || exec {keeper_fd}>&-
    [ -z "$data_fd" ] || exec {data_fd}>&-
    local data_options=()
    [ ! -f "$state/import/firebase-export-metadata.json" ] || data_options+=(--import "$state/import")
    if [ "$keeps_data" = 1 ]; then
      rm -rf "$state/export"
      data_options+=(--export-on-exit "$state/export")
    fi
    exec setsid "$firebase" emulators:start --only "$(IFS=,; echo "${names[*]}")" --project "$project" \
      --config "$state/firebase.json" "${data_options[@]}" </dev/null >"$logfile" 2>&1
  ) &
  local pid=$! started
  started="$(start_time "$pid")"
  echo "$pid $started" >"$state/emulator.pid"
  if [ -n "${VELMORIN_EMULATOR_OWNER_PID:-}" ]; then
    local owner="$VELMORIN_EMULATOR_OWNER_PID"
    (
      [ -z "$keeper_fd" ] || exec {keeper_fd}>&-
      [ -z "$data_fd" ] || exec {data_fd}>&-
      while kill -0 "$owner" 2>/dev/null && process_alive "$pid" "$started"; do sleep 1; done
      if process_is "$pid" "$started"; then kill -TERM -- "-$pid" 2>/dev/null || true; fi
    ) </dev/null >/dev/null 2>&1 &
    disown
  fi
  local waited=0 code
  while true; do
    code=0
    ready "$pid" || code=$?
    [ "$code" = 0 ] && break
    if [ "$code" = 4 ]; then
      stop_process
      return 3
    fi
    if [ "$code" = 5 ]; then
      say "the Functions emulator could not load the functions of $functions_source; its log:"
      cat "$logfile" >&2 || true
      stop_run
      return 1
    fi
    if ! process_alive "$pid" "$started"; then
      rm -f "$state/emulator.pid"
      return 3
    fi
    if [ "$waited" -ge $((timeout * 10)) ]; then
      say "the emulators did not answer within ${timeout}s; their log:"
      cat "$logfile" >&2 || true
      stop_run
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

start_run() {
  if [ ! -x "$firebase" ]; then
    say "firebase-tools is not installed; run: (cd tools/firebase && npm ci)"
    return 1
  fi
  if serves functions && [ ! -d "$functions_source/node_modules/firebase-functions" ]; then
    say "the functions in $functions_source have no node modules; run: scripts/install-deps.sh"
    return 1
  fi
  make_state || return 1
  open_data || { cleanup_state; return 1; }
  local attempt code
  for attempt in 1 2 3 4 5; do
    configure || { cleanup_state; return 1; }
    code=0
    launch || code=$?
    [ "$code" = 0 ] && break
    [ "$code" = 1 ] && { cleanup_state; return 1; }
    # Ended before it answered: a port taken meanwhile, or the CLI failing as several start at once;
    # try again a moment later, on the same ports when they were given.
    if [ "$attempt" = 5 ]; then
      say "the emulators ended before they answered; their log:"
      cat "$state/emulator.log" >&2 || true
      cleanup_state
      return 1
    fi
    sleep "0.$((RANDOM % 9 + 1))"
  done
  local name pid
  pid="$(cut -d' ' -f1 "$state/emulator.pid")"
  for name in "${names[@]}"; do
    say "$name emulator on 127.0.0.1:${ports[$name]} (pid $pid)"
  done
}

# Removes what this run wrote; the folder itself when start made it.
cleanup_state() {
  rm -f "$state/emulator.pid" "$state/firebase.json" "$state/.firebaserc" "$state/hosts"
  rm -rf "$state/import" "$state/export"
  if [ -e "$state/made-by-start" ]; then rm -rf "$state"; fi
}

stop_run() {
  stop_process
  save_data
  cleanup_state
}

# Ends the CLI of this run (its whole process group), when it is still the process the run started.
stop_process() {
  local pid started
  if [ -f "$state/emulator.pid" ]; then
    read -r pid started <"$state/emulator.pid" || true
    if [ -n "${pid:-}" ] && process_is "$pid" "${started:-}"; then
      # setsid made the CLI the leader of its own process group: end the group, then wait for it.
      kill -TERM -- "-$pid" 2>/dev/null || true
      local waited=0
      while process_is "$pid" "$started"; do
        if [ "$waited" -ge 100 ]; then
          kill -KILL -- "-$pid" 2>/dev/null || true
          break
        fi
        sleep 0.1
        waited=$((waited + 1))
      done
    fi
  fi
  rm -f "$state/emulator.pid"
}

status_run() {
  local pid started line
  [ -f "$state/emulator.pid" ] || return 1
  read -r pid started <"$state/emulator.pid"
  process_is "$pid" "$started" || return 1
  while IFS= read -r line; do
    listens_ours "${line##*:}" "$pid" && answers "${line##*:}" || return 1
  done <"$state/hosts"
}

case "${1:-}" in
  start)
    shift
    parse_only "$@" || exit $?
    [ $# -eq "$consumed" ] || { say "usage: emulators.sh start [--only LIST]"; exit 2; }
    [ -z "${VELMORIN_EMULATOR_DATA:-}" ] || { say "VELMORIN_EMULATOR_DATA is kept by \"run\" only"; exit 2; }
    start_run
    echo "$state"
    ;;
  stop)
    find_state || exit $?
    stop_run
    ;;
  status)
    find_state || exit $?
    status_run
    ;;
  run)
    shift
    parse_only "$@" || exit $?
    shift "$consumed"
    [ $# -gt 0 ] || { say "usage: emulators.sh run [--only LIST] CMD [ARG...]"; exit 2; }
    start_run
    trap stop_run EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    while IFS= read -r line; do export "${line?}"; done <"$state/hosts"
    set +e
    # The command holds none of the kept data's locks.
    if [ -n "$keeper_fd" ]; then
      "$@" {keeper_fd}>&- {data_fd}>&-
    elif [ -n "$data_fd" ]; then
      "$@" {data_fd}>&-
    else
      "$@"
    fi
    rc=$?
    set -e
    exit "$rc"
    ;;
  *)
    say "usage: emulators.sh start|stop|status|run [--only LIST] [CMD ARG...]"
    exit 2
    ;;
esac
