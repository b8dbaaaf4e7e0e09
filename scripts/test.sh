#!/usr/bin/env bash
# Installs everything, builds and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f tests/peers/package-lock.json ]; then
  (cd tests/peers && npm ci --no-audit --no-fund --loglevel=error)
fi
# The run command may have configured the same folder without the tests; switch them on again.
bash scripts/build.sh -DSARVELION_BUILD_TESTS=ON -DSARVELION_BUILD_BENCH=ON
cd "${BUILD_DIR:-build}"
# A run that finds no test is a failure, not a pass.
ctest --output-on-failure --no-tests=error -j"$(nproc)"
