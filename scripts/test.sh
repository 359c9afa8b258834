#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite in build/ (with the program and the benchmarks),
# then the display-free engine tests (NOGUI, not WIDGETS) again under AddressSanitizer with
# UndefinedBehaviorSanitizer in build-asan/, and those of them marked THREADS under ThreadSanitizer in
# build-tsan/ (see korva_test in cmake/Korva.cmake). Last, every source is compiled on its own in
# build-includes/ (scripts/check-includes.sh), as a build without unity batches and precompiled
# headers compiles it.
# A build's tests run while the next build compiles: tests spend much of their time waiting on displays,
# servers and child programs, and the compiler takes what they leave. Each test phase's output is shown
# whole once it has ended.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh" || exit 1
"$root/scripts/check-format.sh" || exit 1

logs=$(mktemp -d "${TMPDIR:-/tmp}/korva-ci.XXXXXX")
trap 'rm -rf "$logs"' EXIT

# Runs a build's tests in the background, `parallel` at once; `finish_tests` waits for them and shows
# what they wrote.
start_tests() {
  local name=$1 folder=$2 parallel=$3
  shift 3
  (cd "$folder" && env "$@" ctest --output-on-failure -j "$parallel") >"$logs/$name.log" 2>&1 &
  echo $! >"$logs/$name.pid"
}
# The plain build's tests start their own servers, displays and key rings and spend much of their time
# waiting on them: two per core keep the machine busy. The sanitizer builds' tests spend theirs
# computing, several times slower than the plain build, while the next build compiles beside them: one
# per core, so that each takes as long as it needs and no longer.
plain_parallel=$((jobs * 2))
sanitized_parallel=$jobs
status=0
finish_tests() {
  local name=$1 title=$2
  wait "$(cat "$logs/$name.pid")" || status=1
  echo "== $title =="
  cat "$logs/$name.log"
}

# Each build compiles its sources in batches (a unity build): most of a source's compile time goes on
# reading the Qt, standard library and test headers, and a batch reads them once; the headers every
# source reads are precompiled once per build (see cmake/Korva.cmake).
fast=(-DCMAKE_UNITY_BUILD=ON -DKORVA_PRECOMPILED_HEADERS=ON)

# A sanitizer build makes only the tests' programs and what they link, unoptimised with line tables
# (-O1 costs about 40 % more to compile than the tests gain in run time), with clang: unoptimised and
# instrumented, it compiles them in half the time GCC takes.
sanitized_build() {
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DKORVA_SANITIZE="$2" "${fast[@]}" \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null &&
    cmake --build "$1" --target korva_tests
}

"$root/scripts/build.sh" "$root/build" "${fast[@]}" || exit 1
start_tests plain "$root/build" "$plain_parallel"

if ! sanitized_build "$root/build-asan" ON; then
  finish_tests plain "tests"
  exit 1
fi
finish_tests plain "tests"
start_tests asan "$root/build-asan" "$sanitized_parallel" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# A race fails the test (exit code 66) once the program has run to its end, with every race reported.
# Tests start child processes with korva::test::ChildProcess (tests/support), never QProcess: see there.
if ! sanitized_build "$root/build-tsan" thread; then
  finish_tests asan "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  exit 1
fi
finish_tests asan "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
start_tests tsan "$root/build-tsan" "$sanitized_parallel" \
  TSAN_OPTIONS="suppressions=$root/scripts/tsan-suppressions.txt:second_deadlock_stack=1"

# The builds above compile sources in batches after precompiled headers, and either can supply a header
# a source forgets to include; a packager's plain build has neither and then fails. Each source compiled
# alone, for syntax only, finds that. It reads every header again for every source, about twice the plain
# build's compile time, so it runs beside the last tests: seven to eight minutes more on two cores.
"$root/scripts/check-includes.sh" "$root/build-includes" || status=1
finish_tests tsan "tests under ThreadSanitizer"
exit $status
