#!/usr/bin/env bash
# Each kind of build reads a runtime-paths file of its own, written whole: a plain setup (what
# `make build` runs) after the benches' or the package's leaves their files as they were, so a
# bench build that configures again still finds the reference tools. A small runtime script
# stands in for the real ones; it records one path for every kind and one for each of the
# benches and the package alone, as llama.sh and whisper.sh do.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVEL_DEPS_ROOT=$work/deps
export QUORVEL_RUNTIME_SCRIPTS=$work/runtimes
export QUORVEL_BUILD_DIR=$work/build
mkdir -p "$QUORVEL_RUNTIME_SCRIPTS"

fail() { echo "FAILED: $*" >&2; exit 1; }

cat > "$QUORVEL_RUNTIME_SCRIPTS/gamma.sh" <<'SCRIPT'
gamma_prefix=$(dep_prefix gamma 1.0)
gamma_build() { mkdir -p "$1/lib"; }
gamma_tools() { mkdir -p "$1/bin"; }
dep_install "$gamma_prefix" "$gamma_prefix/.stamp" gamma_build
dep_cmake_var QUORVEL_TEST_GAMMA_PREFIX "$gamma_prefix"
if [ "$QUORVEL_RUNTIME_MODE" = bench ]; then
  dep_install "$gamma_prefix-tools" "$gamma_prefix-tools/.stamp" gamma_tools
  dep_cmake_var QUORVEL_TEST_GAMMA_TOOLS "$gamma_prefix-tools/bin"
fi
if [ "$QUORVEL_RUNTIME_MODE" = package ]; then
  dep_cmake_var QUORVEL_TEST_GAMMA_PORTABLE "$gamma_prefix-portable"
fi
SCRIPT

# FILE: the names the file sets, in order, on one line
names() { sed -n 's/^set(\([A-Z_]*\) .*/\1/p' "$1" | tr '\n' ' '; }
# setup's mode | the file | the names it must set, whole
kinds=(
  "runtimes|quorvel-deps.cmake|QUORVEL_TEST_GAMMA_PREFIX "
  "bench-runtimes|quorvel-deps-bench.cmake|QUORVEL_TEST_GAMMA_PREFIX QUORVEL_TEST_GAMMA_TOOLS "
  "package-runtimes|quorvel-deps-package.cmake|QUORVEL_TEST_GAMMA_PREFIX QUORVEL_TEST_GAMMA_PORTABLE "
)
check_all() {  # WHEN: every file that setup wrote so far holds every path of its kind
  local row mode file want
  for row in "${kinds[@]}"; do
    IFS='|' read -r mode file want <<<"$row"
    [ -f "$QUORVEL_BUILD_DIR/$file" ] || continue
    [ "$(names "$QUORVEL_BUILD_DIR/$file")" = "$want" ] \
      || { cat "$QUORVEL_BUILD_DIR/$file" >&2; fail "$1: $file sets '$(names "$QUORVEL_BUILD_DIR/$file")', not '$want'"; }
  done
}

# The benches' setup, then the plain one that `make build` runs, then the package's, then the
# plain one again and the benches' again: each file keeps its whole set through the others.
for mode in bench-runtimes runtimes package-runtimes runtimes bench-runtimes; do
  "$root/scripts/setup" "$mode" > "$work/$mode.log" 2>&1 || { cat "$work/$mode.log" >&2; fail "setup $mode"; }
  check_all "after setup $mode"
done
for row in "${kinds[@]}"; do
  IFS='|' read -r mode file want <<<"$row"
  [ -f "$QUORVEL_BUILD_DIR/$file" ] || fail "setup $mode wrote no $file"
done
[ -z "$(ls "$QUORVEL_BUILD_DIR"/*.tmp 2>/dev/null)" ] || fail "setup left a half-written file: $(ls "$QUORVEL_BUILD_DIR"/*.tmp)"

# A setup that changes no path leaves its file untouched (CMake configures again when it changes).
touch -d '2000-01-01' "$QUORVEL_BUILD_DIR/quorvel-deps-bench.cmake"
"$root/scripts/setup" bench-runtimes > "$work/again.log" 2>&1 || { cat "$work/again.log" >&2; fail "setup bench-runtimes again"; }
[ "$(stat -c %Y "$QUORVEL_BUILD_DIR/quorvel-deps-bench.cmake")" = "$(date -d '2000-01-01' +%s)" ] \
  || fail "a setup that changed no path rewrote the benches' file"
echo "setup kinds: ok"
