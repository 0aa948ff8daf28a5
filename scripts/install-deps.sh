#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing pinpick need.
# Only missing packages are installed; when everything is there this is a quick no-op.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  # a fresh clone reuses the objects of earlier builds
  ccache
  libsdl2-dev libsdl2-ttf-dev libbox2d-dev libopenal-dev libx11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcli11-dev nlohmann-json3-dev fonts-dejavu-core
  # the local games service's data
  libsqlite3-dev
  # the games server and the game's client of it: HTTP (cpp-httplib; its pkg-config file asks for
  # zlib and brotli too), TLS, SHA-256 and tokens (OpenSSL), the system's certificate
  # authorities; curl for trying the server by hand
  libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev ca-certificates curl
  # the games server beyond one machine: PostgreSQL 15 (libpq), Redis 7 (hiredis), nginx in front
  postgresql-15 libpq-dev redis-server libhiredis-dev nginx
  # save-file compatibility tests against a standard MS-NRBF serializer
  mono-mcs mono-runtime
  # the clang build, the fuzz target and the screenshot run
  clang libclang-rt-14-dev xvfb xauth
  # the window test: clicks in a window under Xvfb
  xdotool
  # a window manager for the window's tests: a frame around the window, as on a desktop
  openbox
  # the icons made at build time, and the checks of the installed desktop entry and metadata
  librsvg2-bin desktop-file-utils appstream
  # scripts/format.sh
  clang-format
  # the hostile sweep (tests/hostile): the database checked from outside, the window driven
  sqlite3 x11-utils xdotool openbox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
