#!/usr/bin/env python3
"""Convergence of curved and folded plate meshes against published values,
closed forms and CalculiX's 20-node solids on the same geometry.

Models (all nine-node plates, `--kin TE --order N` or `--kin LE` with one B3
element through the thickness; `--lock` the plates' locking option):

  roof   the Scordelis-Lo roof: a quarter of the cylindrical roof, R = 25,
         half length 25, 40 degrees from the crown, h = 0.25, E = 4.32e8,
         nu = 0, weight 90 per unit area as nodal forces; symmetry on x = 0
         and y = 0, a rigid diaphragm at x = 25.  The vertical deflection of
         the free edge's midpoint against the published 0.3024.
  pinch  the pinched cylinder: an octant of the cylinder R = 300, L = 600,
         h = 3, E = 3e6, nu = 0.3, rigid diaphragms at the ends, pinched by
         two opposite loads P = 1 at the middle; symmetry on x = 0, y = 0 and
         z = 0.  The deflection under the load against the published
         1.8248e-5.
  panel  the whole roof (x from -25 to 25, clamped at -25, a diaphragm at
         25, 80 degrees of arc, the straight edges free, rho = 1): its eight
         lowest frequencies.
  ring   a thin quarter ring strip (R = 1, width 0.1, h = 0.01, E = 2e11,
         nu = 0) clamped at one end and loaded at the other along the
         radius (--load z), the tangent (x) or the width (y); the first two
         against the thin-ring closed forms; with --modes the six lowest
         frequencies (rho = 7800).
  pipe   a cantilever tube (R = 0.5, L = 5, h = 0.02, nu = 0) under a tip
         force of 1000 N across its axis, n around and 40 along.
  angle  an equal-leg angle (legs 0.1, h = 0.004, L = 1) clamped at one end,
         a tip force of -1 N along z at the corner: a fold of 90 degrees.
  le1    NAFEMS LE1, the elliptic membrane (t = 0.1, E = 210e9, nu = 0.3,
         10 MPa outward on the outer edge): u_x and sigma_yy at D = (2, 0),
         for the plate orders -1, 0, 1, 2, 3 and Lagrange B2 and B3, against
         CalculiX's CPS8 (plane stress) and CPE8 (plane strain).

usage: curved_plates.py MODEL [--n 4 8 16 32] [--kin TE|LE] [--order 2]
                              [--lock MITC] [--load z] [--modes] [--ccx N ...]
                              [--zuno build/release/zuno] [--work /tmp/zuno_curved]
--ccx runs CalculiX (`ccx`, Debian package calculix-ccx) on the listed meshes
of the same geometry for the reference. Not part of the test suite.
"""
import argparse
import math
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
O9 = [(0, 0), (1, 0), (2, 0), (2, 1), (2, 2), (1, 2), (0, 2), (0, 1), (1, 1)]


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


class Plates:
    """A zuno working folder of nine-node plates built node by node."""

    def __init__(self, kin, order, h, thick="B3"):
        self.kin, self.order, self.h, self.thick = kin, order, h, thick
        self.nodes, self.ids, self.els, self.bc, self.post = [], {}, [], [], []
        self.versor = (1.0, 0.0, 0.0)

    def node(self, p):
        key = tuple(round(c, 11) for c in p)
        if key not in self.ids:
            self.ids[key] = len(self.nodes) + 1
            self.nodes.append(p)
        return self.ids[key]

    def element(self, ids):
        self.els.append(ids)

    def run(self, work, zuno, analysis=101, lock="MITC", E=2e11, nu=0.0, rho=1.0, modes=6):
        shutil.rmtree(work, ignore_errors=True)
        inp = os.path.join(work, "input")
        for d in ("REPORT", "STATIC", "DYNAMIC", "WORK", "input"):
            os.makedirs(os.path.join(work, d))
        write(os.path.join(work, "PATH_input.dat"), ["input"])
        order = self.order if self.kin == "TE" else 0
        write(os.path.join(inp, "NODES.dat"), [str(len(self.nodes)), "ID X Y Z KIN ORDER"] +
              ["%d %.15g %.15g %.15g %s %d" % ((k + 1,) + p + (self.kin, order)) for k, p in enumerate(self.nodes)])
        write(os.path.join(inp, "CONNECTIVITY.dat"), [str(len(self.els)), "TYPE LABEL NODES VERSOR EXPANSION"] +
              ["Q9 %d %s 1 1" % (k + 1, " ".join(map(str, e))) for k, e in enumerate(self.els)])
        h = self.h
        if self.kin == "LE" and self.thick == "B3":
            mesh, conn = ["3", "1 0 0 %.15g" % (-h / 2), "2 0 0 0", "3 0 0 %.15g" % (h / 2)], "B3 1 1 1 2 3"
        else:
            mesh, conn = ["2", "1 0 0 %.15g" % (-h / 2), "2 0 0 %.15g" % (h / 2)], "B2 1 1 1 2"
        write(os.path.join(inp, "EXP_MESH_01.dat"), [mesh[0], "THICKNESS NODES: ID X Y Z"] + mesh[1:])
        write(os.path.join(inp, "EXP_CONN_01.dat"), ["1", "THICKNESS ELEMENTS: TAG ID LAMINATION NODES", conn])
        write(os.path.join(inp, "ANALYSIS.dat"), [str(analysis), "SOLVER", "1", "MODES", str(modes),
                                                   "LOCKING 1D 2D 3D", "NONE", lock, "NONE"])
        write(os.path.join(inp, "LAMINATION.dat"), ["1", "TYPE ID MATERIAL", "LAM0 1 1"])
        write(os.path.join(inp, "MATERIAL.dat"), ["1 1", "CARD ID E NU RHO", "ISO-M 1 %g %g %g" % (E, nu, rho)])
        write(os.path.join(inp, "VERSORS.dat"), ["1", "KEYWORD ID X Y Z", "VERSOR 1 %g %g %g" % self.versor])
        write(os.path.join(inp, "BC_CED.dat"), ["0", "KEYWORD LABEL X Y Z K11 ... K33"])
        write(os.path.join(inp, "BC.dat"), [str(len(self.bc)), "KEYWORD LABEL VALUES"] +
              [r % (k + 1) for k, r in enumerate(self.bc)])
        write(os.path.join(inp, "POSTPROCESSING.dat"), [str(len(self.post)), "KEYWORD VALUES"] +
              ["PNT %d %.15g %.15g %.15g" % ((k + 1,) + p) for k, p in enumerate(self.post)])
        p = subprocess.run([zuno], cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        out = {"status": p.returncode, "dof": None, "warnings": [l.strip() for l in p.stdout.splitlines()
                                                                if l.strip().startswith("WARNING")]}
        for line in p.stdout.splitlines():
            if "--> DOF :" in line and out["dof"] is None:
                out["dof"] = int(line.split(":")[1])
        if p.returncode:
            out["error"] = p.stderr.strip().splitlines()[-2:] if p.stderr.strip() else []
            return out
        if analysis == 103:
            with open(os.path.join(work, "DYNAMIC", "FREQUENCIES.dat")) as f:
                out["freq"] = [float(l.split()[2]) for l in f]
        else:
            with open(os.path.join(work, "STATIC", "POST_POINT.dat")) as f:
                lines = f.readlines()
            head = lines[0].split()
            out["points"] = [dict(zip(head, map(float, l.split()))) for l in lines[1:]]
        return out


def hex20(blocks):
    """20-node bricks over index boxes: blocks(i, j, k) -> xyz of the grid point of
    doubled indices; returns (nodes, elements, ids) for the cells listed."""
    pos, cells = blocks
    ids, nodes, els = {}, [], []

    def nid(key):
        if key not in ids:
            ids[key] = len(nodes) + 1
            nodes.append(pos(*key))
        return ids[key]
    for (i, j, k) in cells:
        C = [(i, j, k), (i + 2, j, k), (i + 2, j + 2, k), (i, j + 2, k), (i, j, k + 2), (i + 2, j, k + 2),
             (i + 2, j + 2, k + 2), (i, j + 2, k + 2)]
        mid = lambda p, q: tuple((x + y) // 2 for x, y in zip(C[p], C[q]))
        M = [mid(0, 1), mid(1, 2), mid(2, 3), mid(3, 0), mid(4, 5), mid(5, 6), mid(6, 7), mid(7, 4), mid(0, 4),
             mid(1, 5), mid(2, 6), mid(3, 7)]
        els.append([nid(p) for p in C + M])
    return nodes, els, ids


def ccx_run(work, nodes, els, etype, sets, boundary, material, step, wanted, thickness=None):
    """Writes and runs one CalculiX deck; returns {node: (u1, u2, u3)} of the
    wanted nodes, or the frequencies for a *FREQUENCY step."""
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "m.inp"), "w") as f:
        f.write("*NODE, NSET=NALL\n")
        for k, p in enumerate(nodes):
            f.write("%d, %.13g, %.13g, %.13g\n" % ((k + 1,) + tuple(p)))
        f.write("*ELEMENT, TYPE=%s, ELSET=EALL\n" % etype)
        for k, e in enumerate(els):
            f.write("%d, " % (k + 1) + ", ".join(map(str, e[:15])) + (",\n" + ", ".join(map(str, e[15:])) if len(e) > 15 else "") + "\n")
        for name, members in sets.items():
            f.write("*NSET, NSET=%s\n" % name)
            for m in members:
                f.write("%d,\n" % m)
        f.write(material)
        f.write("*SOLID SECTION, ELSET=EALL, MATERIAL=M\n%s" % ("%g\n" % thickness if thickness else ""))
        f.write("*BOUNDARY\n" + boundary + "*STEP\n" + step)
        f.write("*NODE PRINT, NSET=NALL\nU\n*END STEP\n")
    subprocess.run(["ccx", "-i", "m"], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, OMP_NUM_THREADS="2"))
    text = open(os.path.join(work, "m.dat")).read()
    if "*FREQUENCY" in step:
        freq = []
        for line in text.split("E I G E N V A L U E   O U T P U T")[1].splitlines():
            v = line.split()
            if len(v) == 5 and v[0].isdigit():
                freq.append(float(v[3]))
        return freq
    out = {}
    for line in text.splitlines():
        v = line.split()
        if len(v) == 4 and v[0].isdigit() and int(v[0]) in wanted:
            out[int(v[0])] = tuple(float(x) for x in v[1:])
    return out


# ---------------------------------------------------------------------------
# The Scordelis-Lo roof
# ---------------------------------------------------------------------------
ROOF_R, ROOF_L, ROOF_PHI, ROOF_H, ROOF_E, ROOF_Q = 25.0, 25.0, 40.0, 0.25, 4.32e8, 90.0


def roof_point(i, j, n, r=ROOF_R):
    phi = math.radians(ROOF_PHI) * j / (2 * n)
    return (ROOF_L * i / (2 * n), r * math.sin(phi), r * math.cos(phi))


def roof_zuno(n, a, work):
    m = Plates(a.kin, a.order, ROOF_H)
    load = {}
    w = [1 / 6, 4 / 6, 1 / 6]
    area = (ROOF_L / n) * (ROOF_R * math.radians(ROOF_PHI) / n)
    for b in range(n):
        for c in range(n):
            m.element([m.node(roof_point(2 * c + u, 2 * b + v, n)) for u, v in O9])
            for u in range(3):
                for v in range(3):
                    k = (2 * c + u, 2 * b + v)
                    load[k] = load.get(k, 0.0) + ROOF_Q * area * w[u] * w[v]
    m.bc = ["D-PLANE %d 1 0 0 0 0 N N", "D-PLANE %%d 1 0 0 %g N 0 0" % -ROOF_L, "D-PLANE %d 0 1 0 0 N 0 N"]
    for (i, j), f in sorted(load.items()):
        m.bc.append("F-POINT %%d %.15g %.15g %.15g 0 0 %.15g" % (roof_point(i, j, n) + (-f,)))
    m.post = [roof_point(0, 2 * n, n)]
    r = m.run(work, a.zuno, lock=a.lock, E=ROOF_E)
    return r, (-r["points"][0]["U_Z"] if "points" in r else None)


def roof_ccx(n, work):
    nt = 1
    pos = lambda i, j, k: roof_point(i, j, n, ROOF_R - ROOF_H / 2 + ROOF_H * k / (2 * nt))
    cells = [(2 * c, 2 * b, 2 * k) for c in range(n) for b in range(n) for k in range(nt)]
    nodes, els, ids = hex20((pos, cells))
    sets = {"SX0": [v for key, v in ids.items() if key[0] == 0], "SX1": [v for key, v in ids.items() if key[0] == 2 * n],
            "SY0": [v for key, v in ids.items() if key[1] == 0]}
    target = ids[(0, 2 * n, nt)]
    mat = "*MATERIAL, NAME=M\n*ELASTIC\n%g, 0.0\n*DENSITY\n%g\n" % (ROOF_E, ROOF_Q / ROOF_H)
    u = ccx_run(work, nodes, els, "C3D20R", sets, "SX0, 1, 1, 0.0\nSX1, 2, 3, 0.0\nSY0, 2, 2, 0.0\n", mat,
                "*STATIC\n*DLOAD\nEALL, GRAV, 1.0, 0., 0., -1.\n", {target})
    return -u[target][2]


def roof(a):
    print("Scordelis-Lo roof, %s%s %s: vertical deflection of the free edge's midpoint (published 0.3024)"
          % (a.kin, "" if a.kin == "LE" else " %d" % a.order, a.lock))
    for n in a.n:
        r, w = roof_zuno(n, a, os.path.join(a.work, "roof_%d" % n))
        print("  %3d x %-3d  unknowns %7s  %s" % (n, n, r["dof"], ("%.5f  (%+.2f %%)" % (w, 100 * (w / 0.3024 - 1)))
                                                if w else "exit %d %s" % (r["status"], r.get("error"))),
              ("  " + "; ".join(r["warnings"]))[:160] if r["warnings"] else "")
    for n in a.ccx:
        print("  C3D20R %d x %d x 1: %.5f" % (n, n, roof_ccx(n, os.path.join(a.work, "roof_ccx"))))


# ---------------------------------------------------------------------------
# The pinched cylinder
# ---------------------------------------------------------------------------
PINCH_R, PINCH_L, PINCH_H, PINCH_E, PINCH_NU, PINCH_P = 300.0, 600.0, 3.0, 3e6, 0.3, 1.0


def pinch_point(i, j, n):
    phi = (math.pi / 2) * j / (2 * n)
    return (PINCH_L / 2 * i / (2 * n), PINCH_R * math.sin(phi), PINCH_R * math.cos(phi))


def pinch_zuno(n, a, work):
    """An octant of the cylinder, n x n plates: x from the middle section (0)
    to the diaphragm (L / 2), the angle from the load's line (y = 0) to the
    plane z = 0; a quarter of the load at (0, 0, R)."""
    m = Plates(a.kin, a.order, PINCH_H)
    for b in range(n):
        for c in range(n):
            m.element([m.node(pinch_point(2 * c + u, 2 * b + v, n)) for u, v in O9])
    m.bc = ["D-PLANE %d 1 0 0 0 0 N N", "D-PLANE %d 0 1 0 0 N 0 N", "D-PLANE %d 0 0 1 0 N N 0",
            "D-PLANE %%d 1 0 0 %g N 0 0" % (-PINCH_L / 2),
            "F-POINT %%d 0 0 %.15g 0 0 %g" % (PINCH_R, -PINCH_P / 4)]
    m.post = [pinch_point(0, 0, n)]
    r = m.run(work, a.zuno, lock=a.lock, E=PINCH_E, nu=PINCH_NU)
    return r, (-r["points"][0]["U_Z"] if "points" in r else None)


def pinch(a):
    print("Pinched cylinder (octant), %s%s %s: deflection under the load (published 1.8248e-5)"
          % (a.kin, "" if a.kin == "LE" else " %d" % a.order, a.lock))
    for n in a.n:
        r, w = pinch_zuno(n, a, os.path.join(a.work, "pinch_%d" % n))
        print("  %3d x %-3d  unknowns %7s  %s" % (n, n, r["dof"], ("%.5e  (%+.2f %%)" % (w, 100 * (w / 1.8248e-5 - 1)))
                                                if w else "exit %d %s" % (r["status"], r.get("error"))),
              ("  " + "; ".join(r["warnings"]))[:160] if r["warnings"] else "")


def panel(a):
    """The whole roof as a panel for its modes: x from -25 to 25, clamped at
    -25 and on a rigid diaphragm at 25, 80 degrees of arc with free straight
    edges, rho = 1; the eight lowest frequencies."""
    print("Roof panel (R = 25, L = 50, 80 degrees, h = 0.25, clamp and diaphragm), %s%s %s: 8 lowest frequencies"
          % (a.kin, "" if a.kin == "LE" else " %d" % a.order, a.lock))
    for n in a.n:
        m = Plates(a.kin, a.order, ROOF_H)
        pt = lambda i, j: (ROOF_L * (i / n - 1), ROOF_R * math.sin(math.radians(ROOF_PHI) * (j / n - 1)),
                           ROOF_R * math.cos(math.radians(ROOF_PHI) * (j / n - 1)))
        for b in range(n):
            for c in range(n):
                m.element([m.node(pt(2 * c + u, 2 * b + v)) for u, v in O9])
        # A diaphragm at x = 25, a clamp at x = -25.
        m.bc = ["D-PLANE %%d 1 0 0 %g N 0 0" % -ROOF_L, "D-PLANE %%d 1 0 0 %g 0 0 0" % ROOF_L]
        r = m.run(os.path.join(a.work, "panel_%d" % n), a.zuno, analysis=103, lock=a.lock, E=ROOF_E, modes=8)
        print("  %3d x %-3d  %s" % (n, n, " ".join("%.4f" % f for f in r["freq"]) if not r["status"] else
                                    "exit %d %s" % (r["status"], r.get("error"))),
              ("  " + "; ".join(r["warnings"]))[:160] if r["warnings"] else "")


# ---------------------------------------------------------------------------
# The quarter ring strip
# ---------------------------------------------------------------------------
RING_R, RING_B, RING_H, RING_E = 1.0, 0.1, 0.01, 2e11


def ring_point(i, j, n, r=RING_R):
    t = (math.pi / 2) * i / (2 * n)
    return (r * math.cos(t), RING_B * j / 2, r * math.sin(t))


def ring(a):
    EI = RING_E * RING_B * RING_H ** 3 / 12
    closed = {"z": math.pi / 4 / EI, "x": (0.75 * math.pi - 2) / EI}
    direction = {"z": (0, 0, -1), "x": (-1, 0, 0), "y": (0, 1, 0)}[a.load]
    what = "frequencies (Hz)" if a.modes else "tip deflection along the load"
    print("Quarter ring strip, %s%s %s, %s%s" % (a.kin, "" if a.kin == "LE" else " %d" % a.order, a.lock,
                                                  what, "" if a.modes else " (" + a.load + ")"))
    if not a.modes and a.load in closed:
        print("  thin-ring closed form %.6g" % closed[a.load])
    for n in a.n:
        m = Plates(a.kin, a.order, RING_H)
        m.versor = (0.0, 1.0, 0.0)
        for e in range(n):
            m.element([m.node(ring_point(2 * e + u, v, n)) for u, v in O9])
        m.bc = ["D-PLANE %d 0 0 1 0 0 0 0"]
        if not a.modes:
            for j, w in zip(range(3), (1 / 6, 4 / 6, 1 / 6)):
                m.bc.append("F-POINT %%d %.15g %.15g %.15g %g %g %g" % (ring_point(2 * n, j, n) +
                                                                        tuple(w * c for c in direction)))
            m.post = [ring_point(2 * n, 1, n)]
        r = m.run(os.path.join(a.work, "ring_%d" % n), a.zuno, analysis=103 if a.modes else 101, lock=a.lock,
                  E=RING_E, rho=7800.0)
        if r["status"]:
            print("  %3d elements: exit %d %s" % (n, r["status"], r.get("error")))
        elif a.modes:
            print("  %3d elements (%5.2f degrees apart): %s" % (n, 90 / n, " ".join("%.4f" % f for f in r["freq"])))
        else:
            p = r["points"][0]
            d = sum(p["U_" + c] * s for c, s in zip("XYZ", direction))
            rel = "  (%+.3f %%)" % (100 * (d / closed[a.load] - 1)) if a.load in closed else ""
            print("  %3d elements (%5.2f degrees apart): %.6g%s" % (n, 90 / n, d, rel))
    for n in a.ccx:
        nw, nt = 4, 2
        def pos(i, j, k):
            t = (math.pi / 2) * i / (2 * n)
            r = RING_R + RING_H / 2 - RING_H * k / (2 * nt)
            return (r * math.cos(t), RING_B * j / (2 * nw), r * math.sin(t))
        cells = [(2 * e, 2 * b, 2 * c) for e in range(n) for b in range(nw) for c in range(nt)]
        nodes, els, ids = hex20((pos, cells))
        fix = [v for key, v in ids.items() if key[0] == 0]
        mat = "*MATERIAL, NAME=M\n*ELASTIC\n%g, 0.0\n*DENSITY\n7800.\n" % RING_E
        work = os.path.join(a.work, "ring_ccx")
        if a.modes:
            f = ccx_run(work, nodes, els, "C3D20R", {"FIX": fix}, "FIX, 1, 3, 0.0\n", mat, "*FREQUENCY\n6\n", set())
            print("  C3D20R %d x %d x %d: %s" % (n, nw, nt, " ".join("%.4f" % x for x in f)))
            continue
        weights = {}
        for b in range(nw):
            for c in range(nt):
                j, k = 2 * b, 2 * c
                for p in [(j, k), (j + 2, k), (j + 2, k + 2), (j, k + 2)]:
                    weights[p] = weights.get(p, 0) - 1 / (12 * nw * nt)
                for p in [(j + 1, k), (j + 2, k + 1), (j + 1, k + 2), (j, k + 1)]:
                    weights[p] = weights.get(p, 0) + 1 / (3 * nw * nt)
        step = "*STATIC\n*CLOAD\n" + "".join("%d, %d, %.13g\n" % (ids[(2 * n, j, k)], d + 1, direction[d] * w)
                                            for (j, k), w in weights.items() for d in range(3) if direction[d])
        target = ids[(2 * n, nw, nt)]
        u = ccx_run(work, nodes, els, "C3D20R", {"FIX": fix}, "FIX, 1, 3, 0.0\n", mat, step, {target})[target]
        print("  C3D20R %d x %d x %d: %.6g" % (n, nw, nt, sum(x * s for x, s in zip(u, direction))))


# ---------------------------------------------------------------------------
# The tube and the angle
# ---------------------------------------------------------------------------
def pipe(a):
    R, L, h, E, P, nl = 0.5, 5.0, 0.02, 2e11, 1000.0, 40
    print("Cantilever tube, %s%s %s: tip deflection at (0, R, L) (beam: %.5g)" % (
        a.kin, "" if a.kin == "LE" else " %d" % a.order, a.lock,
        P * L ** 3 / (3 * E * math.pi * R ** 3 * h) + 2 * P * L / (E / 2 * 2 * math.pi * R * h)))
    for nc in a.n:
        m = Plates(a.kin, a.order, h)
        m.versor = (0.0, 0.0, 1.0)
        NC = 2 * nc
        pt = lambda i, j: (R * math.cos(2 * math.pi * i / NC), R * math.sin(2 * math.pi * i / NC), L * j / (2 * nl))
        for c in range(nl):
            for e in range(nc):
                m.element([m.node(pt(2 * e + u, 2 * c + v)) for u, v in O9])
        m.bc = ["D-PLANE %d 0 0 1 0 0 0 0"]
        w = [(1 / 6 if i % 2 == 0 else 4 / 6) for i in range(NC)]
        for i in range(NC):
            m.bc.append("F-POINT %%d %.15g %.15g %.15g %g 0 0" % (pt(i, 2 * nl) + (P * w[i] / sum(w),)))
        m.post = [(0.0, R, L)]
        r = m.run(os.path.join(a.work, "pipe_%d" % nc), a.zuno, lock=a.lock, E=E)
        print("  %3d around (%5.2f degrees apart): %s" % (nc, 360 / nc, "%.6g" % r["points"][0]["U_X"]
                                                          if not r["status"] else "exit %d" % r["status"]))
    for nc in a.ccx:
        nt, NC = 2, 2 * nc
        def pos(i, j, k):
            r, t = R - h / 2 + h * k / (2 * nt), 2 * math.pi * (i % NC) / NC
            return (r * math.cos(t), r * math.sin(t), L * j / (2 * nl))
        cells = [(2 * e, 2 * b, 2 * c) for e in range(nc) for b in range(nl) for c in range(nt)]
        # wrap the circumference: index NC is index 0
        raw_pos = pos
        nodes, els, ids = hex20((lambda i, j, k: raw_pos(i, j, k), cells))
        canon = {}
        for key, v in list(ids.items()):
            canon.setdefault((key[0] % NC, key[1], key[2]), v)
        remap = {v: canon[(key[0] % NC, key[1], key[2])] for key, v in ids.items()}
        els = [[remap[x] for x in e] for e in els]
        fix = sorted({canon[k] for k in canon if k[1] == 0})
        weights = {}
        for e in range(nc):
            for c in range(nt):
                i, k = 2 * e, 2 * c
                for p in [(i, k), (i + 2, k), (i + 2, k + 2), (i, k + 2)]:
                    q = (p[0] % NC, p[1]); weights[q] = weights.get(q, 0) - 1 / 12
                for p in [(i + 1, k), (i + 2, k + 1), (i + 1, k + 2), (i, k + 1)]:
                    q = (p[0] % NC, p[1]); weights[q] = weights.get(q, 0) + 1 / 3
        s = sum(weights.values())
        step = "*STATIC\n*CLOAD\n" + "".join("%d, 1, %.13g\n" % (canon[(i, 2 * nl, k)], P * w / s)
                                            for (i, k), w in weights.items())
        target = canon[(NC // 4, 2 * nl, nt)]
        u = ccx_run(os.path.join(a.work, "pipe_ccx"), nodes, els, "C3D20R", {"FIX": fix}, "FIX, 1, 3, 0.0\n",
                    "*MATERIAL, NAME=M\n*ELASTIC\n%g, 0.0\n" % E, step, {target})[target]
        print("  C3D20R %d x %d x %d: %.6g" % (nc, nl, nt, u[0]))


def angle(a):
    leg, h, L, E = 0.1, 0.004, 1.0, 2e11
    print("Equal-leg angle (a fold of 90 degrees), %s%s %s, nu = %g: tip displacement of the corner (u_y, u_z)" %
          (a.kin, "" if a.kin == "LE" else " %d" % a.order, a.lock, a.nu))
    for n in a.n:
        nx, nw = 5 * n, n
        m = Plates(a.kin, a.order, h)
        X, W = (lambda i: L * i / (2 * nx)), (lambda j: leg * j / (2 * nw))
        for e in range(nx):
            for f in range(nw):
                m.element([m.node((X(2 * e + u), W(2 * f + v), 0.0)) for u, v in O9])
                m.element([m.node((X(2 * e + u), 0.0, leg - W(2 * f + v))) for u, v in O9])
        m.bc = ["D-PLANE %d 1 0 0 0 0 0 0", "F-POINT %%d %g 0 0 0 0 -1" % L]
        m.post = [(L, 0.0, 0.0)]
        r = m.run(os.path.join(a.work, "angle_%d" % n), a.zuno, lock=a.lock, E=E, nu=a.nu)
        p = r["points"][0] if not r["status"] else None
        print("  %3d x %d per leg: %s" % (nx, nw, "%.5g %.5g" % (p["U_Y"], p["U_Z"]) if p else "exit %d" % r["status"]))
    for n in a.ccx:
        nx, nw, nt = 5 * n, n, 2
        ys = [-h / 2 + h * k / (2 * nt) for k in range(2 * nt + 1)] + [h / 2 + (leg - h / 2) * k / (2 * nw)
                                                                        for k in range(1, 2 * nw + 1)]
        pos = lambda i, j, k: (L * i / (2 * nx), ys[j], ys[k])
        cells = [(2 * e, 2 * cy, 2 * cz) for e in range(nx) for cy in range(nt + nw) for cz in range(nt + nw)
                 if cy < nt or cz < nt]
        nodes, els, ids = hex20((pos, cells))
        fix = [v for key, v in ids.items() if key[0] == 0]
        target = ids[(2 * nx, nt, nt)]
        u = ccx_run(os.path.join(a.work, "angle_ccx"), nodes, els, "C3D20R", {"FIX": fix}, "FIX, 1, 3, 0.0\n",
                    "*MATERIAL, NAME=M\n*ELASTIC\n%g, %g\n" % (E, a.nu), "*STATIC\n*CLOAD\n%d, 3, -1.0\n" % target,
                    {target})[target]
        print("  C3D20R %d x %d x %d per leg: %.5g %.5g" % (nx, nw, nt, u[1], u[2]))


# ---------------------------------------------------------------------------
# NAFEMS LE1
# ---------------------------------------------------------------------------
LE1_T, LE1_E, LE1_NU, LE1_P = 0.1, 210e9, 0.3, 10e6


def le1_point(i, j, n):
    """Straight lines from the inner ellipse (2 cos t, sin t) to the outer one
    (3.25 cos t, 2.75 sin t) at equal parameter t; i along t, j outward."""
    t = (math.pi / 2) * i / (2 * n)
    s = j / (2 * n)
    return ((1 - s) * 2.0 * math.cos(t) + s * 3.25 * math.cos(t), (1 - s) * math.sin(t) + s * 2.75 * math.sin(t), 0.0)


def le1_edge_loads(n):
    """Consistent nodal forces of the outward pressure on the outer edge (total
    per unit thickness), by 6-point Gauss on each quadratic edge."""
    g = [(-0.9324695142, 0.1713244924), (-0.6612093865, 0.3607615730), (-0.2386191861, 0.4679139346),
         (0.2386191861, 0.4679139346), (0.6612093865, 0.3607615730), (0.9324695142, 0.1713244924)]
    f = {}
    for e in range(n):
        pts = [le1_point(2 * e + k, 2 * n, n) for k in range(3)]
        for xi, w in g:
            N = [xi * (xi - 1) / 2, 1 - xi * xi, xi * (xi + 1) / 2]
            dN = [xi - 0.5, -2 * xi, xi + 0.5]
            tx = sum(d * p[0] for d, p in zip(dN, pts))
            ty = sum(d * p[1] for d, p in zip(dN, pts))
            # outward normal times the length element: (ty, -tx) for t running counter-clockwise
            for k in range(3):
                key = 2 * e + k
                fx, fy = f.get(key, (0.0, 0.0))
                f[key] = (fx + w * N[k] * LE1_P * ty, fy - w * N[k] * LE1_P * tx)
    return f


def le1(a):
    n = a.n[0]
    loads = le1_edge_loads(n)
    print("NAFEMS LE1, %d x %d nine-node plates: u_x and sigma_yy at D = (2, 0)" % (n, n))
    cases = [("TE", -1), ("TE", 0), ("TE", 1), ("TE", 2), ("TE", 3), ("LE", "B2"), ("LE", "B3")]
    for kin, o in cases:
        m = Plates(kin, o if kin == "TE" else 0, LE1_T, thick=o if kin == "LE" else "B2")
        for b in range(n):
            for c in range(n):
                m.element([m.node(le1_point(2 * c + u, 2 * b + v, n)) for u, v in O9])
        # Symmetry, and the out-of-plane motion held at three corners away from D.
        m.bc = ["D-PLANE %d 0 1 0 0 N 0 N", "D-PLANE %d 1 0 0 0 0 N N"]
        zs_held = [(0.0, 1.0), (0.0, 2.75), (3.25, 0.0)]
        for x, y in zs_held:
            for z in ([-LE1_T / 2, LE1_T / 2] if (kin, o) == ("LE", "B2") else [0.0]):
                m.bc.append("D-POINT %%d %.15g %.15g %.15g N N 0" % (x, y, z))
        # The traction through the thickness: at three thickness points, 1/6, 4/6, 1/6 (B2: the two faces).
        zs = [(-LE1_T / 2, 0.5), (LE1_T / 2, 0.5)] if (kin, o) == ("LE", "B2") else \
             [(-LE1_T / 2, 1 / 6), (0.0, 4 / 6), (LE1_T / 2, 1 / 6)]
        for i, (fx, fy) in sorted(loads.items()):
            x, y, _ = le1_point(i, 2 * n, n)
            for z, w in zs:
                m.bc.append("F-POINT %%d %.15g %.15g %.15g %.15g %.15g 0" % (x, y, z, w * fx * LE1_T, w * fy * LE1_T))
        m.post = [(2.0, 0.0, 0.0)]
        r = m.run(os.path.join(a.work, "le1"), a.zuno, lock="NONE", E=LE1_E, nu=LE1_NU)
        p = r["points"][0]
        print("  %s %-3s  u_x = %.5e   sigma_yy = %.4g MPa" % (kin, o, p["U_X"], p["SIG_YY(GLB)"] / 1e6))
    if a.ccx:
        for etype in ("CPS8", "CPE8"):
            ids, nodes = {}, []
            def nid(i, j):
                if (i, j) not in ids:
                    ids[(i, j)] = len(nodes) + 1
                    nodes.append(le1_point(i, j, n))
                return ids[(i, j)]
            els = []
            for b in range(n):
                for c in range(n):
                    i, j = 2 * c, 2 * b
                    # counter-clockwise in the x-y plane: outward first, then along t
                    corners = [(i, j), (i, j + 2), (i + 2, j + 2), (i + 2, j)]
                    mids = [(i, j + 1), (i + 1, j + 2), (i + 2, j + 1), (i + 1, j)]
                    els.append([nid(*p) for p in corners + mids])
            sym_y = [v for (i, j), v in ids.items() if i == 0]
            sym_x = [v for (i, j), v in ids.items() if i == 2 * n]
            step = "*STATIC\n*CLOAD\n" + "".join("%d, 1, %.13g\n%d, 2, %.13g\n" % (ids[(i, 2 * n)], fx * LE1_T,
                                                                                   ids[(i, 2 * n)], fy * LE1_T)
                                                for i, (fx, fy) in loads.items())
            target = ids[(0, 0)]
            u = ccx_run(os.path.join(a.work, "le1_ccx"), nodes, els, etype, {"SY": sym_y, "SX": sym_x},
                        "SY, 2, 2, 0.0\nSX, 1, 1, 0.0\n", "*MATERIAL, NAME=M\n*ELASTIC\n%g, %g\n" % (LE1_E, LE1_NU),
                        step, {target}, thickness=LE1_T)[target]
            print("  %s  u_x = %.5e" % (etype, u[0]))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("model", choices=["roof", "pinch", "panel", "ring", "pipe", "angle", "le1"])
    p.add_argument("--n", type=int, nargs="+", default=[4, 8, 16, 32])
    p.add_argument("--kin", default="TE", choices=["TE", "LE"])
    p.add_argument("--order", type=int, default=2)
    p.add_argument("--lock", default="MITC")
    p.add_argument("--load", default="z", choices=["x", "y", "z"])
    p.add_argument("--nu", type=float, default=0.0)
    p.add_argument("--modes", action="store_true")
    p.add_argument("--ccx", type=int, nargs="*", default=[])
    p.add_argument("--zuno", default=os.path.join(HERE, "..", "build", "release", "zuno"))
    p.add_argument("--work", default="/tmp/zuno_curved")
    a = p.parse_args()
    a.zuno = os.path.abspath(a.zuno)
    if a.ccx and shutil.which("ccx") is None:
        sys.exit("curved_plates: ccx not found (apt-get install calculix-ccx)")
    {"roof": roof, "pinch": pinch, "panel": panel, "ring": ring, "pipe": pipe, "angle": angle, "le1": le1}[a.model](a)


if __name__ == "__main__":
    main()
