#!/usr/bin/env bash
# Runs the popup stress program (quorvel-test-popup-stress) again and again on the session's
# compositor and counts the runs that aborted: inside scripts/wayland-session.
#
#   popup_stress.sh PROGRAM menu|tooltip RUNS HIDES_PER_RUN [--toolkit]
#
# Prints "KIND: A aborts in H hides (R runs)" and exits 1 if any run aborted or got stuck.
set -uo pipefail
program=${1:?program}; kind=${2:?menu or tooltip}; runs=${3:?runs}; per=${4:?hides per run}
shift 4
aborts=0 hides=0 failed=0
for ((run = 1; run <= runs; run++)); do
  out=$(QT_QPA_PLATFORM=wayland "$program" "$kind" "$per" "$@" 2>/tmp/popup-stress-err.$$)
  rc=$?
  done_here=$(sed -n 's/^\(hides\|at\) \([0-9]*\)$/\2/p' <<<"$out" | tail -n1)
  if [ "$rc" -eq 0 ]; then
    hides=$((hides + done_here))
  elif [ "$rc" -ge 128 ]; then
    # Ended by a signal (libwayland's abort, or a double free's), within 10 hides of the last
    # count it printed: counted as the next one.
    aborts=$((aborts + 1)); hides=$((hides + ${done_here:-0} + 1))
    printf 'run %d: ended by signal %d: %s\n' "$run" $((rc - 128)) "$(grep -m1 -E 'wl_|free|Assert|assert' /tmp/popup-stress-err.$$)" >&2
  else
    failed=$((failed + 1))
    printf 'run %d: exit %d: %s\n' "$run" "$rc" "$out" >&2
  fi
done
rm -f /tmp/popup-stress-err.$$
printf '%s: %d aborts in %d hides (%d runs)\n' "$kind" "$aborts" "$hides" "$runs"
[ "$aborts" -eq 0 ] && [ "$failed" -eq 0 ]
