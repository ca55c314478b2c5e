#!/usr/bin/env python3
"""Time zuno against CalculiX on the same H8 cantilever meshes.

For each mesh size and each analysis (101 static, 103 with MODES modes) this
writes the zuno working folder (make_model.py's h8 model: clamped on x = 0,
point load at the centre of the face x = lx) and the same mesh as a CalculiX
deck (C3D8, the same clamp and load, *STATIC or *FREQUENCY), then runs the two
programs in pairs, alternating which goes first, REPEAT times, under
/usr/bin/time. It prints per run the wall time and peak resident memory of
both, their ratios (zuno / CalculiX, medians over the pairs), the tip
deflection or the first frequency of both, and the machine's load average
before and after: the machine may be shared, so compare ratios of paired runs,
not absolute times.

Both programs run with OMP_NUM_THREADS=1 (set THREADS=n to change it) and no
standard input; ZUNO_MEMORY_BUDGET passes through to zuno (the factorisation
path it took is printed). Processor time (user + system) is printed beside
the wall time: on a shared machine it is the steadier figure. CalculiX is the Debian package calculix-ccx (`ccx`); without
it only zuno is timed.

usage: compare_ccx_bench.py [WORKDIR] [--sizes 18,28,38x40x40] [--analyses 101,103]
                            [--repeat 2] [--modes 10] [--zuno PATH]
A size is n (n x n x n elements) or nx x ny x nz; ny and nz must be even.
Sizes 18, 28 and 38x40x40 give 20,577, 73,167 and 196,677 unknowns.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_model  # noqa: E402


def model_args(nx, ny, nz, analysis, modes):
    return argparse.Namespace(analysis=analysis, modes=modes, probe=False, load=1000.0, E=7.5e10, nu=0.33,
                              rho=2700.0, nx=nx, ny=ny, nz=nz, lx=1.0, ly=1.0, lz=1.0)


def write_zuno(run, args):
    inp = os.path.join(run, "input")
    for d in ("REPORT", "STATIC", "DYNAMIC", "WORK", "input"):
        os.makedirs(os.path.join(run, d), exist_ok=True)
    make_model.write(os.path.join(run, "PATH_input.dat"), ["input"])
    make_model.make_h8(inp, args)
    if args.analysis == 101:
        p = (args.lx, args.ly / 2, args.lz / 2)
        make_model.write(os.path.join(inp, "POSTPROCESSING.dat"),
                         ["1", "KEYWORD VALUES", "PNT 1 %.12g %.12g %.12g" % p])


def write_ccx(cdir, args):
    nx, ny, nz = args.nx, args.ny, args.nz
    os.makedirs(cdir, exist_ok=True)

    def nid(i, j, k):
        return 1 + i + (nx + 1) * (j + (ny + 1) * k)

    with open(os.path.join(cdir, "job.inp"), "w") as f:
        f.write("*NODE, NSET=NALL\n")
        for k in range(nz + 1):
            for j in range(ny + 1):
                for i in range(nx + 1):
                    f.write("%d, %.10g, %.10g, %.10g\n" % (nid(i, j, k), args.lx * i / nx, args.ly * j / ny,
                                                          args.lz * k / nz))
        f.write("*ELEMENT, TYPE=C3D8, ELSET=EALL\n")
        e = 0
        for k in range(nz):
            for j in range(ny):
                for i in range(nx):
                    e += 1
                    n = (nid(i, j, k), nid(i + 1, j, k), nid(i + 1, j + 1, k), nid(i, j + 1, k),
                         nid(i, j, k + 1), nid(i + 1, j, k + 1), nid(i + 1, j + 1, k + 1), nid(i, j + 1, k + 1))
                    f.write("%d, %s\n" % (e, ", ".join(str(x) for x in n)))
        f.write("*NSET, NSET=ROOT\n")
        f.write("".join("%d,\n" % nid(0, j, k) for k in range(nz + 1) for j in range(ny + 1)))
        f.write("*MATERIAL, NAME=M\n*ELASTIC\n%.6E, %.6f\n*DENSITY\n%.6f\n" % (args.E, args.nu, args.rho))
        f.write("*SOLID SECTION, ELSET=EALL, MATERIAL=M\n*BOUNDARY\nROOT, 1, 3\n")
        tip = nid(nx, ny // 2, nz // 2)
        if args.analysis == 101:
            f.write("*STEP\n*STATIC\n*CLOAD\n%d, 3, %.10g\n*NODE PRINT, NSET=TIPN\nU\n*END STEP\n"
                    % (tip, -args.load))
        else:
            f.write("*STEP\n*FREQUENCY\n%d\n*END STEP\n" % args.modes)
        f.write("*NSET, NSET=TIPN\n%d,\n" % tip)
    # The node set must precede its use: move it up.
    text = open(os.path.join(cdir, "job.inp")).read()
    tipset = "*NSET, NSET=TIPN\n%d,\n" % tip
    text = text.replace(tipset, "").replace("*MATERIAL", tipset + "*MATERIAL", 1)
    open(os.path.join(cdir, "job.inp"), "w").write(text)


def time_report(tfile):
    """Wall, user and system seconds and peak resident MiB from a /usr/bin/time -v report."""
    r = {}
    for line in open(tfile):
        if "Elapsed (wall clock)" in line:
            wall = 0.0
            for x in line.split(": ", 1)[1].strip().split(":"):
                wall = wall * 60 + float(x)
            r["wall"] = wall
        elif "Maximum resident set size" in line:
            r["mib"] = float(line.split(":")[1]) / 1024.0
        elif "User time (seconds)" in line:
            r["user"] = float(line.split(":")[1])
        elif "System time (seconds)" in line:
            r["sys"] = float(line.split(":")[1])
    return r


def timed(cmd, cwd, env):
    """Runs cmd under /usr/bin/time -v; returns (wall s, peak MiB, exit status, processor s)."""
    tfile = os.path.join(cwd, "time.txt")
    with open(os.path.join(cwd, "console.txt"), "w") as out:
        rc = subprocess.call(["/usr/bin/time", "-v", "-o", tfile] + cmd, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=out, stderr=subprocess.STDOUT, env=env)
    r = time_report(tfile)
    return r.get("wall"), r.get("mib"), rc, r.get("user", 0.0) + r.get("sys", 0.0)


def zuno_path(run):
    """The factorisation path zuno named on its console ("in core", "out of core" or "-")."""
    try:
        text = open(os.path.join(run, "console.txt")).read()
    except OSError:
        return "-"
    if "SPARSE FACTORISATION OUT OF CORE" in text:
        return "out of core"
    if "SPARSE FACTORISATION IN CORE" in text:
        return "in core"
    return "-"


def zuno_result(run, analysis):
    try:
        if analysis == 101:
            line = open(os.path.join(run, "STATIC", "POST_POINT.dat")).readlines()[1].split()
            return float(line[12].replace("D", "E"))
        # The lowest frequency, whatever order the file lists the modes in.
        values = [float(line.split()[-1].replace("D", "E"))
                  for line in open(os.path.join(run, "DYNAMIC", "FREQUENCIES.dat")) if line.strip()]
        return min(values)
    except (OSError, IndexError, ValueError):
        return float("nan")


def ccx_result(cdir, analysis):
    try:
        text = open(os.path.join(cdir, "job.dat")).read()
    except OSError:
        return float("nan")
    if analysis == 101:
        m = re.search(r"^\s*\d+\s+(\S+)\s+(\S+)\s+(\S+)\s*$", text, re.M)
        return float(m.group(3)) if m else float("nan")
    m = re.search(r"E I G E N V A L U E   O U T P U T.*?\n\s*1\s+(\S+)\s+(\S+)\s+(\S+)", text, re.S)
    return float(m.group(3)) if m else float("nan")


def loadavg():
    return open("/proc/loadavg").read().split()[0]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("workdir", nargs="?", default="/tmp/zuno-ccx-bench")
    p.add_argument("--sizes", default="18,28,38x40x40")
    p.add_argument("--analyses", default="101,103")
    p.add_argument("--repeat", type=int, default=2)
    p.add_argument("--modes", type=int, default=10)
    p.add_argument("--zuno", default=os.path.join(HERE, "..", "build", "release", "zuno"))
    a = p.parse_args()
    zuno = os.path.abspath(a.zuno)
    ccx = shutil.which("ccx")
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = env.get("THREADS", "1")
    env["OMP_THREAD_LIMIT"] = env["OMP_NUM_THREADS"]
    print("machine: %d cores, load average %s; threads %s; ccx: %s"
          % (os.cpu_count(), open("/proc/loadavg").read().strip(), env["OMP_NUM_THREADS"], ccx or "not installed"))
    print("wall and processor (user + system) seconds, peak resident MiB; medians over the pairs")
    head = "%-10s %4s %8s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s | %12s %12s | %-11s | %s" % (
        "mesh", "an", "N_DOF", "zuno s", "ccx s", "ratio", "zuno cpu", "ccx cpu", "ratio", "zuno MiB", "ccx MiB",
        "ratio", "zuno result", "ccx result", "zuno factor", "load before/after")
    print(head)
    status = 0
    for size in a.sizes.split(","):
        dims = [int(x) for x in size.split("x")] if "x" in size else [int(size)] * 3
        nx, ny, nz = dims
        for an in (int(x) for x in a.analyses.split(",")):
            args = model_args(nx, ny, nz, an, a.modes)
            base = os.path.join(a.workdir, "%s_%d" % (size, an))
            shutil.rmtree(base, ignore_errors=True)
            zrun, cdir = os.path.join(base, "zuno"), os.path.join(base, "ccx")
            write_zuno(zrun, args)
            if ccx:
                write_ccx(cdir, args)
            zt, zm, ct, cm, zc, cc = [], [], [], [], [], []
            before = loadavg()
            for rep in range(a.repeat):
                order = ["z", "c"] if rep % 2 == 0 else ["c", "z"]
                for who in order:
                    if who == "z":
                        w, m, rc, c = timed([zuno], zrun, env)
                        if rc != 0:
                            status = 1
                        zt.append(w)
                        zm.append(m)
                        zc.append(c)
                    elif ccx:
                        w, m, rc, c = timed([ccx, "job"], cdir, env)
                        if rc != 0:
                            status = 1
                        ct.append(w)
                        cm.append(m)
                        cc.append(c)
            after = loadavg()
            ndof = 3 * (nx + 1) * (ny + 1) * (nz + 1)
            zw, zr, zp = statistics.median(zt), statistics.median(zm), statistics.median(zc)
            if ccx:
                cw, cr, cp = statistics.median(ct), statistics.median(cm), statistics.median(cc)
                print("%-10s %4d %8d | %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f | %8.0f %8.0f %6.2f | %12.5e %12.5e | "
                      "%-11s | %s/%s" % (
                          size, an, ndof, zw, cw, zw / cw, zp, cp, zp / cp, zr, cr, zr / cr, zuno_result(zrun, an),
                          ccx_result(cdir, an), zuno_path(zrun), before, after))
            else:
                print("%-10s %4d %8d | %8.2f %8s %6s | %8.2f %8s %6s | %8.0f %8s %6s | %12.5e %12s | %-11s | %s/%s" % (
                    size, an, ndof, zw, "-", "-", zp, "-", "-", zr, "-", "-", zuno_result(zrun, an), "-",
                    zuno_path(zrun), before, after))
            sys.stdout.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())
