#!/bin/bash
# Runs in a control group of their own, as a container's --memory or
# --pids-limit and a job's cgroup set them: the H8 block of SIZE^3 elements
# (28: 73,167 unknowns) under ANALYSIS (101 static, 103 modal) with every
# thread count of THREADS under each limit of LIMITS, a memory limit in MiB
# (KIND=memory) or a task limit (KIND=pids, pids.max), REPEAT times each.
# BUDGET, where given, is the run's ZUNO_MEMORY_BUDGET (1: every
# factorisation out of core). Needs a writable cgroup hierarchy of that controller (v1 or v2;
# root). For each run: its time, how it ended, the group's peak memory
# (memory), the factor folders left in its TMPDIR, the threads it used and
# its last line of standard error or its task warning. A run ended by the
# kernel (exit 137), by another signal, or with factor files left, and a stop
# whose diagnosis is missing from REPORT/ERROR_file.dat, is marked BAD.
#
# usage: [KIND=memory|pids SIZE=28 ANALYSIS=101 THREADS="1 4 8" LIMITS="150 200 300 400 500"] \
#        [REPEAT=1 BUDGET= TIMEOUT=600 ZUNO=build/release/zuno] bench/cgroup_limits_bench.sh WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: $0 WORKDIR}
kind=${KIND:-memory}
size=${SIZE:-28}
analysis=${ANALYSIS:-101}
repeat=${REPEAT:-1}
budget=${BUDGET:-}
threads=${THREADS:-1 4 8}
if [ "$kind" = pids ]; then limits=${LIMITS:-1 2 4 6 8 16}; else limits=${LIMITS:-150 200 300 400 500}; fi
timeout_s=${TIMEOUT:-600}
zuno=$(realpath "${ZUNO:-$here/../build/release/zuno}")
mkdir -p "$work"
work=$(realpath "$work")
python3 "$here/make_model.py" h8 "$work/model" --analysis "$analysis" --nx "$size" --ny "$size" --nz "$size" >/dev/null

# The run's own group of the controller: v1 hierarchy of its own, else v2.
own=$(awk -F: -v k="$kind" '{n = split($2, c, ","); for (i = 1; i <= n; i++) if (c[i] == k) print $3}' /proc/self/cgroup)
if [ -n "$own" ] && [ -d "/sys/fs/cgroup/$kind" ]; then
    base="/sys/fs/cgroup/$kind$own"
    v1=1
else
    base="/sys/fs/cgroup$(awk -F: '$1 == "0" {print $3}' /proc/self/cgroup)"
    v1=0
fi
base=${base%/}
printf "%-7s %7s %7s %-8s %8s %4s %-4s %s\n" limit threads time_s ended peak_MiB left bad "threads used / last line of standard error"
bad=0
summary=""
for limit in $limits; do
    for n in $threads; do
      ok=0
      for r in $(seq 1 "$repeat"); do
        group="$base/zuno_bench_$$_${limit}_${n}_$r"
        mkdir "$group" || { echo "cannot make $group"; exit 1; }
        if [ "$kind" = memory ]; then
            if [ "$v1" = 1 ]; then echo $((limit * 1048576)) >"$group/memory.limit_in_bytes"; else echo $((limit * 1048576)) >"$group/memory.max"; fi
        else
            echo "$limit" >"$group/pids.max"
        fi
        dir="$work/run.$limit.$n"
        rm -rf "$dir"
        cp -r "$work/model" "$dir"
        mkdir -p "$dir/tmp"
        t0=$(date +%s.%N)
        # The time limit stays outside the group: the run is the group's only task.
        (cd "$dir" && ulimit -c 0 && exec timeout -s KILL "$timeout_s" sh -c 'echo $$ >"$1" && shift && exec "$@"' sh \
            "$group/cgroup.procs" env OMP_NUM_THREADS="$n" TMPDIR="$dir/tmp" ${budget:+ZUNO_MEMORY_BUDGET="$budget"} "$zuno" </dev/null >console.txt 2>stderr.txt)
        rc=$?
        t=$(echo "$(date +%s.%N) - $t0" | bc)
        peak=-
        if [ "$kind" = memory ]; then
            f="$group/memory.max_usage_in_bytes"
            [ -f "$f" ] || f="$group/memory.peak"
            [ -f "$f" ] && peak=$(( $(cat "$f") / 1048576 ))
        fi
        if [ "$rc" -gt 128 ]; then ended="SIG$(kill -l $((rc - 128)))"; else ended="exit $rc"; fi
        left=$(ls -A "$dir/tmp" | wc -l)
        last=$(grep -v '^ *$' "$dir/stderr.txt" | tail -1)
        used=$(grep -ho ' THREADS: [0-9]* ASKED, [0-9]* USED' "$dir/console.txt" | head -1)
        task=$(grep -ho 'WARNING: THE \(PIDS CGROUP\|USER.S PROCESS\|SYSTEM REFUSED\).*' "$dir/console.txt" | head -1)
        verdict=""
        case "$ended" in
            "exit 0") ;;
            "exit 1") grep -qF -- "${last# }" "$dir/REPORT/ERROR_file.dat" 2>/dev/null || verdict=BAD ;;
            *) verdict=BAD ;;
        esac
        [ "$left" -eq 0 ] || verdict=BAD
        [ -n "$verdict" ] && bad=$((bad + 1))
        printf "%-7s %7s %7.2f %-8s %8s %4s %-4s %s\n" "$limit" "$n" "$t" "$ended" "$peak" "$left" "$verdict" \
            "${used:+$used; }${last:-$task}"
        for k in $(seq 1 50); do rmdir "$group" 2>/dev/null && break; sleep 0.1; done
        [ -z "$verdict" ] && rm -rf "$dir"
        [ "$ended" = "exit 0" ] && ok=$((ok + 1))
      done
      summary="$summary$limit MiB, $n threads: $ok of $repeat ended normally
"
    done
done
printf "%s" "$summary"
echo "bad runs: $bad"
