#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite in build/, then the display-free tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh" || exit 1
"$root/scripts/check-format.sh" || exit 1

"$root/scripts/build.sh" "$root/build" || exit 1
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null || exit 1
cmake --build "$root/build-asan" --target korva_tests || exit 1

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Test programs start their own servers, displays and key rings; two per core keeps the machine busy.
status=0
echo "== tests =="
(cd "$root/build" && ctest --output-on-failure -j "$((jobs * 2))") || status=1
echo "== tests under sanitizers =="
(cd "$root/build-asan" && ctest --output-on-failure -j "$((jobs * 2))") || status=1
exit $status
