"""Whole models solved three ways: the generated script as written (cbc),
its model again through Pyomo's HiGHS interface, and the model's own .nl
file through tests/nlsolve. The three optima must agree."""

import json
import os
import runpy
import subprocess
import sys

import pyomo.environ as pyo
import pytest

from conftest import MODELS, program

NLSOLVE = program().parent.parent / "nlsolve"


def objective_value(model):
    objectives = list(model.component_data_objects(pyo.Objective, active=True))
    assert len(objectives) == 1
    return pyo.value(objectives[0])


# Model, its optimum where the fixture fixes it, and variable values where
# the optimum is unique.
CASES = [
    ("transport", None, None),
    ("steel4", 190071.428571,
     {("Make", "bands"): 3357.142857, ("Make", "coils"): 500, ("Make", "plate"): 3142.857143}),
    ("milp", None, None),
    ("ranges", None, None),
    ("corners", 40.75, None),
]


@pytest.mark.parametrize("name,optimum,values", CASES, ids=[c[0] for c in CASES])
def test_script_solves_to_the_models_own_optimum(tmp_path, name, optimum, values):
    script = tmp_path / f"{name}.py"
    done = subprocess.run([program(), MODELS / f"{name}.qmd", script, "--nl", tmp_path],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "Warning" not in done.stderr, done.stderr

    # (a) The script as written, with Debian's cbc from PATH.
    ran = subprocess.run([sys.executable, script], capture_output=True, text=True,
                         timeout=300, cwd=tmp_path)
    assert ran.returncode == 0, ran.stderr
    assert "Termination condition: optimal" in ran.stdout, ran.stdout
    space = runpy.run_path(str(script))
    by_cbc = objective_value(space["inst"])

    # (b) The script's model through HiGHS.
    model = space["model"]
    highs = pyo.SolverFactory("appsi_highs")
    result = highs.solve(model)
    assert result.solver.termination_condition == pyo.TerminationCondition.optimal
    by_highs = objective_value(model)

    # (c) The language's own .nl file.
    solved = subprocess.run([NLSOLVE, tmp_path / "m.nl"], capture_output=True, text=True,
                            timeout=300)
    assert solved.returncode == 0, solved.stderr
    summary = json.loads(solved.stdout.strip().splitlines()[-1])
    assert summary["status"] == "optimal", summary
    by_nl = summary["objective"]

    assert by_highs == pytest.approx(by_cbc, rel=1e-6)
    assert by_nl == pytest.approx(by_cbc, rel=1e-6)
    if optimum is not None:
        assert by_cbc == pytest.approx(optimum, rel=1e-6)
    for (var, index), want in (values or {}).items():
        assert pyo.value(getattr(space["inst"], var)[index]) == pytest.approx(want, rel=1e-6)
        assert pyo.value(getattr(model, var)[index]) == pytest.approx(want, rel=1e-6)
