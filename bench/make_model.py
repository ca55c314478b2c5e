#!/usr/bin/env python3
"""Write a complete zuno working folder for a benchmark cantilever.

Two models:

  h8    a block of H8 solids, nx x ny x nz elements over lx x ly x lz,
        clamped on the face x = 0 (D-PLANE), point load at the node in the
        middle of the face x = lx (F-POINT, -z).  Default 40 x 40 x 40
        elements: 41^3 nodes, 206,763 unknowns.
  beam  a B4 beam along y with Taylor expansion of order 4 over a one-element
        Q4 section mesh, clamped at y = 0, point load at the tip (-z).
        Default 370 elements: 1111 nodes x 45 = 49,995 unknowns.
  le    a B4 beam along y with Lagrange (LE) kinematics over a section of
        sx x sz Q9 cells of side x height, clamped at y = 0 (D-PLANE), point
        load at the tip's section centre (-z).  Default 6 elements, 4 x 6
        cells over 0.04 x 0.06, length 3.2: 19 nodes x 117 section nodes x 3
        = 6,669 unknowns.  sx and sz must be even (the load point is a
        section node).

The working folder gets PATH_input.dat, REPORT, STATIC, DYNAMIC, WORK and the
input folder with ANALYSIS.dat and the nine model files.  POSTPROCESSING.dat
asks for nothing, so a run is assembly and solve only; --probe asks for one
result point at the loaded tip (no result mesh) to read the tip deflection.

Usage:
  make_model.py h8   OUTDIR [--nx 40 --ny 40 --nz 40 --lx 1 --ly 1 --lz 1]
  make_model.py beam OUTDIR [--ne 370 --order 4 --length 1.0 --side 0.1]
  make_model.py le   OUTDIR [--ne 6 --sx 4 --sz 6 --length 3.2 --width 0.04 --height 0.06]
common options: --analysis 101|103 --modes 10 --probe --load 1000 --E 7.5e10 --nu 0.33
                --rho 2700
Prints "N_DOF_EXPECTED n", "CLOSED_FORM w" (the Euler-Bernoulli tip
deflection plus the shear term, in -z), "CLOSED_F1 f" (the first
Euler-Bernoulli bending frequency, Hz) and "SLENDERNESS L/h": the beam
formulas mean something only for a slender model (say L/h >= 5).
"""

import argparse
import math
import os
import sys


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines))
        f.write("\n")


def common_files(inp, args, n_versors, probe):
    write(os.path.join(inp, "ANALYSIS.dat"), [
        str(args.analysis), "SOLVER", "1", "MODES", str(args.modes),
        "LOCKING 1D 2D 3D", "NONE", "NONE", "NONE"])
    write(os.path.join(inp, "MATERIAL.dat"), [
        "1 1", "CARD ID E NU RHO",
        "ISO-M 1 %.6E %.6f %.6f" % (args.E, args.nu, args.rho)])
    write(os.path.join(inp, "LAMINATION.dat"), ["1", "TYPE ID MATERIAL", "LAM0 1 1"])
    write(os.path.join(inp, "BC_CED.dat"), ["0", "KEYWORD LABEL X Y Z K11 ... K33"])
    if probe is None:
        write(os.path.join(inp, "POSTPROCESSING.dat"), ["0", "KEYWORD VALUES"])
    else:
        write(os.path.join(inp, "POSTPROCESSING.dat"),
              ["1", "KEYWORD VALUES", "PNT 1 %.12g %.12g %.12g" % probe])
    if n_versors == 0:
        write(os.path.join(inp, "VERSORS.dat"), ["0", "KEYWORD ID X Y Z"])
    else:
        write(os.path.join(inp, "VERSORS.dat"),
              ["1", "KEYWORD ID X Y Z", "VERSOR 1 0.0 0.0 1.0"])


def closed_form(args, L, b, h):
    """Cantilever of rectangle b x h (bending about the b side): tip deflection
    P L^3 / 3EI + P L / (k G A), and the first Euler-Bernoulli bending
    frequency (1.8751^2 / 2 pi L^2) sqrt(EI / rho A) in Hz."""
    E, nu, P = args.E, args.nu, args.load
    I = b * h ** 3 / 12.0
    A = b * h
    G = E / (2.0 * (1.0 + nu))
    kappa = 10.0 * (1.0 + nu) / (12.0 + 11.0 * nu)
    w = P * L ** 3 / (3.0 * E * I) + P * L / (kappa * G * A)
    f1 = 1.87510407 ** 2 / (2.0 * math.pi * L ** 2) * math.sqrt(E * I / (args.rho * A))
    return w, f1, L / max(b, h)


def make_h8(inp, args):
    nx, ny, nz = args.nx, args.ny, args.nz
    if min(nx, ny, nz) < 1 or ny % 2 or nz % 2:
        sys.exit("make_model: nx, ny, nz >= 1 and ny, nz even (the load node is the face centre)")
    lx, ly, lz = args.lx, args.ly, args.lz

    def nid(i, j, k):
        return 1 + i + (nx + 1) * (j + (ny + 1) * k)

    n_nodes = (nx + 1) * (ny + 1) * (nz + 1)
    with open(os.path.join(inp, "NODES.dat"), "w") as f:
        f.write("%d\nID X Y Z KIN ORDER\n" % n_nodes)
        for k in range(nz + 1):
            z = lz * k / nz
            for j in range(ny + 1):
                y = ly * j / ny
                for i in range(nx + 1):
                    f.write("%d %.10g %.10g %.10g LE 0\n" % (nid(i, j, k), lx * i / nx, y, z))
    with open(os.path.join(inp, "CONNECTIVITY.dat"), "w") as f:
        f.write("%d\nTYPE LABEL NODES EXPANSION\n" % (nx * ny * nz))
        e = 0
        for k in range(nz):
            for j in range(ny):
                for i in range(nx):
                    e += 1
                    n = (nid(i, j, k), nid(i + 1, j, k), nid(i + 1, j + 1, k), nid(i, j + 1, k),
                         nid(i, j, k + 1), nid(i + 1, j, k + 1), nid(i + 1, j + 1, k + 1),
                         nid(i, j + 1, k + 1))
                    f.write("H8 %d %d %d %d %d %d %d %d %d 1\n" % ((e,) + n))
    write(os.path.join(inp, "EXP_MESH_01.dat"), ["1", "POINT NODE: ID X Y Z", "1 0.0 0.0 0.0"])
    write(os.path.join(inp, "EXP_CONN_01.dat"), ["1", "POINT ELEMENT: TAG ID LAMINATION NODE",
                                                 "S1 1 1 1"])
    write(os.path.join(inp, "BC.dat"), [
        "2", "KEYWORD LABEL VALUES",
        "D-PLANE 1  1.0 0.0 0.0 0.0   0 0 0",
        "F-POINT 2  %.10g %.10g %.10g   0.0 0.0 %.10g" % (lx, ly / 2, lz / 2, -args.load)])
    common_files(inp, args, 0, (lx, ly / 2, lz / 2) if args.probe else None)
    return 3 * n_nodes, closed_form(args, lx, ly, lz)


def make_beam(inp, args):
    ne, order = args.ne, args.order
    if ne < 1 or order < 0:
        sys.exit("make_model: --ne >= 1 and --order >= 0")
    n_nodes = 3 * ne + 1
    L, a = args.length, args.side
    with open(os.path.join(inp, "NODES.dat"), "w") as f:
        f.write("%d\nID X Y Z KIN ORDER\n" % n_nodes)
        for n in range(n_nodes):
            f.write("%d 0.0 %.12g 0.0 TE %d\n" % (n + 1, L * n / (n_nodes - 1), order))
    with open(os.path.join(inp, "CONNECTIVITY.dat"), "w") as f:
        f.write("%d\nTYPE LABEL NODES VERSOR EXPANSION\n" % ne)
        for e in range(ne):
            n0 = 3 * e + 1
            f.write("B4 %d %d %d %d %d 1 1\n" % (e + 1, n0, n0 + 1, n0 + 2, n0 + 3))
    h = a / 2
    write(os.path.join(inp, "EXP_MESH_01.dat"), [
        "4", "SECTION NODES: ID X Y Z",
        "1 %.10g 0.0 %.10g" % (-h, -h), "2 %.10g 0.0 %.10g" % (h, -h),
        "3 %.10g 0.0 %.10g" % (h, h), "4 %.10g 0.0 %.10g" % (-h, h)])
    write(os.path.join(inp, "EXP_CONN_01.dat"), [
        "1", "SECTION ELEMENTS: TAG ID LAMINATION NODES", "Q4 1 1 1 2 3 4"])
    write(os.path.join(inp, "BC.dat"), [
        "2", "KEYWORD LABEL VALUES",
        "D-PLANE 1  0.0 1.0 0.0 0.0   0 0 0",
        "F-POINT 2  0.0 %.12g 0.0   0.0 0.0 %.10g" % (L, -args.load)])
    common_files(inp, args, 1, (0.0, L, 0.0) if args.probe else None)
    n_terms = (order + 1) * (order + 2) // 2
    return 3 * n_terms * n_nodes, closed_form(args, L, a, a)


def le_section(sx, sz, width, height):
    """Section nodes (x, z) and Q9 cells (the boundary counter-clockwise from a
    corner, then the centre) of a width x height rectangle centred on the axis."""
    def sid(i, j):
        return 1 + i + (2 * sx + 1) * j

    nodes = [(width * (i / (2.0 * sx) - 0.5), height * (j / (2.0 * sz) - 0.5))
             for j in range(2 * sz + 1) for i in range(2 * sx + 1)]
    cells = []
    for ej in range(sz):
        for ei in range(sx):
            i, j = 2 * ei, 2 * ej
            at = ((i, j), (i + 1, j), (i + 2, j), (i + 2, j + 1), (i + 2, j + 2), (i + 1, j + 2), (i, j + 2),
                  (i, j + 1), (i + 1, j + 1))
            cells.append(tuple(sid(a, b) for a, b in at))
    return nodes, cells


def make_le(inp, args):
    ne, sx, sz = args.ne, args.sx, args.sz
    if ne < 1 or sx < 2 or sz < 2 or sx % 2 or sz % 2:
        sys.exit("make_model: --ne >= 1 and --sx, --sz even and >= 2 (the load point is a section node)")
    n_nodes = 3 * ne + 1
    L = args.length
    with open(os.path.join(inp, "NODES.dat"), "w") as f:
        f.write("%d\nID X Y Z KIN ORDER\n" % n_nodes)
        for n in range(n_nodes):
            f.write("%d 0.0 %.12g 0.0 LE 0\n" % (n + 1, L * n / (n_nodes - 1)))
    with open(os.path.join(inp, "CONNECTIVITY.dat"), "w") as f:
        f.write("%d\nTYPE LABEL NODES VERSOR EXPANSION\n" % ne)
        for e in range(ne):
            n0 = 3 * e + 1
            f.write("B4 %d %d %d %d %d 1 1\n" % (e + 1, n0, n0 + 1, n0 + 2, n0 + 3))
    nodes, cells = le_section(sx, sz, args.width, args.height)
    with open(os.path.join(inp, "EXP_MESH_01.dat"), "w") as f:
        f.write("%d\nSECTION NODES: ID X Y Z\n" % len(nodes))
        for k, (x, z) in enumerate(nodes):
            f.write("%d %.12g 0.0 %.12g\n" % (k + 1, x, z))
    with open(os.path.join(inp, "EXP_CONN_01.dat"), "w") as f:
        f.write("%d\nSECTION ELEMENTS: TAG ID LAMINATION NODES\n" % len(cells))
        for k, c in enumerate(cells):
            f.write("Q9 %d 1 %s\n" % (k + 1, " ".join(str(x) for x in c)))
    write(os.path.join(inp, "BC.dat"), [
        "2", "KEYWORD LABEL VALUES",
        "D-PLANE 1  0.0 1.0 0.0 0.0   0 0 0",
        "F-POINT 2  0.0 %.12g 0.0   0.0 0.0 %.10g" % (L, -args.load)])
    common_files(inp, args, 1, (0.0, L, 0.0) if args.probe else None)
    return 3 * len(nodes) * n_nodes, closed_form(args, L, args.width, args.height)


def main():
    p = argparse.ArgumentParser(description="zuno benchmark model generator")
    p.add_argument("model", choices=["h8", "beam", "le"])
    p.add_argument("outdir")
    p.add_argument("--analysis", type=int, default=101)
    p.add_argument("--modes", type=int, default=10)
    p.add_argument("--probe", action="store_true",
                   help="ask for one result point at the loaded tip (STATIC/POST_POINT.dat)")
    p.add_argument("--load", type=float, default=1000.0)
    p.add_argument("--E", type=float, default=7.5e10)
    p.add_argument("--nu", type=float, default=0.33)
    p.add_argument("--rho", type=float, default=2700.0)
    p.add_argument("--nx", type=int, default=40)
    p.add_argument("--ny", type=int, default=40)
    p.add_argument("--nz", type=int, default=40)
    p.add_argument("--lx", type=float, default=1.0)
    p.add_argument("--ly", type=float, default=1.0)
    p.add_argument("--lz", type=float, default=1.0)
    p.add_argument("--ne", type=int, default=None, help="beam elements (beam: 370, le: 6)")
    p.add_argument("--order", type=int, default=4)
    p.add_argument("--length", type=float, default=None, help="beam length (beam: 1.0, le: 3.2)")
    p.add_argument("--side", type=float, default=0.1)
    p.add_argument("--sx", type=int, default=4, help="le: section cells across the width (x)")
    p.add_argument("--sz", type=int, default=6, help="le: section cells across the height (z)")
    p.add_argument("--width", type=float, default=0.04)
    p.add_argument("--height", type=float, default=0.06)
    args = p.parse_args()

    if args.ne is None:
        args.ne = 6 if args.model == "le" else 370
    if args.length is None:
        args.length = 3.2 if args.model == "le" else 1.0
    out = args.outdir
    inp = os.path.join(out, "input")
    for d in ("REPORT", "STATIC", "DYNAMIC", "WORK", "input"):
        os.makedirs(os.path.join(out, d), exist_ok=True)
    write(os.path.join(out, "PATH_input.dat"), ["input"])
    if args.model == "h8":
        ndof, (w, f1, slender) = make_h8(inp, args)
    elif args.model == "beam":
        ndof, (w, f1, slender) = make_beam(inp, args)
    else:
        ndof, (w, f1, slender) = make_le(inp, args)
    print("N_DOF_EXPECTED %d" % ndof)
    print("CLOSED_FORM %.6E" % w)
    print("CLOSED_F1 %.6E" % f1)
    print("SLENDERNESS %.4g" % slender)


if __name__ == "__main__":
    main()
