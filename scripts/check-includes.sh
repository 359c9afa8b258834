#!/usr/bin/env bash
# Checks that every source of the default build includes what it uses: each source is compiled on its
# own, for syntax only (-fsyntax-only), with the compiler and flags a plain `cmake -S . -B build` build
# takes, in build-includes/ (or the folder given as $1). CI's builds compile sources in batches after
# precompiled headers, and either can supply a header a source forgets to include: a build without them,
# as a packager runs it, then fails. No code is generated, optimised or linked; Qt's code generators (moc,
# uic, rcc) run as in a build.
#   check-includes.sh [folder]
# CMake runs this script again as the compiler launcher (--compile) and the linker launcher (--link). Each
# leaves its output file empty, which archives take as it is, so the build's graph runs to its end and
# a source is checked again only when it or a header it reads changes.
set -uo pipefail

# The launcher's argument list ends in the compiler's (or linker's): the file after -o is its output.
output_of() {
  local previous=
  for argument; do
    [ "$previous" = -o ] && echo "$argument"
    previous=$argument
  done
}
case "${1:-}" in
--compile)
  shift
  "$@" -fsyntax-only || exit
  output=$(output_of "$@")
  [ -z "$output" ] || : >"$output"
  exit 0
  ;;
--link)
  shift
  output=$(output_of "$@")
  [ -z "$output" ] || : >"$output"
  exit 0
  ;;
esac

set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build-includes}"
self="$root/scripts/check-includes.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_UNITY_BUILD=OFF -DKORVA_PRECOMPILED_HEADERS=OFF \
  "-DCMAKE_CXX_COMPILER_LAUNCHER=$self;--compile" "-DCMAKE_C_COMPILER_LAUNCHER=$self;--compile" \
  "-DCMAKE_CXX_LINKER_LAUNCHER=$self;--link" "-DCMAKE_C_LINKER_LAUNCHER=$self;--link" >/dev/null
cmake --build "$build"
