#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (only what is missing)
# and builds zuno in build/<type>.  Usage: scripts/setup.sh [Release|Debug|Sanitize|Tsan]
# (Sanitize: AddressSanitizer and UBSan in build/sanitize; Tsan: ThreadSanitizer
# in build/tsan, optimised, with line information; neither builds the benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make libgtest-dev libsuitesparse-dev libmumps-seq-dev libarpack2-dev libopenblas-dev liblapack-dev
          python3 python3-meshio)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" </dev/null
fi

type=${1:-Release}
jobs=${ZUNO_JOBS:-$(nproc 2>/dev/null || echo 2)}
case "$type" in
  Sanitize)
    cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZUNO_SANITIZE=ON -DZUNO_BENCH=OFF >/dev/null
    cmake --build build/sanitize -j "$jobs" ;;
  Tsan)
    cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUNO_TSAN=ON -DZUNO_BENCH=OFF >/dev/null
    cmake --build build/tsan -j "$jobs" ;;
  *)
    dir=build/$(echo "$type" | tr '[:upper:]' '[:lower:]')
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" >/dev/null
    cmake --build "$dir" -j "$jobs" ;;
esac
