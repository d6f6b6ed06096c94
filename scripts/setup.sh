#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: installs only what is missing. As root it runs apt-get; otherwise
# it prints the one command to run.
set -euo pipefail

packages=(
  cmake make pkg-config g++ clang-14 libclang-rt-14-dev
  libasio-dev libpugixml-dev zlib1g-dev libsqlite3-dev libncurses-dev libicu-dev
  libcli11-dev libfmt-dev libspdlog-dev nlohmann-json3-dev libtomlplusplus-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev tmux locales
  dpkg-dev fakeroot groff-base python3 adduser
  chromium prometheus fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

cmd="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  echo "setup: installing ${missing[*]}"
  sudo DEBIAN_FRONTEND=noninteractive sh -c "$cmd"
else
  echo "setup: missing packages: ${missing[*]}"
  echo "setup: run as root:"
  echo "  $cmd"
  exit 1
fi
