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


# Quotients and products of variables are not shown convex: Ipopt's best
# point of several starts, not proven the best (110).
@pytest.mark.parametrize("name,code", [("divide", 110), ("fraction", 110), ("product", 110),
                                       ("tensor_ip", 0)])
def test_solver_reaches_the_known_optimum(model, name, code):
    nl, expected = model(name)
    result = nltools.solve(nl)
    assert result["solve_result_num"] == code, result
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


# Statements over shaped variables that vector mode must solve as scalar
# mode does: numbers times tensors, negation, differences, products with a
# matrix, and an objective that subtracts.
SAME_IN_BOTH_MODES = [
    ("subto k: 2*X <= 4;", "maximize o: c*X;"),
    ("subto k: X*2 <= 4;", "maximize o: c*X;"),
    ("subto k: -X >= -3;", "maximize o: c*X;"),
    ("subto k: X - Y <= 4;", "maximize o: c*X - c*Y;"),
    ("subto k: A*X - 2*Y <= 4; subto m: -X >= -3;", "maximize o: c*X - c*Y;"),
    ("subto k: 3 - A*X + Y >= 0;", "minimize o: -(c*X) + 2*c*Y;"),
]


@pytest.mark.parametrize("rows,objective", SAME_IN_BOTH_MODES)
def test_vector_mode_solves_as_scalar_mode(tmp_path, rows, objective):
    """The same model text run in both modes: the same optimum, the same
    values by name and index, and the objective read by its name."""
    outputs = []
    for mode in ("scalar", "vector"):
        model = tmp_path / f"{mode}.qmd"
        model.write_text(
            f"mode {mode};\nvar X(3) >= 0 <= 5;\nvar Y(3) >= 0 <= 1;\nparam c := [1, 2, 3];\n"
            f"param A := [1, 1, 0; 0, 1, 0; 0, 0, 1];\n{rows}\n{objective}\nsolve;\n"
            'print o.val, " ", o.result;\ndisplay;\n')
        done = subprocess.run([str(nltools.build_dir() / "bin" / "qiro"), "-f", model.name],
                              cwd=tmp_path, capture_output=True, text=True,
                              timeout=nltools.TIMEOUT)
        assert done.returncode == 0, done.stdout + done.stderr
        outputs.append(done.stdout)
    assert "optimal solution" in outputs[0] and "X[2, 0] = " in outputs[0], outputs[0]
    assert outputs[1] == outputs[0]


# Vector-mode models whose solved values are read back in model text: the
# integrality of tensor variables reaches the solver, every cell of a solved
# matrix variable reads its value (in the model's own statements too), and
# a tensor row's suffixes are its rows' values: one number for a one-cell
# row, a matrix of the cells' values for a row of several cells.
READ_BACK = [
    ("integer and binary cells",
     "var X(3) integer >= 0 <= 5;\nvar B(3) binary;\nparam w := [2, 3, 5];\n"
     "subto c: w * X <= 6.5;\nsubto d: w * B <= 6.5;\nmaximize o: w * X + w * B;\nsolve;\n"
     "print o.val;\nprint X;\nprint B;\n",
     "11\n[[3],\n [0],\n [0]]\n[[1],\n [1],\n [0]]\n"),
    ("a matrix variable and a value computed from it",
     "var M(2, 2) >= 0 <= 5;\nsubto k: M <= 2;\nparam r := [1, 1];\nparam l := [1; 1];\n"
     "maximize o: r * M * l;\nsolve;\nprint M;\nparam s := r * M * l;\nprint s;\n"
     "print k.val;\nprint k.slack;\nprint k.ub;\n",
     "[[2, 2],\n [2, 2]]\n8\n[[2, 2],\n [2, 2]]\n[[0, 0],\n [0, 0]]\n[[2, 2],\n [2, 2]]\n"),
    ("a one-cell row reads as a scalar row",
     "var X(3) >= 0 <= 5;\nparam w := [1, 2, 3];\nsubto c: w * X <= 6;\nmaximize o: w * X;\n"
     "solve;\nprint c.val, \" \", c.ub, \" \", c.slack, \" \", c.dual;\n",
     "6 6 0 1\n"),
]


@pytest.mark.parametrize("text,printed", [r[1:] for r in READ_BACK], ids=[r[0] for r in READ_BACK])
def test_vector_mode_reads_back_what_was_solved(tmp_path, text, printed):
    (tmp_path / "v.qmd").write_text("mode vector;\n" + text)
    done = subprocess.run([str(nltools.build_dir() / "bin" / "qiro"), "-f", "v.qmd"],
                          cwd=tmp_path, capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "no solution value" not in done.stderr, done.stderr
    # What the model printed follows the solver's lines.
    assert done.stdout.split("Completed.\n", 1)[1] == printed, done.stdout


# A suffix a tensor row cannot give is refused naming the constraint as the
# model states it, never read as 0 or infinity.
REFUSED_SUFFIXES = [
    ("before the rows are made",
     "var X(3) >= 0 <= 5;\nsubto c: X <= 6;\nprint c.val;\n",
     "ValueError: constraint `c` is a vector-mode constraint: its rows are made when the model "
     "is written or solved, and it has none yet"),
    ("a text suffix of several rows",
     "var X(3) >= 0 <= 5;\nsubto c: X <= 6;\nmaximize o: [1, 1, 1] * X;\nsolve;\n"
     "print c.sstatus;\n",
     "ValueError: constraint `c` is a vector-mode constraint of 3 rows: its suffix `sstatus` is "
     "not a number, and only numbers are read for every row at once"),
    ("a dual of an integer model",
     "var X(3) integer >= 0 <= 5;\nparam w := [2, 3, 5];\nsubto c: w * X <= 6.5;\n"
     "maximize o: w * X;\nsolve;\nprint c.dual;\n",
     "ValueError: constraint `c` has no dual value: the last solve was of a model with integer "
     "variables, for which the solver gives none"),
]


@pytest.mark.parametrize("text,message", [r[1:] for r in REFUSED_SUFFIXES],
                         ids=[r[0] for r in REFUSED_SUFFIXES])
def test_vector_mode_row_suffixes_it_cannot_give_are_refused(tmp_path, text, message):
    (tmp_path / "v.qmd").write_text("mode vector;\n" + text)
    done = subprocess.run([str(nltools.build_dir() / "bin" / "qiro"), "-f", "v.qmd"],
                          cwd=tmp_path, capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 1, done.stdout + done.stderr
    assert message in done.stdout + done.stderr, done.stdout + done.stderr
