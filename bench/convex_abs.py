"""The default solver on convex nonlinear models with absolute values in the
objective, beside Ipopt's own share of the run.

    .venv/bin/python bench/convex_abs.py BUILD_DIR [OLD_PELMORAAMPL] [SIZE...]

qiro (BUILD_DIR/bin) writes each model as ".nl"; BUILD_DIR's pelmoraampl
solves it, and so does OLD_PELMORAAMPL when given, on the same file, each
run capped at 600 s. Each model has n columns in [-10, 10], rows of four
columns over all of them (n/2 rows) and one row over all columns (a cover
that is tight at the optimum); its objective is, by family,

  explog  sum |x_i - c_i| + exp(x_i / 10) - log(x_i + 11)
  abs     sum |x_i - c_i| + exp(x_1 / 10)

so that most columns end at a kink of their absolute value. Sizes default
to 2,500, 5,000, 10,000 and 20,000 columns.

A line gives the wall and processor time (user + system) of each program,
the median of three runs in which the programs take turns, and Ipopt's own
share: the processor seconds Ipopt reports for its solve ("Total CPU secs
in IPOPT", which leaves out the evaluations it asks for) in a run with
log=1, not otherwise counted; the objectives show that the runs agree.
"""

import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

CAP = 600

MODEL = """
param n := {n};
set I := {{1 .. n}};
set K := {{1 .. n div 2}};
param c {{i in I}} := ((i * 37) mod 101) / 10 - 5;
var x[I] >= -10 <= 10;
subto r {{k in K}}: x[2 * k - 1] + x[(2 * k) mod n + 1] + 2 * x[(2 * k + 1) mod n + 1]
  - x[(2 * k + 2) mod n + 1] >= -4;
subto cover: sum {{i in I}} x[i] >= n / 2;
minimize o: {objective};
"""

OBJECTIVES = {
    "explog": "sum {i in I} (abs(x[i] - c[i]) + exp(0.1 * x[i]) - log(x[i] + 11))",
    "abs": "sum {i in I} abs(x[i] - c[i]) + exp(0.1 * x[1])",
}


def capped(args, cwd):
    """(wall seconds, processor seconds, output) of one run; None for the
    times of a run the cap ended."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    try:
        done = subprocess.run(args, capture_output=True, text=True, cwd=cwd, timeout=CAP)
    except subprocess.TimeoutExpired:
        return None, None, ""
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{args[0]} failed: {done.stderr}")
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), done.stdout


def ipopt_seconds(program, nl, cwd):
    """The processor seconds Ipopt reports for its runs of the model."""
    done = subprocess.run([program, str(nl), "-AMPL", "log=1"], capture_output=True, text=True,
                          cwd=cwd, timeout=CAP)
    found = re.findall(r"Total CPU secs in IPOPT \(w/o function evaluations\)\s*=\s*([\d.]+)",
                       done.stdout)
    return sum(map(float, found)) if found else float("nan")


def shown(wall, cpu):
    return f"> {CAP} s" if wall is None else f"{wall:.2f} s wall, {cpu:.2f} s cpu"


def main():
    build = Path(sys.argv[1]).resolve()
    rest = sys.argv[2:]
    old = rest.pop(0) if rest and not rest[0].isdigit() else None
    sizes = [int(s) for s in rest] or [2500, 5000, 10000, 20000]
    programs = [("pelmoraampl", str(build / "bin" / "pelmoraampl"))]
    if old:
        programs.append(("earlier pelmoraampl", old))
    with tempfile.TemporaryDirectory() as d:
        d = Path(d)
        for family, objective in OBJECTIVES.items():
            for n in sizes:
                name = f"{family}{n}"
                (d / f"{name}.qmd").write_text(MODEL.format(n=n, objective=objective))
                (d / "write.txt").write_text(f"model {name}.qmd;\nwrite nl;\n")
                subprocess.run([str(build / "bin" / "qiro"), "-f", "write.txt"], cwd=d,
                               stdin=subprocess.DEVNULL, capture_output=True, check=True)
                nl = d / f"{name}.nl"
                ipopt = ipopt_seconds(programs[0][1], nl, d)
                runs = {label: [] for label, _ in programs}
                for _ in range(3):
                    for label, program in programs:
                        # A program the cap ended is not run again.
                        if runs[label] and runs[label][-1][0] is None:
                            continue
                        runs[label].append(capped([program, str(nl), "-AMPL"], d))
                for label, _ in programs:
                    r = runs[label]
                    if r[-1][0] is None:
                        wall = cpu = None
                    else:
                        wall = statistics.median(x[0] for x in r)
                        cpu = statistics.median(x[1] for x in r)
                    answer = re.search(r"objective ([-\d.e+]+)", r[-1][2])
                    print(f"convex_abs {family} n={n} {label}: {shown(wall, cpu)}"
                          + (f", Ipopt's own {ipopt:.2f} s cpu" if label == "pelmoraampl" else "")
                          + f", objective {answer.group(1) if answer else '?'}", flush=True)


if __name__ == "__main__":
    main()
