#!/bin/bash
# Signals at random moments of a run, as batch schedulers, timeout and a
# shell's Ctrl-C send them. Makes the H8 block of SIZE^3 elements (28: 73,167
# unknowns), times one undisturbed run with THREADS threads, then starts RUNS
# runs and sends each one signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT or SIGPIPE
# in turn) after a random delay within that time; every other run goes out of
# core (a small ZUNO_MEMORY_BUDGET). For each run: the signal, the delay, how
# the run ended, whether REPORT/ERROR_file.dat holds the diagnosis and
# whether a factor folder was left in its TMPDIR. The delays come from SEED:
# the same seed, the same moments. A run killed by SIGSEGV or SIGABRT, one
# without its diagnosis, or one that leaves scratch is marked BAD; a signal
# in the run's first instants, before it holds its working folder, leaves
# the diagnosis on standard error only ("stderr"), and one after it closed
# its report files (its record complete: the time report, the warning
# count) only ends it ("after end"). TARGET says where a signal goes: the
# process (kill, the default), its main thread alone or one of its other
# threads (the libraries' and the team's, not the signal watcher) at random
# (tgkill, through the C library with python3).
#
# usage: [SIZE=28 THREADS=4 RUNS=50 SEED=1 TARGET=process|main|thread ZUNO=build/release/zuno] \
#        bench/signals_bench.sh WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: $0 WORKDIR}
size=${SIZE:-28}
threads=${THREADS:-4}
runs=${RUNS:-50}
target=${TARGET:-process}
RANDOM=${SEED:-1}
zuno=$(realpath "${ZUNO:-$here/../build/release/zuno}")
mkdir -p "$work"
work=$(realpath "$work")
python3 "$here/make_model.py" h8 "$work/model" --nx "$size" --ny "$size" --nz "$size" >/dev/null
signals=(TERM INT HUP QUIT PIPE)

# Sends signal $2 (a name) to the process $1 as TARGET asks. A thread is
# chosen and sent the signal in one step, and another chosen where it ended
# meanwhile (tgkill: ESRCH), so that every signal reaches a live thread.
send() {
    local pid=$1 sig=$2
    if [ "$target" = process ]; then
        kill -s "$sig" "$pid" 2>/dev/null
        return
    fi
    python3 - "$pid" "$sig" "$target" "$RANDOM" <<'PY' 2>/dev/null
import ctypes, os, random, signal, sys
pid, sig, target = int(sys.argv[1]), int(getattr(signal, "SIG" + sys.argv[2])), sys.argv[3]
random.seed(int(sys.argv[4]))
libc = ctypes.CDLL(None, use_errno=True)
for attempt in range(20):
    tid = pid
    if target == "thread":
        # The threads that block SIGTERM (bit 15 of SigBlk): all but the watcher.
        others = []
        for t in os.listdir(f"/proc/{pid}/task"):
            try:
                blk = next(l for l in open(f"/proc/{pid}/task/{t}/status") if l.startswith("SigBlk"))
            except (OSError, StopIteration):
                continue
            if int(t) != pid and int(blk.split()[1], 16) >> 14 & 1:
                others.append(int(t))
        if others:
            tid = random.choice(others)
    if libc.tgkill(pid, tid, sig) == 0 or ctypes.get_errno() != 3:
        break
PY
}

# One run in a fresh copy of the model: run_one DIR [ENV...]; leaves its pid in $pid.
start_one() {
    local dir=$1
    shift
    rm -rf "$dir"
    cp -r "$work/model" "$dir"
    mkdir -p "$dir/tmp"
    # A background job of a shell without job control starts ignoring
    # SIGINT and SIGQUIT, and one under nohup SIGHUP, which a run then keeps
    # ignoring: they are reset.
    (cd "$dir" && ulimit -c 0 && exec env --default-signal=INT,QUIT,HUP OMP_NUM_THREADS="$threads" TMPDIR="$dir/tmp" "$@" \
        "$zuno" </dev/null >console.txt 2>&1) &
    pid=$!
}

start_one "$work/reference"
t0=$(date +%s.%N)
wait "$pid"
rc=$?
full=$(echo "$(date +%s.%N) - $t0" | bc)
echo "undisturbed run: exit $rc in $full s; $(grep -h ' THREADS:' "$work/reference/console.txt"); signals to: $target"
printf "%4s %-8s %7s %-12s %-9s %-7s %s\n" run signal delay_s ended diagnosis scratch verdict
bad=0
for k in $(seq 1 "$runs"); do
    sig=${signals[$(( (k - 1) % ${#signals[@]} ))]}
    delay=$(echo "scale=3; $full * $RANDOM / 32768" | bc)
    env=()
    where="in core"
    if [ $((k % 2)) -eq 0 ]; then env=(ZUNO_MEMORY_BUDGET=64M); where="out of core"; fi
    dir="$work/run$k"
    start_one "$dir" "${env[@]}"
    sleep "$delay"
    send "$pid" "$sig"
    wait "$pid" 2>/dev/null
    rc=$?
    if [ "$rc" -gt 128 ]; then ended="SIG$(kill -l $((rc - 128)))"; else ended="exit $rc"; fi
    diagnosis=no
    said="RUN INTERRUPTED BY SIG$sig BEFORE ITS END"
    if grep -q "$said" "$dir/REPORT/ERROR_file.dat" 2>/dev/null; then
        diagnosis=yes
    elif [ ! -e "$dir/REPORT/ERROR_file.dat" ] && grep -q "$said" "$dir/console.txt"; then
        diagnosis=stderr
    elif grep -qE "^ (NO WARNINGS|[0-9]+ WARNINGS? IN REPORT)" "$dir/console.txt"; then
        diagnosis="after end"
    fi
    scratch=$(ls -A "$dir/tmp" | wc -l)
    verdict=ok
    case "$ended" in
        SIGSEGV | SIGABRT | SIGBUS) verdict=BAD ;;
        "SIG$sig") [ "$diagnosis" != no ] || verdict=BAD ;;
        "exit 0") verdict="ok (ended before the signal)" ;;
        *) verdict=BAD ;;
    esac
    [ "$scratch" -eq 0 ] || verdict=BAD
    [ "${verdict%% *}" = BAD ] && bad=$((bad + 1))
    printf "%4d %-8s %7s %-12s %-9s %-7s %s (%s)\n" "$k" "SIG$sig" "$delay" "$ended" "$diagnosis" "$scratch" "$verdict" "$where"
done
echo "bad runs: $bad of $runs"
