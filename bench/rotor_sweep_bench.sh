#!/usr/bin/env bash
# Timed run of the axial-rotor speed sweep (analysis 165) on a Taylor-beam
# shaft: the B4 cantilever of make_model.py (order 4 over a square section),
# clamped at one end, spinning about its axis. Prints the wall time at which
# the side file holds 20 speeds and all 56, the processor and wall time of
# the run and its peak memory, and the processor and wall seconds each speed
# took (from the moment its side-file line appeared after the one before).
#
# Usage: bench/rotor_sweep_bench.sh [OUTDIR]
#   ZUNO=path   use this executable instead of build/release/zuno
#   NE=n        beam elements (default 148: 445 nodes x 45 = 20,025 unknowns)
#   MODES=n     modes per speed (default 40, what each side-file line holds)
#   SPEEDS=n    stop the run once the side file holds n speeds (default: all 56)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=${1:-/tmp/zuno-rotor-bench}
zuno=${ZUNO:-$root/build/release/zuno}
ne=${NE:-148}
modes=${MODES:-40}
speeds=${SPEEDS:-0}

rm -rf "$out"
python3 "$here/make_model.py" beam "$out" --ne "$ne" --order 4 --length 1.0 --side 0.1 --analysis 103 \
    --modes "$modes" >"$out.model.txt"
sed -i '1s/.*/165/' "$out/input/ANALYSIS.dat"
grep N_DOF_EXPECTED "$out.model.txt"

# Processor seconds (user + system) of process $1 so far.
cpu_of() {
    local f
    f=$(cut -d' ' -f14,15 "/proc/$1/stat" 2>/dev/null) || { echo ""; return; }
    echo "$f" | awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($1 + $2) / hz}'
}

cd "$out"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s.%N)
/usr/bin/time -v "$zuno" </dev/null >console.txt 2>time.txt &
pid=$!
sleep 0.2
zpid=$(pgrep -P "$pid" | head -1 || true)
t20=""
lines=0
last_wall=$start
last_cpu=0
while kill -0 "$pid" 2>/dev/null; do
    now_lines=0
    [ -f fort.45335 ] && now_lines=$(wc -l <fort.45335)
    if [ "$now_lines" -gt "$lines" ]; then
        now=$(date +%s.%N)
        cpu=$(cpu_of "$zpid")
        if [ -n "$cpu" ]; then
            echo "speed $now_lines: wall $(echo "$now - $last_wall" | bc) s, processor $(echo "$cpu - $last_cpu" | bc) s"
            last_cpu=$cpu
        fi
        last_wall=$now
        lines=$now_lines
    fi
    if [ -z "$t20" ] && [ "$lines" -ge 20 ]; then
        t20=$(echo "$(date +%s.%N) - $start" | bc)
    fi
    if [ "$speeds" -gt 0 ] && [ "$lines" -ge "$speeds" ] && [ -n "$zpid" ]; then
        kill "$zpid" 2>/dev/null || true
        break
    fi
    sleep 0.1
done
wait "$pid" || true
total=$(echo "$(date +%s.%N) - $start" | bc)
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "speeds written: $(wc -l <fort.45335)"
echo "wall s to 20 speeds: ${t20:-n/a}"
echo "wall s total: $total"
grep -E "User time|System time|Maximum resident" time.txt
grep -A8 "DETAILED TIME REPORT" console.txt | tail -6
