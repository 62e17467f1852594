# A throw-away PostgreSQL 15 in a temporary folder, reached through a Unix socket only. Source this,
# then: pg_up (sets PG_URI), and pg_down runs on every exit of the sourcing script.
# As root the server runs as the unprivileged user nobody, owner of the folder.
PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
PG_DIR="" PG_URI=""
pg_as() {
  if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}
pg_down() {
  if [ -n "$PG_DIR" ] && [ -d "$PG_DIR" ]; then
    if [ -f "$PG_DIR/data/postmaster.pid" ]; then
      pg_as "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
    fi
    rm -rf "$PG_DIR"
  fi
  PG_DIR=""
}
pg_up() {  # database name
  [ -x "$PG_BIN/initdb" ] || { echo "postgres: $PG_BIN/initdb missing (Debian package postgresql-15)" >&2; return 1; }
  PG_DIR=$(mktemp -d /tmp/fistlane-pg-XXXXXX)
  trap pg_down EXIT
  trap 'pg_down; exit 130' INT TERM
  mkdir -p "$PG_DIR/sock"
  if [ "$(id -u)" = 0 ]; then chown -R nobody:nogroup "$PG_DIR"; fi
  pg_as "$PG_BIN/initdb" -D "$PG_DIR/data" -U fistlane -A trust --no-sync -E UTF8 >"$PG_DIR/initdb.log" 2>&1 ||
    { cat "$PG_DIR/initdb.log" >&2; return 1; }
  pg_as "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
    -o "-k $PG_DIR/sock -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off" start \
    >/dev/null || { cat "$PG_DIR/server.log" >&2; return 1; }
  pg_as "$PG_BIN/createdb" -h "$PG_DIR/sock" -U fistlane "$1"
  PG_URI="postgresql://fistlane@/$1?host=$PG_DIR/sock"
}
