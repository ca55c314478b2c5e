#!/usr/bin/env bash
# Timed runs of the linear static (101) and free-vibration (103) analyses on
# an H8 block cantilever and on a Taylor-order-4 B4 beam cantilever.
#
# Usage: bench/run_bench.sh [OUTDIR] [-- extra make_model.py options for h8]
#   OUTDIR            where the working folders go (default /tmp/zuno-bench)
#   ZUNO=path         use this executable instead of build/release/zuno
#   H8_OPTS="..."     options for the H8 model   (default: 40 x 40 x 40 elements)
#   BEAM_OPTS="..."   options for the beam model (default: 370 B4 elements, order 4)
#   MODES=n           modes for 103 (default 10)
#   H8S_OPTS="..."    options for the slender H8 check model h8s
#                     (default: 80 x 8 x 8 elements over 10 x 1 x 1)
#   RUNS="h8:101 h8:103 beam:101 beam:103 h8s:101 h8s:103"   the runs to do
# The 101 runs ask for one result point at the loaded tip and compare its
# deflection with P L^3/3EI + P L/(k G A); the 103 runs compare the lowest
# frequency with the Euler-Bernoulli value.  Both comparisons are printed for
# slender models only (L/h >= 5): the default H8 block is a cube.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=${1:-/tmp/zuno-bench}
modes=${MODES:-10}
runs=${RUNS:-"h8:101 h8:103 beam:101 beam:103 h8s:101 h8s:103"}
h8_opts=${H8_OPTS:-}
beam_opts=${BEAM_OPTS:-}
h8s_opts=${H8S_OPTS:-"--nx 80 --ny 8 --nz 8 --lx 10"}

zuno=${ZUNO:-$root/build/release/zuno}
if [ -z "${ZUNO:-}" ]; then
  if [ ! -f "$root/build/release/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$root/build/release" --target zuno -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
[ -x "$zuno" ] || { echo "run_bench: no executable $zuno" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run_bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

mkdir -p "$out"
echo "machine: $(nproc) cores, $(awk '/MemTotal/{printf "%.1f GiB", $2/1048576}' /proc/meminfo)," \
     "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "executable: $zuno"
printf '%-10s %9s %12s %9s %9s %10s  %s\n' run N_DOF K_NZ wall_s cpu_s peak_MiB tip_check
status=0
for r in $runs; do
  model=${r%%:*}
  an=${r##*:}
  dir="$out/${model}_${an}"
  rm -rf "$dir"
  case "$model" in
    h8) kind=h8; opts=$h8_opts ;;
    h8s) kind=h8; opts=$h8s_opts ;;
    beam) kind=beam; opts=$beam_opts ;;
    *) echo "run_bench: unknown model $model" >&2; exit 1 ;;
  esac
  probe=""
  [ "$an" = 101 ] && probe="--probe"
  # shellcheck disable=SC2086
  gen=$(python3 "$here/make_model.py" "$kind" "$dir" --analysis "$an" --modes "$modes" $probe $opts)
  closed=$(echo "$gen" | awk '/CLOSED_FORM/{print $2}')
  closed_f1=$(echo "$gen" | awk '/CLOSED_F1/{print $2}')
  slender=$(echo "$gen" | awk '/SLENDERNESS/{print ($2 >= 5) ? 1 : 0}')
  rc=0
  (cd "$dir" && /usr/bin/time -v "$zuno" >console.txt 2>time.txt </dev/null) || rc=$?
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/{n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$dir/time.txt")
  cpu=$(awk -F': ' '/User time/{u=$2} /System time/{s=$2} END{printf "%.2f", u+s}' "$dir/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/{printf "%.0f", $2/1024}' "$dir/time.txt")
  ndof=$(awk '/--> DOF :/{print $NF; exit}' "$dir/console.txt")
  knz=$(awk '/--> K_NZ:/{print $3; exit}' "$dir/console.txt")
  check="-"
  if [ "$rc" -ne 0 ]; then
    check="FAILED (exit $rc, see $dir/console.txt)"
    status=1
  elif [ "$an" = 101 ] && [ -f "$dir/STATIC/POST_POINT.dat" ]; then
    check=$(awk -v c="$closed" -v s="$slender" 'NR==2{w=-$13
            if (s) printf "w_tip %.4E  closed form %.4E  ratio %.4f", w, c, w/c
            else printf "w_tip %.4E  (not slender: no closed form)", w}' "$dir/STATIC/POST_POINT.dat")
  elif [ "$an" = 103 ] && [ -f "$dir/DYNAMIC/FREQUENCIES.dat" ]; then
    check=$(awk -v c="$closed_f1" -v s="$slender" 'NR==1{f=$NF+0
            if (s) printf "f1 %.4E Hz  Euler-Bernoulli %.4E  ratio %.4f", f, c, f/c
            else printf "f1 %.4E Hz  (not slender: no closed form)", f}' "$dir/DYNAMIC/FREQUENCIES.dat")
  fi
  printf '%-10s %9s %12s %9s %9s %10s  %s\n' "${model}:${an}" "${ndof:-?}" "${knz:-?}" \
         "${wall:-?}" "${cpu:-?}" "${rss:-?}" "$check"
done
echo
echo "phase times (cpu (real), seconds) from each run's time report:"
for r in $runs; do
  dir="$out/${r%%:*}_${r##*:}"
  echo "  ${r}:"
  if grep -q 'DETAILED TIME REPORT' "$dir/console.txt" 2>/dev/null; then
    sed -n '/DETAILED TIME REPORT/,$p' "$dir/console.txt" | grep ' : ' | sed 's/^/    /'
  else
    echo "    (no time report: the run stopped)"
  fi
done
exit $status
