#!/usr/bin/env bash
# Installs what is missing, builds zuno and runs the bundled example in a copy
# of its working folder under build/example-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh Release
rm -rf build/example-run
cp -r examples/cantilever build/example-run
for d in REPORT STATIC DYNAMIC WORK; do mkdir -p "build/example-run/$d"; done
cd build/example-run
../release/zuno </dev/null
echo
echo "Results are in $(pwd): REPORT/ (report files), STATIC/, DYNAMIC/ and WORK/."
