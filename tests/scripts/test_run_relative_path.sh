#!/usr/bin/env bash
# scripts/run.sh docs/a.pdf started from a folder other than the repository's root, by a relative
# path: the program runs in that folder (not the repository's), is given the file the user named
# and opens it in the reader.
source "$(dirname "$0")/lib.sh"
source "$SCRIPTS_ROOT/tests/e2e/lib.sh"
e2e_setup
trap scripts_teardown EXIT

work=$E2E_TMP/work
mkdir -p "$work/docs"
cp "$VELMORIN_TESTDATA/pdf/valid/pypdf-001-minimal-document.pdf" "$work/docs/a.pdf"
cd "$work"
script=$(relative_to "$work" "$SCRIPTS_ROOT/scripts/run.sh")

QT_LOGGING_RULES="velmorin.*.info=true" "$script" docs/a.pdf >"$E2E_TMP/program.log" 2>&1 &
run_pid=$!
E2E_PID=$(run_sh_program "$run_pid" 300) || { cat "$E2E_TMP/program.log"; exit 1; }

# The program runs in the folder run.sh was started from.
cwd=$(readlink "/proc/$E2E_PID/cwd")
[ "$cwd" -ef "$work" ] || { echo "the program runs in $cwd, not in $work"; exit 1; }
# The program's first argument, read from its folder, is the file given to run.sh.
mapfile -d '' argv <"/proc/$E2E_PID/cmdline"
given=${argv[1]:-}
[[ "$given" == /* ]] || given="$(readlink "/proc/$E2E_PID/cwd")/$given"
if [ ! "$given" -ef "$work/docs/a.pdf" ]; then
  echo "the program was given ${argv[1]:-nothing} (from $(readlink "/proc/$E2E_PID/cwd")), not $work/docs/a.pdf"
  exit 1
fi
e2e_wait_log "open PdfReaderPage" 60
e2e_window velmorinpdf 60 >/dev/null || { echo "no window"; cat "$E2E_TMP/program.log"; exit 1; }
close_program "$E2E_PID"
code=0
wait "$run_pid" || code=$?
E2E_PID=
[ "$code" = 0 ] || { echo "run.sh ended with $code"; cat "$E2E_TMP/program.log"; exit 1; }
echo "1 passed, 0 failed"
