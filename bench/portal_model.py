#!/usr/bin/env python3
"""Write a zuno working folder for a portal frame of LE beams, or for the
straight member of the same length, section and element count.

  portal    two columns of height H (along z) clamped at their feet on the
            plane z = 0, and a beam of span L between their tops (along x):
            three members of `per_member` B4 elements each, joined at the two
            corners by the beam joints.  Loads: 2000 N along x at the first
            corner, 500 N along y and -1000 N along z at the second.
  straight  one member along y of length 2 H + L and 3 x `per_member` B4
            elements, clamped at y = 0, loaded at its tip by the same forces.

Every node is an LE node over a rectangular section 0.04 x 0.06 (x' by z')
of nx x nz nine-node elements (nx and nz even, so that a section node lies on
the axis for the point loads).  The working folder gets PATH_input.dat,
REPORT, STATIC, DYNAMIC, WORK and the input folder.

Usage:
  portal_model.py portal|straight OUTDIR [--nx 4 --nz 6 --per-member 2
                  --analysis 101|103 --modes 6 --probe]
Prints "N_DOF_EXPECTED n" (three unknowns a section node of every beam node).
"""

import argparse
import math
import os

WIDTH, HEIGHT = 0.04, 0.06
H, L = 1.0, 1.2


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines))
        f.write("\n")


def num(v):
    return "%.17g" % v


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def versor_for(d, t):
    """The VERSORS.dat vector that gives a member along d the section axis
    z' = t (the program builds its frame by turning y onto d)."""
    y = [0.0, 1.0, 0.0]
    axis = cross(y, d)
    s = math.sqrt(dot(axis, axis))
    c = dot(y, d)
    axis = [0.0, 0.0, 1.0] if s < 1e-13 else [x / s for x in axis]

    def turn_by(v, sign):
        cs, sn = c, sign * (0.0 if s < 1e-13 else s)
        ax = cross(axis, v)
        k = dot(axis, v) * (1 - cs)
        return [v[i] * cs + ax[i] * sn + axis[i] * k for i in range(3)]

    w = turn_by(t, -1.0)
    w[0] = -w[0]
    return turn_by(w, 1.0)


def section(nx, nz):
    nodes, index, elements = [], {}, []

    def node_at(i, j):
        if (i, j) not in index:
            nodes.append((-WIDTH / 2 + WIDTH * i / (2.0 * nx), -HEIGHT / 2 + HEIGHT * j / (2.0 * nz)))
            index[(i, j)] = len(nodes)
        return index[(i, j)]

    for ej in range(nz):
        for ei in range(nx):
            i, j = 2 * ei, 2 * ej
            at = [(i, j), (i + 1, j), (i + 2, j), (i + 2, j + 1), (i + 2, j + 2), (i + 1, j + 2), (i, j + 2),
                  (i, j + 1), (i + 1, j + 1)]
            elements.append([node_at(a, b) for a, b in at])
    return nodes, elements


def main():
    p = argparse.ArgumentParser(description="portal frame of LE beams, or its straight member")
    p.add_argument("model", choices=["portal", "straight"])
    p.add_argument("outdir")
    p.add_argument("--nx", type=int, default=4)
    p.add_argument("--nz", type=int, default=6)
    p.add_argument("--per-member", type=int, default=2)
    p.add_argument("--analysis", type=int, default=101)
    p.add_argument("--modes", type=int, default=6)
    p.add_argument("--probe", action="store_true", help="probe points at the loaded points")
    a = p.parse_args()
    if a.nx % 2 or a.nz % 2:
        p.error("--nx and --nz must be even")

    if a.model == "portal":
        points = [(0.0, 0.0, 0.0), (0.0, 0.0, H), (L, 0.0, H), (L, 0.0, 0.0)]
        members = [(0, 1, (1.0, 0.0, 0.0)), (1, 2, (0.0, 0.0, 1.0)), (3, 2, (0.0, 1.0, 0.0))]
        clamps = ["D-PLANE 1 0 0 1 0   0 0 0"]
        loads = [(points[1], (2000.0, 0.0, 0.0)), (points[2], (0.0, 500.0, -1000.0))]
        per = a.per_member
    else:
        points = [(0.0, 0.0, 0.0), (0.0, 2 * H + L, 0.0)]
        members = [(0, 1, (0.0, 0.0, 1.0))]
        clamps = ["D-PLANE 1 0 1 0 0   0 0 0"]
        loads = [(points[1], (2000.0, 500.0, -1000.0))]
        per = 3 * a.per_member

    nodes, elements, versors = [], [], []

    def node_at(q):
        for k, n in enumerate(nodes):
            if math.dist(n, q) < 1e-9:
                return k + 1
        nodes.append(q)
        return len(nodes)

    for ia, ib, t in members:
        pa, pb = points[ia], points[ib]
        d = [pb[i] - pa[i] for i in range(3)]
        length = math.sqrt(dot(d, d))
        versors.append(versor_for([x / length for x in d], list(t)))
        prev = node_at(pa)
        for e in range(per):
            el = [prev]
            for k in range(1, 4):
                s = (3.0 * e + k) / (3.0 * per)
                q = tuple(pa[i] + s * d[i] for i in range(3))
                if k == 3 and e == per - 1:
                    el.append(node_at(q))
                else:
                    nodes.append(q)
                    el.append(len(nodes))
            prev = el[3]
            elements.append((el, len(versors)))

    snodes, selems = section(a.nx, a.nz)
    os.makedirs(a.outdir, exist_ok=True)
    for sub in ("REPORT", "STATIC", "DYNAMIC", "WORK", "input"):
        os.makedirs(os.path.join(a.outdir, sub), exist_ok=True)
    write(os.path.join(a.outdir, "PATH_input.dat"), ["input"])
    inp = os.path.join(a.outdir, "input")
    write(os.path.join(inp, "ANALYSIS.dat"), [
        str(a.analysis), "SOLVER", "1", "MODES", str(a.modes), "LOCKING 1D 2D 3D", "REDI", "NONE", "NONE"])
    write(os.path.join(inp, "MATERIAL.dat"), ["1 1", "CARD ID E NU RHO", "ISO-M 1 2.0E11 0.3 7800.0"])
    write(os.path.join(inp, "LAMINATION.dat"), ["1", "TYPE ID MATERIAL", "LAM0 1 1"])
    write(os.path.join(inp, "BC_CED.dat"), ["0", "KEYWORD LABEL X Y Z K11 ... K33"])
    write(os.path.join(inp, "NODES.dat"), [str(len(nodes)), "ID X Y Z KIN ORDER"] +
          ["%d %s %s %s LE 0" % (k + 1, num(n[0]), num(n[1]), num(n[2])) for k, n in enumerate(nodes)])
    write(os.path.join(inp, "CONNECTIVITY.dat"), [str(len(elements)), "TYPE LABEL NODES VERSOR EXPANSION"] +
          ["B4 %d %d %d %d %d %d 1" % (k + 1, *el, v) for k, (el, v) in enumerate(elements)])
    write(os.path.join(inp, "VERSORS.dat"), [str(len(versors)), "KEYWORD ID X Y Z"] +
          ["VERSOR %d %s %s %s" % (k + 1, *map(num, v)) for k, v in enumerate(versors)])
    write(os.path.join(inp, "EXP_MESH_01.dat"), [str(len(snodes)), "SECTION NODES: ID X Y Z"] +
          ["%d %s 0 %s" % (k + 1, num(x), num(z)) for k, (x, z) in enumerate(snodes)])
    write(os.path.join(inp, "EXP_CONN_01.dat"), [str(len(selems)), "SECTION ELEMENTS: TAG ID LAMINATION NODES"] +
          ["Q9 %d 1 %s" % (k + 1, " ".join(map(str, e))) for k, e in enumerate(selems)])
    bc = [c.replace("D-PLANE 1", "D-PLANE %d" % (k + 1)) for k, c in enumerate(clamps)]
    for q, f in loads:
        bc.append("F-POINT %d %s %s %s   %s %s %s" % (len(bc) + 1, *map(num, q), *map(num, f)))
    write(os.path.join(inp, "BC.dat"), [str(len(bc)), "KEYWORD LABEL VALUES"] + bc)
    post = ["PNT %d %s %s %s" % (k + 1, *map(num, q)) for k, (q, _) in enumerate(loads)] if a.probe else []
    write(os.path.join(inp, "POSTPROCESSING.dat"), [str(len(post)), "KEYWORD VALUES"] + post)
    print("N_DOF_EXPECTED %d" % (3 * len(snodes) * len(nodes)))


if __name__ == "__main__":
    main()
