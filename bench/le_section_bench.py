#!/usr/bin/env python3
"""What a Lagrange (LE) section costs: a straight LE cantilever at growing
section meshes, phase by phase, and the same member as a C3D20 solid in
CalculiX.

The member is make_model.py's le model: length 3.2, section 0.04 x 0.06 of
SX x SZ Q9 cells, 6 B4 elements along (19 beam nodes), REDI, clamped by a
D-PLANE at y = 0, a tip force at the section centre, analysis 101. For each
section mesh and thread count zuno runs once per repeat with no standard
input; the script reads its console as it comes (each line is written when
its phase ends) and samples its resident set every 5 ms, so that it gives

  N_DOF and K_NZ            from the console,
  matrices s, solver s      the real times of MATRICES_CALCULATION and
                            SOLVER in the run's time report,
  peak MiB                  the run's peak resident set (wait4),
  matrices MiB, solver MiB  the largest resident set sampled between the
                            procedure's line and the stiffness's statistics
                            line, and between the load vector's line and the
                            solution's (the solver phase's own peak),

then the growth exponents of the peak and of the matrices time between the
first and the last mesh (d log figure / d log section nodes), and the ratios
the targets name: peak / solver MiB, matrices s / solver s, and with
several thread counts the matrices time and peak of each count against one
thread's.

With --ccx the same member is meshed as C3D20 solids with the section's cells
and as many elements along as give about the unknowns of the LE model, and
CalculiX (Debian package calculix-ccx) runs in pairs with zuno at the same
thread count, alternating which goes first: wall, processor time and peak
resident set of both under /usr/bin/time, and the tip deflection of both.

usage: le_section_bench.py [WORKDIR] [--sizes 4x6,8x12,12x18,16x24] [--threads 1,8]
                           [--repeat 1] [--ccx] [--zuno PATH] [--limit-gib 9]
A run goes under prlimit --as of --limit-gib GiB (default 9).
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_model  # noqa: E402
from compare_ccx_bench import time_report  # noqa: E402


def le_args(sx, sz):
    return argparse.Namespace(analysis=101, modes=10, probe=True, load=1000.0, E=7.5e10, nu=0.33, rho=2700.0,
                              ne=6, sx=sx, sz=sz, length=3.2, width=0.04, height=0.06)


def write_zuno(run, args):
    shutil.rmtree(run, ignore_errors=True)
    inp = os.path.join(run, "input")
    for d in ("REPORT", "STATIC", "DYNAMIC", "WORK", "input"):
        os.makedirs(os.path.join(run, d), exist_ok=True)
    make_model.write(os.path.join(run, "PATH_input.dat"), ["input"])
    ndof, _ = make_model.make_le(inp, args)
    # REDI for the beams, as the measured member.
    make_model.write(os.path.join(inp, "ANALYSIS.dat"), [
        "101", "SOLVER", "1", "MODES", "10", "LOCKING 1D 2D 3D", "REDI", "NONE", "NONE"])
    return ndof


def rss_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def run_phased(cmd, cwd, env, limit):
    """Runs zuno, sampling its resident set; returns a dict of the figures."""
    full = ["prlimit", "--as=%d" % limit] + cmd
    p = subprocess.Popen(full, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    lines = []  # (time, text)
    samples = []  # (time, MiB)
    done = threading.Event()

    def read():
        for line in p.stdout:
            lines.append((time.monotonic(), line.rstrip("\n")))

    def sample():
        while not done.is_set():
            m = rss_mib(p.pid)
            if m is not None:
                samples.append((time.monotonic(), m))
            time.sleep(0.005)

    t0 = time.monotonic()
    readers = [threading.Thread(target=read), threading.Thread(target=sample)]
    for t in readers:
        t.start()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    done.set()
    for t in readers:
        t.join()
    wall = time.monotonic() - t0
    with open(os.path.join(cwd, "console.txt"), "w") as f:
        f.write("\n".join(x for _, x in lines) + "\n")

    def at(pattern):
        for t, x in lines:
            if re.search(pattern, x):
                return t
        return None

    def peak(a, b):
        if a is None or b is None:
            return float("nan")
        inside = [m for t, m in samples if a <= t <= b]
        return max(inside) if inside else float("nan")

    text = "\n".join(x for _, x in lines)
    r = {"rc": p.returncode, "wall": wall, "peak": usage.ru_maxrss / 1024.0,
         "cpu": usage.ru_utime + usage.ru_stime}
    m = re.search(r"--> DOF :\s+(\d+)", text)
    r["ndof"] = int(m.group(1)) if m else 0
    m = re.search(r"--> K_NZ:\s+(\d+)", text)
    r["knz"] = int(m.group(1)) if m else 0
    for key, label in (("matrices", "MATRICES_CALCULATION"), ("solver", "SOLVER")):
        m = re.search(r"^\s*%s :\s+\S+ \(\s*(\S+)\)" % label, text, re.M)
        r[key] = float(m.group(1)) if m else float("nan")
    r["matrices_mib"] = peak(at(r"--> PROCEDURE 101"), at(r"--> K_NZ:"))
    r["solver_mib"] = peak(at(r"--> F_BF_VECTOR EVALUATION:"), at(r"--> SOLUTION COMPUTATION:"))
    r["tip"] = zuno_tip(cwd)
    return r


def zuno_tip(run):
    try:
        line = open(os.path.join(run, "STATIC", "POST_POINT.dat")).readlines()[1].split()
        return float(line[12].replace("D", "E"))
    except (OSError, IndexError, ValueError):
        return float("nan")


# ---------------------------------------------------------------------------
# The same member as C3D20 solids in CalculiX
# ---------------------------------------------------------------------------

def c3d20_nodes(sx, sz, ny):
    """Node count of an sx x ny x sz grid of 20-node bricks."""
    layer_even = (sx + 1) * (sz + 1) + sx * (sz + 1) + sz * (sx + 1)
    layer_odd = (sx + 1) * (sz + 1)
    return (ny + 1) * layer_even + ny * layer_odd


def c3d20_along(sx, sz, ndof):
    """Elements along the member that give the C3D20 mesh about `ndof` unknowns."""
    return min(range(1, 400), key=lambda ny: abs(3 * c3d20_nodes(sx, sz, ny) - ndof))


def write_ccx(cdir, args, ny):
    shutil.rmtree(cdir, ignore_errors=True)
    os.makedirs(cdir)
    sx, sz = args.sx, args.sz
    w, h, L = args.width, args.height, args.length
    ids = {}

    def node(i, j, k):  # quadratic grid indices along x, y, z
        return ids[(i, j, k)]

    lines = ["*NODE, NSET=NALL"]
    for j in range(2 * ny + 1):
        for k in range(2 * sz + 1):
            for i in range(2 * sx + 1):
                if (i % 2) + (j % 2) + (k % 2) > 1:
                    continue
                ids[(i, j, k)] = len(ids) + 1
                lines.append("%d, %.12g, %.12g, %.12g" % (ids[(i, j, k)], w * (i / (2.0 * sx) - 0.5),
                                                          L * j / (2.0 * ny), h * (k / (2.0 * sz) - 0.5)))
    lines.append("*ELEMENT, TYPE=C3D20, ELSET=EALL")
    e = 0
    for j in range(ny):
        for k in range(sz):
            for i in range(sx):
                e += 1
                a, b, c = 2 * i, 2 * j, 2 * k
                # Corners 1-4 on the face y = b, turning about +y (z to x), 5-8
                # on the face y = b + 2 above them; then the mid-edge nodes of
                # 1-2, 2-3, 3-4, 4-1, of 5-6 ... 8-5, and of 1-5 ... 4-8.
                face = [(a, c), (a, c + 2), (a + 2, c + 2), (a + 2, c)]
                edge = [(a, c + 1), (a + 1, c + 2), (a + 2, c + 1), (a + 1, c)]
                cor = [(x, b, z) for x, z in face] + [(x, b + 2, z) for x, z in face]
                mid = ([(x, b, z) for x, z in edge] + [(x, b + 2, z) for x, z in edge] +
                       [(x, b + 1, z) for x, z in face])
                n = [node(*q) for q in cor + mid]
                # Sixteen numbers on the first line, the rest on a continuation.
                lines.append("%d, %s," % (e, ", ".join(str(x) for x in n[:15])))
                lines.append(", ".join(str(x) for x in n[15:]))
    tip = node(sx, 2 * ny, sz)
    lines.append("*NSET, NSET=ROOT")
    lines += ["%d," % v for (i, j, k), v in sorted(ids.items(), key=lambda kv: kv[1]) if j == 0]
    lines.append("*NSET, NSET=TIPN")
    lines.append("%d," % tip)
    lines.append("*MATERIAL, NAME=M")
    lines.append("*ELASTIC")
    lines.append("%.6E, %.6f" % (args.E, args.nu))
    lines.append("*SOLID SECTION, ELSET=EALL, MATERIAL=M")
    lines.append("*BOUNDARY")
    lines.append("ROOT, 1, 3")
    lines.append("*STEP")
    lines.append("*STATIC")
    lines.append("*CLOAD")
    lines.append("%d, 3, %.10g" % (tip, -args.load))
    lines.append("*NODE PRINT, NSET=TIPN")
    lines.append("U")
    lines.append("*END STEP")
    make_model.write(os.path.join(cdir, "job.inp"), lines)
    return 3 * len(ids)


def timed(cmd, cwd, env, limit):
    tfile = os.path.join(cwd, "time.txt")
    with open(os.path.join(cwd, "console.txt"), "w") as out:
        rc = subprocess.call(["/usr/bin/time", "-v", "-o", tfile, "prlimit", "--as=%d" % limit] + cmd, cwd=cwd,
                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=env)
    t = time_report(tfile)
    r = {"rc": rc, "cpu": t.get("user", 0.0) + t.get("sys", 0.0)}
    if "wall" in t:
        r["wall"] = t["wall"]
    if "mib" in t:
        r["peak"] = t["mib"]
    return r


def ccx_tip(cdir):
    try:
        text = open(os.path.join(cdir, "job.dat")).read()
    except OSError:
        return float("nan")
    m = re.search(r"^\s*\d+\s+(\S+)\s+(\S+)\s+(\S+)\s*$", text, re.M)
    return float(m.group(3)) if m else float("nan")


def med(rs, key):
    return statistics.median(r[key] for r in rs)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("workdir", nargs="?", default="/tmp/zuno-le-bench")
    p.add_argument("--sizes", default="4x6,8x12,12x18,16x24")
    p.add_argument("--threads", default="1,8")
    p.add_argument("--repeat", type=int, default=1)
    p.add_argument("--ccx", action="store_true")
    p.add_argument("--zuno", default=os.path.join(HERE, "..", "build", "release", "zuno"))
    p.add_argument("--limit-gib", type=float, default=9.0)
    a = p.parse_args()
    zuno = os.path.abspath(a.zuno)
    limit = int(a.limit_gib * 1024 ** 3)
    ccx = shutil.which("ccx") if a.ccx else None
    if a.ccx and not ccx:
        print("ccx not installed (Debian package calculix-ccx): CalculiX not run")
    threads = [int(x) for x in a.threads.split(",")]
    print("machine: %d cores, load average %s; zuno %s" % (os.cpu_count(), open("/proc/loadavg").read().strip(),
                                                          zuno))
    print("real seconds and MiB, medians of %d run(s)" % a.repeat)
    print("%-7s %5s %3s %7s %9s | %8s %8s %8s | %8s %8s %8s | %6s %6s | %12s" % (
        "section", "s", "thr", "N_DOF", "K_NZ", "matrices", "solver", "wall", "peak", "mat MiB", "sol MiB",
        "pk/sol", "mat/so", "tip w"))
    status = 0
    table = {}
    for size in a.sizes.split(","):
        sx, sz = (int(x) for x in size.split("x"))
        s = (2 * sx + 1) * (2 * sz + 1)
        args = le_args(sx, sz)
        for t in threads:
            env = dict(os.environ, OMP_NUM_THREADS=str(t), OMP_THREAD_LIMIT=str(t))
            run = os.path.join(a.workdir, "%s_t%d" % (size, t), "zuno")
            write_zuno(run, args)
            rs = []
            for _ in range(a.repeat):
                r = run_phased([zuno], run, env, limit)
                if r["rc"] != 0:
                    status = 1
                rs.append(r)
            r = {k: med(rs, k) for k in ("wall", "peak", "matrices", "solver", "matrices_mib", "solver_mib", "tip")}
            r["ndof"], r["knz"] = rs[0]["ndof"], rs[0]["knz"]
            table[(size, t)] = (s, r)
            print("%-7s %5d %3d %7d %9d | %8.2f %8.2f %8.2f | %8.0f %8.0f %8.0f | %6.2f %6.2f | %12.5e" % (
                size, s, t, r["ndof"], r["knz"], r["matrices"], r["solver"], r["wall"], r["peak"],
                r["matrices_mib"], r["solver_mib"], r["peak"] / r["solver_mib"], r["matrices"] / r["solver"],
                r["tip"]))
            sys.stdout.flush()
    sizes = a.sizes.split(",")
    if len(sizes) >= 2:
        print("growth d log / d log s between %s and %s:" % (sizes[0], sizes[-1]))
        for t in threads:
            (s0, r0), (s1, r1) = table[(sizes[0], t)], table[(sizes[-1], t)]
            g = lambda k: math.log(r1[k] / r0[k]) / math.log(s1 / s0)  # noqa: E731
            print("  %d thread(s): K_NZ %.2f, peak %.2f, matrices time %.2f, solver time %.2f" % (
                t, g("knz"), g("peak"), g("matrices"), g("solver")))
    if len(threads) >= 2 and threads[0] == 1:
        print("against one thread (matrices time one / N, peak N / one):")
        for size in sizes:
            r1 = table[(size, 1)][1]
            print("  %-7s %s" % (size, ", ".join("%d: %.2f, %.2f" % (
                t, r1["matrices"] / table[(size, t)][1]["matrices"], table[(size, t)][1]["peak"] / r1["peak"])
                for t in threads[1:])))
    if ccx:
        print("paired with CalculiX (C3D20 of the same section cells, as many unknowns); wall, cpu s, peak MiB:")
        print("%-7s %3s %7s %7s %4s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s | %12s %12s" % (
            "section", "thr", "zuno N", "ccx N", "ny", "zuno s", "ccx s", "ratio", "zuno cpu", "ccx cpu", "ratio",
            "zuno MiB", "ccx MiB", "ratio", "zuno tip", "ccx tip"))
        for size in sizes:
            sx, sz = (int(x) for x in size.split("x"))
            args = le_args(sx, sz)
            for t in threads:
                env = dict(os.environ, OMP_NUM_THREADS=str(t), OMP_THREAD_LIMIT=str(t))
                base = os.path.join(a.workdir, "%s_t%d" % (size, t))
                zrun, cdir = os.path.join(base, "zuno"), os.path.join(base, "ccx")
                zn = write_zuno(zrun, args)
                ny = c3d20_along(sx, sz, zn)
                cn = write_ccx(cdir, args, ny)
                zs, cs = [], []
                for rep in range(a.repeat):
                    for who in (("z", "c") if rep % 2 == 0 else ("c", "z")):
                        if who == "z":
                            zs.append(timed([zuno], zrun, env, limit))
                        else:
                            cs.append(timed([ccx, "job"], cdir, env, limit))
                if any(r["rc"] != 0 for r in zs + cs):
                    status = 1
                zw, cw = med(zs, "wall"), med(cs, "wall")
                zc, cc = med(zs, "cpu"), med(cs, "cpu")
                zm, cm = med(zs, "peak"), med(cs, "peak")
                print("%-7s %3d %7d %7d %4d | %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f | %8.0f %8.0f %6.2f | "
                      "%12.5e %12.5e" % (size, t, zn, cn, ny, zw, cw, zw / cw, zc, cc, zc / cc, zm, cm, zm / cm,
                                         zuno_tip(zrun), ccx_tip(cdir)))
                sys.stdout.flush()
    print("load average after: %s" % open("/proc/loadavg").read().strip())
    return status


if __name__ == "__main__":
    sys.exit(main())
