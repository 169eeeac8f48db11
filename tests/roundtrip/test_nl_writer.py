"""The .nl writer, checked by the outside readers on the models of nl_corpus.

Each model is built through the C++ API and written by core::writeNl; the
corpus program prints what the store knows (values at the start point,
columns, linear coefficients). gjh_asl_json and the solver library read the
files; nothing here reads a .nl file itself.
"""

import math

import pytest

import nltools
from nltools import all_close, close

NAMES = nltools.corpus_names()
# gjh aborts on a file without objective: that model goes to the driver only.
WITH_OBJECTIVE = [n for n in NAMES if n != "noobjective"]


def rel_close(a, b, tol=1e-9):
    return math.isclose(a, b, rel_tol=tol, abs_tol=tol)


@pytest.mark.parametrize("name", WITH_OBJECTIVE)
def test_gjh_reads_every_model_with_the_store_values(corpus, name):
    nl, store = corpus(name)
    doc = nltools.run_gjh(nl)
    stats = nltools.gjh_stats(doc)

    # The statistics after reading the whole file are those of the header,
    # and the counts are the store's.
    header = nltools.nl_stats(nl)
    assert stats == {k: header[k] for k in nltools.GJH_STATS}
    assert (stats["n_var"], stats["n_con"], stats["n_obj"]) == (
        store["n_var"], store["n_con"], store["n_obj"])

    values = nltools.gjh_values(doc)
    assert values["x0"] == {i: pytest.approx(v, rel=1e-14) for i, v in enumerate(store["x0"])}
    assert len(values["objectives"]) == len(store["objectives"])
    for got, want in zip(values["objectives"], store["objectives"]):
        assert rel_close(got, want), (got, want)
    assert len(values["constraints"]) == len(store["constraints"])
    bad = [(row, got, want) for row, (got, want)
           in enumerate(zip(values["constraints"], store["constraints"]))
           if not rel_close(got, want)]
    assert not bad, bad[:10]

    # Linear rows: the Jacobian holds exactly their coefficients.
    if "linear" in store:
        linear_rows = {row for row, _, _ in store["linear"]}
        jac = {k: v for k, v in values["jacobian"].items() if k[0] in linear_rows}
        assert jac.keys() == {(row, col) for row, col, _ in store["linear"]}
        for row, col, coef in store["linear"]:
            assert rel_close(jac[(row, col)], coef), (row, col, jac[(row, col)], coef)


# Header statistics of the models whose classification is worth spelling
# out (as the solver library reads them); every other count is 0.
STATS = {
    "lp": dict(n_var=3, n_con=3, n_obj=1, nranges=1, nzc=7, nzo=3),
    "milp": dict(n_var=4, n_con=3, n_obj=1, nbv=1, niv=2, nzc=6, nzo=4),
    "qp": dict(n_var=2, n_con=2, n_obj=1, nranges=1, n_eqn=1, nlo=1, nlvo=2, nzc=4, nzo=2),
    "division": dict(n_var=2, n_con=1, n_obj=1, nlc=1, nlo=1, nlvc=2, nlvo=1, nlvb=1,
                     nzc=2, nzo=2),
    "classes": dict(n_var=10, n_con=3, n_obj=1, nlc=2, nlo=1, nlvc=4, nlvo=6, nlvb=2,
                    nbv=1, niv=1, nlvbi=1, nlvci=1, nlvoi=1, nzc=12, nzo=6),
    "numbers": dict(n_var=4, n_con=4, n_obj=1, nranges=1, nzc=8, nzo=2),
    "noobjective": dict(n_var=2, n_con=2, n_eqn=2, nzc=4),
}
COUNTS = ["n_var", "n_con", "n_obj", "nranges", "n_eqn", "n_lcon", "nlc", "nlo", "nlnc",
          "lnc", "nlvc", "nlvo", "nlvb", "nwv", "nbv", "niv", "nlvbi", "nlvci", "nlvoi",
          "nzc", "nzo"]


@pytest.mark.parametrize("name", [n for n in STATS if n in NAMES])
def test_header_statistics(corpus, name):
    nl, _ = corpus(name)
    stats = nltools.nl_stats(nl)
    assert {k: stats[k] for k in COUNTS} == {k: STATS[name].get(k, 0) for k in COUNTS}
    assert stats["flags"] == 1


@pytest.mark.parametrize("name,columns", [
    ("milp", ["c", "b", "i", "j"]),
    # both (continuous, integer), constraints only, objective only, then
    # linear continuous by declaration, binary, integer
    ("classes", ["a", "b", "c", "d", "e", "f", "k", "g", "h", "i"]),
])
def test_column_order(corpus, name, columns):
    nl, store = corpus(name)
    assert store["columns"] == columns
    # The bounds the reader sees by column are those of these variables.
    if name == "classes":
        bounds = nltools.gjh_values(nltools.run_gjh(nl))["var_bounds"]
        inf = math.inf
        assert bounds == [[-inf, inf], [0, 5], [-1e15, 1e15], [0, 1], [-inf, 4], [0, 3],
                          [1.5, 1.5], [-2, inf], [0, 1], [0, 7]]


def test_nonlinear_objective_constant_counts_once(corpus):
    nl, store = corpus("funcs")
    values = nltools.gjh_values(nltools.run_gjh(nl))
    x = values["x0"][store["columns"].index("x")]
    assert rel_close(values["objectives"][0], math.sin(x) + 5)


SQRT15 = math.sqrt(1.5)
XD = math.sqrt(2 / 3)
# (model, solver, objective, optimum by variable name)
SOLVES = [
    ("lp", "highs", 15, {"x": 3, "y": 1, "z": 2}),
    ("milp", "highs", 18.5, {"c": 5.5, "b": 1, "i": 1, "j": 0}),
    ("qp", "highs", -1, {"x": 2, "y": 0}),
    ("explog", "ipopt", 2 - 2 * math.log(2) + math.e, {"x": math.log(2), "y": math.e}),
    ("division", "ipopt", 0.5 + 2 * SQRT15, {"x": XD, "y": (XD + 1) / 2}),
    ("auxmul", "ipopt", 0, {"x": 1, "y": 2}),
    ("maxnl", "ipopt", 5 + math.log(2), {"x": 2, "y": 1}),
    ("noconstraint", "highs", 0, {"x": 1, "y": -1}),
    ("noobjective", "highs", None, {"x": 2, "y": 1}),
]


@pytest.mark.parametrize("name,solver,objective,optimum", [s for s in SOLVES if s[0] in NAMES],
                         ids=[s[0] for s in SOLVES if s[0] in NAMES])
def test_driver_solves_to_the_known_optimum(corpus, name, solver, objective, optimum):
    nl, store = corpus(name)
    result = nltools.solve(nl)
    # A quotient or product of variables is not shown convex: the best
    # point of several starts, not proven the best (110).
    status = "acceptable" if name in ("division", "auxmul") else "optimal"
    assert (result["status"], result["solver"]) == (status, solver), result["message"]
    if objective is None:
        assert result["objective"] is None
    else:
        assert close(result["objective"], objective)
    x = [optimum[n] for n in store["columns"]]
    assert all_close(result["x"], x), (result["x"], x)
