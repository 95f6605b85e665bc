#!/usr/bin/env bash
# A whole upgrade of the real client under Xvfb: the server publishes a test build with the next
# build number, the old client logs in, "Upgrade..." is answered with "Upgrade now", and the
# updater replaces the client's program and starts it again.
# Usage: upgrade-end-to-end.sh SERVER CLIENT NEXT_CLIENT NEXT_BUILD
set -euo pipefail
SERVER=$1 CLIENT=$2 NEXT=$3 NEXT_BUILD=$4

work=$(mktemp -d)
server_pid=""
cleanup() {
    # Every process still running a program of the work folder, then the server.
    local p
    for p in /proc/[0-9]*; do
        case "$(readlink "$p/exe" 2>/dev/null)" in "$work"/*) kill -9 "${p#/proc/}" 2>/dev/null || true ;; esac
    done
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "upgrade-end-to-end: $*" >&2; exit 1; }

"$SERVER" --data-dir "$work/srv" make-signing-key >/dev/null
"$SERVER" --data-dir "$work/srv" --http-port 0 --https-port 0 --demo-items 40 \
    >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 120); do
    grep -q "listening" "$work/server.out" 2>/dev/null && break
    sleep 0.5
done
grep -q "listening" "$work/server.out" || fail "the server did not start: $(cat "$work/server.err")"

objcopy --strip-debug "$NEXT" "$work/next-release"
"$SERVER" --data-dir "$work/srv" publish-release --build "$NEXT_BUILD" \
    --version "test build $NEXT_BUILD" --executable "$work/next-release" >/dev/null
mkdir -p "$work/prog" "$work/run" "$work/home"
chmod 700 "$work/run"
cp "$CLIENT" "$work/prog/Lumbrel"

export QDOCKET_DEPLOYMENT="$work/srv/client-deployment.ini" QTWEBENGINE_DISABLE_SANDBOX=1
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_RUNTIME_DIR="$work/run" WORK="$work"
unset QT_QPA_PLATFORM

cat >"$work/session.sh" <<'INNER'
set -u
runs() { # the pids running the client's program file
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$WORK/prog/Lumbrel" ] && echo "${p#/proc/}"
    done
}
"$WORK/prog/Lumbrel" >"$WORK/client.log" 2>&1 &
old=$!
for _ in $(seq 60); do
    xdotool search --onlyvisible --pid "$old" >/dev/null 2>&1 && break
    sleep 0.5
done
sleep 8 # the login screen's check page
xdotool type --delay 40 customer10
xdotool key Tab
xdotool type --delay 40 customer10-demo
xdotool key Return
xdotool search --sync --onlyvisible --name '^Upgrade\.\.\.$' >/dev/null &
finder=$!
for _ in $(seq 60); do kill -0 "$finder" 2>/dev/null || break; sleep 0.5; done
kill "$finder" 2>/dev/null && { echo "no upgrade dialog"; exit 1; }
xdotool key Return
for _ in $(seq 120); do
    new=$(runs | grep -vx "$old" | head -1)
    [ -n "$new" ] && cmp -s "$WORK/prog/Lumbrel" "$WORK/next-release" && { echo "upgraded"; exit 0; }
    sleep 0.5
done
echo "not upgraded"; exit 1
INNER
result=$(xvfb-run -a -s "-screen 0 1280x900x24" bash "$work/session.sh" 2>&1 | tail -1)
[ "$result" = "upgraded" ] || fail "$result; client log: $(tail -5 "$work/client.log" 2>/dev/null)"
ls "$work/prog" | grep -qi '\.utmp$' && fail "an update file was left behind"
echo "upgraded to build $NEXT_BUILD"
