# shellcheck shell=bash
# Sourced by the web build scripts: where the cache lives and what emcc needs on Debian 12.
# The cache sits outside the checkout so that every clone and every CI run reuses one build of
# the libraries.
WEB_CACHE=${WOODLAND_WEB_CACHE:-${HOME:-/root}/.cache/woodland-web}
mkdir -p "$WEB_CACHE"
WEB_CACHE=$(cd "$WEB_CACHE" && pwd)
# shellcheck disable=SC2034  # used by the scripts that source this
WEB_PREFIX=$WEB_CACHE/prefix

# Debian's emcc runs its JavaScript tools under node and finds acorn only in Debian's node folder.
case ":${NODE_PATH:-}:" in
  *:/usr/share/nodejs:*) ;;
  *) export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} ;;
esac

# Debian ships emscripten's system libraries prebuilt in a frozen cache under /usr/share. A
# writable cache of our own, inside WEB_CACHE, mirrors it by links so nothing is rebuilt, and
# anything emcc wants to add lands there rather than in a folder owned by the package.
export EM_CACHE=$WEB_CACHE/emcache
if [ ! -e "$EM_CACHE/.mirrored" ] || [ "$(cat "$EM_CACHE/.mirrored")" != "$(emcc --version 2>/dev/null | head -1)" ]; then
  rm -rf "$EM_CACHE"
  mkdir -p "$EM_CACHE"
  cp -as /usr/share/emscripten/cache/. "$EM_CACHE/"
  rm -f "$EM_CACHE/cache.lock"
  emcc --version 2>/dev/null | head -1 >"$EM_CACHE/.mirrored"
fi

web_jobs() { echo "${WOODLAND_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
