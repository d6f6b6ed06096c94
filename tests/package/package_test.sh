#!/usr/bin/env bash
# The install tree and the Debian packages, checked for real: every file where
# the layout puts it, no build-machine path in the programs, the installed
# programs run and the installed server answers a lookup. Installing the
# packages needs root; without it that half is skipped with a message.
#
#   tests/package/package_test.sh BUILD_DIR     (BUILD_DIR: a `package` preset build
#                                               after `cpack -G DEB`)
set -uo pipefail

build=${1:?usage: package_test.sh BUILD_DIR}
build=$(cd "$build" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(redzone VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
work=$(mktemp -d)
passed=0
failed=0
installed=0

check() {  # check NAME COMMAND...
  local name=$1; shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1)); echo "ok   $name"
  else
    failed=$((failed + 1)); echo "FAIL $name"; sed 's/^/     /' "$work/out" | head -20
  fi
}

server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  if [ "$installed" = 1 ]; then
    dpkg --purge redzone redzone-server redzone-data >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# lookup HOST PORT QUERY: the lookup service's answer to one query.
lookup() {
  python3 - "$@" <<'EOF'
import socket, sys, time
host, port, query = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for _ in range(100):
    try:
        s = socket.create_connection((host, port), timeout=2)
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("no lookup service on %s:%d" % (host, port))
s.sendall(query.encode())
s.settimeout(5)
print(s.recv(256).decode())
EOF
}

# serve_and_lookup SERVER_BINARY [ARGS...]: starts the server on free ports
# with a fresh database, asks its lookup service for the game port and checks
# it is the one the server listens on.
serve_and_lookup() {
  local bin=$1; shift
  local lport gport
  lport=$(free_port); gport=$(free_port)
  "$bin" "$@" --bind 127.0.0.1 --lookup-port "$lport" --port "$gport" >"$work/server.log" 2>&1 &
  server_pid=$!
  local answer
  answer=$(lookup 127.0.0.1 "$lport" "server port")
  kill "$server_pid"; wait "$server_pid" 2>/dev/null; server_pid=""
  [ "$answer" = "$gport" ] || { echo "lookup answered '$answer', expected $gport"; cat "$work/server.log"; return 1; }
}

# --- the install tree -------------------------------------------------------
root="$work/root"
DESTDIR="$root" cmake --install "$build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
expected=(
  usr/bin/redzone usr/bin/redzone-server usr/bin/redzone-nrbf-dump
  usr/share/redzone/Data/weapon.xml usr/share/redzone/Data/localization.xml
  usr/share/redzone/Data/Zone/1000/zone.xml usr/share/redzone/sprites.json
  usr/share/man/man6/redzone.6 usr/share/man/man6/redzone-server.6
  usr/share/applications/redzone.desktop usr/share/doc/redzone/README.md
  usr/share/doc/redzone/server.md usr/share/doc/redzone-server/server.md
  usr/lib/systemd/system/redzone-server.service etc/redzone-server.toml
)
missing_files() {
  local bad=0
  for f in "${expected[@]}"; do [ -e "$root/$f" ] || { echo "missing $f"; bad=1; }; done
  return $bad
}
check "install tree holds every file of the layout" missing_files
no_build_paths() {
  local bad=0
  for b in redzone redzone-server; do
    if grep -q -a -F "$source_dir" "$root/usr/bin/$b" || grep -q -a -F "$build" "$root/usr/bin/$b"; then
      echo "$b carries a build-machine path"; bad=1
    fi
  done
  return $bad
}
check "the programs carry no source or build path" no_build_paths
check "redzone --version from the install tree" bash -c "cd / && '$root/usr/bin/redzone' --version | grep -qx 'redzone $version'"
check "the desktop entry runs in a terminal" grep -qx 'Terminal=true' "$root/usr/share/applications/redzone.desktop"
check "man pages render" bash -c "for m in redzone redzone-server; do man -l '$root/usr/share/man/man6/'\$m.6 >/dev/null 2>&1 || groff -man -Tutf8 '$root/usr/share/man/man6/'\$m.6 >/dev/null || exit 1; done"
check "the installed server finds its tables next to itself and answers a lookup" \
  bash -c "cd / && $(declare -f serve_and_lookup lookup free_port); work='$work'; server_pid=''; serve_and_lookup '$root/usr/bin/redzone-server' --db '$work/tree.db'"

# --- the packages -----------------------------------------------------------
deb_client=$(ls "$build"/redzone_"$version"_*.deb 2>/dev/null | head -1)
deb_server=$(ls "$build"/redzone-server_"$version"_*.deb 2>/dev/null | head -1)
deb_data=$(ls "$build"/redzone-data_"$version"_all.deb 2>/dev/null | head -1)
check "three packages were built" test -n "$deb_client" -a -n "$deb_server" -a -n "$deb_data"

contents() {  # contents DEB PATH...: the package holds every PATH
  local deb=$1; shift
  dpkg-deb -c "$deb" >"$work/list" || return 1
  local bad=0
  for p in "$@"; do grep -q -- " \\./$p\$" "$work/list" || { echo "$(basename "$deb") lacks $p"; bad=1; }; done
  return $bad
}
check "redzone holds the client, its man page and desktop entry" contents "$deb_client" \
  usr/bin/redzone usr/share/man/man6/redzone.6 usr/share/applications/redzone.desktop usr/share/doc/redzone/README.md
check "redzone-server holds the server, its unit and settings" contents "$deb_server" \
  usr/bin/redzone-server usr/share/man/man6/redzone-server.6 usr/lib/systemd/system/redzone-server.service etc/redzone-server.toml
check "redzone-data holds the tables" contents "$deb_data" \
  usr/share/redzone/Data/weapon.xml usr/share/redzone/Data/localization.xml usr/share/redzone/sprites.json
check "the client package does not ship the tables twice" bash -c "! dpkg-deb -c '$deb_client' | grep -q 'share/redzone/Data'"
check "the server package depends on the tables and marks its settings as a conffile" bash -c \
  "dpkg-deb -f '$deb_server' Depends | grep -q 'redzone-data (= $version)' && dpkg-deb -e '$deb_server' '$work/ctl' && grep -qx /etc/redzone-server.toml '$work/ctl/conffiles'"
unit_sandbox() {
  local unit="$root/usr/lib/systemd/system/redzone-server.service"
  for line in "ProtectSystem=strict" "NoNewPrivileges=yes" "StateDirectory=redzone-server" \
              "ReadWritePaths=/var/lib/redzone-server" "User=redzone-server"; do
    grep -qx "$line" "$unit" || { echo "unit lacks $line"; return 1; }
  done
  if command -v systemd-analyze >/dev/null; then systemd-analyze verify "$unit" 2>&1 | grep -v -e 'redzone-server' -e '^$' && return 1; fi
  return 0
}
check "the unit is sandboxed, writing only to its state directory" unit_sandbox

if [ "$(id -u)" -ne 0 ]; then
  echo "skip: installing the packages needs root"
else
  if dpkg -i "$deb_data" "$deb_client" "$deb_server" >"$work/dpkg.log" 2>&1; then
    installed=1
    passed=$((passed + 1)); echo "ok   the packages install"
  else
    failed=$((failed + 1)); echo "FAIL the packages install"; sed 's/^/     /' "$work/dpkg.log" | tail -20
  fi
  if [ "$installed" = 1 ]; then
    check "installed redzone --version" bash -c "cd / && /usr/bin/redzone --version | grep -qx 'redzone $version'"
    check "installed redzone-server --help" bash -c "cd / && /usr/bin/redzone-server --help | grep -q -- --config"
    check "the package made its system user and state directory" bash -c \
      "getent passwd redzone-server >/dev/null && [ \"\$(stat -c '%U %a' /var/lib/redzone-server)\" = 'redzone-server 700' ]"
    check "the installed server, as its user with the packaged settings, answers a lookup" \
      bash -c "cd / && $(declare -f serve_and_lookup lookup free_port); work='$work'; server_pid=''; \
               serve_and_lookup runuser -u redzone-server -- /usr/bin/redzone-server --config /etc/redzone-server.toml"
    check "its database went to the state directory" test -f /var/lib/redzone-server/redzone.db
    if dpkg --purge redzone redzone-server redzone-data >"$work/dpkg.log" 2>&1; then
      installed=0
      check "the packages are removed again" bash -c "! test -e /usr/bin/redzone && ! test -e /usr/bin/redzone-server && ! test -e /etc/redzone-server.toml"
    else
      failed=$((failed + 1)); echo "FAIL the packages are removed again"; cat "$work/dpkg.log"
    fi
  fi
fi

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
