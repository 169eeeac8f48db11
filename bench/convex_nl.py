"""The default solver on convex separable exp/log models, counted in
instructions by callgrind against an earlier build of the program on the
same ".nl" file.

    .venv/bin/python bench/convex_nl.py BUILD_DIR OLD_PELMORAAMPL [SIZE...] [-v VARIANT...]
        [-w WORD...] [-j JOBS]

qiro (BUILD_DIR/bin) writes each model as ".nl"; BUILD_DIR's pelmoraampl and
OLD_PELMORAAMPL solve that one file, each under `valgrind --tool=callgrind`
(JOBS runs at a time, 2 by default), both given the WORDs (Ipopt's options,
say mumps_pivot_order=7) after the file's name. Each model has n columns, a
convex separable objective of exp and log terms, rows of 3, 4 and 5 columns
over half of the columns with right-hand sides that make some of them
tight, and one row over all columns that holds them up (a cover). Sizes
default to 5,000, 10,000 and 20,000 columns.

For each model and size the line gives both programs' instruction totals,
their ratio, the instructions inside Ipopt's solve (IpoptSolve, which counts
the evaluations it asks for) and what is left for the rest of the run
(reading the model, the checks of the point after the solve, the threads
of an ordering library that Ipopt's linear solver starts; of them the
checks of Ipopt's point, nonlinearViolation and settleRunaway with the
search for moves that show it is no optimum), the
Ipopt iterations (from a separate run with log=1, not counted) and the
answer.
"""

import concurrent.futures
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# The columns' terms: each variant's objective over x[I]; a, b, c and w are
# data computed from the column's number.
OBJECTIVES = {
    # exp(a x + b) with computed a in [0.5, 1.5] and b in [-1, 1].
    "exp": ("var x[I] >= -10 <= 10;",
            "sum {i in I} exp(a[i]*x[i] + b[i])", "0.5 * n"),
    # exp(x) on odd columns, -log(x) on even ones.
    "explog": ("var x[I] >= 0.001 <= 10;",
               "sum {i in I with i mod 2 == 1} exp(x[i])"
               " - sum {i in I with i mod 2 == 0} log(x[i])",
               "2 * n"),
    # A linear cost beside -log(x + c): an interior optimum the cover moves.
    "neglog": ("var x[I] >= 0 <= 10;",
               "sum {i in I} (w[i]*x[i] - log(x[i] + c[i]))", "1.5 * n"),
    # Entropy x log(x).
    "entropy": ("var x[I] >= 0.000001 <= 10;",
                "sum {i in I} x[i]*log(x[i])", "0.8 * n"),
    # exp and -log of computed affine forms together.
    "mixed": ("var x[I] >= 0 <= 10;",
              "sum {i in I} (exp(a[i]*x[i] - 2) - log(x[i] + c[i]))", "1.2 * n"),
}

MODEL = """
param n := {n};
set I := {{1 .. n}};
param a {{i in I}} := 0.5 + ((i * 37) mod 101) / 100;
param b {{i in I}} := -1 + ((i * 53) mod 41) / 20;
param c {{i in I}} := 0.1 + ((i * 17) mod 10) / 10;
param w {{i in I}} := 0.5 + ((i * 31) mod 16) / 10;
param cap {{k in I}} := 1 + ((k * 29) mod 17) / 8;
{var}
subto r3 {{k in {{1 .. floor(n / 6)}}}}:
  x[k] + 2*x[(k mod n) + 1] - x[((k + 2) mod n) + 1] <= 2 * cap[k];
subto r4 {{k in {{floor(n / 6) + 1 .. floor(n / 3)}}}}:
  x[k] + x[(k mod n) + 1] + 0.5*x[((k + 5) mod n) + 1] - x[((k + 8) mod n) + 1] <= 2 * cap[k];
subto r5 {{k in {{floor(n / 3) + 1 .. floor(n / 2)}}}}:
  x[k] + x[(k mod n) + 1] + x[((k + 3) mod n) + 1] + 2*x[((k + 6) mod n) + 1]
    - x[((k + 10) mod n) + 1] <= 3 * cap[k];
subto cover: sum {{i in I}} x[i] >= {cover};
minimize o: {objective};
"""


def write_model(qiro, d, name, n):
    var, objective, cover = OBJECTIVES[name]
    stem = f"{name}{n}"
    (d / f"{stem}.qmd").write_text(MODEL.format(n=n, var=var, objective=objective, cover=cover))
    (d / f"{stem}.txt").write_text(f"model {stem}.qmd;\nwrite nl;\n")
    subprocess.run([qiro, "-f", f"{stem}.txt"], cwd=d, stdin=subprocess.DEVNULL,
                   capture_output=True, check=True)
    return d / f"{stem}.nl"


def counted(program, nl, tag, words):
    """(total instructions, those inside IpoptSolve, those of the checks of
    Ipopt's point, answer) of one run under callgrind."""
    out = nl.parent / f"callgrind.{tag}"
    done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                           program, str(nl), "-AMPL", *words], capture_output=True, text=True)
    answer = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else done.stderr[-200:]
    notes = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", str(out)],
                           capture_output=True, text=True).stdout
    out.unlink()
    total = re.search(r"([\d,]+) \(100\.0%\)\s+PROGRAM TOTALS", notes)
    number = lambda m: int(m.group(1).replace(",", "")) if m else 0
    within = lambda name: number(re.search(
        r"^\s*([\d,]+) \([\d. %]+\)\s+.*?\b" + name + r"\b", notes, re.M))
    checks = within("settleRunaway") + within("nonlinearViolation")
    return number(total), within("IpoptSolve"), checks, answer


def iterations(program, nl, words):
    """Ipopt's iterations in each of its runs, as a log=1 run prints them."""
    done = subprocess.run([program, str(nl), "-AMPL", *words, "log=1"], capture_output=True,
                          text=True)
    return "+".join(re.findall(r"Number of Iterations\.+: (\d+)", done.stdout)) or "-"


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    build, old = Path(args[0]).resolve(), str(Path(args[1]).resolve())
    sizes, variants, words, jobs, rest = [], [], [], 2, args[2:]
    while rest:
        word = rest.pop(0)
        if word == "-v":
            while rest and not rest[0].startswith("-") and not rest[0].isdigit():
                variants.append(rest.pop(0))
        elif word == "-w":
            while rest and not rest[0].startswith("-"):
                words.append(rest.pop(0))
        elif word == "-j":
            jobs = int(rest.pop(0))
        else:
            sizes.append(int(word))
    sizes = sizes or [5000, 10000, 20000]
    variants = variants or list(OBJECTIVES)
    new = str(build / "bin" / "pelmoraampl")
    with tempfile.TemporaryDirectory() as d, \
            concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        d = Path(d)
        models = [(v, n, write_model(str(build / "bin" / "qiro"), d, v, n))
                  for v in variants for n in sizes]
        runs = {(v, n, which): pool.submit(counted, program, nl, f"{v}{n}.{which}", words)
                for v, n, nl in models for which, program in (("old", old), ("new", new))}
        for v, n, nl in models:
            o_total, o_ipopt, o_checks, o_answer = runs[v, n, "old"].result()
            n_total, n_ipopt, n_checks, n_answer = runs[v, n, "new"].result()
            g = lambda x: f"{x / 1e9:.3f} G"
            print(f"convex_nl {v} {n}: old {g(o_total)} (ipopt {g(o_ipopt)}, rest "
                  f"{g(o_total - o_ipopt)}, of it checks {g(o_checks)}), "
                  f"new {g(n_total)} (ipopt {g(n_ipopt)}, rest "
                  f"{g(n_total - n_ipopt)}, of it checks {g(n_checks)}), "
                  f"new/old {n_total / max(o_total, 1):.3f}; "
                  f"iterations old {iterations(old, nl, words)}, new {iterations(new, nl, words)}")
            print(f"  old: {o_answer}\n  new: {n_answer}", flush=True)


if __name__ == "__main__":
    main()
