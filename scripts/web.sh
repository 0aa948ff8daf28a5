#!/usr/bin/env bash
# The browser build of pinpick (WebAssembly, through Debian's emscripten).
#   scripts/web.sh               installs what is missing, builds the libraries once into a cache
#                                outside the work tree, then the game into build/web/
#   scripts/web.sh libs          only the libraries
#   scripts/web.sh serve [PORT]  serves build/web/ on 127.0.0.1 (default port 8080)
#
# The libraries are Debian's own sources (SDL2, SDL2_ttf, freetype, Box2D, SQLite), fetched with
# apt-get source through an apt configuration of our own that adds deb-src lines for the
# machine's Debian archive without touching the machine's lists. The cache is
# $PINPICK_WEB_CACHE (default ~/.cache/pinpick-web); a library is built again only when its
# Debian version or its flags change.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${PINPICK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pinpick-web}"
prefix="$cache/prefix"
jobs="${PINPICK_WEB_JOBS:-6}"

# Debian's emscripten runs its JavaScript tools with the node on PATH; one that is not Debian's
# does not see Debian's node modules without this.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
export EM_CACHE="${EM_CACHE:-/usr/share/emscripten/cache}"

# --- serving ----------------------------------------------------------------------------------
if [ "${1:-}" = "serve" ]; then
  port="${2:-8080}"
  if [ ! -f "$root/build/web/index.html" ]; then
    echo "web.sh: build/web/ is not built yet: run scripts/web.sh first" >&2
    exit 2
  fi
  exec node "$root/tests/web/serve.mjs" "$root/build/web" "$port"
fi

case "${1:-}" in
  "" | libs) ;;
  *)
    echo "usage: $0 [libs | serve [PORT]]" >&2
    exit 2
    ;;
esac

# --- Debian packages --------------------------------------------------------------------------
packages=(
  emscripten cmake make dpkg-dev xz-utils tcl
  # header-only libraries, taken as Debian has them
  nlohmann-json3-dev libcli11-dev
  # the subset font, made at build time from Debian's
  fonttools fonts-dejavu-core
  nodejs npm
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    # A node of another origin (nodesource) serves as well as Debian's.
    if [ "$p" = nodejs ] || [ "$p" = npm ]; then
      command -v "${p/nodejs/node}" >/dev/null && continue
    fi
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "web.sh: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The browser tests' browser: where it cannot be installed, they say so and are skipped.
if ! command -v chromium >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends chromium ||
    echo "web.sh: chromium cannot be installed here: the browser test will be skipped" >&2
fi

# --- Debian's sources, through an apt configuration of our own ----------------------------------
apt_dir="$cache/apt"
src_dir="$cache/src"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" \
  "$src_dir" "$prefix"

# The same archives as the machine's own deb lines (its mirror, its suites), as deb-src.
apt_private() {
  APT_CONFIG="$apt_dir/apt.conf" "$@"
}
write_apt_config() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' \
    'Created-By: Packages' | sort -u |
    awk '$4 == "Debian" && $3 == "main" {
           print "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " $1 " " $2 " " $3
         }' >"$apt_dir/sources.list.new"
  if [ ! -s "$apt_dir/sources.list.new" ]; then
    echo "web.sh: the machine's apt sources name no Debian archive to take sources from" >&2
    exit 1
  fi
  mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
  {
    echo "Dir::Etc::SourceList \"$apt_dir/sources.list\";"
    echo "Dir::Etc::SourceParts \"$apt_dir/sources.list.d\";"
    echo "Dir::State::Lists \"$apt_dir/lists\";"
    echo "Dir::Cache \"$apt_dir/cache\";"
    echo "Dir::Cache::pkgcache \"\";"
    echo "Dir::Cache::srcpkgcache \"\";"
    # The cache belongs to whoever runs this, not to apt's sandbox user.
    echo "APT::Sandbox::User \"$(id -un)\";"
  } >"$apt_dir/apt.conf"
}

# The unpacked source folder of a Debian source package at the archive's current version, with
# Debian's patches applied. Prints the folder.
debian_source() {
  local package="$1" version folder
  version="$(apt_private apt-cache showsrc "$package" 2>/dev/null |
    awk '/^Version:/ {print $2}' | sort -V | tail -1)"
  if [ -z "$version" ]; then
    echo "web.sh: no source package $package in $apt_dir/sources.list" >&2
    exit 1
  fi
  folder="$src_dir/$package-$version"
  if [ ! -f "$folder/.unpacked" ]; then
    rm -rf "$folder" "$folder.tmp"
    mkdir -p "$folder.tmp"
    (cd "$folder.tmp" && apt_private apt-get source -q --download-only "$package=$version" >&2 &&
      dpkg-source -x ./*.dsc tree >&2)
    mv "$folder.tmp/tree" "$folder"
    rm -rf "$folder.tmp"
    touch "$folder/.unpacked"
  fi
  echo "$folder"
}

if [ ! -f "$apt_dir/apt.conf" ] || [ ! -d "$apt_dir/lists" ] ||
  [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null)" ]; then
  write_apt_config
  if ! apt_private apt-get update -q >"$apt_dir/update.log" 2>&1; then
    # Lists fetched before still serve; without any there is nothing to build from.
    if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' 2>/dev/null)" ]; then
      cat "$apt_dir/update.log" >&2
      exit 1
    fi
    echo "web.sh: apt-get update failed; using the source lists fetched before" >&2
  fi
fi

# --- the libraries ------------------------------------------------------------------------------
# Code for the browser is small first: -Os throughout. The rules' arithmetic is never fused.
lib_cflags="-Os -ffp-contract=off"

# build_lib NAME FOLDER: runs when NAME's stamp (its folder and flags) has changed; the steps are
# in build_NAME.
build_lib() {
  local name="$1" folder="$2"
  local stamp="$prefix/.built-$name" want
  want="$(basename "$folder") $({ echo "$lib_cflags $sqlite_options"; declare -f em_cmake "build_$name"; } |
    sha256sum | cut -c1-16)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return 0
  fi
  echo "web.sh: building $name from $(basename "$folder")"
  local build="$cache/build/$name"
  rm -rf "$build"
  mkdir -p "$build"
  "build_$name" "$folder" "$build"
  echo "$want" >"$stamp"
}

logged_failure() {
  tail -n 40 "$1" >&2
  echo "web.sh: failed; the whole log is $1" >&2
  exit 1
}

em_cmake() {
  local folder="$1" build="$2"
  shift 2
  emcmake cmake -S "$folder" -B "$build" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_C_FLAGS_MINSIZEREL="$lib_cflags -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_MINSIZEREL="$lib_cflags -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build/configure.log" 2>&1 ||
    logged_failure "$build/configure.log"
  cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 || logged_failure "$build/build.log"
  cmake --install "$build" >"$build/install.log" 2>&1 || logged_failure "$build/install.log"
}

build_sdl2() {
  # The browser's video and input, the GLES2 (WebGL) and software renderers; nothing of what a
  # browser game of ours leaves unused (joysticks, haptics, sensors, SDL's audio: OpenAL plays).
  em_cmake "$1" "$2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_HIDAPI=OFF -DSDL_LOCALE=OFF -DSDL_MISC=ON -DSDL_THREADS=OFF -DSDL_OPENGL=OFF \
    -DSDL_OPENGLES=ON
}

build_freetype() {
  # The one font we ship, a TrueType one: no other font formats, no compressed or coloured
  # fonts, no shaping library. The TrueType hinter stays: the game's light hinting uses the
  # font's own hints, as on the desktop.
  # Our list of modules under a name of its own, named by FT_CONFIG_MODULES_H from a header
  # given to every file: the build's include folders come before any flag, so a file of
  # freetype's own name would lose to freetype's full list (which the page once carried).
  mkdir -p "$2/config"
  printf '%s\n' 'FT_USE_MODULE( FT_Module_Class, autofit_module_class )' \
    'FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )' \
    'FT_USE_MODULE( FT_Module_Class, sfnt_module_class )' \
    'FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )' \
    >"$2/config/pinpick_ftmodule.h"
  echo '#define FT_CONFIG_MODULES_H <pinpick_ftmodule.h>' >"$2/config/pinpick_modules.h"
  em_cmake "$1" "$2" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
    "-DCMAKE_C_FLAGS=-I$2/config -include $2/config/pinpick_modules.h"
}

build_sdl2_ttf() {
  em_cmake "$1" "$2" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
    -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" \
    -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a"
}

build_box2d() {
  em_cmake "$1" "$2" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
    -DBOX2D_BUILD_DOCS=OFF
}

# SQLite's amalgamation is made from Debian's source tree by its own makefile (with tclsh),
# then compiled for the browser: one thread, and none of what the games store's SQL leaves unused
# (its schema has no triggers, views, checks or virtual tables; it keeps a rollback journal).
sqlite_options="-DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0
  -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_PROGRESS_CALLBACK
  -DSQLITE_OMIT_AUTHORIZATION -DSQLITE_OMIT_COMPLETE -DSQLITE_OMIT_TRACE -DSQLITE_OMIT_UTF16
  -DSQLITE_OMIT_GET_TABLE -DSQLITE_OMIT_TCL_VARIABLE -DSQLITE_OMIT_EXPLAIN
  -DSQLITE_OMIT_INTROSPECTION_PRAGMAS -DSQLITE_UNTESTABLE -DSQLITE_OMIT_JSON
  -DSQLITE_OMIT_ALTERTABLE -DSQLITE_OMIT_ANALYZE -DSQLITE_OMIT_AUTOINCREMENT
  -DSQLITE_OMIT_AUTOVACUUM -DSQLITE_OMIT_BLOB_LITERAL -DSQLITE_OMIT_CHECK
  -DSQLITE_OMIT_DATETIME_FUNCS -DSQLITE_OMIT_DECLTYPE -DSQLITE_OMIT_DESERIALIZE
  -DSQLITE_OMIT_INCRBLOB -DSQLITE_OMIT_LOCALTIME -DSQLITE_OMIT_REINDEX -DSQLITE_OMIT_TRIGGER
  -DSQLITE_OMIT_VIEW -DSQLITE_OMIT_VIRTUALTABLE -DSQLITE_OMIT_WAL"
build_sqlite3() {
  local folder="$1" build="$2"
  (cd "$build" && "$folder/configure" --disable-tcl --disable-readline >configure.log 2>&1) ||
    logged_failure "$build/configure.log"
  # shellcheck disable=SC2086
  make -C "$build" OPTS="$(echo $sqlite_options)" sqlite3.c >"$build/make.log" 2>&1 ||
    logged_failure "$build/make.log"
  # shellcheck disable=SC2086
  emcc $lib_cflags -DNDEBUG $sqlite_options -c "$build/sqlite3.c" -o "$build/sqlite3.o" \
    >"$build/compile.log" 2>&1 || logged_failure "$build/compile.log"
  emar rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
  cp "$build/sqlite3.h" "$prefix/include/sqlite3.h"
}

sdl2_src="$(debian_source libsdl2)"
freetype_src="$(debian_source freetype)"
ttf_src="$(debian_source libsdl2-ttf)"
box2d_src="$(debian_source box2d)"
sqlite_src="$(debian_source sqlite3)"
mkdir -p "$prefix/lib" "$prefix/include/header-only"
for header_only in nlohmann CLI; do
  ln -sfn "/usr/include/$header_only" "$prefix/include/header-only/$header_only"
done
build_lib sdl2 "$sdl2_src"
build_lib freetype "$freetype_src"
build_lib sdl2_ttf "$ttf_src"
build_lib box2d "$box2d_src"
build_lib sqlite3 "$sqlite_src"

[ "${1:-}" = libs ] && exit 0

# --- the game -----------------------------------------------------------------------------------
cd "$root"
PINPICK_WEB_PREFIX="$prefix" cmake --preset web >/dev/null
cmake --build --preset web

# --- the browser tests' driver: playwright-core as the lock file pins it (it brings no browser) ---
if [ ! -f tests/web/node_modules/.package-lock.json ] ||
  ! cmp -s tests/web/package-lock.json tests/web/node_modules/.pinpick-lock; then
  (cd tests/web && npm ci --no-audit --no-fund --ignore-scripts >/dev/null &&
    cp package-lock.json node_modules/.pinpick-lock)
fi
echo "web.sh: the page is in build/web/ (scripts/web.sh serve [PORT] serves it on 127.0.0.1)"
