#!/usr/bin/env python3
"""The portal of LE members against the straight member of the same length,
section and element count (portal_model.py), at several section meshes and
thread counts: wall seconds, peak resident set and the stiffness's entries
of each run, and the ratios portal / straight and N threads / one thread.

Each run is `zuno` in a fresh working folder under WORKDIR, under
`prlimit --as` (9 GiB by default), with OMP_NUM_THREADS = OMP_THREAD_LIMIT
= N and OMP_DYNAMIC=false, pinned to the cores FIRST .. FIRST+N-1; the best
wall time of REPEAT runs is kept (peak of that run).

usage: portal_bench.py [WORKDIR] [--sections 4x6,8x12,12x18,16x24] [--threads 1,8]
                       [--analysis 101] [--repeat 1] [--first 0] [--zuno PATH]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run_once(zuno, folder, threads, first, limit):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_THREAD_LIMIT=str(threads), OMP_DYNAMIC="false")
    cores = ",".join(str(first + k) for k in range(threads))
    tfile = os.path.join(folder, "time.txt")
    with open(os.path.join(folder, "console.txt"), "w") as out:
        rc = subprocess.call(["prlimit", "--as=%d" % limit, "taskset", "-c", cores, "/usr/bin/time", "-v", "-o", tfile,
                              zuno], cwd=folder, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                             env=env)
    text = open(tfile).read()
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", text).group(1).split(":")
    seconds = sum(float(p) * 60 ** k for k, p in enumerate(reversed(wall)))
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024.0
    console = open(os.path.join(folder, "console.txt")).read()
    nz = re.search(r"K_NZ:\s+(\d+)", console)
    return rc, seconds, peak, int(nz.group(1)) if nz else -1


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("workdir", nargs="?", default="/tmp/portal_bench")
    p.add_argument("--sections", default="4x6,8x12,12x18,16x24")
    p.add_argument("--threads", default="1,8")
    p.add_argument("--analysis", type=int, default=101)
    p.add_argument("--repeat", type=int, default=1)
    p.add_argument("--first", type=int, default=0)
    p.add_argument("--limit", type=int, default=9663676416)
    p.add_argument("--zuno", default=os.path.join(HERE, "..", "build", "release", "zuno"))
    a = p.parse_args()
    zuno = os.path.abspath(a.zuno)
    threads = [int(t) for t in a.threads.split(",")]
    print("%-6s %-8s %3s %9s %9s %11s %s" % ("cells", "model", "thr", "wall_s", "peak_MiB", "K_entries", "rc"))
    rows = {}
    for sec in a.sections.split(","):
        nx, nz = (int(v) for v in sec.split("x"))
        for model in ("straight", "portal"):
            folder = os.path.join(a.workdir, "%s_%s" % (model, sec))
            shutil.rmtree(folder, ignore_errors=True)
            subprocess.check_call([sys.executable, os.path.join(HERE, "portal_model.py"), model, folder, "--nx",
                                   str(nx), "--nz", str(nz), "--analysis", str(a.analysis)],
                                  stdout=subprocess.DEVNULL)
            for t in threads:
                best = None
                for _ in range(a.repeat):
                    r = run_once(zuno, folder, t, a.first, a.limit)
                    if best is None or r[1] < best[1]:
                        best = r
                rows[(sec, model, t)] = best
                rc, wall, peak, nzk = best
                print("%-6s %-8s %3d %9.2f %9.1f %11d %d" % (sec, model, t, wall, peak, nzk, rc), flush=True)
    print()
    print("%-6s %3s %14s %14s %16s %16s" % ("cells", "thr", "time p/s", "peak p/s", "time N/1 (p)", "peak N/1 (p)"))
    for sec in a.sections.split(","):
        for t in threads:
            pr, st, p1 = rows[(sec, "portal", t)], rows[(sec, "straight", t)], rows[(sec, "portal", threads[0])]
            print("%-6s %3d %14.2f %14.2f %16.2f %16.2f" % (sec, t, pr[1] / st[1], pr[2] / st[2], pr[1] / p1[1],
                                                          pr[2] / p1[2]))


if __name__ == "__main__":
    main()
