#!/bin/bash
# Threads under a CPU limit of a control group, as a container or a job
# scheduler sets one. Makes a control group with a limit of LIMIT cores of
# processor time (cgroup v1 cpu.cfs_quota_us, or v2 cpu.max), then runs
# compare_ccx_bench.py in it, pinned to the cores CORES, with one thread and
# with THREADS threads (zuno and CalculiX alike), and removes the group. The
# zuno lines of THREADS threads show the threads the run chose (its
# " THREADS:" console line is printed after each table). Needs the right to
# make a control group (root, or a delegated v2 subtree).
#
# usage: LIMIT=1 CORES=4-7 THREADS=4 bench/cpu_limit_bench.sh WORKDIR [compare_ccx_bench.py options]
# e.g.   LIMIT=2 CORES=4-11 THREADS=8 bench/cpu_limit_bench.sh /tmp/limit --sizes 28 --repeat 2
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: LIMIT=cores CORES=cores THREADS=n $0 WORKDIR [options]}
shift
limit=${LIMIT:?LIMIT: the cores of processor time the group may use, e.g. 1 or 1.5}
cores=${CORES:?CORES: the cores of the runs, e.g. 4-7}
threads=${THREADS:-4}
period=100000
quota=$(awk -v l="$limit" -v p="$period" 'BEGIN { printf "%d", l * p }')
own=$(awk -F: '$2 ~ /(^|,)cpu(,|$)/ { print $3 }' /proc/self/cgroup)
if [ -n "$own" ] && [ -d "/sys/fs/cgroup/cpu$own" ]; then
    group=/sys/fs/cgroup/cpu${own%/}/zuno_bench_$$
    mkdir "$group"
    echo "$quota" > "$group/cpu.cfs_quota_us"
    echo "$period" > "$group/cpu.cfs_period_us"
else
    own=$(awk -F: '$1 == "0" { print $3 }' /proc/self/cgroup)
    group=/sys/fs/cgroup${own%/}/zuno_bench_$$
    mkdir "$group"
    echo "$quota $period" > "$group/cpu.max"
fi
trap 'rmdir "$group" 2>/dev/null || true' EXIT
for n in 1 "$threads"; do
    echo "=== CPU limit $limit cores ($group); runs on cores $cores; $n thread(s)"
    THREADS=$n bash -c 'echo $$ > "$1/cgroup.procs" && shift && exec "$@"' limit "$group" \
        taskset -c "$cores" python3 "$here/compare_ccx_bench.py" "$work/t$n" "$@"
    grep -h " THREADS:" "$work"/t"$n"/*/zuno/console.txt 2>/dev/null | sort | uniq -c || true
done
