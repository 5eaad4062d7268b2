#!/usr/bin/env bash
# The Debian package as a person meets it. CPack builds it from this build; dpkg installs it
# into this machine inside a mount namespace of the test's own, where the machine's /usr, /etc
# and /var lie under writable overlays that vanish with the test (nothing reaches the real
# system or the tests beside this one), and where this build tree and the runtime cache are
# hidden. Then, from the installed files only:
#   - the desktop entry and the AppStream metainfo pass their validators;
#   - the app, started from its desktop entry, shows its window on a desktop of the test's own;
#   - `quorvel --read-text-aloud` reaches it, and it is heard on a sound card of the test's own;
#   - a halcyra://debug-console link, opened as the desktop opens links, shows the Debug Console;
#   - with the app not running, the MCP relay has the session bus start it and a tool call
#     answers; so does `quorvel --read-text-aloud`;
#   - the package purges cleanly: none of its files, and nothing else outside the user's own
#     folders, is left.
#
#   installed-package.sh BUILD_DIR RUNTIME_CACHE
# QUORVEL_PACKAGE_TEST_KEEP=1 keeps the test's folder (logs, the package, the app's
# files) for a look after a failure.
set -euo pipefail

fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
say() { printf '[package-test] %s\n' "$*"; }
# SECONDS CONDITION...: true once the condition holds, checked every tenth of a second.
wait_until() {
  local limit=$1 start=$SECONDS
  shift
  until "$@"; do
    [ $((SECONDS - start)) -lt "$limit" ] || return 1
    sleep 0.1
  done
}

if [ "${1:-}" = --session ]; then
  # ---- inside the namespace, on the test's own session bus ------------------------------------
  shift
  work=$1
  home=$QUORVEL_HOME
  bus_pid_of() {  # NAME: the process that owns NAME on the session bus; nothing when none does
    { dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null || true; } | awk '{print $2}'
  }
  pids=()
  cleanup_session() {
    local app
    app=$(bus_pid_of com.halcyra.app)
    if [ -n "$app" ]; then
      kill -TERM "$app" 2>/dev/null || true
      wait_until 30 sh -c "! kill -0 $app 2>/dev/null" || kill -KILL "$app" 2>/dev/null || true
    fi
    for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
  }
  trap cleanup_session EXIT

  # A desktop of the test's own: Xvfb with openbox, which lists the windows it manages.
  # -noreset: the xprop polls below would otherwise reset the server before openbox connects
  # (scripts/test-services says how), and openbox then fails to open the display.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_until 60 grep -q . "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_until 60 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "openbox did not start"

  app_running() { [ -n "$(bus_pid_of com.halcyra.app)" ]; }
  # PID TEXT: a window of PID, managed by the window manager, whose title holds TEXT.
  has_window() {
    local w
    for w in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
      if xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $1\$" &&
         xprop -id "$w" _NET_WM_NAME 2>/dev/null | grep -q "$2"; then
        return 0
      fi
    done
    return 1
  }
  stop_app() {
    local pid
    pid=$(bus_pid_of com.halcyra.app)
    [ -n "$pid" ] || return 0
    kill -TERM "$pid"
    wait_until 60 sh -c "! kill -0 $pid 2>/dev/null" || { kill -KILL "$pid"; fail "the app did not end on SIGTERM"; }
  }
  # PID: the app was started by the session bus from its service file (the bus marks the
  # processes it starts with DBUS_STARTER_BUS_TYPE), as the installed program, in the background.
  started_by_bus() {
    [ "$(readlink "/proc/$1/exe")" = /usr/bin/quorvel ] || fail "the running app is $(readlink "/proc/$1/exe")"
    tr '\0' '\n' <"/proc/$1/environ" | grep -qx 'DBUS_STARTER_BUS_TYPE=session' ||
      fail "the app was not started by the session bus: $(tr '\0' ' ' <"/proc/$1/cmdline")"
    tr '\0' ' ' <"/proc/$1/cmdline" | grep -q -- '--background' || fail "the bus started the app without --background"
  }
  # PID: where each thread of PID stands (when gdb is installed), for a step that timed out.
  stacks() { command -v gdb >/dev/null && gdb -batch -nx -p "$1" -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)' ; }
  # FILE: the 16-bit audio in FILE holds speech (a sample above an eighth of full scale).
  heard() {
    local loud
    loud=$(od -An -v -td2 -w2 "$1" | awk '$1 > 4096 || $1 < -4096 { print "yes"; exit }' || true)
    [ "$loud" = yes ]
  }

  say "starting the app from its desktop entry"
  gio launch /usr/share/applications/quorvel.desktop >"$work/launch.log" 2>&1 || fail "gio launch: $(cat "$work/launch.log")"
  wait_until 120 app_running || fail "the app did not claim com.halcyra.app"
  app=$(bus_pid_of com.halcyra.app)
  [ "$(readlink "/proc/$app/exe")" = /usr/bin/quorvel ] || fail "the desktop entry started $(readlink "/proc/$app/exe")"
  wait_until 120 has_window "$app" Quorvel || fail "the app shows no window"
  # Its local server is up: the relay's way in.
  wait_until 120 test -s "$home/data/Halcyra/agent-websocket-port" || fail "the app wrote no port file; its threads: $(stacks "$app")"

  # What the sound server had and what the app was doing, for a reading that was not heard.
  sound_state() {
    local bytes loudest
    bytes=$(stat -c %s "$work/heard.raw" 2>/dev/null || echo 0)
    loudest=$(od -An -v -td2 -w2 "$work/heard.raw" | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
    printf 'recorded %s s of the monitor, loudest sample %s; the recorder %s\n' "$(awk "BEGIN { print $bytes / 32000 }")" \
      "$loudest" "$(kill -0 "$recorder" 2>/dev/null && echo runs || echo ended)"
    printf -- '--- the recorder said:\n%s\n' "$(cat "$work/parec.log")"
    printf -- '--- --read-text-aloud said:\n%s\n' "$(cat "$work/read.out")"
    printf -- '--- the test sink:\n'; pactl list sinks | awk -v s="Name: $QUORVEL_TEST_SINK" '/^Sink #/ { on = 0 } index($0, s) { on = 1 } on'
    printf -- '--- the streams played (sink-inputs):\n'; pactl list sink-inputs
    printf -- '--- the streams recorded (source-outputs):\n'; pactl list source-outputs
    printf -- '--- what the sound server reported since the recorder started:\n'; cat "$work/pulse-events.log"
    printf -- '--- the app (%s), its threads:\n' "$(grep -E '^State' "/proc/$app/status" 2>/dev/null)"; stacks "$app"
  }
  say "quorvel --read-text-aloud"
  # The recorder asks for a short latency, as a sound card's own reader would. At the sound
  # server's default (2 s) a recorder of a null sink's monitor misses what the sink rewrites as
  # a stream starts or comes back after running dry: a player with the server's default buffer
  # is not heard at all, and a reading made beside a loaded test run is such pieces.
  parec --latency-msec=20 --device="$QUORVEL_TEST_SINK.monitor" --format=s16le --rate=16000 --channels=1 \
    >"$work/heard.raw" 2>"$work/parec.log" &
  recorder=$!
  pids+=($recorder)
  # The reading is asked for once the monitor delivers (a tenth of a second recorded).
  recording() { [ "$(stat -c %s "$work/heard.raw")" -ge 3200 ]; }
  wait_until 60 recording || fail "the test sink's monitor delivered nothing: $(cat "$work/parec.log")"
  # The sound server's events, each with its time, for a reading that is not heard (ending
  # pactl ends the stamping too).
  pactl subscribe > >(while IFS= read -r line; do printf '%s %s\n' "$(date +%T.%N | cut -c1-12)" "$line"; done >"$work/pulse-events.log") 2>&1 &
  pids+=($!)
  /usr/bin/quorvel --read-text-aloud "The installed package reads this sentence aloud." >"$work/read.out" 2>&1 ||
    fail "--read-text-aloud: $(cat "$work/read.out")"
  wait_until 120 heard "$work/heard.raw" || { sound_state >"$work/sound-state.log" 2>&1; fail "nothing was heard on the test's sound card"; }
  kill "$recorder"

  say "opening halcyra://debug-console"
  xdg-open halcyra://debug-console >"$work/open.log" 2>&1 || fail "xdg-open: $(cat "$work/open.log")"
  wait_until 120 has_window "$app" "Debug Console" || fail "the link did not open the Debug Console"
  stop_app

  say "the MCP relay with the app not running"
  mkfifo "$work/relay.in"
  /usr/bin/quorvel-mcp-server <"$work/relay.in" >"$work/relay.out" 2>"$work/relay.err" &
  relay=$!
  pids+=($relay)
  exec 5>"$work/relay.in"
  printf '%s\n' \
    '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"package-test","version":"1"}}}' \
    '{"jsonrpc":"2.0","method":"notifications/initialized"}' \
    '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"read_text_aloud","arguments":{"text":"The relay started the installed app."}}}' >&5
  wait_until 180 grep -q '"id":2' "$work/relay.out" || fail "the relay did not answer the tool call: $(cat "$work/relay.out" "$work/relay.err")"
  grep '"id":2' "$work/relay.out" | grep -q '"text":"Reading started."' || fail "the tool call: $(grep '"id":2' "$work/relay.out")"
  grep '"id":2' "$work/relay.out" | grep -q '"isError":false' || fail "the tool call: $(grep '"id":2' "$work/relay.out")"
  started_by_bus "$(bus_pid_of com.halcyra.app)"
  exec 5>&-
  wait "$relay" || fail "the relay ended with status $?"
  [ ! -s "$work/relay.err" ] || fail "the relay wrote to standard error: $(cat "$work/relay.err")"
  stop_app

  say "quorvel --read-text-aloud with the app not running"
  /usr/bin/quorvel --read-text-aloud "The session bus started the app for this command." >"$work/read2.out" 2>&1 ||
    fail "--read-text-aloud without the app: $(cat "$work/read2.out")"
  started_by_bus "$(bus_pid_of com.halcyra.app)"
  stop_app
  exit 0
fi

if [ "${1:-}" = --inner ]; then
  # ---- inside the mount namespace ---------------------------------------------------------------
  shift
  work=$1 deb=$2 build=$3 cache=$4
  mount --make-rprivate /
  for d in usr etc var; do
    mkdir -p "$work/overlay/$d/upper" "$work/overlay/$d/work"
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$work/overlay/$d/upper,workdir=$work/overlay/$d/work" "/$d"
  done
  # No build tree and no runtime cache: the installed app has only what the package brought.
  for hidden in "$build" "$cache"; do
    [ -d "$hidden" ] && mount -t tmpfs -o size=1m tmpfs "$hidden"
  done
  cd "$work"

  # The package's files and directories, and which of the directories the system had before.
  dpkg-deb -c "$deb" | awk '{print $6}' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' | grep -v '^/$' >"$work/contents"
  while read -r path; do
    [ -d "$path" ] && echo "$path"
  done <"$work/contents" >"$work/dirs-before"

  say "dpkg -i $(basename "$deb")"
  DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg-install.log")"
  dpkg-query -W -f='${Status}' quorvel | grep -q 'install ok installed' || fail "quorvel is not installed"

  desktop-file-validate /usr/share/applications/quorvel.desktop || fail "desktop-file-validate"
  metainfo=/usr/share/metainfo/com.halcyra.app.metainfo.xml
  appstreamcli validate --pedantic --no-net --explain "$metainfo" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.log")"
  # The software centre's license and developer are the package's copyright file's.
  copyright=/usr/share/doc/quorvel/copyright
  license=$(awk '/^Files: \*$/ { whole = 1 } whole && /^License:/ { print $2; exit }' "$copyright")
  holder=$(awk '/^Files: \*$/ { whole = 1 } whole && /^Copyright:/ { sub(/^Copyright: */, ""); print; exit }' "$copyright")
  grep -qx "  <project_license>$license</project_license>" "$metainfo" || fail "the metainfo's license is not the copyright file's ($license)"
  grep -qx "  <developer_name>$holder</developer_name>" "$metainfo" || fail "the metainfo's developer is not the copyright holder ($holder)"
  grep -q "^Exec=/usr/bin/quorvel --background\$" /usr/share/dbus-1/services/com.halcyra.app.service ||
    fail "the D-Bus service: $(cat /usr/share/dbus-1/services/com.halcyra.app.service)"
  # The app's own folders, and a sound card of the test's own.
  export QUORVEL_HOME=$work/home
  # The server on a port of its own (another Quorvel on this machine may hold the default), the
  # same for each start: the port file an ended app leaves names it.
  QUORVEL_WEBSOCKET_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  export QUORVEL_WEBSOCKET_PORT
  export QUORVEL_TEST_SINK=quorvel-package-test-$$
  module=$(pactl load-module module-null-sink "sink_name=$QUORVEL_TEST_SINK" rate=16000 channels=1) || fail "pactl could not load a null sink"
  export PULSE_SINK=$QUORVEL_TEST_SINK
  export QTWEBENGINE_DISABLE_SANDBOX=1
  unset QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
  # What the app and the bus print goes to a log, shown when a step fails.
  rc=0
  dbus-run-session -- bash "$0" --session "$work" >"$work/session.log" 2>&1 || rc=$?
  pactl unload-module "$module" || true
  if [ "$rc" -ne 0 ]; then
    printf -- '--- the last lines of the session:\n' >&2
    tail -n 40 "$work/session.log" >&2
    grep -E '^(\[package-test\]|FAIL)' "$work/session.log" >&2
    if [ -s "$work/sound-state.log" ]; then
      printf -- '--- the sound as the step failed:\n' >&2
      cat "$work/sound-state.log" >&2
    fi
    exit "$rc"
  fi
  grep '^\[package-test\]' "$work/session.log"

  say "dpkg --purge quorvel"
  dpkg --purge quorvel >"$work/dpkg-purge.log" 2>&1 || fail "dpkg --purge: $(cat "$work/dpkg-purge.log")"
  dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -q 'installed' && fail "quorvel is still installed"
  while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then
      grep -qxF "$path" "$work/dirs-before" || fail "left after purging: $path"
    fi
  done <"$work/contents"
  ls /var/lib/dpkg/info/quorvel.* >/dev/null 2>&1 && fail "dpkg still keeps $(ls /var/lib/dpkg/info/quorvel.*)"
  # Nothing else was written into the system: only the package tools' own records and the
  # caches their triggers rebuild differ from before.
  for d in usr etc var; do
    (cd "$work/overlay/$d/upper" && find . \( -type f -o -type l \) | sed "s|^\.|/$d|")
  done | grep -Ev '^/var/(lib/dpkg|log|cache/(debconf|man|apt|ldconfig))/|^/etc/ld\.so\.cache$|/mimeinfo\.cache$|/icon-theme\.cache$|^/usr/share/mime/' \
    >"$work/written" || true
  [ ! -s "$work/written" ] || fail "written outside the user's folders: $(tr '\n' ' ' <"$work/written")"
  say "the package installed, ran and purged cleanly"
  exit 0
fi

# ---- outside: build the package, then the namespace ---------------------------------------------
build=$(realpath "$1")
cache=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-package-test.XXXXXX")
trap '[ -n "${QUORVEL_PACKAGE_TEST_KEEP:-}" ] || rm -rf "$work"' EXIT

say "cpack"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || fail "cpack: $(tail -n 40 "$work/cpack.log")"
deb=$(ls "$work"/out/*.deb)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "package name $(dpkg-deb -f "$deb" Package)"
case "$(dpkg-deb -f "$deb" Version)" in "$version"-*) ;; *) fail "package version $(dpkg-deb -f "$deb" Version), app version $version" ;; esac
depends=$(dpkg-deb -f "$deb" Depends)
# The libraries' packages come from the binaries; the private runtimes are in the package.
# The libraries loaded at run time come from the packages that ship them.
for needed in libqt6widgets6 libqt6webenginecore6 libespeak-ng1 libpulse0 pocketsphinx-en-us \
              libpocketsphinx3 libsphinxbase3 libtesseract5 libavformat59 libavcodec59 libavutil57 libswresample4; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
grep -qE 'ggml|llama|onnxruntime|quorvel' <<<"$depends" && fail "Depends names a private library: $depends"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' && fail "the package has files outside /usr"
# The icon at the sizes desktops ask for, and a symbolic one for panels and trays.
contents=$(dpkg-deb -c "$deb")
for icon in 16x16/apps/quorvel.png 48x48/apps/quorvel.png 256x256/apps/quorvel.png scalable/apps/quorvel.svg \
            symbolic/apps/quorvel-symbolic.svg; do
  grep -q " \./usr/share/icons/hicolor/$icon\$" <<<"$contents" || fail "the package lacks the icon $icon"
done
# Its binaries search only beside themselves: no folder of the build machine in any RUNPATH.
dpkg-deb -x "$deb" "$work/unpacked"
while IFS= read -r -d '' file; do
  runpath=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  tr ':' '\n' <<<"$runpath" | grep -v '^$' | grep -qv '^\$ORIGIN' && fail "${file#"$work/unpacked"} searches $runpath"
done < <(find "$work/unpacked" -type f \( -name '*.so*' -o -perm -u+x \) -print0)
# Debian's own checks find no error (each warning left is explained in packaging/quorvel.lintian-overrides).
if command -v lintian >/dev/null; then
  lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
fi
# apt resolves its dependencies here.
apt-get install -s "$deb" >"$work/apt.log" 2>&1 || fail "apt-get install -s: $(cat "$work/apt.log")"

if [ "$(id -u)" -eq 0 ]; then
  unshare --mount bash "$here/installed-package.sh" --inner "$work" "$deb" "$build" "$cache"
else
  fail "the installed-package test installs with dpkg inside a mount namespace and needs root"
fi
