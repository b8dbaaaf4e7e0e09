#!/usr/bin/env bash
# Installs everything, builds and starts the terminal (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DSARVELION_BUILD_TESTS=OFF -DSARVELION_BUILD_BENCH=OFF
exe="${BUILD_DIR:-build}/src/sarvelion"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x900x24" "$exe" "$@"
fi
exec "$exe" "$@"
