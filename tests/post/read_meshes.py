#!/usr/bin/env python3
"""Reads a result mesh file with meshio and checks what a mesh viewer needs.

usage: read_meshes.py FILE POINTS CELLS CELL_TYPE DATA_BLOCKS VECTOR_NAME

Checks: the number of points; the number of cells, all of CELL_TYPE (meshio's
name: hexahedron, hexahedron20, hexahedron27); the number of point-data
blocks, each with one row per point; the vector block VECTOR_NAME with three
components; and a positive volume (positive Jacobian determinant at the
corners and the centre of the trilinear map of its eight corner nodes) for
every cell. Prints OK and exits 0, or prints the first fault and exits 1.
"""
import sys

import meshio
import numpy as np


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def jacobian_det(corners, r, s, t):
    """Determinant of the trilinear hexahedron map at (r, s, t) in [-1, 1]^3."""
    signs = np.array([[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1],
                      [-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1]], dtype=float)
    J = np.zeros((3, 3))
    for (a, b, c), x in zip(signs, corners):
        dN = np.array([a * (1 + b * s) * (1 + c * t),
                       b * (1 + a * r) * (1 + c * t),
                       c * (1 + a * r) * (1 + b * s)]) / 8.0
        J += np.outer(dN, x)
    return np.linalg.det(J)


def main():
    path, n_points, n_cells, cell_type, n_data, vector = sys.argv[1:7]
    n_points, n_cells, n_data = int(n_points), int(n_cells), int(n_data)
    mesh = meshio.read(path)
    if len(mesh.points) != n_points:
        fail("%d points, expected %d" % (len(mesh.points), n_points))
    blocks = [b for b in mesh.cells if len(b.data) > 0]
    total = sum(len(b.data) for b in blocks)
    if total != n_cells:
        fail("%d cells, expected %d" % (total, n_cells))
    for b in blocks:
        if b.type != cell_type:
            fail("cell type %s, expected %s" % (b.type, cell_type))
    if len(mesh.point_data) != n_data:
        fail("%d point-data blocks, expected %d: %s" % (len(mesh.point_data), n_data, sorted(mesh.point_data)))
    for name, values in mesh.point_data.items():
        if len(values) != n_points:
            fail("block %r has %d rows, expected %d" % (name, len(values), n_points))
    if vector not in mesh.point_data:
        fail("no block %r among %s" % (vector, sorted(mesh.point_data)))
    if np.asarray(mesh.point_data[vector]).reshape(n_points, -1).shape[1] != 3:
        fail("block %r is not a 3-vector" % vector)
    for b in blocks:
        for i, cell in enumerate(b.data):
            corners = mesh.points[cell[:8]]
            for p in [(0, 0, 0)] + [(r, s, t) for r in (-1, 1) for s in (-1, 1) for t in (-1, 1)]:
                if not jacobian_det(corners, *p) > 0:
                    fail("cell %d: non-positive volume at %s" % (i + 1, p))
    print("OK %s: %d points, %d cells, %d data blocks" % (path, n_points, n_cells, len(mesh.point_data)))


if __name__ == "__main__":
    main()
