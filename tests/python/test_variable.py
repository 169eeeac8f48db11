"""The class Variable and the enumeration Integrality."""

import math
import re
import sys
import pickle

import pytest
from pytest import approx


def test_symbol_handle_and_values_after_solve(qy, solved):
    M = solved.getVariable("Make")
    assert len(M) == M.num_instances == 3
    assert repr(M) == "<Symbol Make with 3 variables>"
    assert [v.name for v in M] == ['Make["bands"]', 'Make["coils"]', 'Make["plate"]']
    assert M.find("plate").value == approx(3142.857143, abs=1e-6)
    assert (M[0].lb, M[0].ub) == (1000.0, 6000.0)
    assert M[0].integrality == qy.Integrality.CONTINUOUS == 0
    assert repr(M[1]).startswith('<Variable Make["coils"]: ')
    with pytest.raises(IndexError, match=r"^position 3 is out of range: Make has 3 variables$"):
        M[3]
    with pytest.raises(IndexError, match=r"^position 9 is out of range: Time has 2 constraints$"):
        solved.getConstraint("Time")[9]


@pytest.mark.parametrize("prop, value, stored", [
    ("lb", 10, 10.0),
    ("ub", 7.5, 7.5),
    ("init", 3, 3.0),
    ("name", "x", "x"),
    ("name", b"x", "x"),
    ("name", bytearray(b"y"), "y"),
])
def test_assignable_properties(solved, prop, value, stored):
    v = solved.getVariable("Make")[0]
    setattr(v, prop, value)
    assert getattr(v, prop) == stored
    # Stored in the model, not in the handle.
    assert getattr(solved.getVariable("Make")[0], prop) == stored


@pytest.mark.parametrize("prop, value, error, pattern", [
    ("lb", "10", TypeError, "^Variable.lb takes float; it was given str$"),
    ("name", 5, TypeError, "^Variable.name takes str; it was given int$"),
    ("lb", math.nan, ValueError, "^lb: NaN is no bound of a variable"),
    ("ub", math.nan, ValueError, "^ub: NaN is no bound of a variable"),
    ("init", math.nan, ValueError, "^init: NaN is no value of a variable"),
    ("value", 1, AttributeError, None),
    ("integrality", 0, AttributeError, None),
    ("index", None, AttributeError, None),
    ("status", "in", AttributeError, None),
])
def test_refused_assignments_change_nothing(solved, prop, value, error, pattern):
    v = solved.getVariable("Make")[0]
    v.lb, v.ub, v.init = 10, 20, 15
    before = (v.lb, v.ub, v.init, v.name, v.value)
    with pytest.raises(error, match=pattern):
        setattr(v, prop, value)
    assert (v.lb, v.ub, v.init, v.name, v.value) == before


def test_fix_unfix_and_set_value_return_the_object(qy, steel):
    v = steel.getVariable("Make")[1]
    assert v.fix(5) is v
    assert (v.lb, v.ub) == (5.0, 5.0)
    assert v.fix(5).unfix() is v
    assert (v.lb, v.ub) == (500.0, 4000.0)
    v.init = 700
    assert v.fix() is v and (v.lb, v.ub) == (700.0, 700.0)
    v.unfix()
    assert v.setValue(2400) is v and v.value == 2400.0
    # The constraints see the value that was set.
    assert steel.getConstraint("Time")[1].body == approx(2400 / 140)


def test_fix_on_the_symbol_handle_and_its_errors(steel):
    M = steel.getVariable("Make")
    assert M.fix(5) is M
    assert [(v.lb, v.ub) for v in M] == [(5.0, 5.0)] * 3
    M.unfix()
    assert [(v.lb, v.ub) for v in M] == [(1000.0, 6000.0), (500.0, 4000.0), (750.0, 3500.0)]
    with pytest.raises(TypeError) as raised:
        M[1].fix(None)
    text = str(raised.value)
    assert text == "Variable.fix() takes () or (value: float); it was given (NoneType)"
    # A setter's refusal is a ValueError, whatever it refuses.
    with pytest.raises(ValueError, match="^object must be a variable entity: `Make` is indexed and holds 3 variables; "):
        M.setValue(1)
    with pytest.raises(ValueError, match="^object must be a variable entity: `Make` is indexed and holds 3 variables; "):
        M.lb = 1


def test_the_infinity_of_the_other_side_is_no_bound(steel):
    v = steel.getVariable("Make")[0]
    name = v.name
    with pytest.raises(ValueError,
                       match=rf"lb: \+inf is no lower bound of variable {re.escape(name)}; "
                             r"give a number \(-inf for no bound\)"):
        v.lb = math.inf
    with pytest.raises(ValueError,
                       match=rf"ub: -inf is no upper bound of variable {re.escape(name)}; "
                             r"give a number \(\+inf for no bound\)"):
        v.ub = -math.inf
    assert (v.lb, v.ub) == (1000.0, 6000.0)
    # Its own side's infinity is no bound.
    v.lb = -math.inf
    v.ub = math.inf
    assert (v.lb, v.ub) == (-sys.float_info.max, sys.float_info.max)


def test_a_name_that_is_not_utf8_is_kept_and_refused_on_reading(steel):
    v = steel.getVariable("Make")[0]
    v.name = b"\xffx"
    with pytest.raises(UnicodeDecodeError):
        v.name
    v.name = "y"
    assert v.name == "y"


@pytest.mark.parametrize("refused", ["", "<=", "_", ","])
def test_a_name_no_file_can_carry_is_refused_and_the_old_one_kept(steel, tmp_path, refused):
    v = steel.getVariable("Make")[0]
    old = v.name
    with pytest.raises(ValueError, match=rf'name: variable {re.escape(old)} cannot be named '
                                         rf'"{re.escape(refused)}"'):
        v.name = refused
    assert v.name == old
    # Characters no file name holds are fine while one name character stays.
    v.name = "<=y"
    steel.write(str(tmp_path), "mps")
    assert re.search(r"^ LO BOUND +y +1000$", (tmp_path / "steel4.mps").read_text(), re.M)
    steel.write(str(tmp_path), "lp")
    assert re.search(r"^ 1000 <= \S*y\S* <= 6000$", (tmp_path / "steel4.lp").read_text(), re.M)


def test_index_is_a_tuple_copy(qy, steel):
    M = steel.getVariable("Make")
    index = M[0].index
    assert type(index) is qy.Tuple and repr(index) == '<Tuple with ("bands")>'
    index[0] = "zz"
    assert M.find("bands").name == 'Make["bands"]'
    assert repr(M[0].index) == '<Tuple with ("bands")>'


def test_instance_and_symbol_errors(qy, steel):
    M = steel.getVariable("Make")
    for prop in ("rc", "lrc", "urc"):
        with pytest.raises(RuntimeError, match="^NotImplementedError: unsupported number suffix for variable$"):
            getattr(M[0], prop)
    with pytest.raises(RuntimeError, match="^ValueError: object must be a variable entity: `Make` is indexed and holds 3 variables; "):
        M.lb
    with pytest.raises(TypeError, match=r"^Variable\[\.\.\.\] takes \(arg0: int\)"):
        M.__getitem__(position=0)
    with pytest.raises(IndexError, match="^not an entity that can be accessed by tuple$"):
        M[0].find("bands")
    with pytest.raises(TypeError, match="^find needs the key of the instance"):
        M.find()
    assert [each.name for each in M[0]] == [M[0].name]
    with pytest.raises(TypeError, match="^Variable objects are not made directly: a model gives them$"):
        qy.Variable()


def test_scalar_variable_and_the_builtin_symbol(qy):
    q = qy.QIRO()
    q.eval("var x >= 1 <= 4;")
    x = q.getVariable("x")
    assert len(x) == 1 and x.lb == 1 and repr(x).startswith("<Variable x: ")
    assert [v.name for v in x] == ["x"]
    assert x.index.__len__() == 0
    aux = q.getVariable("@@")
    assert len(aux) == 0 and not aux and repr(aux) == "<Symbol @@ with 0 variables>"


def test_bound_set_before_the_first_solve(steel):
    steel.getVariable("Make").find("bands").ub = 3000
    steel.solve()
    assert steel.getObjective("Total_Profit").value == approx(189428.571429, abs=1e-6)
    assert [v.value for v in steel.getVariable("Make")] == approx([3000, 500, 3428.571429], abs=1e-6)


def test_integrality_of_declared_variables(qy):
    q = qy.QIRO()
    q.eval("var n integer >= 0 <= 5; var b binary; var c >= 0;")
    kinds = {name: q.getVariable(name).integrality for name in ("n", "b", "c")}
    assert kinds == {"n": qy.Integrality.INTEGER, "b": qy.Integrality.BINARY,
                     "c": qy.Integrality.CONTINUOUS}
    assert kinds["b"] == 2 and type(kinds["b"]) is qy.Integrality


def test_integrality_enumeration(qy):
    I = qy.Integrality
    assert list(I.__members__) == ["CONTINUOUS", "INTEGER", "BINARY", "IMPLICIT", "AUXILIARY"]
    assert I.BINARY == 2 and int(I.AUXILIARY) == 4
    assert I(3) == I.IMPLICIT and I(3).name == "IMPLICIT" and I.IMPLICIT.value == 3
    assert repr(I.BINARY) == "<Integrality.BINARY: 2>" and str(I.BINARY) == "Integrality.BINARY"
    assert I.INTEGER != I.CONTINUOUS
    assert pickle.loads(pickle.dumps(I.BINARY)) == I.BINARY
    assert I.__doc__.startswith(
        "\n    The Integrality enum class is used to specify the type of decision variables.\n")
    assert "  BINARY : \n    ``BINARY`` - Binary variable.\n" in I.__doc__
    assert "  INTEGER : \n    ``INTEGER`` - " in I.__doc__
    assert not hasattr(qy, "BINARY") and not hasattr(qy.qiropy, "BINARY")
    with pytest.raises(TypeError):
        I.BINARY < I.IMPLICIT


def test_status_tells_whether_the_model_holds_the_variable(qy, capfd):
    q = qy.QIRO()
    q.eval("var x; var y; var spare; subto c: x + y <= 4; maximize o: 2 * x;")
    assert [q.getVariable(n).status for n in ("x", "y", "spare")] == ["none", "none", "unused"]
    capfd.readouterr()
    q.eval("print y.astatus; print spare.astatus;")
    assert capfd.readouterr().out == "in\nunused\n"


def test_variables_over_a_range_read_and_changed_after_the_model_used_them(qy, capfd):
    # The model reads x[i] by subscript first; the handles then see every
    # variable in order, and what they change reaches the later statements.
    q = qy.QIRO()
    q.eval("set I := 1 .. 4; var x[I] >= 0 <= 9;"
           "subto c {i in I}: x[i] + 2 * x[(i mod 4) + 1] <= 8;")
    x = q.getVariable("x")
    assert [v.name for v in x] == ["x[1]", "x[2]", "x[3]", "x[4]"]
    assert (x.find(3).name, repr(x[2].index), x[1].ub) == ("x[3]", "<Tuple with (3)>", 9.0)
    x.find(2).fix(4)
    x[3].name = "w"
    q.eval("subto d {i in I}: x[i] - 3 * x[(i mod 4) + 1] >= -1;")
    assert [repr(k) for k in q.getConstraint("d")] == [
        "<Constraint d_1: -3*x[2] +x[1] >= -1>", "<Constraint d_2: -3*x[3] +x[2] >= -1>",
        "<Constraint d_3: -3*w[4] +x[3] >= -1>", "<Constraint d_4: -3*x[1] +w[4] >= -1>"]
    assert [repr(k) for k in q.getConstraint("c")] == [
        "<Constraint c_1: 2*x[2] +x[1] <= 8>", "<Constraint c_2: 2*x[3] +x[2] <= 8>",
        "<Constraint c_3: 2*w[4] +x[3] <= 8>", "<Constraint c_4: 2*x[1] +w[4] <= 8>"]
    assert [(v.name, v.lb, v.ub) for v in x] == [
        ("x[1]", 0.0, 9.0), ("x[2]", 4.0, 4.0), ("x[3]", 0.0, 9.0), ("w", 0.0, 9.0)]
    capfd.readouterr()
    q.eval("print x;")
    assert capfd.readouterr().out.splitlines()[4:] == [
        "    [1] -> real [lb, ub, val] = [0.000000, 9.000000, 0.000000]",
        "    [2] -> real [lb, ub, val] = [4.000000, 4.000000, 0.000000]",
        "    [3] -> real [lb, ub, val] = [0.000000, 9.000000, 0.000000]",
        "    [4] -> real [lb, ub, val] = [0.000000, 9.000000, 0.000000]"]
