#!/usr/bin/env python3
"""Writes the expected probe-point histories of the nonlinear path
(tests/cases/nonlinear_points/POST_POINT_GNL_0i.dat).

Independent of the C++ writers: the values follow from the closed form of the
model in tests/post/point_nl_test.cpp, the lines from the file layout field
by field. The model: two two-node Taylor beams (order 1) along the global y
axis from 0 to 2 on a 0.4 x 0.6 rectangular section, isotropic E = 1000; the
state k stretches the axis uniformly by lambda_k, v = (lambda_k - 1) y.
Green-Lagrange strain eps_yy = (lambda^2 - 1)/2, stress sigma_yy = E eps_yy
(the first-order Taylor beam condenses the section's normal stresses away).
Run it from anywhere: python3 make_nl_point_golden.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_post_golden import E, F, I  # noqa: E402  (the fixed-width fields of the writers)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "cases", "nonlinear_points")

E_MOD = 1000.0
LAMBDA = [1.0, 1.1, 0.8]      # stretch of the states 1, 2, 3
LAMVEC = [0.0, 0.5, -1.25]    # load multipliers of the states
# point number, requested x y z, found (element, natural coordinates)
POINTS = [
    (1, (0.0, 0.5, 0.0), 1),
    (2, (0.2 * 2.0 / 3.0, 1.5, -0.3 * 2.0 / 3.0), 2),
    (3, (5.0, 5.0, 5.0), None),
]


def A(t, w):
    return t.rjust(w)


def header():
    h = A("L-STEP", 8) + A("LAMBDA", 12) + A("ID", 4) + " " * 6
    h += "".join(A(t, 18) for t in ("X_EVAL", "Y_EVAL", "Z_EVAL")) + " " * 4
    h += "".join(A(t, 18) for t in ("X_REQ", "Y_REQ", "Z_REQ")) + " " * 6
    h += "".join(A(t, 7) for t in ("LAM", "ELE", "S_ELE")) + " " * 6
    h += "".join(A(t, 18) for t in ("U_X", "U_Y", "U_Z")) + " " * 6
    for frame, gap in (("LOC", 4), ("GLB", 6)):
        h += "".join(A("EPS_%s(%s)" % (c, frame), 18) for c in ("XX", "YY", "ZZ", "XZ", "YZ", "XY")) + " " * gap
    for frame in ("LOC", "GLB"):
        h += "".join(A("SIG_%s(%s)" % (c, frame), 18) for c in ("XX", "YY", "ZZ", "XZ", "YZ", "XY")) + " " * 4
    h += "".join(A(t, 18) for t in ("DT", "VOLT", "%H"))
    assert len(h) == 739, len(h)
    return h


def row(state, point):
    number, req, element = point
    lam = LAMBDA[state - 1]
    values = [0.0] * 41  # columns 1..40 of the probe-point table
    values[1] = number
    values[5:8] = req
    if element is not None:
        values[2:5] = req  # the box centre lies on the requested point
        values[8], values[9], values[10] = 1, element, 1
        values[12] = (lam - 1.0) * req[1]
        eps = 0.5 * (lam * lam - 1.0)
        values[15] = values[21] = eps
        values[27] = values[33] = E_MOD * eps
    else:
        values[9], values[10] = 2, 1  # the last element and section searched
    s = I(state, 8) + F(LAMVEC[state - 1], 18, 6) + I(int(values[1]), 4) + " " * 6
    s += "".join(E(v, 18, 9) for v in values[2:5]) + " " * 4
    s += "".join(E(v, 18, 9) for v in values[5:8]) + " " * 6
    s += "".join(I(int(v), 7) for v in values[8:11]) + " " * 6
    s += "".join(E(v, 18, 9) for v in values[11:14]) + " " * 6
    s += "".join(E(v, 18, 9) for v in values[14:20]) + " " * 4
    s += "".join(E(v, 18, 9) for v in values[20:26]) + " " * 6
    s += "".join(E(v, 18, 9) for v in values[26:32]) + " " * 4
    s += "".join(E(v, 18, 9) for v in values[32:38]) + " " * 4
    s += "".join(E(v, 18, 9) for v in values[38:41])
    assert len(s) == 745, len(s)
    return s


def main():
    os.makedirs(OUT, exist_ok=True)
    for point in POINTS:
        lines = [header()] + [row(k, point) for k in (1, 2, 3)]
        with open(os.path.join(OUT, "POST_POINT_GNL_%02d.dat" % point[0]), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
