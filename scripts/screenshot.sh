#!/usr/bin/env bash
# Takes docs/main_window_live.png, the README's picture: the terminal under Xvfb against the fake
# service and fake Deriv, with live candles, an open order and the trade panel. The Deriv
# end-to-end test drives the windows and grabs the X screen while the order is open.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
(cd tests/peers && npm ci --no-audit --no-fund --loglevel=error)
bash scripts/build.sh -DSARVELION_BUILD_TESTS=ON
build="${BUILD_DIR:-build}"
SARVELION_SCREENSHOT_DIR="$PWD/docs" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x900x24" \
  "$build/tests/e2e_tests" --gtest_filter='DerivEndToEndTest.*'
echo "docs/main_window_live.png"
