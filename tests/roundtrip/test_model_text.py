"""Round trips of models written as model text (tests/textcorpus/models):
the corpus program `text_corpus` runs each model file in a fresh workspace
and writes the store; the outside readers must see the store's counts and
reach the model's known optimum."""

import math
import subprocess
from pathlib import Path

import pytest

import formats_tools
import mpslp_tools
import nltools

MODELS_DIR = nltools.ROOT / "tests" / "textcorpus" / "models"

# name: optimum, and the readers of the MPS and LP files (empty where the
# writer refuses the model: a nonlinear objective in MPS and LP, a special
# ordered set in .nl). cbc ignores the objective sense of an MPS file, so it
# reads no maximised model there.
MODELS = {
    "first": dict(optimum=4.0, nl=True, mps=("highs",), lp=("cbc", "glpsol", "highs")),
    "lp_sets": dict(optimum=170.0, nl=True, mps=("cbc", "highs"), lp=("cbc", "glpsol", "highs")),
    "milp_ne": dict(optimum=18.0, nl=True, mps=("highs",), lp=("cbc", "glpsol", "highs")),
    "ranged": dict(optimum=9.25, nl=True, mps=("highs",), lp=("cbc", "glpsol", "highs")),
    "qp_power": dict(optimum=0.5, nl=True, mps=(), lp=()),
    "power_range": dict(optimum=-3.0, nl=True, mps=(), lp=()),
    "sos2": dict(optimum=13.0, nl=False, mps=("cbc",), lp=("cbc",)),
    "transport": dict(optimum=125.0, nl=True, mps=("cbc", "highs"), lp=("cbc", "glpsol", "highs")),
    "transport_read": dict(optimum=125.0, nl=True, mps=("cbc", "highs"),
                           lp=("cbc", "glpsol", "highs")),
    "value_set": dict(optimum=3.0, nl=True, mps=("cbc", "highs"), lp=("cbc", "glpsol", "highs")),
    "transport_csv": dict(optimum=125.0, nl=True, mps=("cbc", "highs"), lp=("cbc", "glpsol", "highs")),
    "csv_vector": dict(optimum=-10.0, nl=True, mps=("cbc", "highs"), lp=("cbc", "glpsol", "highs")),
    # Functions of variables (Ipopt through the test driver).
    "nl_functions": dict(optimum=0.06633332504872322, nl=True, mps=(), lp=()),
    # exp(x) + (y - 2)^2 over x + y >= 1: on the row, e^x + 2 (x + 1) = 0.
    "nl_exp": dict(optimum=0.33907701194059703, nl=True, mps=(), lp=()),
    # Conditional constraints in big-M form; optimum a = 6, b = 1, m = 1
    # (without any one of the three rules it is lower).
    "logic_bigm": dict(optimum=11.0, nl=True, mps=("cbc", "highs"),
                       lp=("cbc", "glpsol", "highs", "scip")),
    # The same rules as indicator rows, which only the LP writer writes.
    "logic_indicator": dict(optimum=11.0, nl=False, mps=(), lp=("scip",)),
    # One-variable rows on integer and binary columns (integral bounds) and
    # an objective constant.
    "int_row_bounds": dict(optimum=10.75, nl=True, mps=("cbc", "highs"),
                           lp=("cbc", "glpsol", "highs")),
    # Run in vector mode (text_corpus --vector).
    "vector_emul": dict(optimum=6.0, nl=True, mps=("cbc", "highs"), lp=("cbc", "glpsol", "highs"),
                        vector=True),
}


def program() -> Path:
    return nltools.build_dir() / "tests" / "text_corpus"


def command(name: str, fmt: str, out: Path) -> list:
    """`text_corpus [--vector] MODEL fmt OUT` for the model."""
    exe = program()
    assert exe.exists(), f"{exe} is missing: build first (scripts/build)"
    mode = ["--vector"] if MODELS[name].get("vector") else []
    return [str(exe), *mode, str(MODELS_DIR / f"{name}.qmd"), fmt, str(out)]


def write(name: str, fmt: str, out: Path) -> dict:
    """Runs text_corpus on the model; returns the counts it prints."""
    # In the models directory: the data files a model reads are named
    # relative to the current directory.
    proc = subprocess.run(command(name, fmt, out), cwd=MODELS_DIR, capture_output=True, text=True,
                          timeout=nltools.TIMEOUT)
    return nltools._json_line(proc, f"text_corpus {name} {fmt}")


def test_every_model_file_is_listed():
    assert sorted(p.stem for p in MODELS_DIR.glob("*.qmd")) == sorted(MODELS)


@pytest.mark.parametrize("name", [n for n, m in MODELS.items() if m["nl"]])
def test_nl_counts_and_optimum(tmp_path, name):
    nl = tmp_path / f"{name}.nl"
    counts = write(name, "nl", nl)
    stats = nltools.gjh_stats(nltools.run_gjh(nl))
    for key in ("n_var", "n_con", "n_obj", "nbv", "niv", "nzc"):
        assert stats[key] == counts[key], (key, stats, counts)
    result = nltools.solve(nl)
    # Rows these models' expressions do not show convex: the best point of
    # several starts, not proven the best (110).
    code = 110 if name in ("power_range", "nl_functions") else 0
    assert result["solve_result_num"] == code, result
    assert nltools.close(result["objective"], MODELS[name]["optimum"]), result


def test_gjh_evaluates_the_start_point_as_the_store(tmp_path):
    """Every row of the functions model (each column has a start value:
    gjh lists only the columns of the x segment) at the start point."""
    name = "nl_functions"
    nl = tmp_path / f"{name}.nl"
    store = write(name, "nl", nl)
    values = nltools.gjh_values(nltools.run_gjh(nl))
    assert values["x0"] == {i: pytest.approx(v, rel=1e-14) for i, v in enumerate(store["x0"])}
    for kind in ("objectives", "constraints"):
        assert len(values[kind]) == len(store[kind]), kind
        bad = [(i, got, want) for i, (got, want) in enumerate(zip(values[kind], store[kind]))
               if not math.isclose(got, want, rel_tol=1e-9, abs_tol=1e-9)]
        assert not bad, (kind, bad)


def test_first_model_reaches_its_vertex(tmp_path):
    nl = tmp_path / "first.nl"
    write("first", "nl", nl)
    result = nltools.solve(nl)
    assert nltools.all_close(result["x"], [4.0, 0.0]), result
    assert nltools.all_close(result["con"], [4.0]), result


CASES = [pytest.param(name, fmt, reader, id=f"{name}-{fmt}-{reader}")
         for name, m in MODELS.items() for fmt in ("mps", "lp") for reader in m[fmt]]


@pytest.mark.parametrize("name,fmt,reader", CASES)
def test_mps_and_lp_readers_reach_the_optimum(tmp_path, name, fmt, reader):
    path = tmp_path / f"{name}.{fmt}"
    counts = write(name, fmt, path)
    assert counts["n_sos"] == (1 if name == "sos2" else 0)
    status, objective = mpslp_tools.SOLVERS[reader](path)
    assert status == "optimal", path.read_text()
    assert nltools.close(objective, MODELS[name]["optimum"]), (
        f"{reader} found {objective}, expected {MODELS[name]['optimum']}\n{path.read_text()}")


@pytest.mark.parametrize("name,fmt", [(n, f) for n, m in MODELS.items()
                                      for f in ("nl", "mps", "lp")
                                      if not (m["nl"] if f == "nl" else m[f])])
def test_refused_formats_fail_clearly(tmp_path, name, fmt):
    proc = subprocess.run(command(name, fmt, tmp_path / f"{name}.{fmt}"), cwd=MODELS_DIR,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert proc.returncode == 1
    assert "UnsupportedOperationError" in proc.stderr, proc.stderr


def test_demo_writes_its_model_file():
    demo = nltools.build_dir() / "examples" / "demo"
    assert demo.exists(), f"{demo} is missing: build first (scripts/build)"
    lp = subprocess.run([str(demo), "lp"], capture_output=True, text=True,
                        timeout=nltools.TIMEOUT)
    assert lp.returncode == 0, lp.stderr
    assert " c_1:\n  + y + x >= 1\n" in lp.stdout, lp.stdout
    for fmt in ("nl", "mps", "flat"):
        proc = subprocess.run([str(demo), fmt], capture_output=True, text=True,
                              timeout=nltools.TIMEOUT)
        assert proc.returncode == 0 and proc.stdout, (fmt, proc.stderr)


def test_costs_read_from_csv_give_the_plan_of_the_text(tmp_path):
    """The transport model with its costs read by read_csv is the model whose
    costs stand in the text: the same counts, the same optimum and plan."""
    results = {}
    for name in ("transport", "transport_csv"):
        nl = tmp_path / f"{name}.nl"
        counts = write(name, "nl", nl)
        results[name] = (counts, nltools.solve(nl))
    (text_counts, text), (csv_counts, csv) = results["transport"], results["transport_csv"]
    for key in ("n_var", "n_con", "nzc"):
        assert text_counts[key] == csv_counts[key], (key, text_counts, csv_counts)
    assert csv["status"] == "optimal", csv
    assert nltools.close(csv["objective"], text["objective"]), (csv, text)
    assert nltools.all_close(csv["x"], text["x"]), (csv, text)


# A constraint whose variables cancel is an empty row; one whose bounds
# exclude 0 stays in every format, and MPS and LP readers find the model
# infeasible.
EMPTY_ROW = "var x >= 0 <= 5;\nsubto c: x - x >= 1;\nminimize o: x;\n"
EMPTY_ROW_READS = [("nl", None)] + [(fmt, reader) for fmt in ("mps", "lp")
                                    for reader in ("cbc", "glpsol", "highs")
                                    if not (fmt == "mps" and reader == "glpsol")]


@pytest.mark.parametrize("fmt,reader", EMPTY_ROW_READS,
                         ids=[f"{f}-{r or 'nlsolve'}" for f, r in EMPTY_ROW_READS])
def test_an_empty_row_that_excludes_zero_stays_infeasible(tmp_path, fmt, reader):
    model = tmp_path / "empty_row.qmd"
    model.write_text(EMPTY_ROW)
    path = tmp_path / f"empty_row.{fmt}"
    proc = subprocess.run([str(program()), str(model), fmt, str(path)], capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    assert nltools._json_line(proc, "text_corpus empty_row")["n_con"] == 1
    if fmt == "nl":
        # Ipopt refuses a problem without degrees of freedom: the row is
        # checked in the file.
        assert nltools.nl_stats(path)["n_con"] == 1
    else:
        status, _ = mpslp_tools.SOLVERS[reader](path)
        assert status in formats_tools.INFEASIBLE, f"{reader}: {status}\n{path.read_text()}"


# Models whose MPS and LP files every reader must solve as the .nl file
# solves through the reader library: objective constants (also of a model
# without rows, and maximised) and one-variable rows on integer columns
# whose bounds round to an empty interval. Left out: a maximised MPS file in
# cbc, and in glpsol as formats_tools runs it (both take every MPS file for
# a minimisation); crossed column bounds in glpsol and in cbc's MPS reader,
# which refuse them instead of finding the model infeasible.
ALL = ("cbc", "glpsol", "highs")
SAME_AS_NL = {
    "int_row_bounds": dict(text=None, mps=ALL, lp=ALL),
    "constant_only": dict(text="var x >= 1 <= 4;\nminimize o: 2*x - 0.5;\n", mps=ALL, lp=ALL),
    "constant_maximised": dict(text="var k integer >= 0 <= 9;\nsubto c: 2*k <= 7;\n"
                                    "maximize o: k + 1.25;\n", mps=("highs",), lp=ALL),
    "crossed_integer_bounds": dict(text="var q integer >= 0 <= 5;\nvar x >= 0;\n"
                                        "subto a: 3*q >= 5.88;\nsubto b: 3*q <= 5.9;\n"
                                        "subto c: x + q >= 1;\nminimize o: x + q + 2.5;\n",
                                   mps=("highs",), lp=("cbc", "highs")),
}
SAME_AS_NL_CASES = [pytest.param(name, fmt, reader, id=f"{name}-{fmt}-{reader}")
                    for name, m in SAME_AS_NL.items() for fmt in ("mps", "lp")
                    for reader in m[fmt]]


@pytest.mark.parametrize("name,fmt,reader", SAME_AS_NL_CASES)
def test_mps_and_lp_readers_find_what_the_nl_file_gives(tmp_path, name, fmt, reader):
    text = SAME_AS_NL[name]["text"]
    model = MODELS_DIR / f"{name}.qmd"
    if text is not None:
        model = tmp_path / f"{name}.qmd"
        model.write_text(text)

    def written(ext):
        path = tmp_path / f"{name}.{ext}"
        proc = subprocess.run([str(program()), str(model), ext, str(path)], cwd=MODELS_DIR,
                              capture_output=True, text=True, timeout=nltools.TIMEOUT)
        nltools._json_line(proc, f"text_corpus {name} {ext}")
        return path

    expected = nltools.solve(written("nl"))
    path = written(fmt)
    outcome, objective = formats_tools.solve(reader, fmt, path)
    assert outcome == expected["status"], f"{reader}: {outcome}, .nl: {expected}\n{path.read_text()}"
    if outcome == "optimal":
        assert nltools.close(objective, expected["objective"]), (
            f"{reader} found {objective}, the .nl file {expected['objective']}\n{path.read_text()}")
