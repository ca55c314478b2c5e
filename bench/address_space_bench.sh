#!/bin/bash
# Runs under an address-space limit (prlimit --as, as SGE h_vmem, ulimit -v
# and batch systems' limits set it): the cantilever example and the H8 block
# of SIZE^3 elements (28: 73,167 unknowns), each with one thread and with
# THREADS, under each limit of LIMITS (MiB). For each run: its time, how it
# ended and its last line of standard error (a memory stop names the limit).
# A run that outlasts TIMEOUT seconds is killed and marked HANG.
#
# usage: [SIZE=28 THREADS=4 LIMITS="300 600 1024 1536" TIMEOUT=120 ZUNO=build/release/zuno] \
#        bench/address_space_bench.sh WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: $0 WORKDIR}
size=${SIZE:-28}
threads=${THREADS:-4}
limits=${LIMITS:-300 600 1024 1536}
timeout_s=${TIMEOUT:-120}
zuno=$(realpath "${ZUNO:-$here/../build/release/zuno}")
mkdir -p "$work"
work=$(realpath "$work")
python3 "$here/make_model.py" h8 "$work/block" --nx "$size" --ny "$size" --nz "$size" >/dev/null
rm -rf "$work/cantilever"
cp -r "$here/../examples/cantilever" "$work/cantilever"
mkdir -p "$work/cantilever"/{REPORT,STATIC,DYNAMIC,WORK}
printf "%-11s %-9s %7s %7s %-8s %s\n" model limit threads time_s ended "last line of standard error"
for model in cantilever block; do
    for mib in $limits; do
        for n in 1 "$threads"; do
            dir="$work/$model.$mib.$n"
            rm -rf "$dir"
            cp -r "$work/$model" "$dir"
            t0=$(date +%s.%N)
            (cd "$dir" && exec timeout -s KILL "$timeout_s" prlimit --as=$((mib * 1048576)) \
                env OMP_NUM_THREADS="$n" "$zuno" </dev/null >console.txt 2>stderr.txt)
            rc=$?
            t=$(echo "$(date +%s.%N) - $t0" | bc)
            if [ "$rc" -eq 137 ]; then ended=HANG; elif [ "$rc" -gt 128 ]; then ended="SIG$(kill -l $((rc - 128)))"; else ended="exit $rc"; fi
            last=$(grep -v '^ *$' "$dir/stderr.txt" | tail -1)
            printf "%-11s %-9s %7s %7.2f %-8s %s\n" "$model" "${mib}MiB" "$n" "$t" "$ended" "$last"
        done
    done
done
