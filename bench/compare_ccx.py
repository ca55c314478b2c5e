#!/usr/bin/env python3
"""Compare zuno with an independent 3-D code on one H8 cantilever mesh.

Writes an H8 block cantilever (make_model.py's h8 model: clamped on x = 0,
point load at the centre of the face x = lx) for zuno with a probe point at
every node of the loaded face, and the same mesh for CalculiX (C3D8, full
2 x 2 x 2 integration, the same clamp and load); runs both and prints the
largest difference of the face displacements relative to the largest one.

Needs zuno built (build/release/zuno) and CalculiX (`ccx`, Debian package
calculix-ccx). Not part of the test suite.

usage: compare_ccx.py [WORKDIR] [--nx 8 --ny 2 --nz 2 --lx 4 --ly 1 --lz 1]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_model  # noqa: E402


def main():
    p = argparse.ArgumentParser()
    p.add_argument("workdir", nargs="?", default="/tmp/zuno_ccx")
    p.add_argument("--nx", type=int, default=8)
    p.add_argument("--ny", type=int, default=2)
    p.add_argument("--nz", type=int, default=2)
    p.add_argument("--lx", type=float, default=4.0)
    p.add_argument("--ly", type=float, default=1.0)
    p.add_argument("--lz", type=float, default=1.0)
    p.add_argument("--zuno", default=os.path.join(HERE, "..", "build", "release", "zuno"))
    a = p.parse_args()
    if shutil.which("ccx") is None:
        sys.exit("compare_ccx: ccx not found (apt-get install calculix-ccx)")

    args = argparse.Namespace(analysis=101, modes=10, probe=False, load=1000.0, E=7.5e10, nu=0.33,
                              rho=2700.0, nx=a.nx, ny=a.ny, nz=a.nz, lx=a.lx, ly=a.ly, lz=a.lz)
    run = os.path.join(a.workdir, "zuno")
    inp = os.path.join(run, "input")
    shutil.rmtree(a.workdir, ignore_errors=True)
    for d in ("REPORT", "STATIC", "DYNAMIC", "WORK", "input"):
        os.makedirs(os.path.join(run, d))
    make_model.write(os.path.join(run, "PATH_input.dat"), ["input"])
    make_model.make_h8(inp, args)

    nx, ny, nz = a.nx, a.ny, a.nz
    def nid(i, j, k):
        return 1 + i + (nx + 1) * (j + (ny + 1) * k)
    def xyz(i, j, k):
        return (a.lx * i / nx, a.ly * j / ny, a.lz * k / nz)
    face = [(j, k) for k in range(nz + 1) for j in range(ny + 1)]
    make_model.write(os.path.join(inp, "POSTPROCESSING.dat"),
                     [str(len(face)), "KEYWORD VALUES"] +
                     ["PNT %d %.12g %.12g %.12g" % ((n + 1,) + xyz(nx, j, k)) for n, (j, k) in enumerate(face)])
    subprocess.run([os.path.abspath(a.zuno)], cwd=run, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   check=True)
    zu = {}
    with open(os.path.join(run, "STATIC", "POST_POINT.dat")) as f:
        for line in f.readlines()[1:]:
            v = line.split()
            if len(v) >= 13:
                zu[int(v[0])] = [float(x) for x in v[10:13]]

    cdir = os.path.join(a.workdir, "ccx")
    os.makedirs(cdir)
    with open(os.path.join(cdir, "beam.inp"), "w") as f:
        f.write("*NODE, NSET=NALL\n")
        for k in range(nz + 1):
            for j in range(ny + 1):
                for i in range(nx + 1):
                    f.write("%d, %.12g, %.12g, %.12g\n" % ((nid(i, j, k),) + xyz(i, j, k)))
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
        f.write("".join("%d,\n" % nid(0, j, k) for (j, k) in face))
        f.write("*NSET, NSET=TIP\n")
        f.write("".join("%d,\n" % nid(nx, j, k) for (j, k) in face))
        f.write("*MATERIAL, NAME=M\n*ELASTIC\n%.6E, %.6f\n" % (args.E, args.nu))
        f.write("*SOLID SECTION, ELSET=EALL, MATERIAL=M\n")
        f.write("*BOUNDARY\nROOT, 1, 3\n")
        f.write("*STEP\n*STATIC\n*CLOAD\n%d, 3, %.10g\n" % (nid(nx, ny // 2, nz // 2), -args.load))
        f.write("*NODE PRINT, NSET=TIP\nU\n*END STEP\n")
    subprocess.run(["ccx", "beam"], cwd=cdir, stdout=subprocess.DEVNULL, check=True)
    cc = {}
    with open(os.path.join(cdir, "beam.dat")) as f:
        for line in f:
            m = re.match(r"\s*(\d+)\s+(\S+)\s+(\S+)\s+(\S+)\s*$", line)
            if m:
                cc[int(m.group(1))] = [float(m.group(q)) for q in (2, 3, 4)]

    big = max(abs(x) for n in cc.values() for x in n)
    worst = 0.0
    for n, (j, k) in enumerate(face):
        z = zu[n + 1]
        c = cc[nid(nx, j, k)]
        worst = max(worst, max(abs(z[q] - c[q]) for q in range(3)))
    print("nodes compared: %d, largest displacement %.9E, largest difference %.3E (relative %.3E)"
          % (len(face), big, worst, worst / big))
    return 0 if worst <= 1e-6 * big else 1


if __name__ == "__main__":
    sys.exit(main())
