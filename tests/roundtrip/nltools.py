"""Outside readers for the round-trip tests.

Every .nl and .sol file is read by a real reader, never by code of ours:

- ``gjh_asl_json`` (Debian package gjh-asl-json): ``gjh_asl_json STUB.nl``
  writes ``STUB.json`` with the problem statistics and the function values
  and derivatives at the start point (see ``run_gjh``);
- ``nlsolve`` (tests/nlsolve, built beside qiro_tests): reads the file with
  the AMPL solver library, solves it with the solving code of the default
  solver (HiGHS, Cbc or Ipopt), writes ``STUB.sol``
  and prints a one-line JSON summary (see ``solve``); it also prints the
  header statistics as the library read them (``nl_stats``) and reads a .sol
  file back (``read_sol``).
"""

import json
import math
import os
import shutil
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FIXTURES = Path(__file__).resolve().parent / "fixtures"
TIMEOUT = 120


def build_dir() -> Path:
    """The build tree under test: $QIRO_BUILD_DIR, else build/debug."""
    d = Path(os.environ.get("QIRO_BUILD_DIR", ROOT / "build" / "debug"))
    return d if d.is_absolute() else ROOT / d


def sanitized() -> bool:
    """Whether the build tree under test is a sanitizer build, whose
    programs reserve terabytes of address space and so cannot run under an
    address-space limit."""
    cache = build_dir() / "CMakeCache.txt"
    return cache.exists() and "QIRO_SANITIZE:BOOL=ON" in cache.read_text()


def nlsolve_program() -> Path:
    return build_dir() / "tests" / "nlsolve"


def corpus_program() -> Path:
    return build_dir() / "tests" / "nl_corpus"


def _run(args, cwd=None):
    return subprocess.run([str(a) for a in args], cwd=cwd, capture_output=True,
                          text=True, timeout=TIMEOUT)


def _json_line(proc, what):
    lines = proc.stdout.strip().splitlines()
    assert proc.returncode == 0 and len(lines) == 1, (
        f"{what} failed (exit {proc.returncode})\n"
        f"stdout: {proc.stdout}\nstderr: {proc.stderr}")
    return json.loads(lines[0])


# ---- gjh_asl_json -----------------------------------------------------------

# Header statistics as gjh names them, under the reader library's own names
# (those of `nl_stats`). gjh does not report the number of ranges, the
# function count, the flags, the name lengths or the common expressions: for
# those use `nl_stats`.
GJH_STATS = {
    "n_var": "total no. of variables",
    "n_con": "total no. of constraints",
    "n_obj": "total no. of objectives",
    "n_eqn": "number of equality constraints or -1 if unknown (ampl prior to 19970627)",
    "n_lcon": "no. of logical constraints",
    "nlc": "total no. of nonlinear constraints",
    "nlo": "no. of nonlinear objectives",
    "nlnc": "no. of nonlinear network constraints",
    "lnc": "no. linear network constraints",
    "nlvc": "no. of nonlinear variables in constraints",
    "nlvo": "no. of nonlinear variables in objectives",
    "nlvb": "no. of nonlinear variables in both constraints and objectives",
    "nwv": "no. of (linear) network variables (arcs)",
    "nbv": "no. of linear binary variables",
    "niv": "no. of linear non-binary integer variables",
    "nlvbi": "integer nonlinear variables in both constraints and objectives",
    "nlvci": "integer nonlinear vars just in constraints",
    "nlvoi": "integer nonlinear vars just in objectives",
    "nzc": "no. of nonzeros in constraints' Jacobian",
    "nzo": "no. of nonzeros in all objective gradients",
    "n_cc": "total complementarity conditions",
}


def run_gjh(nl: Path) -> dict:
    """Runs gjh_asl_json on nl and returns its JSON document.

    gjh writes STUB.json beside the file. It evaluates at the x segment's
    values and at 1 for every column the x segment leaves out; the Lagrangian
    Hessian takes every constraint multiplier as 1. Bounds without a finite
    value read as Infinity (which json.loads accepts). gjh aborts on a file
    without objectives, so such files can only go through nlsolve.
    """
    nl = Path(nl)
    exe = shutil.which("gjh_asl_json")
    assert exe, "gjh_asl_json is missing: run scripts/setup"
    out = nl.with_suffix(".json")
    if out.exists():
        out.unlink()
    proc = _run([exe, nl.name], cwd=nl.parent)
    assert proc.returncode == 0 and out.exists(), (
        f"gjh_asl_json failed on {nl} (exit {proc.returncode})\n"
        f"stdout: {proc.stdout}\nstderr: {proc.stderr}")
    return json.loads(out.read_text())


def gjh_stats(doc: dict) -> dict:
    """gjh's statistics under the names of GJH_STATS."""
    stats = doc["problem statistics"]
    return {name: stats[key] for name, key in GJH_STATS.items()}


def _by_index(d: dict) -> list:
    return [d[k] for k in sorted(d, key=int)]


def gjh_values(doc: dict) -> dict:
    """gjh's evaluations at the start point, by index.

    Returns {"objectives": [value, ...], "constraints": [body value, ...],
    "senses": ["minimize" | "maximize", ...], "x0": {column: value},
    "gradients": [{column: value}, ...], "jacobian": {(row, column): value},
    "var_bounds": [[lb, ub], ...], "con_bounds": [[lo, hi], ...]}.
    Constraint values are body values (the ranges are not subtracted).
    """
    ev = doc["initial evaluations"]
    objs = _by_index(ev["objective function"])
    senses = _by_index(doc["problem statistics"]["objective statistics"])
    return {
        "objectives": [o["value"] for o in objs],
        "gradients": [{int(k): v for k, v in o["gradient"].items()} for o in objs],
        "senses": [s["objective sense"] for s in senses],
        "constraints": _by_index(ev["constraints"]),
        "jacobian": {tuple(int(p) for p in k.split("_")): v
                     for k, v in ev["constraints' jacobian"].items()},
        "x0": {int(k): v for k, v in doc["supplied starting points"]["primal"].items()},
        "var_bounds": _by_index(doc["variable bounds"]),
        "con_bounds": _by_index(doc["constraint bounds"]),
    }


# ---- nlsolve ----------------------------------------------------------------

def run_nlsolve(*args) -> subprocess.CompletedProcess:
    exe = nlsolve_program()
    assert exe.exists(), f"{exe} is missing: build first (scripts/build)"
    return _run([exe, *args])


def solve(nl: Path) -> dict:
    """Solves nl with nlsolve; writes STUB.sol beside it; returns the summary.

    Keys: status (optimal, acceptable, infeasible, unbounded, limit, failure),
    solve_result_num, solver (highs, cbc, ipopt, or none when every column is
    fixed),
    message, objective (objective 0 evaluated by the reader library at x; null
    without objectives), x (by .nl column), con (constraint body values at x),
    y (constraint duals, AMPL signs; null for integer models).
    """
    return _json_line(run_nlsolve(nl), f"nlsolve {nl}")


def nl_stats(nl: Path) -> dict:
    """The header statistics as the reader library read them, under its own
    names: n_var n_con n_obj nranges n_eqn n_lcon / nlc nlo / nlnc lnc /
    nlvc nlvo nlvb / nwv nfunc flags / nbv niv nlvbi nlvci nlvoi / nzc nzo /
    maxrownamelen maxcolnamelen / comb comc como comc1 como1, and n_cc."""
    return _json_line(run_nlsolve("--stats", nl), f"nlsolve --stats {nl}")


def nl_data(nl: Path) -> dict:
    """The numbers the reader library took from nl, at 17 digits:
    col_lower, col_upper, row_lower, row_upper (null for an infinite bound),
    jacobian ([row, column, value] of the linear parts), gradient ([column,
    value] of objective 0) and x0."""
    return _json_line(run_nlsolve("--data", nl), f"nlsolve --data {nl}")


def read_sol(nl: Path, sol: Path) -> dict:
    """Reads sol (for the model nl) with the reader library: message,
    solve_result_num, x and y (null when the file holds none)."""
    return _json_line(run_nlsolve("--read-sol", nl, sol), f"nlsolve --read-sol {sol}")


def close(a, b, tol=1e-6) -> bool:
    """Equal within tol, absolute for small values and relative for large."""
    return math.isclose(a, b, rel_tol=tol, abs_tol=tol)


def all_close(a, b, tol=1e-6) -> bool:
    return len(a) == len(b) and all(close(u, v, tol) for u, v in zip(a, b))


# ---- corpus program -----------------------------------------------------------

def corpus_names() -> list:
    """The models of the corpus program (`nl_corpus --list`, one name a line);
    empty while the program is not built, so tests parametrized over it are
    skipped."""
    exe = corpus_program()
    if not exe.exists():
        return []
    proc = _run([exe, "--list"])
    assert proc.returncode == 0, f"nl_corpus --list failed\nstderr: {proc.stderr}"
    return proc.stdout.split()


def write_corpus(name: str, out: Path) -> dict:
    """Runs `nl_corpus NAME OUT.nl`, which builds the named model through the
    C++ API and writes it; returns the JSON line it prints (empty when it
    prints none)."""
    exe = corpus_program()
    assert exe.exists(), f"{exe} is missing: build first (scripts/build)"
    proc = _run([exe, name, out])
    assert proc.returncode == 0 and Path(out).exists(), (
        f"nl_corpus {name} failed (exit {proc.returncode})\n"
        f"stdout: {proc.stdout}\nstderr: {proc.stderr}")
    text = proc.stdout.strip()
    return json.loads(text) if text else {}
