#!/usr/bin/env bash
# Sets up, builds and starts KORVA Capture (only the program is built; scripts/test.sh builds the rest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -- korva-capture
exec "$root/build/app/shell/korva-capture" "$@"
