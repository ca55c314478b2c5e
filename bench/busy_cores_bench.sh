#!/bin/bash
# Threads on cores that other work also wants. Starts a busy loop pinned to
# each core of BUSY, then runs compare_ccx_bench.py pinned to the cores CORES
# with one thread and with THREADS threads (zuno and CalculiX alike), and
# stops the loops. The zuno lines of THREADS threads show the threads the run
# chose (its " THREADS:" console line is printed after each table).
#
# usage: BUSY=4,5 CORES=4-5 THREADS=2 bench/busy_cores_bench.sh WORKDIR [compare_ccx_bench.py options]
# e.g.   BUSY=4,5 CORES=4-7 THREADS=4 bench/busy_cores_bench.sh /tmp/busy --sizes 28 --repeat 2
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: BUSY=cores CORES=cores THREADS=n $0 WORKDIR [options]}
shift
busy=${BUSY:?BUSY: the cores that hold a busy loop, e.g. 4,5}
cores=${CORES:?CORES: the cores of the runs, e.g. 4-5}
threads=${THREADS:-2}
loops=()
stop_loops() { for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_loops EXIT
for c in ${busy//,/ }; do
    taskset -c "$c" sh -c 'while :; do :; done' &
    loops+=($!)
done
sleep 1
for n in 1 "$threads"; do
    echo "=== busy loops on cores $busy; runs on cores $cores; $n thread(s)"
    THREADS=$n taskset -c "$cores" python3 "$here/compare_ccx_bench.py" "$work/t$n" "$@"
    grep -h " THREADS:" "$work"/t"$n"/*/zuno/console.txt 2>/dev/null | sort | uniq -c || true
done
