"""The default solver's engine against HiGHS itself (the `highspy` module of
the .venv, of the engine's version), on files qiro writes: a transport LP of
about 10^6 nonzeros, a facility-location MILP of about 10^5 nonzeros, and an
LP of 161 columns whose rows are powers from 1e-10 to 1, on which HiGHS ends
without an answer (its runs made another way once wandered for minutes).

    .venv/bin/python bench/solver_engine.py BUILD_DIR [OLD_PELMORAAMPL]

qiro (BUILD_DIR/bin) writes each model as ".nl" and as MPS; pelmoraampl
solves the ".nl" file, HiGHS the MPS file in a process of its own (with the
same zero MIP gap the engine uses; its default gap as well, for the MILP).
With OLD_PELMORAAMPL, an earlier build of the program is timed on the same
".nl" file too. Each figure is the wall time and the processor time (user +
system) of the run, the median of five runs in which the programs take turns;
the objectives are printed so that the runs can be seen to agree.
"""

import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


TRANSPORT = """
set S := {1 .. 700};
set D := {1 .. 700};
param supply {i in S} := 1000 + (i * 37) mod 100;
param demand {j in D} := 1000 + (j * 53) mod 100;
param cost {i in S, j in D} := 1 + (i * i * 31 + j * j * 17 + i * j * 7) mod 1009;
var x[S * D] >= 0;
subto made {i in S}: sum {j in D} x[i, j] <= supply[i];
subto met {j in D}: sum {i in S} x[i, j] >= demand[j];
minimize freight: sum {i in S} sum {j in D} cost[i, j] * x[i, j];
"""

FACILITY = """
set F := {1 .. 30};
set C := {1 .. 1100};
param open {f in F} := 400 + (f * 997) mod 300;
param fx {f in F} := (f * 37) mod 101;
param fy {f in F} := (f * 71) mod 103;
param cx {c in C} := (c * 13) mod 107;
param cy {c in C} := (c * 29) mod 109;
param cost {f in F, c in C} := sqrt((fx[f] - cx[c])^2 + (fy[f] - cy[c])^2);
var x[F * C] >= 0 <= 1;
var y[F] binary;
subto served {c in C}: sum {f in F} x[f, c] == 1;
subto link {f in F, c in C}: x[f, c] <= y[f];
minimize total: sum {f in F} open[f] * y[f] + sum {f in F} sum {c in C} cost[f, c] * x[f, c];
"""

POWERS = """
set I := {1 .. 161};
set J := {1 .. 161};
var x[J] >= -1e6 <= 1e6;
subto r {i in I}: sum {j in J} (i / (i + 1))^j * x[j] == 0;
maximize o: sum {j in J} sin(j) * x[j];
"""


# HiGHS on an MPS file: python -c HIGHS FILE [GAP0]
HIGHS = """
import sys, highspy
h = highspy.Highs()
h.setOptionValue("output_flag", False)
if len(sys.argv) > 2:
    h.setOptionValue("mip_rel_gap", 0.0)
    h.setOptionValue("mip_abs_gap", 1e-9)
h.readModel(sys.argv[1])
h.run()
print("objective", h.getInfo().objective_function_value)
"""


def timed(args, env=None, cwd=None):
    """(wall seconds, processor seconds, output) of one run, in cwd."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(args, capture_output=True, text=True, env=env, cwd=cwd)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        sys.exit(f"{args[0]} failed: {done.stderr}")
    return wall, cpu, done.stdout


def median(rows, cwd, runs=5):
    """The median of runs of each (label, args) row; the rows take turns,
    so that a change of the machine's load meets them all alike."""
    results = {label: [] for label, _ in rows}
    for _ in range(runs):
        for label, args in rows:
            results[label].append(timed(args, cwd=cwd))
    return [(label, statistics.median(r[0] for r in results[label]),
             statistics.median(r[1] for r in results[label]), results[label][-1][2])
            for label, _ in rows]


def objective(out):
    found = re.search(r"objective ([-\d.e+]+)", out)
    return found.group(1) if found else "?"


def main():
    build = Path(sys.argv[1]).resolve()
    old = sys.argv[2] if len(sys.argv) > 2 else None
    highs = [sys.executable, "-c", HIGHS]
    with tempfile.TemporaryDirectory() as d:
        d = Path(d)
        for name, text in (("transport", TRANSPORT), ("facility", FACILITY), ("powers", POWERS)):
            (d / f"{name}.qmd").write_text(text)
            (d / "write.txt").write_text(f"model {name}.qmd;\nwrite mps;\nwrite nl;\n")
            subprocess.run([str(build / "bin" / "qiro"), "-f", "write.txt"], cwd=d,
                           stdin=subprocess.DEVNULL, capture_output=True, check=True)
            nl, mps = d / f"{name}.nl", d / f"{name}.mps"
            rows = [("pelmoraampl", [str(build / "bin" / "pelmoraampl"), str(nl)]),
                    ("highs, gap 0", highs + [str(mps), "gap0"])]
            if name == "facility":
                rows.append(("highs, its default gap", highs + [str(mps)]))
            if old:
                rows.append(("earlier pelmoraampl", [old, str(nl)]))
            for label, wall, cpu, out in median(rows, d):
                print(f"solver_engine {name} {label}: {wall:.2f} s wall, {cpu:.2f} s cpu, "
                      f"objective {objective(out)}")


if __name__ == "__main__":
    main()
