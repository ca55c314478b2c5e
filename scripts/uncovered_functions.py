#!/usr/bin/env python3
"""Lists the program functions of src/ that a coverage run never entered.

usage: python3 scripts/uncovered_functions.py [BUILD_DIR]

BUILD_DIR (default build/coverage) is a build configured with
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="--coverage -O0"
  -DCMAKE_EXE_LINKER_FLAGS=--coverage
in which the test suite has run (ctest), leaving its .gcda files. Every
object file of the program's layers is read with gcov's JSON output; a
function (an inline one counts once over all the files that compiled it) is
listed when no run entered it. Output: one line per function, grouped by
source file, then the count.
"""
import gzip
import json
import os
import subprocess
import sys
import tempfile
from collections import defaultdict


def gcov_json(gcda, workdir):
    """The gcov JSON records of one object file."""
    out = subprocess.run(["gcov", "--json-format", "--object-directory", os.path.dirname(gcda), gcda],
                         cwd=workdir, capture_output=True, text=True)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
    records = []
    for name in os.listdir(workdir):
        if name.endswith(".gcov.json.gz"):
            path = os.path.join(workdir, name)
            with gzip.open(path, "rt") as f:
                records.append(json.load(f))
            os.remove(path)
    return records


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/coverage")
    src = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "src"))
    gcdas, notes = [], 0
    for root, _, files in os.walk(os.path.join(build, "CMakeFiles")):
        for f in files:
            if f.endswith(".gcno") and "/zuno_" in root:
                notes += 1
                gcda = os.path.join(root, f[:-5] + ".gcda")
                if os.path.exists(gcda):
                    gcdas.append(gcda)
    if not gcdas:
        sys.exit("no .gcda files under %s: build with coverage and run the tests first" % build)
    # (file, line, name) -> entered anywhere
    entered = {}
    with tempfile.TemporaryDirectory() as work:
        for gcda in sorted(gcdas):
            for record in gcov_json(gcda, work):
                for f in record.get("files", []):
                    path = os.path.normpath(os.path.join(record.get("current_working_directory", ""), f["file"]))
                    if not path.startswith(src + os.sep):
                        continue
                    rel = os.path.relpath(path, os.path.dirname(src))
                    for fn in f.get("functions", []):
                        key = (rel, fn["start_line"], fn.get("demangled_name", fn["name"]))
                        entered[key] = entered.get(key, False) or fn["execution_count"] > 0
    never = defaultdict(list)
    for (rel, line, name), hit in entered.items():
        if not hit:
            never[rel].append((line, name))
    total = 0
    for rel in sorted(never):
        print(rel)
        for line, name in sorted(never[rel]):
            print("  %5d  %s" % (line, name))
            total += 1
    print("%d of %d functions never entered (%d of %d object files ran)" % (total, len(entered), len(gcdas), notes))


if __name__ == "__main__":
    main()
