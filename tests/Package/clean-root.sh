#!/usr/bin/env bash
# The Debian package on a fresh Debian 12, as a new user meets it: apt installs it into a clean
# root (mmdebstrap from this machine's apt sources: nothing but Debian's essential packages, apt,
# and what the test itself runs: an X server, a session bus, a sound server and an accessibility
# client), which must bring every library the app loads. Then, as a normal user of that root:
#   - the app starts from PATH and shows its window;
#   - a dictation with no speech model downloaded (speech played into the microphone) is heard
#     by the system recognizer, and the app is still running after it;
#   - its first start's setup walked through as a new user does (through the accessibility bus,
#     tests/Package/window.py);
#   - a meeting recording with libavformat59 removed says what to install and the app goes on;
#     with the library put back, a meeting (speech played in) is recorded and its Stop & Process
#     makes a transcript with no speech model downloaded;
#   - the diagram page (Qt WebEngine) loads and draws;
#   - with the app not running, a command to read a text aloud has the session bus start it,
#     and the speech comes out of the speakers whole;
#   - a newer build of the package installs over it (apt upgrades), and purging leaves nothing.
#
#   clean-root.sh BUILD_DIR CACHE_DIR
# The root is made once and kept as a tarball in CACHE_DIR (~/.cache/quorvel; a few minutes the
# first time), and so are the packages apt downloads into it. As root the root is entered with chroot;
# otherwise mmdebstrap makes it in a user namespace and the test enters it in one too.
# QUORVEL_PACKAGE_TEST_KEEP=1 keeps the test's folder (logs, the root) for a look after a failure.
set -euo pipefail

fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
say() { printf '[clean-root] %s\n' "$*"; }
wait_until() {  # SECONDS CONDITION...: true once the condition holds, checked every tenth of a second
  local limit=$1 start=$SECONDS
  shift
  until "$@"; do
    [ $((SECONDS - start)) -lt "$limit" ] || return 1
    sleep 0.1
  done
}

if [ "${1:-}" = --user ]; then
  # ---- in the root, as the test's user, on a session bus of its own --------------------------
  out=/tmp/quorvel-test
  trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
  # A sound server whose default microphone is the monitor of a sink the test plays speech into.
  cat >"$out/pulse.pa" <<'EOF'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=speech rate=16000 channels=1
set-default-source speech.monitor
load-module module-null-sink sink_name=speakers
set-default-sink speakers
EOF
  pulseaudio -n -F "$out/pulse.pa" --daemonize=no --exit-idle-time=-1 --log-target=file:"$out/pulse.log" &
  wait_until 60 pactl info >/dev/null 2>&1 || fail "the sound server did not start: $(cat "$out/pulse.log")"
  # Silence played into both sinks all along: the monitor of an idle sink is seconds late with its
  # first sound, and would miss the start of what is played. At a short latency: a null sink mixes
  # as far ahead as its streams allow (two seconds by default), its monitor hands that on at once,
  # and what the sink mixes again over it (a reading that starts, or resumes after its first
  # blocks) is never recorded, though a listener would hear it. Beside a two-second stream the
  # monitor recorded a reading whole, in part or not at all, from run to run.
  pacat --playback --device=speech --format=s16le --rate=16000 --channels=1 --latency-msec=20 /dev/zero &
  pacat --playback --device=speakers --format=s16le --rate=16000 --channels=1 --latency-msec=20 /dev/zero &
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$out/display" >"$out/xvfb.log" 2>&1 &
  wait_until 60 grep -q . "$out/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$out/display")"
  # The accessibility bus on, as with a screen reader running: the test uses the windows through it.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || fail "the accessibility bus did not start"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  # What a desktop session hands the bus for the programs it starts.
  dbus-update-activation-environment DISPLAY XDG_RUNTIME_DIR QTWEBENGINE_DISABLE_SANDBOX QT_LINUX_ACCESSIBILITY_ALWAYS_ON
  window() { python3 "$out/window.py" "$app" "$@" 2>"$out/window.err"; }
  last_lines() { grep -E "$1" "$out/app.log" | tail -n 20; }
  bus_pid() {
    { dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:com.halcyra.app 2>/dev/null || true; } | awk '{print $2}'
  }
  running() { [ -n "$(bus_pid)" ]; }
  stop_app() {
    local pid
    pid=$(bus_pid)
    [ -n "$pid" ] || return 0
    kill -TERM "$pid"
    wait_until 60 sh -c "! kill -0 $pid 2>/dev/null" || fail "the app did not end on SIGTERM"
  }

  say "starting quorvel from PATH"
  quorvel >"$out/app.log" 2>&1 &
  app=$!
  wait_until 120 running || fail "the app did not claim com.halcyra.app: $(tail -n 20 "$out/app.log")"
  # Its main window (of class quorvel; Qt's 1x1 leader window has the name too).
  wait_until 120 sh -c 'xwininfo -root -tree | grep -q "\"Quorvel\": (\"quorvel\""' || fail "the app shows no window"
  # With its icon, for the window manager and the task bar.
  window=$(xwininfo -root -tree | grep '"Quorvel": ("quorvel"' | head -n 1 | awk '{print $1}')
  # (Read whole first: a grep that stops at the first match would end xprop with SIGPIPE.)
  icon=$(xprop -id "$window" _NET_WM_ICON)
  grep -q 'Icon (' <<<"$icon" || fail "the window has no icon: $icon"

  say "dictating with no speech model"
  quorvel --dictation-key-down
  # The recorder is open once the microphone has a stream recording it.
  wait_until 60 sh -c 'pactl list short source-outputs | grep -q .' || fail "the dictation opened no microphone: $(tail -n 20 "$out/app.log")"
  paplay --device=speech "$out/speech.wav"
  quorvel --dictation-key-up
  # Heard: text recognised and delivered (here to the clipboard: no window has the focus).
  heard() { grep -qE '^\[Dictation\] Kept [1-9][0-9]* characters' "$out/app.log"; }
  wait_until 180 heard || fail "the dictation was not heard: $(grep -E 'Dictation|could not|not installed' "$out/app.log" | tail -n 20)"
  kill -0 "$app" 2>/dev/null || fail "the app ended after the dictation: $(tail -n 20 "$out/app.log")"
  # By the system recognizer, whose libraries the package brought.
  grep -q 'libpocketsphinx\.so\.3' "/proc/$app/maps" || fail "the dictation did not run pocketsphinx"

  # Every permission is there (a microphone, the accessibility bus): one Continue goes on.
  say "the first start's setup, skipping the downloads"
  for step in "Get Started" "Skip — I'll set this up later" "Set it up for me" Continue "Finish Setup" "Start Using Quorvel"; do
    window press "$step" || fail "the first start's setup has no \"$step\": $(cat "$out/window.err")"
  done

  say "recording a meeting with libavformat59 removed"
  window press Meetings || fail "no Meetings page: $(cat "$out/window.err")"
  window press "Start Recording" || fail "the Meetings page has no Start Recording: $(cat "$out/window.err")"
  hint="libavformat.so.59 is not installed. Install it with: sudo apt install libavformat59"
  window wait "$hint" || fail "the failed recording does not say what to install: $(cat "$out/window.err")"
  kill -0 "$app" 2>/dev/null || fail "the app ended on the missing libavformat59: $(tail -n 20 "$out/app.log")"
  # The user installs it (the test's root puts it back) and tries again, with the app still running.
  touch "$out/put-back-libavformat59"
  wait_until 120 test -e "$out/libavformat59-back" || fail "libavformat59 was not put back"
  window press "Start Recording" || fail "no Start Recording after the failed one: $(cat "$out/window.err")"
  window wait "Stop & Process" || fail "the meeting did not start recording: $(cat "$out/window.err")"
  wait_until 60 sh -c 'pactl list short source-outputs | grep -q .' || fail "the meeting recording opened no microphone"
  paplay --device=speech "$out/speech.wav"
  window press "Stop & Process" || fail "no Stop & Process: $(cat "$out/window.err")"
  # The meeting as the meetings' store has it (written within half a second of a change).
  store=$HOME/.local/share/Halcyra/meetings.json
  field() { grep -oE "\"$1\": *\"[^\"]*\"" "$store" 2>/dev/null | tail -n 1 | sed -E 's/^[^:]*: *"(.*)"$/\1/'; }
  processed() { [ "$(field processingState)" = completed ] || [ "$(field processingState)" = failed ]; }
  wait_until 300 processed || fail "the meeting was not processed (\"$(field processingState)\", \"$(field processingStatus)\")"
  [ "$(field processingState)" = completed ] || fail "processing the meeting failed: $(field processingStatus)"
  # Its transcript's segments, each with the text heard.
  [[ "$(field text)" =~ [a-z] ]] || fail "the processed meeting has no transcript: $(head -c 3000 "$store")"
  kill -0 "$app" 2>/dev/null || fail "the app ended after the meeting: $(tail -n 20 "$out/app.log")"

  say "opening the diagram page"
  window press Notes && window press "New Note" && window press Study || fail "no note's Study tab: $(cat "$out/window.err")"
  window press Generate Canvas || fail "the Study tab has no Canvas: $(cat "$out/window.err")"
  drawn() { grep -q '^\[Excalidraw\] The diagram page is drawn' "$out/app.log"; }
  wait_until 120 drawn || fail "the diagram page did not load: $(last_lines 'Excalidraw|WebEngine|could not')"
  kill -0 "$app" 2>/dev/null || fail "the app ended with the diagram page open: $(tail -n 20 "$out/app.log")"
  stop_app

  say "the session bus starts the app to read a text aloud"
  # What comes out of the speakers, as 16-bit samples, recorded from before the reading starts.
  parec --device=speakers.monitor --format=s16le --rate=16000 --channels=1 --latency-msec=20 --raw >"$out/speakers.raw" &
  speakers=$!
  wait_until 30 test -s "$out/speakers.raw" || fail "the speakers' monitor could not be recorded"
  quorvel --read-text-aloud "The session bus started the app." >"$out/read.log" 2>&1 || fail "--read-text-aloud: $(cat "$out/read.log")"
  started=$(bus_pid)
  [ -n "$started" ] || fail "no app answered the command"
  tr '\0' '\n' <"/proc/$started/environ" | grep -qx 'DBUS_STARTER_BUS_TYPE=session' || fail "the app was not started by the session bus"
  # The app says what it played once the sound server has played it all (the bus's programs
  # print into this session's log).
  played() { grep -E '^\[ReadAloud\] The system voice (played|failed)' "$out/session.log"; }
  ended() { played | grep -q .; }
  wait_until 60 ended || fail "reading aloud never ended: $(grep -E 'ReadAloud' "$out/session.log" | tail -n 5)"
  grep -qE '^\[ReadAloud\] The system voice played [1-9][0-9]{4,} samples at [0-9]+ Hz, peak level 0\.[1-9]' "$out/session.log" ||
    fail "the system voice played no speech: $(played)"
  # The monitor hands on what the sink played a moment later: a second more of it is kept.
  size=$(stat -c %s "$out/speakers.raw")
  recorded() { [ "$(stat -c %s "$out/speakers.raw")" -ge $((size + 32000)) ]; }
  wait_until 10 recorded || fail "the speakers' monitor stopped recording"
  kill "$speakers"
  heard=$(od -An -v -td2 -w2 "$out/speakers.raw" | awk '
    { v = $1 < 0 ? -$1 : $1; if (v > peak) peak = v; if (v > 2000) { if (!first) first = NR; last = NR } }
    END { printf "%d %d\n", peak, first ? (last - first) * 1000 / 16000 : 0 }')
  read -r peak span <<<"$heard"
  # Heard: the speech (about 1.5 s above a level of 2000 in this voice) comes out whole, as loud
  # as the voice makes it.
  [ "$peak" -gt 8000 ] && [ "$span" -gt 1000 ] ||
    fail "the speakers did not give the reading whole: peak $peak, $span ms above 2000 ($(played))"
  stop_app
  exit 0
fi

if [ "${1:-}" = --root ]; then
  # ---- in the root, as its root ----------------------------------------------------------------
  deb=/tmp/quorvel-test/$2 newer=/tmp/quorvel-test/$3
  export DEBIAN_FRONTEND=noninteractive
  say "apt install ./$(basename "$deb")"
  apt-get update -qq >/tmp/quorvel-test/apt-update.log 2>&1 || fail "apt-get update: $(cat /tmp/quorvel-test/apt-update.log)"
  apt-get install -y --no-install-recommends "$deb" >/tmp/quorvel-test/apt-install.log 2>&1 ||
    fail "apt install: $(tail -n 30 /tmp/quorvel-test/apt-install.log)"
  # The test's user, with a home of its own.
  grep -q '^tester:' /etc/passwd || {
    echo 'tester:x:1000:1000:Package test:/home/tester:/bin/bash' >>/etc/passwd
    echo 'tester:x:1000:' >>/etc/group
  }
  mkdir -p /home/tester /run/user/1000
  chown 1000:1000 /home/tester /run/user/1000 /tmp/quorvel-test
  chmod 0700 /run/user/1000
  # A library the app loads only for one feature, taken away as a user may have (the user's
  # session asks for it back once the feature has said what to install).
  dpkg --remove --force-depends libavformat59 >/tmp/quorvel-test/remove.log 2>&1 || fail "dpkg --remove libavformat59: $(cat /tmp/quorvel-test/remove.log)"
  # What the session's programs print (the bus starts the app with its own output) goes to a log.
  setpriv --reuid=1000 --regid=1000 --init-groups env -i HOME=/home/tester USER=tester PATH=/usr/bin:/bin \
    XDG_RUNTIME_DIR=/run/user/1000 QTWEBENGINE_DISABLE_SANDBOX=1 LANG=C.UTF-8 \
    dbus-run-session -- bash /tmp/quorvel-test/clean-root.sh --user >/tmp/quorvel-test/session.log 2>&1 &
  session=$!
  asked() { [ -e /tmp/quorvel-test/put-back-libavformat59 ] || ! kill -0 "$session" 2>/dev/null; }
  wait_until 600 asked || true
  if [ -e /tmp/quorvel-test/put-back-libavformat59 ]; then
    dpkg -i /var/cache/apt/archives/libavformat59_*.deb >/tmp/quorvel-test/put-back.log 2>&1 ||
      fail "libavformat59 could not be put back: $(cat /tmp/quorvel-test/put-back.log)"
    touch /tmp/quorvel-test/libavformat59-back
  fi
  rc=0
  wait "$session" || rc=$?
  grep -E '^(\[clean-root\]|FAIL)' /tmp/quorvel-test/session.log || true
  [ "$rc" -eq 0 ] || exit "$rc"

  say "apt install ./$(basename "$newer") over it"
  apt-get install -y --no-install-recommends "$newer" >/tmp/quorvel-test/apt-upgrade.log 2>&1 ||
    fail "apt install of the newer build: $(tail -n 30 /tmp/quorvel-test/apt-upgrade.log)"
  [ "$(dpkg-query -W -f='${Version}' quorvel)" = "$(dpkg-deb -f "$newer" Version)" ] ||
    fail "the newer build did not replace the installed one: $(dpkg-query -W -f='${Version}' quorvel)"
  say "apt purge quorvel"
  dpkg-deb -c "$newer" | awk '{print $6}' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' | grep -v '^/$' >/tmp/quorvel-test/contents
  apt-get purge -y quorvel >/tmp/quorvel-test/apt-purge.log 2>&1 || fail "apt purge: $(cat /tmp/quorvel-test/apt-purge.log)"
  while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then fail "left after purging: $path"; fi
  done </tmp/quorvel-test/contents
  exit 0
fi

# ---- outside: the package, the root, then into it -------------------------------------------------
build=$(realpath "$1")
cache=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-clean-root.XXXXXX")
mounted=()
# The root's files belong to its own users: a user that is not root unpacks and removes them in
# a user namespace that maps those users (its device nodes come from /dev, mounted over them).
in_root_namespace() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else unshare --map-root-user --map-auto "$@"; fi
}
cleanup() {
  for ((i=${#mounted[@]}-1; i>=0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  # The root's mounts live only in the namespace it was entered in; never remove through one.
  if mountpoint -q "$work/root/dev" 2>/dev/null || mountpoint -q "$work/root/proc" 2>/dev/null; then return; fi
  [ -n "${QUORVEL_PACKAGE_TEST_KEEP:-}" ] || in_root_namespace rm -rf "$work"
}
trap cleanup EXIT

say "cpack"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || fail "cpack: $(tail -n 40 "$work/cpack.log")"
deb=$(ls "$work"/out/*.deb)
version=$(dpkg-deb -f "$deb" Version)
# The version grows with every commit.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
if count=$(git -C "$source_dir" rev-list --count HEAD 2>/dev/null); then
  # The count of the commit the build was configured at: this one, or one before it.
  built=$(sed -n 's/.*+git\([0-9]*\)-.*/\1/p' <<<"$version")
  [ -n "$built" ] && [ "$built" -gt 0 ] && [ "$built" -le "$count" ] || fail "version $version does not carry the commit count (now $count)"
fi
# A newer build: the same files, one commit later.
newer_version=$(sed -E 's/\+git([0-9]+)/+git\1.1/' <<<"$version")
[ "$newer_version" != "$version" ] || newer_version="$version.1"
dpkg-deb -R "$deb" "$work/newer"
sed -i "s/^Version: .*/Version: $newer_version/" "$work/newer/DEBIAN/control"
dpkg-deb -Zxz -b "$work/newer" "$work/quorvel-newer.deb" >/dev/null
dpkg --compare-versions "$newer_version" gt "$version" || fail "$newer_version is not newer than $version"

# The clean root, made once for these apt sources and these test tools.
tools="xvfb,x11-utils,dbus,dbus-bin,pulseaudio,pulseaudio-utils,ca-certificates,at-spi2-core,python3-gi,gir1.2-atspi-2.0"
sources=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
key=$(printf '%s\n%s\n' "$sources" "$tools" | sha256sum | cut -c1-16)
tarball=$cache/debian12-root-$key.tar
mkdir -p "$cache/debian12-apt-archives"
if [ ! -s "$tarball" ]; then
  say "making the clean root (once for these sources)"
  start=$SECONDS
  mirrors=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && mirrors+=("$f")
  done
  mode=root
  [ "$(id -u)" -eq 0 ] || mode=unshare
  mmdebstrap --mode="$mode" --variant=apt --format=tar --include="$tools" \
    bookworm "$tarball.$$.tmp" "${mirrors[@]}" >"$work/mmdebstrap.log" 2>&1 ||
    { rm -f "$tarball.$$.tmp"; fail "mmdebstrap: $(tail -n 30 "$work/mmdebstrap.log")"; }
  mv "$tarball.$$.tmp" "$tarball"
  say "the clean root took $((SECONDS - start)) s"
fi

root=$work/root
mkdir -p "$root"
in_root_namespace tar --exclude='./dev/*' -xf "$tarball" -C "$root"
mkdir -p "$root/tmp/quorvel-test"
cp "$deb" "$root/tmp/quorvel-test/"
cp "$work/quorvel-newer.deb" "$root/tmp/quorvel-test/"
cp "$here/clean-root.sh" "$here/window.py" "$here/../support/atspi_app.py" "$root/tmp/quorvel-test/"
# The speech the dictation hears.
espeak-ng -s 140 -w "$root/tmp/quorvel-test/speech.wav" "open the window please" >/dev/null 2>&1 || fail "espeak-ng"
printf 'Binary::apt::APT::Keep-Downloaded-Packages "true";\n' >"$root/etc/apt/apt.conf.d/90quorvel-test-keep"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# apt's downloads are kept between runs: linked into the root before, the new ones taken back
# after (each whole, so a run beside this one never sees half a file).
archives=$cache/debian12-apt-archives
for kept in "$archives"/*.deb; do
  [ -e "$kept" ] || continue
  ln -f "$kept" "$root/var/cache/apt/archives/" 2>/dev/null || cp "$kept" "$root/var/cache/apt/archives/"
done
keep_downloads() {
  local deb
  for deb in "$root"/var/cache/apt/archives/*.deb; do
    [ -e "$deb" ] && [ ! -e "$archives/${deb##*/}" ] || continue
    cp "$deb" "$archives/.${deb##*/}.$$" && mv "$archives/.${deb##*/}.$$" "$archives/${deb##*/}"
  done
}
enter() {
  # The root's own /proc, /dev and /sys.
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount --rbind /dev "$root/dev" && mounted+=("$root/dev")
  mount --rbind /sys "$root/sys" && mounted+=("$root/sys")
  # With the environment of a fresh login, not the test's (its TMPDIR is not in the root).
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash /tmp/quorvel-test/clean-root.sh --root "$(basename "$deb")" quorvel-newer.deb
}
if [ "$(id -u)" -eq 0 ]; then
  rc=0
  unshare --mount --pid --fork --kill-child bash -c "$(declare -f enter fail say); root='$root' cache='$cache' deb='$deb'; mounted=(); enter" || rc=$?
else
  rc=0
  unshare --map-root-user --map-auto --mount --pid --fork --kill-child bash -c "$(declare -f enter fail say); root='$root' cache='$cache' deb='$deb'; mounted=(); enter" || rc=$?
fi
keep_downloads
if [ "$rc" -ne 0 ]; then
  for log in app.log session.log apt-install.log pulse.log; do
    [ -s "$root/tmp/quorvel-test/$log" ] && { printf -- '--- %s (last lines):\n' "$log" >&2; tail -n 30 "$root/tmp/quorvel-test/$log" >&2; }
  done
  exit "$rc"
fi
say "the package installed on a clean Debian 12, dictated, recorded a meeting, drew a diagram, read aloud, upgraded and purged"
