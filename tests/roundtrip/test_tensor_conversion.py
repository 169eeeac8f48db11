"""Round trips of the term reformulations and of the tensor-to-scalar
conversion: models built by tests/tensorcorpus/tensor_corpus.cpp through the
C++ API, written as .nl, read by gjh_asl_json and solved by nlsolve.

tensor_corpus --list names the models; tensor_corpus NAME OUT.nl writes one
and prints a JSON line with the store's counts, the start values and the
known optimum.
"""

import json
import math
import subprocess

import pytest

import nltools
from nltools import all_close, close

INF = math.inf


def program():
    return nltools.build_dir() / "tests" / "tensor_corpus"


@pytest.fixture
def model(tmp_path):
    """model(name) writes the model into the test's directory and returns
    (path of the .nl, JSON the program printed)."""
    def write(name):
        out = tmp_path / f"{name}.nl"
        proc = subprocess.run([str(program()), name, str(out)], capture_output=True, text=True,
                              timeout=nltools.TIMEOUT)
        assert proc.returncode == 0 and out.exists(), (
            f"tensor_corpus {name} failed (exit {proc.returncode})\n"
            f"stdout: {proc.stdout}\nstderr: {proc.stderr}")
        return out, json.loads(proc.stdout)
    return write


pytestmark = pytest.mark.skipif(not program().exists(), reason="tensor_corpus is not built")


# (model, objective at the start point, constraint bodies there, lower bounds
# of the rows, upper bounds)
START = [
    # x / y at x0 = 3, y0 = 2; the row is x / y >= 2
    ("divide", 5, [1.5], [2], [INF]),
    # x + 3 / x at x0 = 1
    ("fraction", 4, [], [], []),
    # (x + 1)(y + 1) at x0 = 2, y0 = 3; the row is >= 4
    ("product", 5, [12], [4], [INF]),
    # A x at x0 = (1, 2, 3): the constants d moved into the bounds b - d
    ("tensor_ip", 19, [4, 10, 8], [4, 7, 4], [INF, INF, INF]),
]


@pytest.mark.parametrize("name,obj,bodies,lower,upper", START, ids=[s[0] for s in START])
def test_readers_evaluate_the_written_rows(model, name, obj, bodies, lower, upper):
    nl, _ = model(name)
    values = nltools.gjh_values(nltools.run_gjh(nl))
    assert values["senses"] == ["minimize"]
    assert close(values["objectives"][0], obj, 1e-9)
    # Rows are compared as (body, lower, upper) sets: the file orders them.
    got = sorted(zip(values["constraints"], (b[0] for b in values["con_bounds"]),
                     (b[1] for b in values["con_bounds"])))
    want = sorted(zip(bodies, lower, upper))
    assert len(got) == len(want)
    for g, w in zip(got, want):
        assert all_close(list(g), list(w), 1e-9), (got, want)


@pytest.mark.parametrize("name", ["divide", "fraction", "product", "tensor_ip"])
def test_solver_reaches_the_known_optimum(model, name):
    nl, expected = model(name)
    result = nltools.solve(nl)
    assert result["status"] == "optimal", result
    assert close(result["objective"], expected["optimum"], 1e-6), result


def test_converted_integer_model_solves_to_its_integer_point(model):
    nl, _ = model("tensor_ip")
    stats = nltools.gjh_stats(nltools.run_gjh(nl))
    assert (stats["n_var"], stats["n_con"], stats["niv"]) == (3, 3, 3)
    result = nltools.solve(nl)
    assert result["solver"] == "highs"
    assert all_close(sorted(result["x"]), [0, 0, 4], 1e-6), result


def test_converting_twice_writes_the_same_file(model):
    once, _ = model("tensor_ip")
    twice, _ = model("tensor_ip_twice")
    assert once.read_bytes() == twice.read_bytes()
