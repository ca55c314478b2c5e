#!/usr/bin/env python3
"""Reads mode-shape meshes with meshio and prints their modes at given points.

usage: mode_shape_at.py POINTS FILE PREFIX [FILE PREFIX ...]

POINTS is "X,Y,Z;X,Y,Z;...". For every FILE PREFIX pair: finds the one
point-data vector of FILE whose name starts with PREFIX ("Mode:001" in a VTK
file, "[  1]" in a Gmsh file) and prints its name on one line, then for
every point one line "UX UY UZ DIST": the mean vector over the file's points
at the smallest distance DIST from it (a point shared by neighbouring cells
is written once per cell). Exits 1 with a message when a file or a block is
missing.
"""
import contextlib
import sys

import meshio
import numpy as np


def main():
    points = [np.array([float(c) for c in p.split(",")]) for p in sys.argv[1].split(";")]
    pairs = sys.argv[2:]
    if len(pairs) % 2 != 0 or any(len(p) != 3 for p in points):
        print("FAIL: usage: POINTS FILE PREFIX [FILE PREFIX ...]")
        sys.exit(1)
    meshes = {}
    for path, prefix in zip(pairs[0::2], pairs[1::2]):
        if path not in meshes:
            # The reader's own notes (a blank line for Gmsh files) go to standard error.
            with contextlib.redirect_stdout(sys.stderr):
                meshes[path] = meshio.read(path)
        mesh = meshes[path]
        names = [n for n in mesh.point_data if n.startswith(prefix)]
        if len(names) != 1:
            print("FAIL: %s: no single block %r among %s" % (path, prefix, sorted(mesh.point_data)))
            sys.exit(1)
        values = np.asarray(mesh.point_data[names[0]]).reshape(len(mesh.points), 3)
        print(names[0])
        for p in points:
            dist = np.linalg.norm(mesh.points - p, axis=1)
            nearest = dist.min()
            u = values[dist <= nearest + 1e-12].mean(axis=0)
            print("%.17e %.17e %.17e %.3e" % (u[0], u[1], u[2], nearest))


if __name__ == "__main__":
    main()
