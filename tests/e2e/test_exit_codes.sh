#!/usr/bin/env bash
# Exit codes: no start PDF and a close → 0; a missing data/app.so → 1 and no window; an unusable
# cloud option → the message, then a non-zero code.
source "$(dirname "$0")/lib.sh"
e2e_setup

e2e_start
e2e_window velmorinpdf 60 >/dev/null || { echo "no window"; cat "$E2E_TMP/program.log"; exit 1; }
sleep 1
e2e_screenshot home.png
e2e_close_and_wait || { echo "close gave $?"; exit 1; }

# A bundle without app.so.
broken=$E2E_TMP/broken; mkdir -p "$broken/data"
cp "$E2E_BUNDLE/velmorinpdf" "$broken/"
code=0; "$broken/velmorinpdf" >"$E2E_TMP/broken.log" 2>&1 || code=$?
[ "$code" = 1 ] || { echo "missing app.so gave $code"; exit 1; }
if xdotool search --name '^velmorinpdf$' >/dev/null 2>&1; then echo "a window showed"; exit 1; fi

# An app.so that cannot be loaded.
echo "not a library" > "$broken/data/app.so"
code=0; "$broken/velmorinpdf" >"$E2E_TMP/broken.log" 2>&1 || code=$?
[ "$code" = 1 ] || { echo "unloadable app.so gave $code"; exit 1; }

# An unusable cloud option: a copy of the program whose compiled web API key holds a character that
# no key has (same length, so the library stays intact).
bad=$E2E_TMP/bad; cp -r "$E2E_BUNDLE" "$bad"
key=AIzaDemoKeyForLocalEmulatorsOnly0000000
if grep -q "$key" "$bad/data/app.so"; then
  perl -pi -e "s/$key/AIzaDemoKeyForLocalEmulatorsOnly00000!!/g" "$bad/data/app.so"
  "$bad/velmorinpdf" >"$E2E_TMP/bad.log" 2>&1 &
  E2E_PID=$!
  box=$(e2e_window velmorinpdf 30) || { echo "no message"; cat "$E2E_TMP/bad.log"; exit 1; }
  e2e_screenshot unusable-option.png
  # The window found first may be replaced while the message box settles (a BadWindow then):
  # look it up again and press Return until the program has ended.
  for _ in $(seq 1 50); do
    kill -0 "$E2E_PID" 2>/dev/null || break
    [ -z "$box" ] || xdotool key --window "$box" Return 2>/dev/null || true
    sleep 0.2
    box=$(xdotool search --onlyvisible --name '^velmorinpdf$' 2>/dev/null | head -n1 || true)
  done
  code=0; wait "$E2E_PID" || code=$?; E2E_PID=
  [ "$code" != 0 ] || { echo "unusable option ended with 0"; exit 1; }
  grep -q "start-up failed" "$E2E_TMP/bad.log" || { echo "no message in the log"; exit 1; }
fi
echo "1 passed, 0 failed"
