#!/bin/bash
# Runs under an address-space limit (prlimit --as, as SGE h_vmem, ulimit -v
# and batch systems' limits set it): the cantilever example and the H8 blocks
# of SIZES^3 elements (28: 73,167 unknowns), each with every thread count of
# THREADS, under each limit of LIMITS (MiB). For each run: its time, how it
# ended and its last line of standard error (a memory stop names the limit).
# A run that outlasts TIMEOUT seconds is killed and marked HANG; one that
# ends by SIGABRT (an abort: a refused allocation that found no stop) or by
# another signal is marked BAD, and so is a stop whose diagnosis is missing
# from REPORT/ERROR_file.dat.
#
# usage: [SIZES="10 20 28" THREADS="1 4 8" LIMITS="80 100 150 200 300 400 600 800 1024 1536 2048 3072"] \
#        [TIMEOUT=300 ZUNO=build/release/zuno] bench/address_space_bench.sh WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: $0 WORKDIR}
sizes=${SIZES:-10 20 28}
threads=${THREADS:-1 4 8}
limits=${LIMITS:-80 100 150 200 300 400 600 800 1024 1536 2048 3072}
timeout_s=${TIMEOUT:-300}
zuno=$(realpath "${ZUNO:-$here/../build/release/zuno}")
mkdir -p "$work"
work=$(realpath "$work")
models=(cantilever)
rm -rf "$work/cantilever"
cp -r "$here/../examples/cantilever" "$work/cantilever"
mkdir -p "$work/cantilever"/{REPORT,STATIC,DYNAMIC,WORK}
for size in $sizes; do
    python3 "$here/make_model.py" h8 "$work/block$size" --nx "$size" --ny "$size" --nz "$size" >/dev/null
    models+=("block$size")
done
printf "%-11s %-9s %7s %7s %-8s %-4s %s\n" model limit threads time_s ended bad "last line of standard error"
bad=0
for model in "${models[@]}"; do
    for mib in $limits; do
        for n in $threads; do
            dir="$work/$model.$mib.$n"
            rm -rf "$dir"
            cp -r "$work/$model" "$dir"
            t0=$(date +%s.%N)
            (cd "$dir" && ulimit -c 0 && exec timeout -s KILL "$timeout_s" prlimit --as=$((mib * 1048576)) \
                env OMP_NUM_THREADS="$n" "$zuno" </dev/null >console.txt 2>stderr.txt)
            rc=$?
            t=$(echo "$(date +%s.%N) - $t0" | bc)
            if [ "$rc" -eq 137 ]; then ended=HANG; elif [ "$rc" -gt 128 ]; then ended="SIG$(kill -l $((rc - 128)))"; else ended="exit $rc"; fi
            last=$(grep -v '^ *$' "$dir/stderr.txt" | tail -1)
            verdict=""
            case "$ended" in
                "exit 0") ;;
                "exit 1") grep -qF -- "${last# }" "$dir/REPORT/ERROR_file.dat" 2>/dev/null || verdict=BAD ;;
                *) verdict=BAD ;;
            esac
            [ -n "$verdict" ] && bad=$((bad + 1))
            printf "%-11s %-9s %7s %7.2f %-8s %-4s %s\n" "$model" "${mib}MiB" "$n" "$t" "$ended" "$verdict" "$last"
            [ -z "$verdict" ] && rm -rf "$dir"
        done
    done
done
echo "bad runs: $bad"
