#!/usr/bin/env bash
# `scripts/setup packages` while another program holds the package manager's lock (a real
# fcntl lock, as apt and dpkg take it, held by a helper process on stand-in lock files): setup
# says who holds it and waits, runs apt only once the lock is free, waits again when apt finds
# the lock taken meanwhile, and gives up with a message when the lock is never freed. A stand-in
# apt-get records its calls instead of installing anything on this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done >&2; exit 1; }

mkdir -p "$work/lists"
echo quorvel-setup-test-package-that-is-not-installed > "$work/lists/probe.txt"
: > "$work/lock-frontend"; : > "$work/lists-lock"
export QUORVEL_PACKAGE_LISTS=$work/lists
export QUORVEL_APT_LOCKS="$work/lock-frontend $work/lists-lock"
export QUORVEL_APT_GET=$work/apt-get
export CALLS=$work/calls
: > "$CALLS"
# The stand-in apt-get: records each call with the time; with REFUSE_FIRST set it refuses its
# first call the way apt does when another program took the lock a moment before.
cat > "$work/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$(date +%s.%N) $*" >> "$CALLS"
if [ -n "${REFUSE_FIRST:-}" ] && [ ! -e "$REFUSE_FIRST" ]; then
  : > "$REFUSE_FIRST"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt)" >&2
  exit 100
fi
exit 0
STUB
chmod +x "$work/apt-get"

# hold FILE SECONDS: a process that holds FILE's lock for SECONDS, then writes when it let go.
hold() {
  python3 - "$1" "$2" "$work/released" <<'PY' &
import fcntl, sys, time
f = open(sys.argv[1], "w")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[3] + ".held", "w").close()
time.sleep(float(sys.argv[2]))
with open(sys.argv[3], "w") as out:
    out.write("%.6f\n" % time.time())
fcntl.lockf(f, fcntl.LOCK_UN)
PY
  holder=$!
  for _ in $(seq 100); do [ -e "$work/released.held" ] && return 0; sleep 0.1; done
  fail "the lock holder did not start"
}

# 1. The lists' lock held for 3 s: setup waits, names the holder, then calls apt after it let go.
hold "$work/lists-lock" 3
"$root/scripts/setup" packages > "$work/wait.log" 2>&1 || fail "setup failed while waiting for the lock"
wait "$holder"; holder=""
grep -q "waiting for the package manager: process [0-9]* (python3) holds its lock" "$work/wait.log" \
  || fail "setup did not say who holds the lock"
[ "$(wc -l < "$CALLS")" -eq 2 ] || fail "expected apt-get update and install, got: $(cat "$CALLS")"
first_call=$(head -1 "$CALLS" | cut -d' ' -f1)
released=$(cat "$work/released")
python3 -c "import sys; sys.exit(0 if float('$first_call') >= float('$released') else 1)" \
  || fail "apt-get ran at $first_call, before the lock was let go at $released"
grep -q ' update -qq' "$CALLS" && grep -q ' install -y -qq --no-install-recommends quorvel-setup-test-package-that-is-not-installed' "$CALLS" \
  || fail "apt-get was not called as expected: $(cat "$CALLS")"

# 2. apt finds the lock taken between setup's look and its own: setup waits again and goes on.
: > "$CALLS"; rm -f "$work/released" "$work/released.held"
REFUSE_FIRST=$work/refused "$root/scripts/setup" packages > "$work/refused.log" 2>&1 || fail "setup failed after apt refused once"
grep -q "taken meanwhile" "$work/refused.log" || fail "setup did not say it waits again"
[ "$(wc -l < "$CALLS")" -eq 3 ] || fail "expected update twice and install once, got: $(cat "$CALLS")"

# 3. A lock that is never let go: setup gives up after its time, saying why, and installs nothing.
: > "$CALLS"
hold "$work/lock-frontend" 60
if QUORVEL_APT_LOCK_TIMEOUT=2 "$root/scripts/setup" packages > "$work/giveup.log" 2>&1; then
  fail "setup succeeded while the lock was held"
fi
grep -q "gave up after [0-9]* s: process [0-9]* (python3) still holds the package manager's lock" "$work/giveup.log" \
  || fail "setup did not say why it gave up"
[ ! -s "$CALLS" ] || fail "apt-get ran while the lock was held: $(cat "$CALLS")"
echo "setup waits for the package manager's lock: ok"
