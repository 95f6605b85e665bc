#!/bin/sh
# Loads a SQLite store into a throwaway PostgreSQL cluster with `qd-appserver migrate` and prints
# the command's per-table lines (copy and check seconds) and its total. The cluster (default
# settings apart from listening on loopback only) lives in a temporary folder and is removed at
# the end; the source store is only read. With BACK.sqlite (a new file) the store is then
# copied back out of PostgreSQL into that file, timed the same way.
#   bench/pgload/migrate-into-postgres.sh BUILD_DIR STORE.sqlite [BACK.sqlite]
set -eu
build=$1
store=$2
back=${3:-}
bin=$(dirname "$(command -v initdb || echo /usr/lib/postgresql/15/bin/initdb)")
root=$(mktemp -d /tmp/qd-pgload.XXXXXX)
runas=""
if [ "$(id -u)" = 0 ]; then
    chown nobody "$root"
    runas="runuser -u nobody --"
fi
cleanup() {
    $runas "$bin/pg_ctl" -D "$root/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$root"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
$runas "$bin/initdb" -D "$root/data" -U qd_admin --auth=trust --locale=C -E UTF8 >/dev/null
$runas "$bin/pg_ctl" -D "$root/data" -w -l "$root/server.log" \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $root" start >/dev/null
url="postgresql://qd_admin@127.0.0.1:$port"
psql -q "$url/postgres" -c "CREATE DATABASE store" -c "CREATE ROLE qd_app LOGIN"
"$build/appserver/qd-appserver" pg-setup-sql qd_app | psql -q "$url/store"
/usr/bin/time -f "wall %e s, max resident %M KiB" \
    "$build/appserver/qd-appserver" migrate --from "$store" \
    --to "postgresql://qd_app@127.0.0.1:$port/store"
psql -At "$url/store" -c "SELECT pg_size_pretty(pg_database_size('store'))"
if [ -n "$back" ]; then
    /usr/bin/time -f "wall %e s, max resident %M KiB" \
        "$build/appserver/qd-appserver" migrate \
        --from "postgresql://qd_app@127.0.0.1:$port/store" --to "$back"
fi
