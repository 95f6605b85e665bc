#!/usr/bin/env bash
# Builds the Debian package from a finished build folder, unpacks it into a fresh root and starts
# the programs from there, from another folder. Nothing is installed on this machine.
# Usage: check-deb.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack did not build the package"
fi
debs=("$work"/out/qdocket_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "no qdocket_${version}_*.deb in $(ls "$work/out")"
deb=${debs[0]}

# Dependencies are declared (libraries found by dpkg-shlibdeps plus the browser's helper), and
# no library travels inside the package.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libc6 libqt6core6 libqt6widgets6 libqt6network6 libsqlite3-0 libssl3 \
    libqt6webenginecore6-bin; do
    grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
if dpkg-deb -c "$deb" | grep -E '\.so(\.[0-9]+)*$'; then
    fail "the package carries libraries of its own"
fi

root="$work/root"
dpkg -x "$deb" "$root"
share="$root/usr/share"
for f in "$root/usr/bin/Lumbrel" "$root/usr/bin/qd-appserver" \
    "$share/applications/org.qdocket.Lumbrel.desktop" \
    "$share/metainfo/org.qdocket.Lumbrel.metainfo.xml" \
    "$share/icons/hicolor/scalable/apps/org.qdocket.Lumbrel.svg"; do
    [ -e "$f" ] || fail "not installed: ${f#"$root"}"
done
for s in 16 22 24 32 48 64 128 256; do
    icon="$share/icons/hicolor/${s}x${s}/apps/org.qdocket.Lumbrel.png"
    got=$(identify -format '%m %wx%h' "$icon" 2>&1) || true
    [ "$got" = "PNG ${s}x${s}" ] || fail "icon ${s}x${s}: $got"
done
desktop-file-validate "$share/applications/org.qdocket.Lumbrel.desktop" ||
    fail "the menu entry is not valid"
appstreamcli validate --no-net "$share/metainfo/org.qdocket.Lumbrel.metainfo.xml" ||
    fail "the AppStream metadata is not valid"
grep -q "<release version=\"$version\"" "$share/metainfo/org.qdocket.Lumbrel.metainfo.xml" ||
    fail "the AppStream release is not $version"

# The installed programs must not reach back into the build folder for anything.
for p in Lumbrel qd-appserver; do
    if readelf -d "$root/usr/bin/$p" | grep -E 'R(UN)?PATH'; then
        fail "$p carries a library search path"
    fi
    if strings "$root/usr/bin/$p" | grep -qF "$build"; then
        fail "$p names the build folder"
    fi
done

# Started as the menu entry starts it (its Exec, looked up in PATH), from an unrelated folder,
# with an empty environment and no display.
exec_line=$(sed -n 's/^Exec=//p' "$share/applications/org.qdocket.Lumbrel.desktop")
cd "$work"
run() { env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$work" "$@"; }
got=$(run "${exec_line%% *}" --version) || fail "Lumbrel --version failed"
[ "$got" = "Lumbrel $version" ] || fail "Lumbrel --version said: $got"
help=$(run qd-appserver --help) || fail "qd-appserver --help failed"
grep -q -- "--data-dir" <<<"$help" || fail "qd-appserver --help said: $help"

# Every dependency can be met from the system's package sources (apt only simulates here).
if ! apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    fail "apt cannot install the package's dependencies"
fi
echo "qdocket package $version: built, unpacked and started"
