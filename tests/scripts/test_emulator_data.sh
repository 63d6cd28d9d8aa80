#!/usr/bin/env bash
# tools/firebase/emulators.sh run with VELMORIN_EMULATOR_DATA keeps the Authentication emulator's
# accounts from one run to the next: an account made in one run signs in in the next. A data folder
# that is not private is refused. Of two runs at once, the first keeps the folder and the second
# starts with the saved accounts; when both have ended, the folder holds what the first made and
# nothing of the second, whichever ends last. Started from another folder, by a relative path.
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/tmp" "$tmp/work" "$tmp/data"
export TMPDIR=$tmp/tmp
unset VELMORIN_EMULATOR_STATE VELMORIN_EMULATOR_OWNER_PID
# Free ports of the script's choosing, never the default ones.
export VELMORIN_AUTH_EMULATOR_PORT=0
cd "$tmp/work"
script=$(relative_to "$tmp/work" "$SCRIPTS_ROOT/tools/firebase/emulators.sh")
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# The account requests of a user, made inside a run (FIREBASE_AUTH_EMULATOR_HOST names its emulator).
cat >"$tmp/account.sh" <<'SCRIPT'
#!/usr/bin/env bash
# account.sh signUp|signInWithPassword EMAIL: the answer's "email", or its error message.
reply=$(curl -s --max-time 10 -X POST -H 'Content-Type: application/json' \
  -d "{\"email\":\"$2\",\"password\":\"secret-123\",\"returnSecureToken\":true}" \
  "http://$FIREBASE_AUTH_EMULATOR_HOST/identitytoolkit.googleapis.com/v1/accounts:$1?key=demo-key")
python3 -c 'import json, sys
answer = json.loads(sys.argv[1] or "{}")
print(answer.get("email") or answer.get("error", {}).get("message", "no answer"))' "$reply"
SCRIPT
# Inside a run: signs up the first address, then tries to sign in with each of the others, one
# answer a line; with WAIT set, then waits for that file before it ends (60 s at most).
cat >"$tmp/session.sh" <<'SCRIPT'
#!/usr/bin/env bash
account=$(dirname "$0")/account.sh
out=$1; shift
[ "$1" = - ] || "$account" signUp "$1" >>"$out"
shift
for email in "$@"; do echo "$email: $("$account" signInWithPassword "$email")" >>"$out"; done
echo done >>"$out"
if [ -n "${WAIT:-}" ]; then
  for _ in $(seq 600); do [ -e "$WAIT" ] && exit 0; sleep 0.1; done
  exit 3
fi
SCRIPT
chmod +x "$tmp/account.sh" "$tmp/session.sh"
export VELMORIN_EMULATOR_DATA=$tmp/data

# run_session OUT SIGNUP SIGNIN...: one run that makes an account and tries the others.
run_session() {
  "$script" run --only auth "$tmp/session.sh" "$@" 2>>"$tmp/runs.log"
}

# wait_line FILE LINE SECONDS: until FILE holds the line.
wait_line() {
  for _ in $(seq $(( $3 * 10 ))); do grep -qx -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# 1. Two runs one after the other.
run_session "$tmp/one" first@example.com || fail "the first run ended with $?"
grep -qx first@example.com "$tmp/one" || fail "the first run made no account: $(cat "$tmp/one")"
[ "$(stat -c %a "$tmp/data")" = 700 ] || fail "the data folder is no longer private"
run_session "$tmp/two" - first@example.com || fail "the second run ended with $?"
grep -qx "first@example.com: first@example.com" "$tmp/two" \
  || fail "the account of the first run does not sign in in the second: $(cat "$tmp/two")"

# 2. A data folder that is not private: the run is refused and its command does not run.
mkdir -m 755 "$tmp/open"
if VELMORIN_EMULATOR_DATA=$tmp/open "$script" run --only auth touch "$tmp/ran" 2>"$tmp/open.log"; then
  fail "a data folder open to others was taken"
fi
[ ! -e "$tmp/ran" ] || fail "the command ran with a data folder open to others"
grep -q "not private" "$tmp/open.log" || fail "the refusal does not say why: $(cat "$tmp/open.log")"

# 3. Two runs at once: A keeps the folder, B starts while A runs and ends after it.
WAIT=$tmp/a.end run_session "$tmp/a" a@example.com first@example.com &
a=$!
wait_line "$tmp/a" done 120 || fail "the first of two runs did not come up: $(cat "$tmp/a" "$tmp/runs.log")"
WAIT=$tmp/b.end run_session "$tmp/b" b@example.com first@example.com a@example.com 2>"$tmp/b.log" &
b=$!
wait_line "$tmp/b" done 120 || fail "the second of two runs did not come up: $(cat "$tmp/b" "$tmp/runs.log")"
grep -qx "first@example.com: first@example.com" "$tmp/b" || fail "the second run lacks the saved account: $(cat "$tmp/b")"
grep -q "another run keeps the data" "$tmp/runs.log" || fail "the second run did not say that its changes are not kept"
touch "$tmp/a.end"
wait "$a" || fail "the first of two runs ended with $?"
touch "$tmp/b.end"
wait "$b" || fail "the second of two runs ended with $?"
run_session "$tmp/after" - first@example.com a@example.com b@example.com || fail "the run after the two ended with $?"
grep -qx "first@example.com: first@example.com" "$tmp/after" || fail "the older account was lost: $(cat "$tmp/after")"
grep -qx "a@example.com: a@example.com" "$tmp/after" || fail "the account of the run that kept the folder was lost: $(cat "$tmp/after")"
grep -qx "b@example.com: EMAIL_NOT_FOUND" "$tmp/after" || fail "the second run's account was kept: $(cat "$tmp/after")"

# Nothing that these runs started is left behind.
left=$(pgrep -f -- "--config $TMPDIR/" || true)
[ -z "$left" ] || fail "emulators left running: $left"

[ "$failed" = 0 ] || { echo "$failed failed"; cat "$tmp/runs.log"; exit 1; }
echo "3 passed, 0 failed"
