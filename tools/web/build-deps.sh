#!/usr/bin/env bash
# Builds the libraries of the browser build (SDL2, SDL2_image, SDL2_mixer, Box2D) for
# WebAssembly from Debian's own source packages, trimmed to what the toy uses, into
# $WOODLAND_WEB_CACHE (default ~/.cache/woodland-web)/prefix. A library whose version and build
# recipe are unchanged is not built again, so only the first run on a machine pays for this.
# Needs emscripten, cmake, ninja and dpkg-dev (tools/web/test.sh installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/web/env.sh
source "$here/env.sh"
jobs=$(web_jobs)
src=$WEB_CACHE/src
mkdir -p "$src" "$WEB_PREFIX"

log() { printf 'build-deps: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

for tool in emcc emcmake cmake ninja dpkg-source; do
  command -v "$tool" >/dev/null || die "$tool is missing (run tools/web/test.sh, which installs it)"
done
emcc_version=$(emcc --version | head -1)

# --- Debian's sources -------------------------------------------------------------------------
# apt-get source needs a deb-src entry; the machine's own bookworm mirror is reused for it, so no
# address is written here.
deb_src_file=/etc/apt/sources.list.d/woodland-web-src.sources
have_deb_src() { apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package: libsdl2$'; }

add_deb_src() {
  local uris="" signed=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # The deb822 stanza whose suites include bookworm itself.
    read -r uris signed < <(awk '
      BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; suites = ""; u = ""; s = "-"
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = $i
          if ($i ~ /^Suites:/) suites = $i
          if ($i ~ /^URIs:/) { u = $i; sub(/^URIs:[ \t]*/, "", u) }
          if ($i ~ /^Signed-By:/) { s = $i; sub(/^Signed-By:[ \t]*/, "", s) }
        }
        if (types ~ /(^|[ \t])deb([ \t]|$)/ && suites ~ /[ \t]bookworm([ \t]|$)/) { split(u, first, " "); print first[1], s; exit }
      }' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uris" ] && [ -f /etc/apt/sources.list ]; then
    # One-line format: deb [options] URI bookworm main ...
    uris=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i !~ /=/) { if ($(i + 1) == "bookworm") { print $i; exit } break } }' /etc/apt/sources.list)
    signed=-
  fi
  [ -n "$uris" ] || die "no bookworm entry in the apt sources to take the deb-src mirror from"
  log "adding a deb-src entry for bookworm ($deb_src_file)"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  {
    echo "Types: deb-src"
    echo "URIs: $uris"
    echo "Suites: bookworm"
    echo "Components: main"
    [ "$signed" = "-" ] || echo "Signed-By: $signed"
  } | $sudo tee "$deb_src_file" >/dev/null
  $sudo apt-get update -qq
}

# fetch PACKAGE: unpacks Debian's source of PACKAGE (the version apt offers) under $src and
# prints its folder.
fetch() {
  local pkg=$1 version dir
  version=$(apt-cache showsrc "$pkg" | awk '/^Version:/ { print $2; exit }')
  [ -n "$version" ] || die "apt knows no source package $pkg"
  dir="$src/$pkg-$version"
  if [ ! -f "$dir/.unpacked" ]; then
    log "fetching the source of $pkg $version"
    local tmp
    tmp=$(mktemp -d "$src/.fetch.XXXXXX")
    # As root, apt would hand the download to its own user, who cannot write here.
    local sandbox=()
    [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
    (cd "$tmp" && apt-get source -qq "${sandbox[@]}" "$pkg=$version" >/dev/null)
    local unpacked
    unpacked=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)
    [ -n "$unpacked" ] || die "apt-get source $pkg unpacked nothing"
    rm -rf "$dir"
    mv "$unpacked" "$dir"
    rm -rf "$tmp"
    touch "$dir/.unpacked"
  fi
  printf '%s\n' "$dir"
}

# --- Building ---------------------------------------------------------------------------------
# Size first: the page is downloaded over a phone's connection. The libraries are link-time
# optimised with the toy (-flto), which drops and folds a little more of them (2.5 KB with brotli).
common_flags="-Oz -flto -DNDEBUG"

# build NAME SOURCE_DIR CMAKE_ARGS...: configures, builds and installs into the prefix, unless
# the same source was already built with the same arguments.
build() {
  local name=$1 dir=$2
  shift 2
  local recipe stamp="$WEB_PREFIX/.built-$name"
  recipe=$(printf '%s\n' "$emcc_version" "$dir" "$common_flags" "$@")
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    log "$name is up to date"
    return
  fi
  log "building $name"
  local bdir="$WEB_CACHE/build/$name"
  rm -rf "$bdir"
  mkdir -p "$WEB_CACHE/build"
  emcmake cmake -S "$dir" -B "$bdir" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$common_flags" -DCMAKE_CXX_FLAGS_RELEASE="$common_flags" \
    -DCMAKE_INSTALL_PREFIX="$WEB_PREFIX" -DCMAKE_PREFIX_PATH="$WEB_PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$WEB_PREFIX" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$bdir.configure.log" 2>&1 ||
    { tail -40 "$bdir.configure.log" >&2; die "configuring $name failed (log: $bdir.configure.log)"; }
  cmake --build "$bdir" -j "$jobs" >"$bdir.build.log" 2>&1 ||
    { tail -40 "$bdir.build.log" >&2; die "building $name failed (log: $bdir.build.log)"; }
  cmake --install "$bdir" >/dev/null || die "installing $name failed"
  printf '%s\n' "$recipe" >"$stamp"
}

# SDL's configure runs some 160 checks, each compiling a test program with emcc: three minutes
# that are the same for the same emcc and SDL. sdl2-checks.cmake holds their results for one such
# pair; for another pair the checks run and their results are left in the cache, ready to replace
# that file.
sdl_checks=$here/sdl2-checks.cmake
write_sdl_checks() {  # BUILD_DIR SOURCE_DIR OUT
  {
    echo "# SDL's configure checks ($(grep -cE '^(HAVE_[A-Za-z0-9_]+|LIBC_IS_GLIBC|STDC_HEADERS):INTERNAL=' "$1/CMakeCache.txt") of them, each compiling a test program: some three"
    echo "# minutes) as they came out for the two versions below. build-deps.sh hands them to SDL's"
    echo "# configure only while both still match; otherwise it runs the checks and leaves their results"
    echo "# in its cache folder to replace this file."
    echo "# emcc: $emcc_version"
    echo "# sdl: $(basename "$2")"
    grep -E '^(HAVE_[A-Za-z0-9_]+|LIBC_IS_GLIBC|STDC_HEADERS):INTERNAL=' "$1/CMakeCache.txt" |
      sed -E 's/^([A-Za-z0-9_]+):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/'
  } >"$3"
}
sdl_checks_match() {  # SOURCE_DIR
  [ -f "$sdl_checks" ] && grep -qxF "# emcc: $emcc_version" "$sdl_checks" && grep -qxF "# sdl: $(basename "$1")" "$sdl_checks"
}

have_deb_src || add_deb_src
have_deb_src || die "apt still has no deb-src entry for bookworm"

sdl_dir=$(fetch libsdl2)
image_dir=$(fetch libsdl2-image)
mixer_dir=$(fetch libsdl2-mixer)
box2d_dir=$(fetch box2d)

# SDL: video (WebGL renderer), events with touch, Web Audio, timers, RWops, the file-system
# paths, the locale and opening links. No joystick, haptic, sensor, HID, power, threads or
# dynamic loading: the toy uses none of them.
sdl_preset=()
if sdl_checks_match "$sdl_dir"; then
  # From a fixed place, so that every clone of the project shares one SDL build.
  cp "$sdl_checks" "$WEB_CACHE/sdl2-checks.preset.cmake"
  sdl_preset=(-C "$WEB_CACHE/sdl2-checks.preset.cmake")
else
  log "no recorded configure checks for $(basename "$sdl_dir") and this emcc: SDL's configure runs them (slow)"
fi
# SDL's own switches (SDL_internal.h) leave out the pixel code the toy never reaches: blits from
# palette surfaces, RLE, YUV, the optimised blitters for conversions, colour keys, alpha blending
# and colour and alpha modulation and scaling, and RGB565's lookup tables. With WebGL nothing is
# blitted; without it the one blit a frame (the finished picture onto the window) is done by
# SDL_Blit_Slow, correctly if slowly, and the toy's own rasteriser is most of that frame anyway.
# Every surface the toy makes is 32-bit; plain copies between surfaces of one format stay fast.
sdl_trim="-DSDL_HAVE_BLIT_0=0 -DSDL_HAVE_BLIT_1=0 -DSDL_HAVE_BLIT_AUTO=0 -DSDL_HAVE_BLIT_N_RGB565=0 -DSDL_HAVE_BLIT_N=0 -DSDL_HAVE_BLIT_A=0"
sdl_trim+=" -DSDL_HAVE_RLE=0 -DSDL_HAVE_YUV=0"
build sdl2 "$sdl_dir" "${sdl_preset[@]}" -DCMAKE_C_FLAGS="$sdl_trim" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_THREADS=OFF -DSDL_LOADSO=OFF -DSDL_CPUINFO=OFF \
  -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF \
  -DSDL_OPENGL=OFF -DSDL_OPENGLES=ON -DSDL_VULKAN=OFF -DSDL_ASSERTIONS=disabled -DSDL_CCACHE=OFF

# SDL_image with no format at all: in a browser the page's own SVG renderer draws the sprites
# (svg-pictures.js), and nothing is read or written as PNG there. SDL_image's rasteriser and its
# PNG writer would be a twentieth of the program with brotli, downloaded by every phone. (Its
# PNG writer is built unless told otherwise, even with PNG off.)
image_off=()
for f in AVIF BMP GIF JPG JXL LBM PCX PNG PNM QOI SVG TGA TIF WEBP XCF XPM XV; do image_off+=("-DSDL2IMAGE_$f=OFF"); done
build sdl2_image "$image_dir" -DCMAKE_C_FLAGS="-DSDL_IMAGE_SAVE_PNG=0" \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_TESTS=OFF "${image_off[@]}"

# SDL_mixer: sound effects from WAV files only; no music decoders.
build sdl2_mixer "$mixer_dir" \
  -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=OFF

if [ ${#sdl_preset[@]} -eq 0 ] && [ -f "$WEB_CACHE/build/sdl2/CMakeCache.txt" ]; then
  write_sdl_checks "$WEB_CACHE/build/sdl2" "$sdl_dir" "$WEB_CACHE/sdl2-checks.cmake"
  log "SDL's configure checks are in $WEB_CACHE/sdl2-checks.cmake: copy it over $sdl_checks to skip them next time"
fi

build box2d "$box2d_dir" \
  -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF

# The host's nlohmann-json CMake package points at /usr/include, where the host's C headers would
# come along: the wasm build takes the header folder alone from the prefix.
if [ ! -f "$WEB_PREFIX/include/nlohmann/json.hpp" ] || ! cmp -s /usr/include/nlohmann/json.hpp "$WEB_PREFIX/include/nlohmann/json.hpp"; then
  [ -f /usr/include/nlohmann/json.hpp ] || die "nlohmann-json3-dev is missing"
  rm -rf "$WEB_PREFIX/include/nlohmann"
  mkdir -p "$WEB_PREFIX/include"
  cp -r /usr/include/nlohmann "$WEB_PREFIX/include/nlohmann"
fi
log "libraries ready in $WEB_PREFIX"
