#!/usr/bin/env python3
"""Mutation fuzzer for zuno's input folders.

Takes the bundled input folders, mutates one or more of their files (bytes,
tokens, lines, declared counts, the settings of parameter files, the analysis
number, a whole file removed),
runs a zuno binary (normally the sanitizer build) on each mutant with a time
limit and sorts the outcome into one of these classes:

  clean-stop        non-zero exit and a diagnosis in REPORT/ERROR_file.dat
  stop-no-diagnosis non-zero exit but ERROR_file.dat holds only its frame
  internal-error    a stop through the last-resort handler (an exception the
                    program did not turn into a diagnosis, out of memory)
  normal-end        exit 0, no non-finite number in the output files
  nonfinite-exit0   exit 0 but an output file holds NaN or Inf (the warning
                    file, which quotes what it ignored, aside)
  huge-exit0        exit 0 and an output number of magnitude 1e30 or more:
                    not a fault by itself (the mutant may ask for it), kept
                    for a look whether the input should have been refused
  sanitizer         AddressSanitizer/UBSan report on stderr
  crash             killed by a signal (or the sanitizer's abort)
  timeout           still running at the time limit

Every mutant of a class other than clean-stop and normal-end is kept under
the output folder with its console text, one folder per distinct signature,
ready to be replayed (--replay) and turned into a regression case.

Every analysis reads its parameter file: a folder that runs (or is switched
to) an analysis whose parameter file it lacks gets one from fuzz/seeds/ or
from another bundled folder, and the parameter files and BC_CED.dat are
mutated more often than the model files. Each run also gets its console
answers: none (standard input at its end, as in a batch run) or one of a few
answer lines (valid, refused, out of range, empty), kept with the finding.

Not part of the test suite; see fuzz/README.md.
How to run (sanitizer build, at most 4 runs at once, a few seconds each):

  cmake --build build/sanitize -j4
  python3 fuzz/fuzz_inputs.py --runs 3000 --timeout 20 --jobs 4
  python3 fuzz/fuzz_inputs.py --runs 1000 --analyses 107 109   # new analyses only
  python3 fuzz/fuzz_inputs.py --replay fuzz/findings/<class>/<id>
"""
import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def default_cases() -> list:
    """The example input folders and the test case folders that hold a model."""
    found = sorted((ROOT / "examples").glob("*/input")) + sorted((ROOT / "tests/cases").glob("*"))
    return [p for p in found if (p / "ANALYSIS.dat").is_file()]


# Analyses the dispatcher knows: a mutant may switch to one of them, so the
# parameter files of the dynamic analyses are read as well.
ANALYSES = [101, 103, 104, 106, 107, 108, 109, 117, 118, 165, 166, 167, 199, 503]
# The parameter file each analysis reads besides the model files.
PARAMETER_FILES = {
    104: "TIME_RESP.dat", 106: "FREQ_RESP.dat", 107: "FREQ_RESP.dat", 108: "NL_INFO.dat",
    109: "FREQ_RESP.dat", 117: "TIME_RESP_ROT.dat", 118: "TIME_RESP_ROT.dat", 503: "AERO.dat",
}
# Files that hold data of a few analyses only: mutated more often than their
# share of the folder would give.
FOCUS_FILES = set(PARAMETER_FILES.values()) | {"BC_CED.dat"}
# Analyses that apply bearing records of BC_CED.dat (108 only by the secant method).
BEARING_ANALYSES = {107, 108, 109, 117, 165}
# Console answers: None is no standard input at all (a batch run); the others
# are lines for the frame and formulation questions and the pause.
ANSWERS = [None, None, None, None, b"", b"1\n", b"2\n", b"2\n1\n", b"2\n2\n", b"1\n2\n", b"3\n",
           b"3\n2\n", b"x\n", b"x\n", b"\n\n\n", b"-1\n", b"0\n", b"2147483648\n", b" 2 , 5\n",
           b"+2\n", b"2.0\n", b"\x00\xff\n", b"1" * 5000 + b"\n"]
# Numbers that break parsers, counts and products.
NASTY = [
    "0", "-1", "1", "2", "-0", "2147483647", "-2147483648", "2147483648", "4294967296",
    "50000000", "9223372036854775807", "1e308", "-1e308", "1e-308", "4.9e-324", "1e100",
    "-1e100", "1e12", "-1e12", "nan", "inf", "-inf", "NaN", "1.0E+400", "0.0", "1.5",
    "99999999999999999999", "", "x", "1e", "--1", "1.2.3", "0x10",
]
OUTPUT_FOLDERS = ("REPORT", "STATIC", "DYNAMIC", "WORK")
HUGE = re.compile(rb"\d[eEdD]?[+](0?[3-9]\d|[1-9]\d\d)(?!\d)")
NONFINITE = re.compile(rb"(?<![A-Za-z_])(nan|-?inf(inity)?|NaN|-?Infinity|-?INF)(?![A-Za-z_])")
TOKEN = re.compile(rb"[^\s]+")
NUMBER = re.compile(rb"^[-+]?(\d+\.?\d*|\.\d+)([eEdD][-+]?\d+)?$")


# ---------------------------------------------------------------------------
# Mutations
# ---------------------------------------------------------------------------

def mutate_bytes(data: bytes, rng: random.Random) -> bytes:
    b = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        op = rng.randrange(3)
        pos = rng.randrange(len(b) + 1)
        if op == 0 and b:
            b[min(pos, len(b) - 1)] ^= 1 << rng.randrange(8)
        elif op == 1:
            b[pos:pos] = bytes([rng.choice(b"0123456789-+.eE \n\t,/x\x00\xff")])
        elif b:
            del b[pos:pos + rng.randint(1, 8)]
    return bytes(b)


def mutate_tokens(data: bytes, rng: random.Random) -> bytes:
    spans = [m.span() for m in TOKEN.finditer(data)]
    if not spans:
        return data
    out = data
    for _ in range(rng.randint(1, 3)):
        spans = [m.span() for m in TOKEN.finditer(out)]
        if not spans:
            break
        numeric = [s for s in spans if NUMBER.match(out[s[0]:s[1]])]
        a, e = rng.choice(numeric or spans)
        op = rng.randrange(5)
        tok = out[a:e]
        if op == 0:
            new = rng.choice(NASTY).encode()
        elif op == 1:  # another token of the file
            b2, e2 = rng.choice(spans)
            new = out[b2:e2]
        elif op == 2 and NUMBER.match(tok):  # scale
            try:
                new = repr(float(tok.replace(b"D", b"E").replace(b"d", b"e")) * rng.choice(
                    [-1, 0, 10, 1e6, 1e12, 1e-12, 1e100])).encode()
            except ValueError:
                new = tok
        elif op == 3:  # delete
            new = b""
        else:  # duplicate
            new = tok + b" " + tok
        out = out[:a] + new + out[e:]
    return out


def mutate_lines(data: bytes, rng: random.Random) -> bytes:
    lines = data.split(b"\n")
    op = rng.randrange(5)
    i = rng.randrange(len(lines))
    if op == 0:
        del lines[i]
    elif op == 1:
        lines.insert(i, lines[rng.randrange(len(lines))])
    elif op == 2:
        j = rng.randrange(len(lines))
        lines[i], lines[j] = lines[j], lines[i]
    elif op == 3:
        lines = lines[:i]
    else:
        lines[i] = b" ".join(rng.choice(NASTY).encode() for _ in range(rng.randint(1, 12)))
    return b"\n".join(lines)


def mutate_count(data: bytes, rng: random.Random) -> bytes:
    """Changes the first number of the file (a declared count in most)."""
    m = TOKEN.search(data)
    if not m:
        return data
    tok = m.group(0)
    try:
        n = int(tok)
        new = str(rng.choice([n + 1, n - 1, n * 2, 0, -1, 2147483647, 50000000, n + 1000])).encode()
    except ValueError:
        new = rng.choice(NASTY).encode()
    return data[:m.start()] + new + data[m.end():]


def mutate_fields(data: bytes, rng: random.Random) -> bytes:
    """Sets one to three numeric fields of a parameter file (its settings come
    one or two to a line, a comment after them) to awkward values."""
    lines = data.split(b"\n")
    for _ in range(rng.randint(1, 3)):
        i = rng.randrange(len(lines))
        toks = list(TOKEN.finditer(lines[i]))
        numeric = [m for m in toks if NUMBER.match(m.group(0))]
        if not numeric:
            continue
        m = rng.choice(numeric)
        new = rng.choice(NASTY + ["1e154", "1e200", "-1e154", "1e-200", "1e6", "1000000", "65535", "3"]).encode()
        lines[i] = lines[i][:m.start()] + new + lines[i][m.end():]
    return b"\n".join(lines)


MUTATORS = {"bytes": mutate_bytes, "tokens": mutate_tokens, "lines": mutate_lines, "count": mutate_count}


def parameter_templates() -> dict:
    """Every bundled copy of each parameter file and of a BC_CED.dat with records."""
    found = collections.defaultdict(list)
    for name in sorted(FOCUS_FILES):
        for p in sorted((ROOT / "fuzz/seeds").glob(name)) + sorted(ROOT.glob(f"examples/*/input/{name}")) + \
                sorted(ROOT.glob(f"tests/cases/*/{name}")):
            first = TOKEN.search(p.read_bytes())
            if name != "BC_CED.dat" or (first and first.group(0) != b"0"):
                found[name].append(p)
    return found


TEMPLATES = parameter_templates()


def analysis_of(folder: Path) -> int:
    try:
        return int(TOKEN.search((folder / "ANALYSIS.dat").read_bytes()).group(0))
    except (AttributeError, ValueError, OSError):
        return 0


def mutate_folder(folder: Path, rng: random.Random, analyses=None) -> list:
    """Mutates files of `folder` in place; returns what was done. With
    `analyses` every mutant runs one of them."""
    done = []
    if analyses or rng.random() < 0.35:
        analysis = folder / "ANALYSIS.dat"
        lines = analysis.read_bytes().split(b"\n")
        code = rng.choice(analyses or ANALYSES)
        lines[0] = str(code).encode()
        analysis.write_bytes(b"\n".join(lines))
        done.append(f"ANALYSIS.dat:analysis={code}")
    # The parameter file of the analysis that runs, and bearings to read.
    wanted = PARAMETER_FILES.get(analysis_of(folder))
    if wanted and TEMPLATES[wanted] and (not (folder / wanted).exists() or rng.random() < 0.3):
        src = rng.choice(TEMPLATES[wanted])
        shutil.copyfile(src, folder / wanted)
        done.append(f"{wanted}:from={src.relative_to(ROOT)}")
    # Bearings go mostly to the analyses that apply them (any other analysis
    # stops at input on them, which a few mutants still check).
    takes_bearings = analysis_of(folder) in BEARING_ANALYSES
    if TEMPLATES["BC_CED.dat"] and rng.random() < (0.5 if takes_bearings else 0.05):
        src = rng.choice(TEMPLATES["BC_CED.dat"])
        shutil.copyfile(src, folder / "BC_CED.dat")
        done.append(f"BC_CED.dat:from={src.relative_to(ROOT)}")
    files = sorted(p for p in folder.iterdir() if p.is_file())
    weights = [6 if p.name == wanted else 3 if p.name in FOCUS_FILES else 1 for p in files]
    for _ in range(rng.choices([1, 2, 3], weights=[6, 3, 1])[0]):
        f = rng.choices(files, weights=weights)[0]
        if not f.exists():
            continue
        if rng.random() < 0.02:
            f.unlink()
            done.append(f"{f.name}:removed")
            continue
        kind = rng.choice(list(MUTATORS) + (["fields"] * 4 if f.name in FOCUS_FILES else []))
        f.write_bytes((MUTATORS.get(kind) or mutate_fields)(f.read_bytes(), rng))
        done.append(f"{f.name}:{kind}")
    return done


# ---------------------------------------------------------------------------
# Running and classifying
# ---------------------------------------------------------------------------

def make_run_folder(root: Path, source: Path) -> Path:
    shutil.copytree(source, root / "input")
    (root / "PATH_input.dat").write_text("input\n")
    for d in OUTPUT_FOLDERS:
        (root / d).mkdir()
    return root


def error_file_text(run: Path) -> str:
    p = run / "REPORT" / "ERROR_file.dat"
    if not p.exists():
        return ""
    lines = [l.strip() for l in p.read_text(errors="replace").splitlines()]
    return "\n".join(l for l in lines if l and "ERROR FILE" not in l)


def output_files(run: Path) -> list:
    """The result files of a run: its output folders and the fort.* side files."""
    files = [p for d in OUTPUT_FOLDERS for p in sorted((run / d).rglob("*"))]
    files += sorted(run.glob("fort.*"))
    return [p for p in files if p.is_file() and p.name not in ("ERROR_file.dat", "WARNING_file.dat")]


def search_output(run: Path, pattern: re.Pattern) -> str:
    for p in output_files(run):
        with p.open("rb") as fh:
            for chunk in iter(lambda: fh.read(1 << 20), b""):
                if pattern.search(chunk):
                    return str(p.relative_to(run))
    return ""


def run_zuno(zuno: Path, run: Path, limit: float, answers=None) -> dict:
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    env.setdefault("OMP_NUM_THREADS", "1")
    env.setdefault("OPENBLAS_NUM_THREADS", "1")
    start = time.monotonic()
    proc = subprocess.Popen([str(zuno)], cwd=run, stdin=subprocess.DEVNULL if answers is None else subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, start_new_session=True)
    try:
        out, err = proc.communicate(input=answers, timeout=limit)
        timed_out = False
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        timed_out = True
    return {"rc": proc.returncode, "out": out, "err": err, "timeout": timed_out,
            "seconds": time.monotonic() - start}


def classify(result: dict, run: Path) -> tuple:
    """Outcome class and a signature that tells distinct faults apart."""
    err = result["err"].decode(errors="replace")
    out = result["out"].decode(errors="replace")
    if result["timeout"]:
        # Where the run was when it was stopped: the last console line.
        last = [l.strip() for l in out.splitlines() if l.strip()]
        return "timeout", (last[-1] if last else "no console text")[:80]
    m = re.search(r"(ERROR: AddressSanitizer: [\w-]+|runtime error: [^\n]*)", err)
    if m:
        frame = re.search(r"#\d+ 0x[0-9a-f]+ in (zuno::\S+|\S+) (\S+)", err[m.end():])
        where = frame.group(2).rsplit("/", 1)[-1] if frame else ""
        what = re.sub(r"[-+]?\d[\d.]*(e[-+]?\d+)?|'[^']*'", "#", m.group(1))
        return "sanitizer", f"{what} @ {where}"
    if result["rc"] < 0:
        return "crash", f"signal {-result['rc']}"
    if result["rc"] != 0:
        text = error_file_text(run)
        if "INTERNAL ERROR" in text or "OUT OF MEMORY" in text:
            return "internal-error", text.splitlines()[-1][:80]
        if text:
            return "clean-stop", text.splitlines()[-1][:80]
        last = [l.strip() for l in (out + err).splitlines() if l.strip()]
        return "stop-no-diagnosis", (last[-1] if last else "no console text")[:80]
    bad = search_output(run, NONFINITE)
    if bad:
        return "nonfinite-exit0", bad
    bad = search_output(run, HUGE)
    if bad:
        return "huge-exit0", bad
    return "normal-end", ""


def one_case(args) -> dict:
    zuno, source, seed, limit, keep_root, analyses = args
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory(prefix="zuno_fuzz_") as tmp:
        run = make_run_folder(Path(tmp), source)
        done = mutate_folder(run / "input", rng, analyses)
        answers = rng.choice(ANSWERS)
        result = run_zuno(zuno, run, limit, answers)
        cls, sig = classify(result, run)
        kept = ""
        if cls not in ("clean-stop", "normal-end"):
            key = hashlib.sha1(f"{cls}|{sig}".encode()).hexdigest()[:10]
            dest = keep_root / cls / key
            if not dest.exists():
                dest.mkdir(parents=True)
                shutil.copytree(run / "input", dest / "input")
                (dest / "console.txt").write_bytes(result["out"])
                (dest / "stderr.txt").write_bytes(result["err"])
                (dest / "mutation.json").write_text(json.dumps(
                    {"source": str(source), "seed": seed, "mutations": done, "class": cls,
                     "signature": sig, "rc": result["rc"],
                     "answers": None if answers is None else answers.decode("latin-1")}, indent=1))
                kept = str(dest)
    return {"class": cls, "signature": sig, "seconds": result["seconds"], "kept": kept, "seed": seed,
            "source": source.name if source.name != "input" else source.parent.name}


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zuno", type=Path, default=ROOT / "build/sanitize/zuno", help="binary to run")
    ap.add_argument("--cases", type=Path, nargs="*", help="input folders to mutate (default: the bundled ones)")
    ap.add_argument("--minutes", type=float, default=30.0, help="how long to fuzz")
    ap.add_argument("--runs", type=int, default=0, help="stop after this many runs (0: no limit)")
    ap.add_argument("--jobs", type=int, default=4, help="parallel runs (at most 4)")
    ap.add_argument("--timeout", type=float, default=60.0, help="time limit of one run in seconds")
    ap.add_argument("--seed", type=int, default=1, help="first seed; run k uses seed + k")
    ap.add_argument("--out", type=Path, default=ROOT / "fuzz/findings", help="where findings are kept")
    ap.add_argument("--replay", type=Path, help="rerun a kept finding folder and print its class")
    ap.add_argument("--analyses", type=int, nargs="*", help="run every mutant as one of these analyses")
    a = ap.parse_args()
    zuno = a.zuno.resolve()
    if not zuno.exists():
        sys.exit(f"no zuno binary at {zuno}")

    if a.replay:
        with tempfile.TemporaryDirectory(prefix="zuno_fuzz_") as tmp:
            run = make_run_folder(Path(tmp), a.replay / "input")
            answers = None
            info = a.replay / "mutation.json"
            if info.exists():
                text = json.loads(info.read_text()).get("answers")
                answers = None if text is None else text.encode("latin-1")
            result = run_zuno(zuno, run, a.timeout, answers)
            cls, sig = classify(result, run)
            print(f"{cls}: {sig} (exit {result['rc']}, {result['seconds']:.1f} s)")
            return 0 if cls in ("clean-stop", "normal-end", "huge-exit0") else 1

    cases = [p.resolve() for p in (a.cases or default_cases())]
    jobs = max(1, min(a.jobs, 4))
    a.out.mkdir(parents=True, exist_ok=True)
    counts = collections.Counter()
    signatures = collections.defaultdict(collections.Counter)
    first_seed = {}
    deadline = time.monotonic() + a.minutes * 60.0
    seed = a.seed
    started = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        pending = set()
        while True:
            while len(pending) < jobs and time.monotonic() < deadline and (a.runs == 0 or started < a.runs):
                source = cases[seed % len(cases)]
                pending.add(pool.submit(one_case, (zuno, source, seed, a.timeout, a.out, a.analyses)))
                seed += 1
                started += 1
            if not pending:
                break
            done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for f in done:
                r = f.result()
                counts[r["class"]] += 1
                signatures[r["class"]][r["signature"]] += 1
                first_seed.setdefault((r["class"], r["signature"]), (r["seed"], r["source"]))
                total = sum(counts.values())
                if r["kept"]:
                    print(f"[{total}] {r['class']}: {r['signature']} -> {r['kept']}", flush=True)
                if total % 1000 == 0:
                    print(f"[{total}] " + ", ".join(f"{c} {n}" for c, n in sorted(counts.items())), flush=True)

    total = sum(counts.values())
    print(f"\n{total} runs, seeds {a.seed}..{seed - 1}")
    print(f"{'outcome':<20}{'runs':>8}{'distinct':>10}")
    faulty = ("stop-no-diagnosis", "internal-error", "nonfinite-exit0", "sanitizer", "crash", "timeout")
    for cls in ("clean-stop", "normal-end", "huge-exit0") + faulty:
        print(f"{cls:<20}{counts[cls]:>8}{len(signatures[cls]):>10}")
    for cls in ("huge-exit0",) + faulty:
        for sig, n in signatures[cls].most_common():
            print(f"  {cls}: {n} x {sig}")
    # Every signature with its count and first seed and folder, the clean stops
    # included: their texts are worth reading for a stop that names no file or
    # record (rerun one with --seed SEED --runs 1 --cases FOLDER).
    (a.out / "signatures.json").write_text(json.dumps(
        {cls: {s: [n, *first_seed[(cls, s)]] for s, n in sig.most_common()} for cls, sig in sorted(signatures.items())},
        indent=1))
    bad = sum(counts[c] for c in faulty)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
