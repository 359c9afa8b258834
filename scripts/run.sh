#!/usr/bin/env bash
# Sets up, builds and starts KORVA Capture (only the program is built; scripts/test.sh builds the rest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Compiled as CI compiles (sources in batches, the common headers precompiled once): a first build takes
# a few minutes instead of ten.
"$root/scripts/build.sh" "$root/build" -DCMAKE_UNITY_BUILD=ON -DKORVA_PRECOMPILED_HEADERS=ON -- korva-capture
exec "$root/build/app/shell/korva-capture" "$@"
