#!/usr/bin/env bash
# tools/firebase/emulators.sh keeps each run's state in a private folder of its own and stops only
# the process that run started: a folder planted where another user could predict it, a state
# folder that is not private and a pid that names someone else's process are all left alone, and two
# runs at once do not stop each other's emulator.
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
victim=
cleanup() {
  for s in "${states[@]}"; do VELMORIN_EMULATOR_STATE=$s "$script" stop >/dev/null 2>&1 || true; done
  [ -n "$victim" ] && kill -- "-$victim" 2>/dev/null
  rm -rf "$tmp"
}
states=()
trap cleanup EXIT
mkdir -m 700 "$tmp/tmp" "$tmp/work"
export TMPDIR=$tmp/tmp
unset VELMORIN_EMULATOR_STATE VELMORIN_AUTH_EMULATOR_PORT VELMORIN_EMULATOR_OWNER_PID
cd "$tmp/work"
script=$(relative_to "$tmp/work" "$SCRIPTS_ROOT/tools/firebase/emulators.sh")
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# Someone else's process, leader of its own process group.
setsid sleep 600 </dev/null >/dev/null 2>&1 &
victim=$!
echo precious >"$tmp/precious"

# 1. The predictable folders, planted: a pid naming the victim, a configuration linked elsewhere.
for port in 9099; do
  planted=$TMPDIR/velmorin-auth-emulator-$port
  mkdir -p "$planted"
  echo "$victim" >"$planted/emulator.pid"
  ln -sf "$tmp/precious" "$planted/firebase.json"
done
state=$("$script" start 2>"$tmp/start.log") || { cat "$tmp/start.log"; fail "start"; }
states+=("$state")
if [ -z "$state" ] || [ ! -d "$state" ] || [ -L "$state" ]; then
  fail "start named no state folder of its own: '$state'"
else
  [ "$state" != "$planted" ] || fail "start used the predictable folder"
  [ "$(stat -c '%a %u' "$state")" = "700 $(id -u)" ] || fail "the state folder is not private: $(stat -c '%a %u' "$state")"
  VELMORIN_EMULATOR_STATE=$state "$script" status || fail "the emulator of the run does not answer"
  host=$(sed -n 's/^FIREBASE_AUTH_EMULATOR_HOST=//p' "$state/hosts" 2>/dev/null || true)
  http_get "${host:-127.0.0.1:1}" / 2>/dev/null | grep -q '"authEmulator"' || fail "no Authentication emulator on '${host}'"
  VELMORIN_EMULATOR_STATE=$state "$script" stop || fail "stop"
  [ ! -e "$state" ] || fail "stop left the state folder $state"
  [ -z "$host" ] || ! answers "${host##*:}" || fail "the emulator on $host still answers after stop"
fi
kill -0 "$victim" 2>/dev/null || fail "the planted pid's process was killed"
[ "$(cat "$tmp/precious")" = precious ] || fail "the file behind the planted link was overwritten"

# 2. State folders that are not private are refused, by start and by stop.
mkdir -m 755 "$tmp/open"
echo "$victim" >"$tmp/open/emulator.pid"
ln -s "$tmp/open" "$tmp/link"
mkdir -m 700 "$tmp/private"
ln -s "$tmp/private" "$tmp/private-link"
for dir in "$tmp/open" "$tmp/link" "$tmp/private-link" "$tmp/missing"; do
  if VELMORIN_EMULATOR_STATE=$dir "$script" start >/dev/null 2>&1; then
    fail "start took the state folder $dir"
    VELMORIN_EMULATOR_STATE=$dir "$script" stop >/dev/null 2>&1 || true
  fi
  ! VELMORIN_EMULATOR_STATE=$dir "$script" stop >/dev/null 2>&1 || fail "stop took the state folder $dir"
done
[ ! -e "$tmp/private/firebase.json" ] || fail "start wrote into a folder it refused"
kill -0 "$victim" 2>/dev/null || fail "stop killed the process named in a folder that is not private"

# 3. A private folder whose pid names a process this run did not start (same number, another
# process): stop leaves it alone, start does not take the folder for a run of its own.
echo "$victim 1" >"$tmp/private/emulator.pid"
VELMORIN_EMULATOR_STATE=$tmp/private "$script" stop >/dev/null 2>&1 || true
kill -0 "$victim" 2>/dev/null || fail "stop killed a process the run did not start"
echo "$victim 1" >"$tmp/private/emulator.pid"
if VELMORIN_EMULATOR_STATE=$tmp/private "$script" start >/dev/null 2>&1; then
  fail "start reused the state folder of another run"
fi

# 4. Two runs at once, both on the default settings.
"$script" start >"$tmp/a.out" 2>"$tmp/a.log" &
a=$!
"$script" start >"$tmp/b.out" 2>"$tmp/b.log" &
b=$!
wait "$a" || { cat "$tmp/a.log"; fail "the first of two runs at once did not start"; }
wait "$b" || { cat "$tmp/b.log"; fail "the second of two runs at once did not start"; }
state_a=$(cat "$tmp/a.out"); state_b=$(cat "$tmp/b.out")
states+=("$state_a" "$state_b")
if [ -d "$state_a" ] && [ -d "$state_b" ]; then
  [ "$state_a" != "$state_b" ] || fail "two runs share one state folder"
  host_a=$(sed -n 's/^FIREBASE_AUTH_EMULATOR_HOST=//p' "$state_a/hosts")
  host_b=$(sed -n 's/^FIREBASE_AUTH_EMULATOR_HOST=//p' "$state_b/hosts")
  [ "$host_a" != "$host_b" ] || fail "two runs on one port: $host_a"
  VELMORIN_EMULATOR_STATE=$state_a "$script" stop || fail "stop of the first run"
  VELMORIN_EMULATOR_STATE=$state_b "$script" status || fail "stopping the first run stopped the second"
  http_get "$host_b" / | grep -q '"authEmulator"' || fail "the second run's emulator does not answer"
  VELMORIN_EMULATOR_STATE=$state_b "$script" stop || fail "stop of the second run"
  ! answers "${host_b##*:}" || fail "the second run's emulator still answers after stop"
else
  fail "two runs at once: no state folders ('$state_a', '$state_b')"
fi
kill -0 "$victim" 2>/dev/null || fail "the victim was killed"

# Nothing that these runs started is left behind.
left=$(pgrep -f -- "--config $TMPDIR/" || true)
[ -z "$left" ] || fail "emulators left running: $left"

[ "$failed" = 0 ] || { echo "$failed failed"; exit 1; }
echo "5 passed, 0 failed"
