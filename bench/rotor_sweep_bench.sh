#!/usr/bin/env bash
# Timed run of the axial-rotor speed sweep (analysis 165) on a Taylor-beam
# shaft: the B4 cantilever of make_model.py (order 4 over a square section),
# clamped at one end, spinning about its axis. Prints the wall time at which
# the side file holds 20 speeds and all 56, the processor and wall time of
# the run and its peak memory.
#
# Usage: bench/rotor_sweep_bench.sh [OUTDIR]
#   ZUNO=path   use this executable instead of build/release/zuno
#   NE=n        beam elements (default 148: 445 nodes x 45 = 20,025 unknowns)
#   MODES=n     modes per speed (default 40, what each side-file line holds)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=${1:-/tmp/zuno-rotor-bench}
zuno=${ZUNO:-$root/build/release/zuno}
ne=${NE:-148}
modes=${MODES:-40}

rm -rf "$out"
python3 "$here/make_model.py" beam "$out" --ne "$ne" --order 4 --length 1.0 --side 0.1 --analysis 103 \
    --modes "$modes" >"$out.model.txt"
sed -i '1s/.*/165/' "$out/input/ANALYSIS.dat"
grep N_DOF_EXPECTED "$out.model.txt"

cd "$out"
start=$(date +%s.%N)
/usr/bin/time -v "$zuno" </dev/null >console.txt 2>time.txt &
pid=$!
t20=""
while kill -0 "$pid" 2>/dev/null; do
    if [ -z "$t20" ] && [ -f fort.45335 ] && [ "$(wc -l <fort.45335)" -ge 20 ]; then
        t20=$(echo "$(date +%s.%N) - $start" | bc)
    fi
    sleep 0.5
done
wait "$pid"
total=$(echo "$(date +%s.%N) - $start" | bc)
echo "speeds written: $(wc -l <fort.45335)"
echo "wall s to 20 speeds: ${t20:-n/a}"
echo "wall s total (56 speeds): $total"
grep -E "User time|System time|Maximum resident" time.txt
grep -A8 "DETAILED TIME REPORT" console.txt | tail -6
