"""Round trips of model text: a model file is read by a workspace and
written in each format by `tests/wsrun`; outside readers then check the
files (gjh and the test solver driver for .nl, cbc and HiGHS for MPS and
LP), and the flat file must hold the store's tensor text."""

import json
import subprocess

import pytest

import mpslp_tools
import nltools

FLAT_BANNER = "###################\n# Flat QIRO output \n###################\n\n"

# name -> (model text, whether MPS and LP can hold it, gjh header
# statistics of the .nl file, optimum). The models minimise: cbc ignores the
# objective sense of an MPS file.
MODELS = {
    "bounds": (
        "var x >= 1 <= 3;\nvar n integer >= 2 <= 5;\n",
        True,
        {"n_var": 2, "n_con": 0, "n_obj": 1, "niv": 1},
        0.0,
    ),
    "lp": (
        "var x >= 0;\nvar y >= 0;\n"
        "subto c: x + 2*y <= 4;\nsubto d: 3*x + y <= 6;\n"
        "minimize obj: -x - y;\n",
        True,
        {"n_var": 2, "n_con": 2, "n_obj": 1, "nzc": 4, "nzo": 2},
        -2.8,
    ),
    "milp": (
        "set I := {1, 2};\n"
        "var x integer >= 0 <= 10;\nvar y{I} >= 0;\n"
        "subto c: 2*x + 3*y[1] + 3*y[2] <= 12;\nsubto d{i in I}: x - y[i] <= 2.5;\n"
        "minimize obj: -3*x - y[1] - y[2];\n",
        True,
        {"n_var": 3, "n_con": 3, "n_obj": 1, "niv": 1},
        -11.0,
    ),
    "quotient": (
        "var x >= 1 <= 4;\nvar y >= 1 <= 4;\n"
        "subto c: x / y >= 2;\nminimize obj: x + y;\n",
        False,
        {"n_var": 2, "n_con": 1, "n_obj": 1, "nlc": 1},
        3.0,
    ),
}
LINEAR = [name for name, model in MODELS.items() if model[1]]


def wsrun_program():
    return nltools.build_dir() / "tests" / "wsrun"


def wsrun(model, fmt, out_dir):
    proc = subprocess.run([str(wsrun_program()), str(model), fmt, str(out_dir)],
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert proc.returncode == 0, f"wsrun failed ({proc.returncode}): {proc.stderr}"
    return json.loads(proc.stdout)


@pytest.fixture
def written(tmp_path):
    """written(name, fmt) writes model `name` as text into the test's
    directory, has wsrun read it and write it in fmt into out/, and returns
    (path of the model file, what wsrun printed)."""
    def write(name, fmt):
        model = tmp_path / f"{name}.qmd"
        model.write_text(MODELS[name][0])
        out = tmp_path / "out"
        out.mkdir(exist_ok=True)
        result = wsrun(model, fmt, out)
        path = out / f"{name}.{fmt}"
        assert result["model_file"] == str(path)
        assert result["solution_file"] == str(out / f"{name}.sol")
        assert path.is_file()
        return path, result
    return write


@pytest.mark.parametrize("name", MODELS)
def test_nl_file_reads_and_solves(written, name):
    nl, result = written(name, "nl")
    assert result["format"] == 5
    stats = nltools.gjh_stats(nltools.run_gjh(nl))
    for key, value in MODELS[name][2].items():
        assert stats[key] == value, (key, stats)
    solved = nltools.solve(nl)
    # A quotient of variables is not shown convex: the best point of
    # several starts, not proven the best (110).
    assert solved["solve_result_num"] == (110 if name == "quotient" else 0), solved
    assert nltools.close(solved["objective"], MODELS[name][3]), solved


@pytest.mark.parametrize("fmt,code", [("mps", 2), ("lp", 0)])
@pytest.mark.parametrize("reader", ["cbc", "highs"])
@pytest.mark.parametrize("name", LINEAR)
def test_mps_and_lp_files_reach_the_optimum(written, name, fmt, code, reader):
    path, result = written(name, fmt)
    assert result["format"] == code
    status, objective = mpslp_tools.SOLVERS[reader](path)
    assert status == "optimal", path.read_text()
    assert nltools.close(objective, MODELS[name][3]), (objective, path.read_text())


@pytest.mark.parametrize("name", MODELS)
def test_flat_file_holds_the_tensor_text(written, name):
    flat, result = written(name, "flat")
    assert result["format"] == 7
    assert flat.read_text() == FLAT_BANNER + result["tensor"]


def test_default_solver_after_mps_agrees_with_highs(tmp_path):
    """A maximised model over indexed variables, written as MPS and solved
    by the default solver: the values read back give the optimum
    HiGHS finds for the same file."""
    model = tmp_path / "plan.qmd"
    model.write_text(
        "set P := {1, 2, 3};\n"
        "var z[P] integer >= 0 <= 4;\nvar w[P] >= 0 <= 2.5;\n"
        "subto cap: sum {p in P} (p * z[p] + w[p]) <= 11;\n"
        "subto mix {p in P}: z[p] - w[p] <= 2;\n"
        "maximize v: sum {p in P} ((p + 1) * z[p] + 1.5 * w[p]);\n")
    solvers = tmp_path / "solvers"
    solvers.mkdir()
    (solvers / "pelmora").symlink_to(nltools.build_dir() / "bin" / "pelmora")
    out = tmp_path / "out"
    out.mkdir()
    proc = subprocess.run([str(wsrun_program()), str(model), "mps", str(out), "pelmora",
                           str(solvers)], capture_output=True, text=True,
                          timeout=nltools.TIMEOUT)
    assert proc.returncode == 0, proc.stderr
    result = json.loads(proc.stdout)
    assert result["solved"] == 1
    values = result["values"]
    objective = sum((p + 1) * values[f"z@@[{p}]"] + 1.5 * values[f"w@@[{p}]"]
                    for p in (1, 2, 3))
    status, highs = mpslp_tools.solve_highs(out / "plan.mps")
    assert status == "optimal"
    assert abs(objective - highs) <= 1e-6 * max(1.0, abs(highs)), (objective, highs, values)
