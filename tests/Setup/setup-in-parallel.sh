#!/usr/bin/env bash
# Two `scripts/setup runtimes` started at once against one empty runtime cache both succeed and
# build each runtime once; a runtime whose build fails, or a setup killed while it builds, leaves
# no stamped half-built folder, and the next setup builds it whole. Two small runtime scripts stand in for the real ones (which
# take minutes): they record each build and hold it long enough for the runs to overlap.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVEL_DEPS_ROOT=$work/deps
export QUORVEL_RUNTIME_SCRIPTS=$work/runtimes
export BUILDS_LOG=$work/builds.log
mkdir -p "$QUORVEL_RUNTIME_SCRIPTS"
: > "$BUILDS_LOG"

fail() { echo "FAILED: $*" >&2; exit 1; }

# NAME: a runtime script that fills its folder in two steps with a pause between; with
# FAIL_<NAME>=1 it fails after the first step.
for name in alpha beta; do
  cat > "$QUORVEL_RUNTIME_SCRIPTS/$name.sh" <<SCRIPT
${name}_prefix=\$(dep_prefix $name 1.0)
${name}_build() {
  echo "start $name" >> "\$BUILDS_LOG"
  mkdir -p "\$1/lib"
  echo first > "\$1/lib/part1"
  sleep 1
  [ "\${FAIL_${name^^}:-0}" = 1 ] && { echo "fail $name" >> "\$BUILDS_LOG"; return 1; }
  echo second > "\$1/lib/part2"
  echo "end $name" >> "\$BUILDS_LOG"
}
dep_install "\$${name}_prefix" "\$${name}_prefix/.stamp" ${name}_build
dep_cmake_var QUORVEL_TEST_${name^^}_PREFIX "\$${name}_prefix"
SCRIPT
done

# Two clones (two build folders) at once.
QUORVEL_BUILD_DIR=$work/build1 "$root/scripts/setup" runtimes > "$work/run1.log" 2>&1 &
first=$!
QUORVEL_BUILD_DIR=$work/build2 "$root/scripts/setup" runtimes > "$work/run2.log" 2>&1 &
second=$!
wait "$first" || { cat "$work/run1.log" >&2; fail "the first setup failed"; }
wait "$second" || { cat "$work/run2.log" >&2; fail "the second setup failed"; }

# One setup builds both runtimes side by side; the other waits for it and builds nothing.
for name in alpha beta; do
  [ "$(grep -c "start $name" "$BUILDS_LOG")" = 1 ] && [ "$(grep -c "end $name" "$BUILDS_LOG")" = 1 ] \
    || { cat "$BUILDS_LOG" >&2; fail "$name is built once"; }
done
[ "$(head -n 2 "$BUILDS_LOG" | sort | tr '\n' ' ')" = "start alpha start beta " ] \
  || { cat "$BUILDS_LOG" >&2; fail "the runtimes are built side by side"; }
for name in alpha beta; do
  prefix=$(ls -d "$QUORVEL_DEPS_ROOT/$name-1.0-"*)
  [ -f "$prefix/.stamp" ] && [ -f "$prefix/lib/part1" ] && [ -f "$prefix/lib/part2" ] || fail "$name is not whole"
  [ ! -e "$prefix.partial" ] || fail "$name left its staging folder"
  for build in build1 build2; do
    grep -qF "set(QUORVEL_TEST_${name^^}_PREFIX \"$prefix\")" "$work/$build/quorvel-deps.cmake" \
      || fail "$build does not know where $name is"
  done
done

# A failed build: setup fails, and nothing of beta is stamped; the next setup builds it whole.
rm -rf "$QUORVEL_DEPS_ROOT"/beta-*
: > "$BUILDS_LOG"
if FAIL_BETA=1 QUORVEL_BUILD_DIR=$work/build1 "$root/scripts/setup" runtimes > "$work/run3.log" 2>&1; then
  fail "a failed runtime build must fail setup"
fi
for stamp in "$QUORVEL_DEPS_ROOT"/beta-*/.stamp "$QUORVEL_DEPS_ROOT"/beta-*.partial/.stamp; do
  [ ! -e "$stamp" ] || fail "a failed build left a stamp: $stamp"
done
[ -z "$(ls -d "$QUORVEL_DEPS_ROOT"/beta-1.0-* 2>/dev/null | grep -v '\.partial$' || true)" ] || fail "a failed build left beta's folder in place"
QUORVEL_BUILD_DIR=$work/build1 "$root/scripts/setup" runtimes > "$work/run4.log" 2>&1 || { cat "$work/run4.log" >&2; fail "setup after a failed build"; }
expected=$'start beta\nfail beta\nstart beta\nend beta'
[ "$(cat "$BUILDS_LOG")" = "$expected" ] || { cat "$BUILDS_LOG" >&2; fail "only beta is built again, whole"; }
prefix=$(ls -d "$QUORVEL_DEPS_ROOT"/beta-1.0-* | grep -v '\.partial$')
[ -f "$prefix/.stamp" ] && [ -f "$prefix/lib/part2" ] && [ ! -e "$prefix.partial" ] || fail "beta is not whole after the second setup"
# A setup killed in the middle of a build: nothing of alpha is stamped; the next setup builds it
# whole from the start.
rm -rf "$QUORVEL_DEPS_ROOT"/alpha-*
: > "$BUILDS_LOG"
setsid env QUORVEL_BUILD_DIR="$work/build1" "$root/scripts/setup" runtimes > "$work/run5.log" 2>&1 &
killed=$!  # setsid runs setup as the leader of its own process group
for _ in $(seq 200); do grep -q "start alpha" "$BUILDS_LOG" && break; sleep 0.05; done
grep -q "start alpha" "$BUILDS_LOG" || fail "the setup to be killed never started building"
{ kill -9 -- "-$killed"; wait "$killed" || true; } 2>/dev/null
for stamp in "$QUORVEL_DEPS_ROOT"/alpha-*/.stamp "$QUORVEL_DEPS_ROOT"/alpha-*.partial/.stamp; do
  [ ! -e "$stamp" ] || fail "a killed setup left a stamp: $stamp"
done
QUORVEL_BUILD_DIR=$work/build1 "$root/scripts/setup" runtimes > "$work/run6.log" 2>&1 || { cat "$work/run6.log" >&2; fail "setup after a killed one"; }
[ "$(grep -c "end alpha" "$BUILDS_LOG")" = 1 ] || { cat "$BUILDS_LOG" >&2; fail "alpha is built again, once"; }
prefix=$(ls -d "$QUORVEL_DEPS_ROOT"/alpha-1.0-* | grep -v '\.partial$')
[ -f "$prefix/.stamp" ] && [ -f "$prefix/lib/part2" ] && [ ! -e "$prefix.partial" ] || fail "alpha is not whole after the setup that followed the killed one"
echo "setup in parallel: ok"
