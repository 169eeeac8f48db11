"""The round-trip tooling itself, proven on small hand-written .nl files.

The files under fixtures/ are inputs of these tests only: each encodes a model
whose values and optimum are known in closed form, so that the outside reader
(gjh_asl_json) and the solver driver (nlsolve) can be checked before any
writer of ours produces a file.
"""

import math

import pytest

import nltools
from nltools import all_close, close

E, LN2 = math.e, math.log(2)

# Fixtures by model:
#   lp          min 2x + 3y + z; x + y + z >= 6, x + 3y >= 6; x in [0,10], y >= 0, z = 2
#   milp        max c + 10b + 3i - j; c + 2i <= 7.5, c - b >= 0.5, 3b + i <= 4.5;
#               c in [0,10] continuous, b binary, i in [0,10] and j in [0,3] integer
#   qp          min x^2 + y^2 + xy - 3x + 1; x + y = 2, -1 <= x - y <= 2; x, y free
#   explog      min exp(x) - 2x + y; log(y) >= 1; y in [1,10], x free (columns y, x)
#   minlp       explog with x integer in [-5,5]
#   maxrange    max log(x) + log(y) + 5; 1 <= x + 2y <= 4; x in [0.1,3], y in [0.1,10]
#   noobj       no objective; x + y = 3, x - y = 1; x, y in [-10,10]
#   fixed       min xy; x + y <= 3; x = 1, y = 2
#   lpinfeas    min x; x >= 2; x in [0,1]
#   milpinfeas  min b; 0.5 <= b <= 0.7; b binary
#   domain      min sqrt(x); x in [-1,4], start -1 (not evaluable there)


# (fixture, objective sense, objective at the start point, constraint bodies
# there, objective gradient there or None)
START_VALUES = [
    ("lp", "minimize", 7, [4, 4], {0: 2, 1: 3, 2: 1}),
    ("milp", "maximize", 13, [3, 0, 4], {0: 1, 1: 10, 2: 3, 3: -1}),
    ("qp", "minimize", 2.75, [2, -1], {0: -0.5, 1: 3.5}),
    ("explog", "minimize", E, [LN2], {0: 1, 1: E - 2}),
    ("minlp", "minimize", E, [LN2], None),
    ("maxrange", "maximize", 5, [3], {0: 1, 1: 1}),
    ("fixed", "minimize", 2, [3], {0: 2, 1: 1}),
    ("lpinfeas", "minimize", 0.5, [0.5], None),
    ("milpinfeas", "minimize", 1, [1], None),
]


@pytest.mark.parametrize("name,sense,obj,cons,grad", START_VALUES,
                         ids=[c[0] for c in START_VALUES])
def test_gjh_evaluates_fixtures_at_the_start_point(fixture_nl, name, sense, obj, cons, grad):
    values = nltools.gjh_values(nltools.run_gjh(fixture_nl(name)))
    assert values["senses"] == [sense]
    assert close(values["objectives"][0], obj, 1e-9)
    assert all_close(values["constraints"], cons, 1e-9)
    if grad is not None:
        got = values["gradients"][0]
        assert got.keys() == grad.keys()
        assert all(close(got[k], grad[k], 1e-9) for k in grad)


def test_gjh_reports_jacobian_bounds_and_start(fixture_nl):
    values = nltools.gjh_values(nltools.run_gjh(fixture_nl("explog")))
    assert values["jacobian"] == {(0, 0): pytest.approx(0.5)}  # d log(y) / dy at y = 2
    assert values["x0"] == {0: 2, 1: 1}
    assert values["var_bounds"] == [[1, 10], [-math.inf, math.inf]]
    assert values["con_bounds"] == [[1, math.inf]]


@pytest.mark.parametrize("name", [c[0] for c in START_VALUES])
def test_gjh_and_the_solver_library_read_the_same_header(fixture_nl, name):
    nl = fixture_nl(name)
    header = nltools.nl_stats(nl)
    assert nltools.gjh_stats(nltools.run_gjh(nl)) == {k: header[k] for k in nltools.GJH_STATS}


def test_header_statistics_that_gjh_does_not_report(fixture_nl):
    stats = nltools.nl_stats(fixture_nl("qp"))
    assert stats.items() >= {
        "nranges": 1, "n_eqn": 1, "maxrownamelen": 2, "maxcolnamelen": 1, "flags": 1}.items()


# (fixture, status, solver, objective, x, constraint duals); None: not checked
SOLVES = [
    ("lp", "optimal", "highs", 11, [3, 1, 2], [1.5, 0.5]),
    ("milp", "optimal", "highs", 18.5, [5.5, 1, 1, 0], None),
    ("qp", "optimal", "highs", -1, [2, 0], [1.5, -0.5]),
    ("explog", "optimal", "ipopt", 2 - 2 * LN2 + E, [E, LN2], [E]),
    ("maxrange", "optimal", "ipopt", 5 + LN2, [2, 1], [0.5]),
    ("noobj", "optimal", "highs", None, [2, 1], None),
    ("fixed", "optimal", "none", 2, [1, 2], None),
    ("lpinfeas", "infeasible", "highs", None, None, None),
    ("milpinfeas", "infeasible", "highs", None, None, None),
    # sqrt(x) started outside its domain: no start is confirmed locally optimal,
    # but the feasible point found near 0 is given, not called optimal.
    ("domain", "acceptable", "ipopt", None, None, None),
]


@pytest.mark.parametrize("name,status,solver,obj,x,y", SOLVES, ids=[c[0] for c in SOLVES])
def test_driver_solves_fixtures_and_writes_the_sol(fixture_nl, name, status, solver, obj, x, y):
    nl = fixture_nl(name)
    result = nltools.solve(nl)
    assert (result["status"], result["solver"]) == (status, solver)
    if obj is not None:
        assert close(result["objective"], obj)
    if name == "noobj":
        assert result["objective"] is None
    if x is not None:
        assert all_close(result["x"], x)
    if y is not None:
        assert all_close(result["y"], y)

    # The .sol file, read back by the solver library, holds the same answer.
    sol = nltools.read_sol(nl, nl.with_suffix(".sol"))
    assert sol["x"] == result["x"]
    # No duals (a point not shown optimal) and no rows read back alike: none.
    assert (sol["y"] or None) == (result["y"] or None)
    if status == "infeasible":
        # No values: the library's reader then stops before the result code.
        assert result["x"] is None and result["y"] is None
        assert "\nobjno 0 200\n" in nl.with_suffix(".sol").read_text()
    else:
        assert sol["solve_result_num"] == result["solve_result_num"]


def test_driver_refuses_mixed_integer_nonlinear_models(fixture_nl):
    nl = fixture_nl("minlp")
    proc = nltools.run_nlsolve(nl)
    assert proc.returncode == 2
    assert "mixed-integer nonlinear" in proc.stderr
    assert proc.stdout == ""
    assert not nl.with_suffix(".sol").exists()


def test_unreadable_files_fail_both_readers(tmp_path):
    bad = tmp_path / "bad.nl"
    bad.write_text("g3 1 1 0\n 2 1\n")
    for proc in (nltools.run_nlsolve(bad), nltools.run_nlsolve(tmp_path / "missing.nl")):
        assert proc.returncode == 1 and proc.stdout == "" and proc.stderr
    with pytest.raises(AssertionError, match="gjh_asl_json failed"):
        nltools.run_gjh(bad)
