#!/usr/bin/env bash
# The first build of scripts/run.sh (a new build tree) makes the program and nothing else: the host
# program, data/app.so and what they load, no test and no benchmark. The tree is configured by
# run.sh itself; the build tool it finds writes down the commands that the targets asked for need
# (on a new tree every one of them runs) instead of running them, so the plan is checked without
# building the whole project once more.
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/work"
real_ninja=$(command -v ninja)
cat >"$tmp/bin/ninja" <<SHIM
#!/usr/bin/env bash
# The compiler checks of the configure step and the tools CMake asks for run for real.
case "\$PWD \$*" in
  */CMakeFiles/* | *--version* | *" -t "*) exec "$real_ninja" "\$@" ;;
esac
targets=()
while [ \$# -gt 0 ]; do
  case "\$1" in
    -C) cd "\$2"; shift 2 ;;
    -j | -l | -k | -d | -f) shift 2 ;;
    -*) shift ;;
    *) targets+=("\$1"); shift ;;
  esac
done
"$real_ninja" -t commands "\${targets[@]}" >>"$tmp/plan"
SHIM
chmod +x "$tmp/bin/ninja"
export PATH=$tmp/bin:$PATH
export VELMORIN_BUILD_DIR=$tmp/build
cd "$tmp/work"
# The program is not there afterwards, so run.sh ends with an error once the build is done.
"$(relative_to "$tmp/work" "$SCRIPTS_ROOT/scripts/run.sh")" >"$tmp/run.log" 2>&1 || true

[ -s "$tmp/plan" ] || { echo "run.sh built nothing"; cat "$tmp/run.log"; exit 1; }
failed=0
outputs=$(grep -o -- '-o [^ ]*' "$tmp/plan" | grep -v '\.o$' | sort -u || true)
for wanted in bundle/velmorinpdf bundle/data/app.so; do
  grep -qx -- "-o $wanted" <<<"$outputs" || { echo "not built: $wanted"; failed=1; }
done
# Every other program (tests, benchmarks, command-line drivers) lands in bin/.
others=$(grep -- '-o bin/' <<<"$outputs" || true)
[ -z "$others" ] || { echo "built besides the program: $(wc -l <<<"$others") programs"; echo "$others"; failed=1; }
[ "$failed" = 0 ] || { cat "$tmp/run.log"; exit 1; }
echo "1 passed, 0 failed"
