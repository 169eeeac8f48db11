"""Outside readers for the MPS and LP round trips.

Every MPS and LP file is read and solved by a real reader, never by code of
ours:

- ``cbc`` (Debian package coinor-cbc) reads MPS and LP files; its solution
  file (``-solu``) begins with a status line that holds the objective value;
- ``glpsol`` (Debian package glpk-utils) reads LP files (``--lp``); its report
  (``-o``) holds the status and the objective value;
- HiGHS, through ``highspy`` in .venv, reads MPS and LP files.

Each ``solve_*`` returns ``(status, objective)`` with status "optimal" or the
reader's own word for anything else.

The corpus program ``<build>/tests/mpslp_corpus`` (tests/mpslp_corpus.cpp)
builds the models through the C++ interface and writes them.
"""

import json
import re
import shutil
import subprocess
from pathlib import Path

import nltools

TIMEOUT = 120


def corpus_program() -> Path:
    return nltools.build_dir() / "tests" / "mpslp_corpus"


def _run(args, cwd=None):
    return subprocess.run([str(a) for a in args], cwd=cwd, capture_output=True,
                          text=True, timeout=TIMEOUT)


def listed_models(exe: Path) -> list:
    """The JSON lines of `EXE --list`, one dict per model; empty while the
    program is not built."""
    if not exe.exists():
        return []
    proc = _run([exe, "--list"])
    assert proc.returncode == 0, f"{exe.name} --list failed\nstderr: {proc.stderr}"
    return [json.loads(line) for line in proc.stdout.splitlines() if line.strip()]


def corpus_models() -> list:
    """The corpus as `mpslp_corpus --list` gives it: one dict per model with
    name, optimum and the readers of each format ("mps", "lp")."""
    return listed_models(corpus_program())


def write_corpus(name: str, fmt: str, out: Path) -> subprocess.CompletedProcess:
    """Writes model `name` in format fmt ("mps" or "lp") to out."""
    exe = corpus_program()
    assert exe.exists(), f"{exe} is missing: build first (scripts/build)"
    proc = _run([exe, name, fmt, out])
    assert proc.returncode == 0 and Path(out).exists(), (
        f"mpslp_corpus {name} {fmt} failed (exit {proc.returncode})\n"
        f"stdout: {proc.stdout}\nstderr: {proc.stderr}")
    return proc


def solve_cbc(path: Path):
    exe = shutil.which("cbc")
    assert exe, "cbc is missing: run scripts/setup"
    sol = Path(path).with_suffix(".cbcsol")
    proc = _run([exe, Path(path).name, "-solve", "-solu", sol.name, "-quit"], cwd=Path(path).parent)
    assert proc.returncode == 0 and sol.exists(), (
        f"cbc failed on {path} (exit {proc.returncode})\n{proc.stdout}\n{proc.stderr}")
    first = sol.read_text().splitlines()[0]
    m = re.match(r"(\w[\w ]*?) - objective value (\S+)", first)
    assert m, f"unexpected cbc solution line: {first!r}\n{proc.stdout}"
    status = "optimal" if m.group(1) == "Optimal" else m.group(1)
    return status, float(m.group(2))


def solve_glpsol(path: Path):
    exe = shutil.which("glpsol")
    assert exe, "glpsol is missing: run scripts/setup"
    report = Path(path).with_suffix(".glpk")
    proc = _run([exe, "--lp", Path(path).name, "-o", report.name], cwd=Path(path).parent)
    assert proc.returncode == 0 and report.exists(), (
        f"glpsol failed on {path} (exit {proc.returncode})\n{proc.stdout}\n{proc.stderr}")
    return glpsol_report(report, proc.stdout)


def glpsol_report(report: Path, stdout: str):
    """(status, objective) from a glpsol report (-o) and glpsol's output. When
    the presolver finds no feasible point the report says UNDEFINED and only
    the output tells why: the status is then INFEASIBLE."""
    text = Path(report).read_text()
    status = re.search(r"^Status:\s+(.+?)\s*$", text, re.M).group(1)
    objective = re.search(r"^Objective:\s+\S+ = (\S+)", text, re.M).group(1)
    if status in ("UNDEFINED", "INTEGER UNDEFINED") and re.search(
            r"PROBLEM HAS NO (PRIMAL|INTEGER) FEASIBLE SOLUTION", stdout):
        status = "INFEASIBLE"
    return ("optimal" if status in ("OPTIMAL", "INTEGER OPTIMAL") else status,
            float(objective))


def solve_highs(path: Path):
    import highspy
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    status = h.readModel(str(path))
    # A warning (such as a fractional bound of an integer column) still
    # leaves the model read as written.
    assert status in (highspy.HighsStatus.kOk, highspy.HighsStatus.kWarning), (
        f"HiGHS could not read {path}: {status}")
    h.run()
    model_status = h.getModelStatus()
    word = "optimal" if model_status == highspy.HighsModelStatus.kOptimal \
        else h.modelStatusToString(model_status)
    return word, h.getInfo().objective_function_value


def solve_scip(path: Path):
    """SCIP through pyscipopt: the LP reader that takes indicator rows."""
    import pyscipopt
    m = pyscipopt.Model()
    m.hideOutput()
    m.readProblem(str(path))
    m.optimize()
    status = m.getStatus()
    objective = m.getObjVal() if m.getNSols() > 0 else float("nan")
    return status, objective


SOLVERS = {"cbc": solve_cbc, "glpsol": solve_glpsol, "highs": solve_highs, "scip": solve_scip}
