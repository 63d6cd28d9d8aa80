#!/usr/bin/env bash
# Compiles every host source with the MinGW-w64 cross compiler against the real <windows.h>
# (syntax only) and the resources with windres, so that the claim that the same host sources build
# on Windows is checked. Qt is not available for MinGW here: the engine's client layer and the
# plugins' headers come from stand-ins in windows-check/, whose declarations are first compared
# with the real headers.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
stand_ins="$here/windows-check"
cxx="${MINGW_CXX:-x86_64-w64-mingw32-g++}"
windres="${MINGW_WINDRES:-x86_64-w64-mingw32-windres}"

for tool in "$cxx" "$windres"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-windows-build: $tool not found (Debian: apt-get install mingw-w64 g++-mingw-w64-x86-64)" >&2
    exit 2
  fi
done

# The code of a header without comments and preprocessor lines, whitespace-normalised, one line.
flatten() { sed -e 's#//.*$##' -e '/^[[:space:]]*#/d' "$1" | tr -s ' \t\n' '   '; }

# Every declaration of a stand-in must read as in the real header.
status=0
while IFS= read -r stand_in; do
  relative="${stand_in#"$stand_ins"/}"
  real="$root/$relative"
  if [[ ! -f "$real" ]]; then
    echo "check-windows-build: $relative has no real header" >&2
    status=1
    continue
  fi
  real_text="$(flatten "$real")"
  # Declarations: statements that end in ");" or ") const;", joined over their lines; the real
  # header may give the body inline.
  while IFS= read -r declaration; do
    [[ -z "$declaration" ]] && continue
    if [[ "$real_text" != *"$declaration"* ]]; then
      echo "check-windows-build: $relative: not in the real header: $declaration" >&2
      status=1
    fi
  done < <(flatten "$stand_in" | sed -e 's/[;{}]/&\n/g' | sed -n -e 's/^ *//' -e '/) *\(const *\)\?;$/p' |
             sed -e 's/^\(public\|private\|protected\): *//' -e 's/^[A-Z_]*_EXPORT //' -e 's/ *;$//')
done < <(find "$stand_ins" -name '*.h' | sort)
if ((status)); then
  exit "$status"
fi

flags=(-std=c++20 -fsyntax-only -D_WIN32 -DUNICODE -D_UNICODE -Wall -Wextra -Wpedantic -Werror
       -I "$stand_ins" -I "$root")
count=0
for source in "$here"/*.cpp; do
  "$cxx" "${flags[@]}" "$source"
  count=$((count + 1))
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$windres" -I "$here/resources" "$here/resources/runner.rc" -O coff -o "$work/runner.res.o"

echo "check-windows-build: $count host sources and runner.rc compile for Windows"
