#!/usr/bin/env bash
# Installs what is missing, builds the optimised and the sanitizer builds and
# runs the whole test suite on both.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/setup.sh Release
ctest --test-dir build/release --output-on-failure -j "$jobs"

bash scripts/setup.sh Sanitize
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
