"""The default solver's engine against the `highs` program of the same HiGHS
wheel, on files qiro writes: a transport LP of about 10^6 nonzeros and a
facility-location MILP of about 10^5 nonzeros.

    .venv/bin/python bench/solver_engine.py BUILD_DIR [OLD_PELMORAAMPL]

qiro (BUILD_DIR/bin) writes each model as ".nl" and as MPS; pelmoraampl
solves the ".nl" file, `highs` the MPS file (with the same zero MIP gap the
engine uses; its default gap as well, for the MILP). With OLD_PELMORAAMPL,
an earlier build of the program is timed on the same ".nl" file too. Each
figure is the wall time and the processor time (user + system) of the run,
the best of three; the objectives are printed so that the runs can be seen
to agree.
"""

import os
import re
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import highsbox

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


def timed(args, env=None, cwd=None):
    """(wall seconds, processor seconds, output) of one run, in cwd (the
    `highs` program leaves its log file where it runs)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(args, capture_output=True, text=True, env=env, cwd=cwd)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        sys.exit(f"{args[0]} failed: {done.stderr}")
    return wall, cpu, done.stdout


def best(args, env=None, cwd=None, runs=3):
    results = [timed(args, env, cwd) for _ in range(runs)]
    return min(r[0] for r in results), min(r[1] for r in results), results[-1][2]


def objective(out):
    found = re.search(r"objective ([-\d.e+]+)|Objective value\s*:\s*(\S+)|Primal bound\s+(\S+)",
                      out)
    return next((g for g in found.groups() if g), "?") if found else "?"


def main():
    build = Path(sys.argv[1]).resolve()
    old = sys.argv[2] if len(sys.argv) > 2 else None
    highs = highsbox.highs_bin_path()
    env = dict(os.environ, LD_LIBRARY_PATH=highsbox.highs_lib_dir())
    with tempfile.TemporaryDirectory() as d:
        d = Path(d)
        (d / "gap0.opt").write_text("mip_rel_gap = 0\nmip_abs_gap = 1e-9\n")
        for name, text in (("transport", TRANSPORT), ("facility", FACILITY)):
            (d / f"{name}.qmd").write_text(text)
            (d / "write.txt").write_text(f"model {name}.qmd;\nwrite mps;\nwrite nl;\n")
            subprocess.run([str(build / "bin" / "qiro"), "-f", "write.txt"], cwd=d,
                           stdin=subprocess.DEVNULL, capture_output=True, check=True)
            nl, mps = d / f"{name}.nl", d / f"{name}.mps"
            rows = [("pelmoraampl", [str(build / "bin" / "pelmoraampl"), str(nl)], None),
                    ("highs, gap 0", [highs, "--options_file", str(d / "gap0.opt"), str(mps)],
                     env)]
            if name == "facility":
                rows.append(("highs, its default gap", [highs, str(mps)], env))
            if old:
                rows.append(("earlier pelmoraampl", [old, str(nl)], None))
            for label, args, e in rows:
                wall, cpu, out = best(args, e, d)
                print(f"solver_engine {name} {label}: {wall:.2f} s wall, {cpu:.2f} s cpu, "
                      f"objective {objective(out)}")


if __name__ == "__main__":
    main()
