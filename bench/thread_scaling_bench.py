#!/usr/bin/env python3
"""Threads against one thread, zuno paired with CalculiX on the same H8 blocks.

For each mesh size and analysis, and each thread count N of --threads, runs
zuno and CalculiX (`ccx`, Debian's calculix-ccx) REPEAT times each,
alternating which goes first, pinned to the N cores FIRST .. FIRST+N-1
(taskset), with OMP_NUM_THREADS = OMP_THREAD_LIMIT = N and OMP_DYNAMIC=false
(the thread count is the one asked for, not one sampled from the load). Per
run it prints wall, user and system seconds, the peak resident set, the
host's steal on the run's cores (from /proc/stat) and the result (tip
deflection or lowest frequency). Before the runs it measures the DGEMM rate
of the system BLAS on 1 and on N threads (n = 4000, best of three), against
which a factorisation's flop count (--flops, e.g. 7.24e11 for the
196,677-unknown block) gives a floor of its time.

usage: thread_scaling_bench.py [WORKDIR] [--sizes 28,38x40x40] [--analyses 101,103]
                               [--threads 1,2,4,8] [--repeat 3] [--ccx-repeat R] [--first 7]
                               [--zuno PATH] [--flops F] [--interleave]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare_ccx_bench as ccxb  # noqa: E402


def dgemm_rate(threads, cores, n=4000):
    """Gflop/s of the system BLAS's DGEMM on `threads` threads, pinned to `cores`, in a child process."""
    code = r"""
import ctypes, ctypes.util, os, sys, time
os.sched_setaffinity(0, %r)
lib = ctypes.CDLL("libblas.so.3")
try:
    ctypes.CDLL("libopenblas.so.0").openblas_set_num_threads(%d)
except OSError:
    pass
n = %d
A = (ctypes.c_double * (n * n))()
B = (ctypes.c_double * (n * n))()
C = (ctypes.c_double * (n * n))()
for i in range(0, n * n, 7):
    A[i] = 1.0 / (1 + i %% 13)
    B[i] = 1.0 / (1 + i %% 11)
N = ctypes.c_int(n); one = ctypes.c_double(1.0); zero = ctypes.c_double(0.0)
t = ctypes.c_char(b"N")
best = 1e30
for _ in range(3):
    t0 = time.perf_counter()
    lib.dgemm_(ctypes.byref(t), ctypes.byref(t), ctypes.byref(N), ctypes.byref(N), ctypes.byref(N), ctypes.byref(one),
               A, ctypes.byref(N), B, ctypes.byref(N), ctypes.byref(zero), C, ctypes.byref(N))
    best = min(best, time.perf_counter() - t0)
print(2.0 * n ** 3 / best / 1e9)
""" % (set(cores), threads, n)
    env = dict(os.environ, OPENBLAS_NUM_THREADS=str(threads), OMP_NUM_THREADS=str(threads))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
    try:
        return float(out.stdout.strip())
    except ValueError:
        return float("nan")


def cpu_times(cores):
    """(steal, total) jiffies summed over the given cores."""
    steal = total = 0
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu" and int(f[0][3:]) in cores:
            v = [int(x) for x in f[1:]]
            total += sum(v[:8])
            steal += v[7]
    return steal, total


def timed(cmd, cwd, env, cores):
    tfile = os.path.join(cwd, "time.txt")
    s0, t0 = cpu_times(cores)
    with open(os.path.join(cwd, "console.txt"), "w") as out:
        rc = subprocess.call(["taskset", "-c", ",".join(str(c) for c in cores), "/usr/bin/time", "-v", "-o", tfile]
                             + cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=env)
    s1, t1 = cpu_times(cores)
    r = ccxb.time_report(tfile)
    r.update(rc=rc, steal=100.0 * (s1 - s0) / max(t1 - t0, 1))
    return r


def zuno_solver_seconds(run):
    """Real seconds of the SOLVER phase in the console's detailed time report (nan if none)."""
    try:
        for line in open(os.path.join(run, "console.txt")):
            if line.strip().startswith("SOLVER :"):
                return float(line.rsplit("(", 1)[1].split(")")[0])
    except (OSError, ValueError, IndexError):
        pass
    return float("nan")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("workdir", nargs="?", default="/tmp/zuno-thread-bench")
    p.add_argument("--sizes", default="38x40x40")
    p.add_argument("--analyses", default="101")
    p.add_argument("--threads", default="1,2,4,8")
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--ccx-repeat", type=int, default=None, help="runs of CalculiX (default: --repeat; 0: none)")
    p.add_argument("--first", type=int, default=7, help="first core of the runs")
    p.add_argument("--modes", type=int, default=10)
    p.add_argument("--flops", type=float, default=0.0)
    p.add_argument("--interleave", action="store_true", help="every thread count in turn, repetition by repetition")
    p.add_argument("--zuno", default=os.path.join(HERE, "..", "build", "release", "zuno"))
    a = p.parse_args()
    zuno = os.path.abspath(a.zuno)
    ccx = shutil.which("ccx")
    counts = [int(x) for x in a.threads.split(",")]
    print("machine: %d cores; runs on cores %d..; ccx: %s" % (os.cpu_count(), a.first, ccx or "not installed"))
    for n in counts:
        cores = list(range(a.first, a.first + n))
        rate = dgemm_rate(n, cores)
        floor = " (factorisation floor %.1f s)" % (a.flops / rate / 1e9) if a.flops > 0 else ""
        print("DGEMM n=4000 on %d thread(s): %.1f Gflop/s%s" % (n, rate, floor))
    print("%-9s %4s %3s %-4s %3s | %8s %8s %8s %8s %6s | %12s | %8s" % (
        "mesh", "an", "N", "prog", "rep", "wall s", "user s", "sys s", "peak MiB", "steal%", "result", "solver s"))
    status = 0
    for size in a.sizes.split(","):
        nx, ny, nz = [int(x) for x in size.split("x")] if "x" in size else [int(size)] * 3
        for an in (int(x) for x in a.analyses.split(",")):
            args = ccxb.model_args(nx, ny, nz, an, a.modes)
            base = os.path.join(a.workdir, "%s_%d" % (size, an))
            shutil.rmtree(base, ignore_errors=True)
            zrun, cdir = os.path.join(base, "zuno"), os.path.join(base, "ccx")
            ccxb.write_zuno(zrun, args)
            if ccx:
                ccxb.write_ccx(cdir, args)
            ccx_runs = a.repeat if a.ccx_repeat is None else a.ccx_repeat
            reps = max(a.repeat, ccx_runs)
            # Every thread count in turn, rep by rep (--interleave), so that a
            # slow spell of the host weighs on all of them; or all the runs of
            # one count before the next.
            plan = ([(n, rep) for rep in range(reps) for n in counts] if a.interleave
                    else [(n, rep) for n in counts for rep in range(reps)])
            walls = {n: {"zuno": [], "ccx": []} for n in counts}
            for i, (n, rep) in enumerate(plan):
                cores = list(range(a.first, a.first + n))
                env = dict(os.environ, OMP_NUM_THREADS=str(n), OMP_THREAD_LIMIT=str(n), OMP_DYNAMIC="false")
                order = ["zuno", "ccx"] if rep % 2 == 0 else ["ccx", "zuno"]
                for who in order:
                    if who == "ccx" and (not ccx or rep >= ccx_runs):
                        continue
                    if who == "zuno" and rep >= a.repeat:
                        continue
                    if who == "zuno":
                        r = timed([zuno], zrun, env, cores)
                        res = ccxb.zuno_result(zrun, an)
                    else:
                        r = timed([ccx, "job"], cdir, env, cores)
                        res = ccxb.ccx_result(cdir, an)
                    status |= r["rc"] != 0
                    walls[n][who].append(r.get("wall", float("nan")))
                    solver = zuno_solver_seconds(zrun) if who == "zuno" else float("nan")
                    print("%-9s %4d %3d %-4s %3d | %8.2f %8.2f %8.2f %8.0f %6.1f | %12.5e | %8.2f" % (
                        size, an, n, who, rep + 1, r.get("wall", float("nan")), r.get("user", float("nan")),
                        r.get("sys", float("nan")), r.get("mib", float("nan")), r["steal"], res, solver))
                    sys.stdout.flush()
                if i + 1 == len(plan) or (not a.interleave and plan[i + 1][0] != n):
                    for m in ([n] if not a.interleave else counts):
                        for who, w in walls[m].items():
                            if w:
                                print("  %s N=%d: median %.2f s, best %.2f s, worst/best %.2f" % (
                                    who, m, statistics.median(w), min(w), max(w) / min(w)))
                time.sleep(1)
    return status


if __name__ == "__main__":
    sys.exit(main())
