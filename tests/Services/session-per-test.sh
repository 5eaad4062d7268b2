#!/usr/bin/env bash
# The session ctest gives a test (scripts/test-services --for-test): a test that asks for one gets
# a display, bus, sound server, temporary folder and home of its own, nested inside the session
# the suite runs in, and keeps the real home the suite was started from; a test that asks for
# none runs in the suite's session as it is; a request the script does not know is refused.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }
show='echo "display=${DISPLAY:-} bus=${DBUS_SESSION_BUS_ADDRESS:-} pulse=${PULSE_SERVER:-} tmp=${TMPDIR:-} home=$HOME real=${QUORVEL_REAL_HOME:-} services=${QUORVEL_TEST_SERVICES:-}"'
outer=$(bash -c "$show")
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }

# request | which fields must differ from the suite's session | which must be the same
cases=(
  "desktop|display bus pulse tmp home|real"
  "microphone|display bus pulse tmp home|real"
  "|-|display bus pulse tmp home real"
)
for case in "${cases[@]}"; do
  IFS='|' read -r request apart same <<<"$case"
  inner=$(QUORVEL_TEST_SESSION=$request "$here/scripts/test-services" --for-test bash -c "$show") \
    || fail "request '$request': the test did not run (exit $?)"
  [ "$(field "$inner" services)" = 1 ] || [ -z "$request" ] || fail "request '$request': not inside test services: $inner"
  for f in $apart; do
    [ "$f" = - ] && continue
    [ -n "$(field "$inner" "$f")" ] || fail "request '$request': no $f in the test's session"
    [ "$(field "$inner" "$f")" != "$(field "$outer" "$f")" ] || fail "request '$request': the test shares the suite's $f: $(field "$inner" "$f")"
  done
  for f in $same; do
    [ "$(field "$inner" "$f")" = "$(field "$outer" "$f")" ] \
      || fail "request '$request': the $f changed from '$(field "$outer" "$f")' to '$(field "$inner" "$f")'"
  done
done

QUORVEL_TEST_SESSION=bogus "$here/scripts/test-services" --for-test true 2>/dev/null
rc=$?
[ "$rc" = 2 ] || fail "an unknown request ran the test (exit $rc)"
echo "sessions per test: apart where asked, the suite's own otherwise"
