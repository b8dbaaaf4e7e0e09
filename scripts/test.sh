#!/usr/bin/env bash
# Installs everything, builds and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f tests/peers/package-lock.json ]; then
  (cd tests/peers && npm ci --no-audit --no-fund --loglevel=error)
fi
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)"
