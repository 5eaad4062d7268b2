#!/usr/bin/env bash
# Two test sessions started at once, as two clones' `make test` on one machine do, each with the
# app running in it: each app listens on a port of its own (never the fixed default, which the
# other session's app would hold), each session has its own display, bus, sound server and
# temporary folder, and nothing of a session is left once it ends.
#
#   sessions-apart.sh APP
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
app=${1:?usage: sessions-apart.sh APP}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# One session: the app started with a home in the session's temporary folder; once its server
# has written its port file, what the session looks like, then the app is stopped.
cat > "$work/session.sh" <<'SESSION'
set -uo pipefail
home=$(mktemp -d)
QT_QPA_PLATFORM=offscreen QUORVEL_HOME=$home PULSE_SINK=quorvel-no-speakers "$1" >"$home/app.log" 2>&1 &
pid=$!
port_file=$home/data/Halcyra/agent-websocket-port
for _ in $(seq 1 1200); do
  [ -s "$port_file" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
port=$(cat "$port_file" 2>/dev/null || true)
listening=no
[ -n "$port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && listening=yes
echo "port=$port listening=$listening tmp=$TMPDIR display=$DISPLAY bus=$DBUS_SESSION_BUS_ADDRESS pulse=$PULSE_SERVER"
# Held until the other session has its app up too: both run at once.
for _ in $(seq 1 1200); do [ -e "$2" ] && break; sleep 0.1; done
kill "$pid"
# An app stopped while it starts up may not end on its own: it gets a minute.
for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ -n "$port" ] || { echo "no port file; the app said:"; tail -n 20 "$home/app.log"; }
SESSION

# The sessions record nothing: they need not wait for their microphones.
export QUORVEL_SERVICES_AUDIO=any
"$here/scripts/test-services" bash "$work/session.sh" "$app" "$work/b.up" >"$work/a.out" 2>&1 &
first=$!
"$here/scripts/test-services" bash "$work/session.sh" "$app" "$work/a.up" >"$work/b.out" 2>&1 &
second=$!
# Each session tells the other once its line is out (or once it has ended without one).
declare -A pid=([a]=$first [b]=$second)
for s in a b; do
  for _ in $(seq 1 1800); do
    grep -q '^port=' "$work/$s.out" 2>/dev/null && break
    kill -0 "${pid[$s]}" 2>/dev/null || break
    sleep 0.1
  done
  touch "$work/$s.up"
done
wait "$first" || { cat "$work/a.out" >&2; fail "the first session failed"; }
wait "$second" || { cat "$work/b.out" >&2; fail "the second session failed"; }

field() { grep '^port=' "$work/$1.out" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
for s in a b; do
  [ -n "$(field $s port)" ] || { cat "$work/$s.out" >&2; fail "session $s: the app wrote no port file"; }
  [ "$(field $s port)" != 52853 ] || fail "session $s: the app took the fixed default port"
  [ "$(field $s listening)" = yes ] || fail "session $s: nothing listens on the app's port $(field $s port)"
done
for f in port tmp display bus pulse; do
  [ "$(field a $f)" != "$(field b $f)" ] || fail "both sessions share their $f: $(field a $f)"
done
for s in a b; do
  [ ! -e "$(field $s tmp)" ] || fail "session $s left its temporary folder $(field $s tmp)"
done
echo "two sessions apart: ports $(field a port) and $(field b port)"
