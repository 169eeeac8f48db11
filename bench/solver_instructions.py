"""Instructions of the solver programs against an earlier build of them, paired
on identical files, and the engine runs each solve makes.

    .venv/bin/python bench/solver_instructions.py BUILD_DIR OLD_BUILD_DIR
        [--repro DIR] [--mps DIR] [--jobs N] [--only WORD]

qiro (BUILD_DIR/bin) writes each model below as ".nl" and as MPS once; both
builds' pelmoraampl solve the ".nl" file and both builds' pelmora the MPS
file, each under valgrind's callgrind, which counts the instructions of the
whole process (a count, not a time: it does not move with the machine's
load). Both run with threads=1: HiGHS's idle worker threads spin for as
long as the machine lets them, which is no work but moves the count. The
models:
  - dense convex QPs: sums of squares of dense linear forms over 100 to 300
    bounded columns and a few rows, the Hessian dense (".nl" only: MPS
    files take no quadratic objective);
  - infeasible LPs: the LPs of bench/ given a row or data they cannot meet,
    and with --repro DIR, DIR's klein1 and vol1 (their MPS files as they are,
    their .qmd files written as ".nl");
  - the optimal LP, MILP and QP models of bench/ at sizes callgrind runs in
    seconds, and with --mps DIR every DIR/*.mps (pelmora only; e.g. HiGHS's
    own check/instances).
For each model and program the line gives the old and the new count, their
ratio, the engine runs of each (calls of Highs_run, IpoptSolve, CbcMain1:
h/i/c) and the new build's answer; the lines of optimal models with more
than one engine run are listed again at the end.
"""

import argparse
import concurrent.futures
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import solver_engine

HERE = Path(__file__).resolve().parent
PEERS = HERE / "peers"

# A convex QP with a dense Hessian: k squares of dense linear forms over n
# columns in a box, a few rows, and a linear cost.
DENSE_QP = """
param n := {n};
param k := {k};
set J := 1 .. n;
set K := 1 .. k;
param a[r in K, j in J] := ((r * 7919 + j * 104729 + r * j * 13 + {seed}) mod 23) - 11;
param c[j in J] := ((j * 31 + {seed}) mod 17) - 8;
var x[J] >= -5 <= 5;
subto total: sum {{j in J}} x[j] <= n / 4;
subto sides: sum {{j in J}} (if j mod 2 == 0 then 1 else -1 end) * x[j] >= 1;
subto some: sum {{j in J}} (if j mod 3 == 0 then j else 0 end) * x[j] <= 50;
minimize o: sum {{r in K}} (sum {{j in J}} a[r, j] * x[j] - r)^2 + sum {{j in J}} c[j] * x[j];
"""

# The transport LP and the facility-location MILP of solver_engine.py at
# sizes callgrind runs in seconds; short makes the transport's supplies fall
# short of its demands.
def freight(short):
    return solver_engine.TRANSPORT.replace("{1 .. 700}", "{1 .. 60}").replace(
        "(i * 37) mod 100", f"(i * 37) mod 100 - {short}")


FACILITY = solver_engine.FACILITY.replace("{1 .. 30}", "{1 .. 8}").replace(
    "{1 .. 1100}", "{1 .. 60}")


def peer(name, n, extra=""):
    return f"param n := {n};\n" + (PEERS / f"{name}.qmd").read_text() + extra


def models(repro):
    """(name, kind, model text or None, MPS file or None, .qmd file or None)."""
    out = []
    for n, k, seed in ((100, 20, 0), (150, 150, 1), (200, 40, 2), (300, 30, 3)):
        out.append((f"dense_qp_{n}x{k}", "qp", DENSE_QP.format(n=n, k=k, seed=seed), None, None))
    out.append(("transport_short", "infeasible",
                peer("transport", 30).replace("500 + j", "1500 + j"), None, None))
    out.append(("sparse_over", "infeasible",
                peer("sparse", 3000, "subto over: sum {i in I} x[i] >= 10 * n + 1;\n"), None, None))
    out.append(("freight_short", "infeasible", freight(100), None, None))
    if repro:
        for name in ("klein1", "vol1"):
            out.append((name, "infeasible", None, repro / f"{name}.mps", repro / f"{name}.qmd"))
    out.append(("transport", "optimal", peer("transport", 40), None, None))
    out.append(("sparse", "optimal", peer("sparse", 5000), None, None))
    out.append(("freight", "optimal", freight(0), None, None))
    out.append(("facility", "optimal", FACILITY, None, None))
    out.append(("lqcp", "optimal", peer("lqcp", 20), None, None))
    return out


def callgrind(program, model, cwd, tag):
    """(instructions, {entry: calls}, first line of the output) of one run,
    in a directory of its own (pelmoraampl writes its solution beside the
    model) on a copy of the model."""
    cwd = cwd / tag
    cwd.mkdir()
    model = shutil.copy(model, cwd)
    out = cwd / "callgrind.out"
    done = subprocess.run(
        ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
         "--compress-strings=no", "--compress-pos=no", program, str(model), "threads=1"],
        cwd=cwd, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    total, calls, callee = None, {"h": 0, "i": 0, "c": 0}, None
    entries = (("h", "Highs_run"), ("i", "IpoptSolve"), ("c", "CbcMain1"))
    with open(out) as f:
        for line in f:
            if line.startswith("cfn="):
                callee = line[4:]
            elif line.startswith("calls=") and callee is not None:
                for key, name in entries:
                    if re.match(rf"(\(\d+\) )?{name}\b", callee):
                        calls[key] += int(line.split()[0][6:])
                callee = None
            elif line.startswith(("summary:", "totals:")):
                total = int(line.split()[1])
    out.unlink()
    answer = (done.stdout.strip().splitlines() or ["(no output; status %d)" % done.returncode])[0]
    return total, calls, answer


def main():
    args = argparse.ArgumentParser()
    args.add_argument("build")
    args.add_argument("old")
    args.add_argument("--repro", type=Path)
    args.add_argument("--mps", type=Path)
    args.add_argument("--jobs", type=int, default=2)
    args.add_argument("--only")
    a = args.parse_args()
    new, old = Path(a.build).resolve() / "bin", Path(a.old).resolve() / "bin"
    chosen = models(a.repro)
    if a.mps:
        chosen += [(f.stem, "optimal", None, f, None) for f in sorted(a.mps.glob("*.mps"))]
    if a.only:
        chosen = [m for m in chosen if a.only in m[0] or a.only == m[1]]
    with tempfile.TemporaryDirectory() as d:
        d = Path(d)
        runs = []
        for name, kind, text, mps, qmd in chosen:
            home = d / name
            home.mkdir()
            if qmd is not None:
                text = qmd.read_text()
            if text is not None:
                (home / f"{name}.qmd").write_text(text)
                # MPS files take no quadratic objective: those models go
                # by ".nl" alone.
                for fmt in ("nl", "mps"):
                    (home / "write.txt").write_text(f"model {name}.qmd;\nwrite {fmt};\n")
                    subprocess.run([str(new / "qiro"), "-f", "write.txt"], cwd=home,
                                   stdin=subprocess.DEVNULL, capture_output=True, check=fmt == "nl")
                runs.append((name, kind, "pelmoraampl", home / f"{name}.nl", home))
            if mps is None and (home / f"{name}.mps").exists():
                mps = home / f"{name}.mps"
            if mps is not None:
                runs.append((name, kind, "pelmora", mps, home))
        jobs = [(r, build) for r in runs for build in (old, new)]
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            futures = {job: pool.submit(callgrind, str(job[1] / job[0][2]), job[0][3], job[0][4],
                                        f"{job[0][2]}.{'new' if job[1] == new else 'old'}")
                       for job in jobs}
            extra = []
            for r in runs:
                name, kind, program = r[:3]
                (b, bc, _), (n, nc, answer) = futures[(r, old)].result(), futures[(r, new)].result()
                fmt = lambda c: f"{c['h']}/{c['i']}/{c['c']}"
                print(f"solver_instructions {name} ({kind}) {program}: {b} old, {n} new, "
                      f"{n / b:.4f}x; runs h/i/c {fmt(bc)} old, {fmt(nc)} new; {answer}",
                      flush=True)
                if kind != "infeasible" and sum(nc.values()) > 1:
                    extra.append(f"{name} {program} ({fmt(nc)})")
    print("solver_instructions optimal models with more than one engine run: " +
          (", ".join(extra) if extra else "none"))


if __name__ == "__main__":
    main()
