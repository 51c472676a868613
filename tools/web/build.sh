#!/usr/bin/env bash
# Builds the toy for browsers into build-web/site (or the folder given as $1): the page, its
# manifest, service worker and icons, the WebAssembly program and its packed assets. Any static
# file server can serve that folder. The libraries come from build-deps.sh (cached outside the
# checkout); the sounds and icons are made by host builds of tools/synth and tools/svg2png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(mkdir -p "${1:-$root/build-web}" && cd "${1:-$root/build-web}" && pwd)
# shellcheck source=tools/web/env.sh
source "$here/env.sh"
jobs=$(web_jobs)
log() { printf 'build: %s\n' "$*" >&2; }

bash "$here/build-deps.sh"

# --- Host tools: the sound synthesiser, the word sprites' maker and the SVG rasteriser ---------
host=$out/host
mkdir -p "$host"
# Each is rebuilt when its sources' contents change (a fresh clone has fresh file times).
synth_sum=$(cat "$root"/tools/synth/*.cpp "$root"/tools/synth/*.h | sha256sum | cut -d' ' -f1)
if [ ! -x "$host/synth" ] || [ "$(cat "$host/synth.sum" 2>/dev/null)" != "$synth_sum" ]; then
  log "building the sound synthesiser"
  c++ -std=c++20 -O2 -I"$root/tools/synth" "$root/tools/synth/synth.cpp" "$root/tools/synth/synth_lib.cpp" -o "$host/synth"
  echo "$synth_sum" >"$host/synth.sum"
fi
glyphs_sum=$(cat "$root"/tools/glyphs/*.cpp "$root"/tools/glyphs/*.h | sha256sum | cut -d' ' -f1)
if [ ! -x "$host/glyphs" ] || [ "$(cat "$host/glyphs.sum" 2>/dev/null)" != "$glyphs_sum" ]; then
  log "building the word sprites' maker"
  # shellcheck disable=SC2046
  c++ -std=c++20 -O2 -I"$root/tools/glyphs" "$root/tools/glyphs/glyphs.cpp" "$root/tools/glyphs/glyph_lib.cpp" \
    -o "$host/glyphs" $(pkg-config --cflags --libs freetype2)
  echo "$glyphs_sum" >"$host/glyphs.sum"
fi
svg2png_sum=$(sha256sum <"$root/tools/svg2png.c" | cut -d' ' -f1)
if [ ! -x "$host/svg2png" ] || [ "$(cat "$host/svg2png.sum" 2>/dev/null)" != "$svg2png_sum" ]; then
  log "building the SVG rasteriser"
  # shellcheck disable=SC2046
  cc -O2 "$root/tools/svg2png.c" -o "$host/svg2png" $(pkg-config --cflags --libs sdl2 SDL2_image)
  echo "$svg2png_sum" >"$host/svg2png.sum"
fi

# --- Assets: the authored content and the synthesised sounds ----------------------------------
# Sounds travel as 4-bit IMA ADPCM WAVs, a quarter of 16-bit PCM, which SDL decodes itself. They
# are made again only when their recipes, the synthesiser or the converter change.
audio=$out/audio
audio_inputs=$(cat "$root/tools/synth/recipes.json" "$root"/tools/synth/*.cpp "$root"/tools/synth/*.h "$here/adpcm.mjs" |
  sha256sum | cut -d' ' -f1)
if [ ! -d "$audio" ] || [ "$(cat "$audio.stamp" 2>/dev/null)" != "$audio_inputs" ]; then
  log "making the sounds"
  rm -rf "$audio.new"
  "$host/synth" "$root/tools/synth/recipes.json" "$audio.new" >/dev/null
  node "$here/adpcm.mjs" "$audio.new"
  rm -rf "$audio"
  mv "$audio.new" "$audio"
  echo "$audio_inputs" >"$audio.stamp"
fi
assets=$out/assets
stage=$out/assets.new
rm -rf "$stage"
mkdir -p "$stage"
cp -r "$root/assets/." "$stage/"
# Notes for the artists (PARTS.md) are not content: the page need not download them.
find "$stage" -name '*.md' -delete
# The words are drawn from the font here, as the desktop build draws them.
"$host/glyphs" "$root/tools/glyphs/words.json" "$stage/sprite/words" >/dev/null
# Every byte is downloaded before the first frame: the layout and comments stay behind.
node "$here/minify-assets.mjs" "$stage"
# The first download carries only the sounds' headers (their lengths); the sounds themselves
# follow in sounds.pack once the first frame is up, as nothing plays before the first touch.
rm -rf "$out/sounds.pack"
node "$here/sound-pack.mjs" "$audio" "$stage/audio" "$out/sounds.pack"
# Only a real change relinks (the assets are packed by the link).
if [ -d "$assets" ] && diff -r -q "$assets" "$stage" >/dev/null; then
  rm -rf "$stage"
else
  rm -rf "$assets"
  mv "$stage" "$assets"
  touch "$out/assets.stamp"
fi

# --- The program ---------------------------------------------------------------------------------
log "building the toy"
emcmake cmake -S "$here" -B "$out/cmake" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DWOODLAND_WEB_PREFIX="$WEB_PREFIX" -DWOODLAND_WEB_ASSETS="$assets" >"$out/configure.log" 2>&1 ||
  { tail -30 "$out/configure.log" >&2; exit 1; }
cmake --build "$out/cmake" -j "$jobs"

# --- The site ------------------------------------------------------------------------------------
site=$out/site
rm -rf "$site.new"
mkdir -p "$site.new"
cp "$out/cmake/woodland.wasm" "$out/cmake/woodland.data" "$site.new/"
# The program's JavaScript with its names shortened (a fifth off it with brotli). Only what the
# page reaches keeps its name: Module, and the properties of what it hands over and gets back.
terser "$out/cmake/woodland.js" --compress --mangle reserved=[Module] --toplevel --output "$site.new/woodland.js"
cp "$out/sounds.pack" "$site.new/"
cp "$root/web/index.html" "$root/web/manifest.webmanifest" "$root/web/icon.svg" "$site.new/"
for size in 180 192 512; do
  "$host/svg2png" "$root/web/icon.svg" "$site.new/icon-$size.png" "$size" "$size"
done
# The home screen's splash pictures that the page names: the sky with the loading leaf in the
# middle at the loading page's size, each the size of its screen held sideways. A phone reads
# them only when the toy is put on its home screen, so they stay out of the offline copy.
mkdir -p "$site.new/splash"
grep -o 'href="splash/[^"]*" media="[^"]*"' "$root/web/index.html" | while read -r line; do
  file=$(sed -E 's/.*href="([^"]*)".*/\1/' <<<"$line")
  read -r dw dh ratio < <(sed -E 's/.*device-width: ([0-9]+)px.*device-height: ([0-9]+)px.*pixel-ratio: ([0-9]+).*/\1 \2 \3/' <<<"$line")
  w=$((dh * ratio)) h=$((dw * ratio))
  leaf=$(( (h < w ? h : w) * 15 / 100 ))
  cat >"$out/splash.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="$w" height="$h" viewBox="0 0 $w $h">
  <rect width="$w" height="$h" fill="#8ED2F4"/>
  <g transform="translate($(( (w - leaf) / 2 )) $(( (h - leaf) / 2 ))) scale($(awk "BEGIN { print $leaf / 100 }"))">
    $(sed -n '/<div id="loader"/,/<\/svg>/p' "$root/web/index.html" | grep '<path')
  </g>
</svg>
SVG
  "$host/svg2png" "$out/splash.svg" "$site.new/$file" "$w" "$h"
done
files=(index.html woodland.js woodland.wasm woodland.data sounds.pack manifest.webmanifest icon.svg icon-180.png icon-192.png icon-512.png)
version=$(cd "$site.new" && cat "${files[@]}" "$root/web/sw.js" | sha256sum | cut -c1-16)
list="['./'"
for f in "${files[@]}"; do list+=", '$f'"; done
list+="]"
sed -e "s|@WOODLAND_VERSION@|$version|" -e "s|@WOODLAND_FILES@|$list|" "$root/web/sw.js" >"$site.new/sw.js"
# Brotli copies beside the larger files, for hosts that serve pre-compressed files (the test
# server does): about a fifth smaller than gzip for the program.
node "$here/precompress.mjs" "$site.new" index.html woodland.wasm woodland.js woodland.data sounds.pack
rm -rf "$site"
mv "$site.new" "$site"

total=0
for f in "$site"/*; do
  case "$f" in *.br|*/splash) continue ;; esac
  size=$(gzip -9 -c "$f" | wc -c)
  total=$((total + size))
  br=""
  [ -f "$f.br" ] && br=", $(stat -c %s "$f.br") brotli"
  printf '  %-22s %9d bytes, %9d gzipped%s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$size" "$br" >&2
done
printf '  %-22s %9s        %9d gzipped\n' "all" "" "$total" >&2
printf '  %-22s %9d bytes (home screen only)\n' "splash/" "$(cat "$site"/splash/*.png | wc -c)" >&2
log "site ready in $site (version $version)"
