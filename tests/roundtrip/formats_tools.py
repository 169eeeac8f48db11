"""The corpus of tests/roundtrip/test_same_model.py: models that the .nl, MPS
and LP files must describe alike, written by ``<build>/tests/formats_corpus``
(tests/formats_corpus.cpp) and read by the outside readers of nltools.py and
mpslp_tools.py.

Each reader's answer is reduced to ``(outcome, objective)``, outcome
"optimal", "infeasible" or the reader's own word for anything else.
"""

import json
import math
import shutil
import subprocess
from pathlib import Path

import mpslp_tools
import nltools

TIMEOUT = 120

# The words the readers use for a model without feasible point.
INFEASIBLE = {"infeasible", "Infeasible", "Integer infeasible", "INFEASIBLE",
              "INFEASIBLE (FINAL)", "INTEGER EMPTY", "EMPTY"}


def corpus_program() -> Path:
    return nltools.build_dir() / "tests" / "formats_corpus"


def _run(args):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True,
                          timeout=TIMEOUT)


def corpus_models() -> list:
    """One dict per model (`formats_corpus --list`)."""
    return mpslp_tools.listed_models(corpus_program())


def write(name: str, fmt: str, out: Path) -> subprocess.CompletedProcess:
    """Runs `formats_corpus NAME FMT OUT`; exit 0 (written) or 3 (refused)."""
    proc = _run([corpus_program(), name, fmt, out])
    assert proc.returncode in (0, 3), (
        f"formats_corpus {name} {fmt} failed (exit {proc.returncode})\n"
        f"stdout: {proc.stdout}\nstderr: {proc.stderr}")
    return proc


def write_numbers(fmt: str, out: Path) -> dict:
    """Writes the model of awkward numbers; returns what it must carry."""
    proc = _run([corpus_program(), "--numbers", fmt, out])
    assert proc.returncode == 0, f"formats_corpus --numbers {fmt} failed\n{proc.stderr}"
    return json.loads(proc.stdout)


def solve_glpsol_mps(path: Path):
    """glpsol on a free MPS file. glpsol refuses the OBJSENSE section, so a
    copy without it is read (every corpus model minimises, glpsol's default)."""
    exe = shutil.which("glpsol")
    assert exe, "glpsol is missing: run scripts/setup"
    lines = Path(path).read_text().splitlines(keepends=True)
    start = lines.index("OBJSENSE\n")
    copy = Path(path).with_name(Path(path).stem + "_glpk.mps")
    copy.write_text("".join(lines[:start] + lines[start + 2:]))
    report = copy.with_suffix(".glpk")
    proc = _run([exe, "--freemps", copy, "-o", report])
    assert proc.returncode == 0 and report.exists(), (
        f"glpsol failed on {copy} (exit {proc.returncode})\n{proc.stdout}\n{proc.stderr}")
    return mpslp_tools.glpsol_report(report, proc.stdout)


def solve(reader: str, fmt: str, path: Path):
    """(outcome, objective) of one reader on one file."""
    if reader == "nlsolve":
        result = nltools.solve(path)
        status, objective = result["status"], result["objective"]
        # The best point of several starts on a model not shown convex (an
        # equation of exp, say) is a solution not proven the best: its
        # objective is compared as an optimum's.
        if result["solve_result_num"] == 110:
            status = "optimal"
    elif reader == "glpsol" and fmt == "mps":
        status, objective = solve_glpsol_mps(path)
    else:
        status, objective = mpslp_tools.SOLVERS[reader](path)
    return ("infeasible" if status in INFEASIBLE else status), objective


def highs_data(path: Path) -> dict:
    """The numbers HiGHS took from an MPS or LP file, by the names in the
    file: col_lower, col_upper, row_lower, row_upper, cost and matrix
    ({(row, column): value}). Large values are kept as they are (HiGHS would
    otherwise take every bound or cost from 1e20 on for infinite); HiGHS
    drops matrix values of magnitude 1e-9 and below."""
    import highspy
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    for option in ("infinite_bound", "infinite_cost", "large_matrix_value"):
        assert h.setOptionValue(option, math.inf) == highspy.HighsStatus.kOk
    status = h.readModel(str(path))
    assert status in (highspy.HighsStatus.kOk, highspy.HighsStatus.kWarning), (
        f"HiGHS could not read {path}: {status}")
    lp = h.getLp()
    cols, rows = list(lp.col_names_), list(lp.row_names_)
    a = lp.a_matrix_
    outer, inner = (cols, rows) if a.format_ == highspy.MatrixFormat.kColwise else (rows, cols)
    matrix = {}
    for k, name in enumerate(outer):
        for p in range(a.start_[k], a.start_[k + 1]):
            other = inner[a.index_[p]]
            key = (other, name) if outer is cols else (name, other)
            matrix[key] = a.value_[p]
    return {
        "col_lower": dict(zip(cols, lp.col_lower_)),
        "col_upper": dict(zip(cols, lp.col_upper_)),
        "row_lower": dict(zip(rows, lp.row_lower_)),
        "row_upper": dict(zip(rows, lp.row_upper_)),
        "cost": dict(zip(cols, lp.col_cost_)),
        "matrix": matrix,
    }
