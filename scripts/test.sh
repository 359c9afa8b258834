#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite in build/ (with the program and the benchmarks),
# then the display-free engine tests (NOGUI, not WIDGETS) again under AddressSanitizer with
# UndefinedBehaviorSanitizer in build-asan/, and those of them marked THREADS under ThreadSanitizer in
# build-tsan/ (see korva_test in cmake/Korva.cmake).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh" || exit 1
"$root/scripts/check-format.sh" || exit 1

# Test programs start their own servers, displays and key rings; two per core keeps the machine busy.
run_tests() {
  echo "== $1 =="
  (cd "$2" && ctest --output-on-failure -j "$((jobs * 2))")
}

# Each build compiles its sources in batches (a unity build): most of a source's compile time goes on
# reading the Qt, standard library and test headers, and a batch reads them once.
unity=(-DCMAKE_UNITY_BUILD=ON)

# A sanitizer build makes only the tests' programs and what they link, unoptimised with line tables
# (-O1 costs about 40 % more to compile than the tests gain in run time).
sanitized_build() {
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVA_SANITIZE="$2" "${unity[@]}" \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null &&
    cmake --build "$1" --target korva_tests
}

status=0
"$root/scripts/build.sh" "$root/build" "${unity[@]}" || exit 1
run_tests "tests" "$root/build" || status=1

sanitized_build "$root/build-asan" ON || exit 1
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_tests "tests under AddressSanitizer and UndefinedBehaviorSanitizer" "$root/build-asan" || status=1

sanitized_build "$root/build-tsan" thread || exit 1
# A race fails the test (exit code 66) once the program has run to its end, with every race reported.
# Tests start child processes with korva::test::ChildProcess (tests/support), never QProcess: see there.
export TSAN_OPTIONS="suppressions=$root/scripts/tsan-suppressions.txt:second_deadlock_stack=1"
run_tests "tests under ThreadSanitizer" "$root/build-tsan" || status=1
exit $status
