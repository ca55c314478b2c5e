#!/usr/bin/env python3
"""Writes the expected result mesh files of the writer tests (tests/cases/post).

An implementation of the Gmsh and VTK result files independent of the C++
writers: it builds the same two-cell post meshes as tests/post/post_fixture.hpp
(the same values from the same expressions) and writes them line by line from
the file layout. Run it from anywhere: python3 make_post_golden.py
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "cases", "post")


# --- fixed-width fields --------------------------------------------------------

def I(v, w):
    s = "%d" % v
    return "*" * w if len(s) > w else s.rjust(w)


def F(v, w, d):
    s = "%.*f" % (d, v)
    return "*" * w if len(s) > w else s.rjust(w)


def E(v, w, d):
    if v == 0.0:
        s = "0." + "0" * d + "E+00"
    else:
        m, e = ("%.*e" % (d - 1, abs(v))).split("e")
        digits = m.replace(".", "")
        exp = int(e) + 1
        s = "0." + digits + ("E%+03d" % exp if abs(exp) <= 99 else "%+04d" % exp)
        if v < 0:
            s = "-" + s
    return "*" * w if len(s) > w else s.rjust(w)


def list_int(v):
    return " " + ("%d" % v).rjust(11)


# --- the fixture ---------------------------------------------------------------
# Three elements: element 1 one section without sub-elements, element 2 two
# sections of one sub-element each, element 3 no sections. Cell m (m = 1, 2) is
# the sub-element of section m of element 2.

def place(k, nodes):
    """(a, b, c) of node k: k = 1 + 9a + 3b + c or 1 + 4a + 2b + c."""
    p = 3 if nodes == 27 else 2
    r = k - 1
    return r // (p * p), (r // p) % p, r % p


def node_fields(m, k, nodes):
    """Field slots 1..60 (index 0 unused) of node k of cell m."""
    f = [0.0] * 61
    p = 3 if nodes == 27 else 2
    a, b, c = place(k, nodes)
    n = float(nodes * (m - 1) + k)
    f[1] = -1.0 + 2.0 * a / (p - 1)
    f[2] = -1.0 + 2.0 * b / (p - 1)
    f[3] = -1.0 + 2.0 * c / (p - 1)
    f[4] = float(m - 1) + float(a) / float(p - 1)
    f[5] = -1.0 + 2.0 * float(b) / float(p - 1)
    f[6] = 2.0 + 0.25 * float(c) / float(p - 1)
    f[7] = 0.001 * n
    f[8] = -0.5 * n / float(nodes)
    f[9] = 1.0e-7 * n
    for s in range(10, 16):
        f[s] = 1.0e-4 * float(s - 9) + 1.0e-6 * n
    if n == 1.0:
        f[16] = 100.0  # uniaxial
    elif n == 2.0:
        f[21] = 10.0  # pure shear
    elif n == 3.0:
        f[16] = f[17] = f[18] = 50.0  # hydrostatic
    else:
        f[16] = 1.5 * n
        f[17] = -0.25 * n
        f[18] = 3.0
        f[19] = 0.1 * n
        f[20] = -2.0
        f[21] = 0.75 * n
    f[30] = n
    f[31] = 20.0 + n if m == 2 else 0.0
    f[51] = -0.5 * n * 1.0e-3
    f[57] = 0.0
    f[58] = 2.0 if m == 1 else 3.0
    f[59] = 1.0 if m == 1 else 2.9999999
    f[60] = 3.0
    return f


def von_mises(f):
    xx, yy, zz, xz, yz, xy = f[16:22]
    s = (xx - yy) * (xx - yy) + (yy - zz) * (yy - zz)
    s = s + (zz - xx) * (zz - xx)
    t = xz * xz + yz * yz
    t = t + xy * xy
    t = t * 6.0
    return math.sqrt((s + t) * 0.5)


def mesh(cells, nodes):
    """Nodes in walk order: list of (cell, k, fields)."""
    return [(m, k, node_fields(m, k, nodes)) for m in range(1, cells + 1) for k in range(1, nodes + 1)]


GMSH27 = [1, 7, 9, 3, 19, 25, 27, 21, 4, 2, 10, 8, 16, 6, 18, 12, 22, 20, 26, 24, 5, 13, 11, 17, 15, 23, 14]
GMSH8 = [1, 5, 7, 3, 2, 6, 8, 4]
VTK20 = [1, 19, 25, 7, 3, 21, 27, 9, 10, 22, 16, 4, 12, 24, 18, 6, 2, 20, 26, 8]
VTK8 = [1, 5, 7, 3, 2, 6, 8, 4]

GMSH_VIEWS = [
    ('"Displacements"', "vec", 7),
    ('"Sigma XX"', "f", 16), ('"Sigma YY"', "f", 17), ('"Sigma ZZ"', "f", 18),
    ('"Sigma XZ"', "f", 19), ('"Sigma YZ"', "f", 20), ('"Sigma XY"', "f", 21),
    ('"Von Mises"', "vm", 0),
    ('"Epsilon XX"', "f", 10), ('"Epsilon YY"', "f", 11), ('"Epsilon ZZ"', "f", 12),
    ('"Epsilon XZ"', "f", 13), ('"Epsilon YZ"', "f", 14), ('"Epsilon YX"', "f", 15),
    ('"Temperature [C]"', "f", 31), ('"Voltage [V]"', "f", 41), (' " Hygro"', "f", 51),
    ('"Material ID"', "id", 58), ('"Lamination ID"', "id", 59),
    ('"Elem. Dimension"', "id", 60), ('"DOF set"', "id", 57),
]

VTK_COMMON = [
    ("Sigma_XX", 16), ("Sigma_YY", 17), ("Sigma_ZZ", 18), ("Sigma_XZ", 19), ("Sigma_YZ", 20),
    ("Sigma_XY", 21), ("VonMises", 0), ("Epsilon_XX", 10), ("Epsilon_YY", 11), ("Epsilon_ZZ", 12),
    ("Epsilon_XZ", 13), ("Epsilon_YZ", 14), ("Epsilon_XY", 15), ("TEMPERATURE_[C]", 31),
    ("VOLTAGE[V]", 41),
]
VTK_SCALARS_20 = VTK_COMMON + [("Elem.Dimension", 60), ("ID_LAM", 59), ("ID_MAT", 58), ("DOF_SET", 57),
                               ("HYGRO", 51)]
VTK_SCALARS_8 = VTK_COMMON + [("HYGRO", 51), ("Elem.Dimension", 60), ("ID_LAM", 59), ("ID_MAT", 58),
                              ("DOF_SET", 57)]


def gmsh(cells, nodes):
    pts = mesh(cells, nodes)
    etype, order = (12, GMSH27) if nodes == 27 else (5, GMSH8)
    L = ["$MeshFormat", "2.2 0 8", "$EndMeshFormat", "$Nodes", list_int(len(pts))]
    for r, (_, _, f) in enumerate(pts, 1):
        L.append(I(r, 9) + F(f[4], 15, 9) + F(f[5], 15, 9) + F(f[6], 15, 9))
    L += ["$EndNodes", "$Elements", list_int(cells)]
    for m in range(1, cells + 1):
        L.append(I(m, 9) + I(etype, 9) + I(0, 9) +
                 "".join(I(int(node_fields(m, k, nodes)[30]), 9) for k in order))
    L.append("$EndElements")
    for name, kind, s in GMSH_VIEWS:
        L += ["$NodeData", " 1", name, " 1", " 0.0", " 3", " 0", " 3" if kind == "vec" else " 1",
              list_int(len(pts))]
        for r, (_, _, f) in enumerate(pts, 1):
            if kind == "vec":
                L.append(I(r, 9) + E(f[s], 24, 9) + E(f[s + 1], 24, 9) + E(f[s + 2], 24, 9))
            elif kind == "id":
                L.append(I(r, 9) + I(int(f[s]), 9))
            elif kind == "vm":
                L.append(I(r, 9) + E(von_mises(f), 24, 9))
            else:
                L.append(I(r, 9) + E(f[s], 24, 9))
        L.append("$EndNodeData")
    return "\n".join(L) + "\n"


def vtk(cells, nodes):
    pts = mesh(cells, nodes)
    ctype, order, scalars = (25, VTK20, VTK_SCALARS_20) if nodes == 27 else (12, VTK8, VTK_SCALARS_8)
    L = ["# vtk DataFile Version 2.0", "  Generated by ZUNO - Quendor", "ASCII", "DATASET UNSTRUCTURED_GRID",
         "POINTS " + I(len(pts), 8) + " double"]
    for _, _, f in pts:
        L.append(F(f[4], 15, 9) + F(f[5], 15, 9) + F(f[6], 15, 9))
    L.append(" " * 9)
    L.append(" CELLS" + I(cells, 8) + I((len(order) + 1) * cells, 8))
    for m in range(1, cells + 1):
        L.append(I(len(order), 9) + "".join(I(int(node_fields(m, k, nodes)[30]) - 1, 9) for k in order))
    L.append(" " * 9)
    L.append("  CELL_TYPES " + I(cells, 8))
    L += [str(ctype)] * cells
    L.append("POINT_DATA " + I(len(pts), 8))
    L.append("VECTORS Displacements double")
    for _, _, f in pts:
        L.append(E(f[7], 24, 9) + E(f[8], 24, 9) + E(f[9], 24, 9))
    for name, s in scalars:
        L.append(" SCALARS " + name + " double 1")
        L.append(" LOOKUP_TABLE default")
        for _, _, f in pts:
            L.append(E(von_mises(f) if s == 0 else f[s], 24, 9))
    return "\n".join(L) + "\n"


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {
        "empty.msh": gmsh(0, 27),
        "empty_20.vtk": vtk(0, 27),
        "empty_8.vtk": vtk(0, 8),
        "two_cells_27.msh": gmsh(2, 27),
        "two_cells_8.msh": gmsh(2, 8),
        "two_cells_20.vtk": vtk(2, 27),
        "two_cells_8.vtk": vtk(2, 8),
    }
    for name, text in files.items():
        with open(os.path.join(OUT, name), "w", newline="\n") as fh:
            fh.write(text)


if __name__ == "__main__":
    main()
