"""The class Constraint, and with it what the three handle classes share:
indexing, iteration, find, read-only properties, errors and lifetime."""

import gc
import re

import pytest
from pytest import approx

# A row of one variable becomes a bound of it, so each row has two.
NUMBERED = "set I := {1, 2, 3}; var u[I] >= 0; var v >= 0; subto cc {i in I}: u[i] + v >= 2;"


def test_symbol_handle(qy, solved):
    T = solved.getConstraint("Time")
    assert len(T) == T.num_instances == 2
    assert repr(T) == "<Symbol Time with 2 Constraints>"
    items = list(T)
    assert [type(c) for c in items] == [qy.Constraint, qy.Constraint]
    assert [c.name for c in items] == ["Time_1", "Time_2"]
    assert items[0] is not items[1]


def test_instance_values_after_solve(solved):
    T = solved.getConstraint("Time")
    roll = T[1]
    assert roll.name == "Time_2"
    assert repr(roll).startswith("<Constraint Time_2: ")
    assert roll.body == approx(40, abs=1e-6) and roll.value == approx(40, abs=1e-6)
    assert roll.ub == roll.ubs == 40
    assert roll.slack == approx(0, abs=1e-6) and roll.uslack == approx(0, abs=1e-6)
    assert roll.lb == roll.lbs
    assert "Make" in roll.expr
    assert T[0].body == approx(35, abs=1e-6)


@pytest.mark.parametrize("position, error, pattern", [
    (2, IndexError, None),
    (-1, IndexError, "^position -1 is out of range: Time has 2 constraints$"),
    (1.0, TypeError, r"^Constraint\[\.\.\.\] takes \(position: int\); it was given \(float\)$"),
    (None, TypeError, r"^Constraint\[\.\.\.\] takes \(position: int\); it was given \(NoneType\)$"),
], ids=["past-the-end", "negative", "float", "none"])
def test_indexing_errors(solved, position, error, pattern):
    with pytest.raises(error, match=pattern):
        solved.getConstraint("Time")[position]


def test_indexing_an_instance_and_by_keyword(solved):
    T = solved.getConstraint("Time")
    assert T.__getitem__(position=1).name == "Time_2"
    with pytest.raises(RuntimeError, match="^IndexError: not an entity that can be accessed by index$"):
        T[0][0]
    assert T[1] is not T[1] and T[1] != T[1]


def test_find_forms_name_the_same_instance(qy, solved):
    T = solved.getConstraint("Time")
    found = [T.find("roll"), T.find(qy.Tuple(["roll"])), T.find(qy.Tuple(["roll"]), 5)]
    assert [c.name for c in found] == ["Time_2"] * 3
    assert found[0] is not found[1] and found[0] != found[1]


@pytest.mark.parametrize("args, error, message", [
    (lambda qy: (), TypeError, "find needs the key of the instance: its elements, a tuple or a Tuple"),
    (lambda qy: (None,), TypeError,
     "element 0 of the key is None of <class 'NoneType'>: an index holds numbers and texts"),
    (lambda qy: ("roll", qy.Tuple(["x"])), TypeError,
     "element 1 of the key is <Tuple with (\"x\")> of <class 'qiropy.qiropy.Tuple'>: "
     "an index holds numbers and texts"),
    (lambda qy: (["roll"],), TypeError,
     "element 0 of the key is ['roll'] of <class 'list'>: an index holds numbers and texts"),
    (lambda qy: ("nope",), IndexError, 'Time has no instance with the index ["nope"]'),
    (lambda qy: ("roll", "x"), IndexError, 'Time has no instance with the index ["roll", "x"]'),
    (lambda qy: (("roll", "x"),), IndexError,
     'Time has no instance with the index ["roll", "x"]'),
    (lambda qy: (2 ** 70,), ValueError,
     "element 0 of the key holds the integer 1180591620717411303424, beyond 2^53 "
     "(9007199254740992) in magnitude: the model's numbers hold integers exactly only up to that"),
], ids=["none-given", "None", "tuple-not-first", "list", "unknown", "too-long", "python-tuple",
        "huge-int"])
def test_find_errors(qy, solved, args, error, message):
    with pytest.raises(error) as raised:
        solved.getConstraint("Time").find(*args(qy))
    assert type(raised.value) is error
    assert str(raised.value) == message


def test_find_takes_a_tuple_subclass_and_an_unset_tuple_as_keys(qy, solved):
    # A subclass of Tuple is taken as any other object; a Tuple with an
    # element never set names no instance.
    with pytest.raises(TypeError, match="^element 0 of the key is "):
        solved.getConstraint("Time").find(type("Sub", (qy.Tuple,), {})(["roll"]))
    with pytest.raises(IndexError, match=r"^Time has no instance with the index \["):
        solved.getConstraint("Time").find(qy.Tuple(1))


def test_find_on_an_instance(solved):
    with pytest.raises(IndexError, match="^not an entity that can be accessed by tuple$"):
        solved.getConstraint("Time")[0].find("roll")


def test_find_takes_int_float_and_bool_as_the_same_number(qy):
    q = qy.QIRO()
    q.eval(NUMBERED)
    cc = q.getConstraint("cc")
    names = {cc.find(1).name, cc.find(1.0).name, cc.find(True).name, cc.find(qy.Tuple([1])).name}
    assert names == {cc[0].name}
    assert cc.find(3).name == cc[2].name


def test_find_takes_numpy_numbers_and_a_python_tuple(qy):
    np = pytest.importorskip("numpy")
    q = qy.QIRO()
    q.eval(NUMBERED)
    cc = q.getConstraint("cc")
    keys = [np.int64(2), np.int32(2), np.uint64(2), np.float32(2), (2,), (np.int8(2),)]
    assert {cc.find(k).name for k in keys} == {cc[1].name}
    assert cc.find(np.bool_(True)).name == cc[0].name


def test_properties_and_class_are_closed(qy, solved):
    T = solved.getConstraint("Time")
    with pytest.raises(RuntimeError, match="^ValueError: object must be a Constraint entity: `Time` is indexed and holds 2 constraints; "):
        T.lb
    with pytest.raises(AttributeError):
        T[0].lb = 1
    with pytest.raises(AttributeError):
        T[0].extra = 1
    with pytest.raises(TypeError, match="^Constraint objects are not made directly: a model gives them$"):
        qy.Constraint()
    with pytest.raises(TypeError, match="^Constraint.__len__"):
        qy.Constraint.__len__(solved.getVariable("Make"))


def test_iteration_protocol(solved):
    T = solved.getConstraint("Time")
    it = iter(T)
    assert iter(it) is it
    assert [next(it).name, next(it).name] == ["Time_1", "Time_2"]
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(it)
    assert len(T[0]) == 1


@pytest.mark.parametrize("take", [
    lambda q: q.getConstraints()[1],
    lambda q: q.getConstraint("Time")[0],
    lambda q: q.getVariables()[2],
    lambda q: q.getVariable("Make")[1],
    lambda q: q.getObjectives()[0],
], ids=["listed-constraint", "constraint-by-position", "listed-variable",
        "variable-by-position", "listed-objective"])
def test_an_instance_iterates_over_itself(solved, take):
    handle = take(solved)
    items = list(handle)
    assert len(items) == len(handle) == 1
    assert items[0].name == handle.name and items[0].value == handle.value
    assert [h.name for h in handle] == [handle.name]


def test_scalar_constraint_and_empty_family(qy):
    q = qy.QIRO()
    q.eval("set E := {}; var v >= 0; var w >= 0;"
           "subto one: v + w <= 4; subto none {e in E}: v + w >= e;")
    one = q.getConstraint("one")
    assert len(one) == 1 and one.ub == 4 and one.name == "one_1"
    assert [c.name for c in one] == ["one_1"]
    none = q.getConstraint("none")
    assert len(none) == 0 and not none and list(none) == []
    assert repr(none) == "<Symbol none with 0 Constraints>"


def test_handles_and_iterators_outlive_the_model(solved):
    T = solved.getConstraint("Time")
    roll = T[1]
    it = iter(T)
    next(it)
    del solved
    gc.collect()
    assert (len(T), repr(T)) == (2, "<Symbol Time with 2 Constraints>")
    assert roll.name == "Time_2" and roll.body == approx(40, abs=1e-6)
    assert next(it).name == "Time_2"


def solve_quietly(qy, q, solver_dir):
    """Solves q with the build's default solver, its output off."""
    q.setOption(qy.StrOption.SOLVER_PATH, str(solver_dir))
    q.setOption(qy.StrOption.SOLVER, "pelmora")
    q.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    q.solve()


def test_rows_take_the_solvers_duals(qy, solver_dir, tmp_path, monkeypatch, capfd):
    # min 2x + 3y with a: x + y >= 4 and b: x + 3y >= 6 is solved at (3, 1)
    # with the duals 1.5 and 0.5; e and lim became bounds and have none, and
    # before the solve no row has one.
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO(str(tmp_path / "diet.qmd"))
    q.eval("var x >= 0; var y >= 0; subto a: x + y >= 4; subto e: 0 <= x <= 10;"
           "subto lim: y <= 50; subto b: x + 3*y >= 6; minimize cost: 2*x + 3*y;")
    with pytest.raises(RuntimeError, match=r"ValueError: constraint `a` has no dual value: "
                                           r"no solve has given it one yet$"):
        q.eval("print a.dual;")
    solve_quietly(qy, q, solver_dir)
    capfd.readouterr()
    q.eval("print a.dual; print b.dual;")
    a, b = (float(line) for line in capfd.readouterr().out.split())
    assert (a, b) == (approx(1.5, abs=1e-6), approx(0.5, abs=1e-6))
    for name, why in [("e", "constraint `e` has no dual value: it is a range on one variable"),
                      ("lim", "constraint `lim` holds no row: presolve made its relation")]:
        with pytest.raises(RuntimeError, match="\nValueError: " + re.escape(why)):
            q.eval(f"print {name}.dual;")


def test_a_vector_mode_row_reads_its_cells(qy, solver_dir, tmp_path, monkeypatch):
    # The one-cell row c is tight at the optimum 6; the row
    # k has a cell per variable, and a handle has no one value to give.
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO(str(tmp_path / "v.qmd"))
    q.eval("mode vector; var X(3) >= 0 <= 5; param w := [1, 2, 3]; subto c: w * X <= 6;"
           "subto k: X <= 4; maximize o: w * X;")
    c = q.getConstraint("c")
    with pytest.raises(RuntimeError, match="constraint `c` is a vector-mode constraint: its rows "
                                           "are made when the model is written or solved"):
        c.value
    solve_quietly(qy, q, solver_dir)
    assert (c.value, c.ub, c.slack) == (approx(6), approx(6), approx(0))
    assert c.lb < -1e300 and "X" in c.expr
    with pytest.raises(RuntimeError, match="constraint `k` is a vector-mode constraint of 3 rows"):
        q.getConstraint("k").value


@pytest.mark.parametrize("written, as_read", [
    ("2 <= y + f", "y + f >= 2"),
    ("-2 >= -y - f", "-y - f <= -2"),
    ("6 == y + 2*f", "y + 2*f == 6"),
])
def test_a_row_reads_as_written_whichever_side_its_constant_is_on(
        qy, solver_dir, tmp_path, monkeypatch, capfd, written, as_read):
    # min y + 3f with y <= 4: the row is tight at the optimum, where its
    # dual is not 0.
    monkeypatch.chdir(tmp_path)
    seen = []
    for text in (written, as_read):
        q = qy.QIRO(str(tmp_path / "row.qmd"))
        q.eval(f"var y >= 0 <= 4; var f >= 0; subto t: {text}; minimize o: y + 3*f;")
        solve_quietly(qy, q, solver_dir)
        capfd.readouterr()
        q.eval("print t.dual;")
        t = q.getConstraint("t")
        seen.append((repr(t), t.lb, t.ub, round(t.body, 9), round(t.slack, 9),
                     float(capfd.readouterr().out)))
    assert seen[0] == seen[1] and seen[0][-1] != 0
