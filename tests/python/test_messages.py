"""What a caller is told on wrong use: positions outside a table, a tuple or
a symbol, data frames whose cells cannot be taken, integers beyond what the
model's numbers hold, keys a symbol does not have, unknown options, solver
directories that are none, solves and writes that fail. Each message is our
own and says the kind once. Then what works: integers of every kind as
cells and keys, a limit without a point, a quiet solve."""

import os
import stat

import numpy as np
import pandas as pd
import pytest

from conftest import build_dir


def five_rows(qy):
    frame = qy.DataFrame()
    for i in range(5):
        frame.addRow(i, float(i))
    return frame


def dated(qy):
    return pd.DataFrame({"k": ["a"], "when": pd.to_datetime(["2024-01-02"])}).set_index("k")


def with_none(qy):
    return pd.DataFrame({"k": ["a", "b"], "name": pd.Series(["x", None], dtype=object)}).set_index("k")


def unnamed_levels(qy):
    index = pd.MultiIndex.from_tuples([("a", 1), ("b", 2)])
    return pd.DataFrame({"cost": [1.0, 2.0]}, index=index)


def keyed(values, index, dtype=None):
    return pd.DataFrame({"v": np.array(values, dtype=dtype)}, index=pd.Index(index, name="k"))


BEYOND = ("holds the integer 9007199254740993, beyond 2^53 (9007199254740992) in magnitude: "
          "the model's numbers hold integers exactly only up to that")


# The dtype texts of the pandas in use.
WHEN = str(dated(None)["when"].dtype)
LEVEL = str(unnamed_levels(None).index.get_level_values(0).dtype)


CASES = [
    ("getValue row -1", lambda qy, q: five_rows(qy).getValue(-1, 0),
     IndexError, "index -1 out of range for DataFrame with 5 rows"),
    ("getValue row 5", lambda qy, q: five_rows(qy).getValue(5, 0),
     IndexError, "index 5 out of range for DataFrame with 5 rows"),
    ("setValue column -1", lambda qy, q: five_rows(qy).setValue(0, -1, 1.0),
     IndexError, "column -1 out of range for row 0 of DataFrame with 2 columns"),
    ("tuple get -1", lambda qy, q: qy.Tuple(["a"])[-1],
     IndexError, "index -1 out of range for Tuple with 1 element"),
    ("tuple set 3", lambda qy, q: qy.Tuple(["a", 1]).__setitem__(3, 2),
     IndexError, "index 3 out of range for Tuple with 2 elements"),
    ("constraint -1", lambda qy, q: q.getConstraint("Time")[-1],
     IndexError, "position -1 is out of range: Time has 2 constraints"),
    ("variable -1", lambda qy, q: q.getVariable("Make")[-1],
     IndexError, "position -1 is out of range: Make has 3 variables"),
    ("datetime column", lambda qy, q: q.setData(dated(qy)),
     TypeError, f"column 'when' (dtype {WHEN}) holds "
                f"{dated(None).values[0][0]!r} in row 0, which cannot be taken as a number or a text"),
    ("None cell", lambda qy, q: q.setData(with_none(qy)),
     TypeError, "column 'name' (dtype object) holds None in row 1, "
                "which cannot be taken as a number or a text"),
    ("levels without names", lambda qy, q: q.setData(unnamed_levels(qy)),
     TypeError, f"index level 0 (dtype {LEVEL}) has no name; name the levels "
                "(frame.index.names) to make them the set's columns"),
    ("empty pandas frame", lambda qy, q: q.setData(pd.DataFrame({"k": [], "v": []}).set_index("k")),
     RuntimeError, "ValueError: setData: the data frame has no rows"),
    ("empty table", lambda qy, q: q.setData(qy.DataFrame()),
     RuntimeError, "ValueError: setData: the data frame has no rows"),
    ("int option 99", lambda qy, q: q.setOption(qy.IntOption(99), 1),
     RuntimeError, "AttributeError: unrecognized parameter IntOption(99)"),
    ("no solver path", lambda qy, q: qy.QIRO().solve(),
     RuntimeError, "cannot find the solver program pelmoraampl: no solver directory is set "
                   "(option solver_path)"),
    ("object cell beyond 2^53", lambda qy, q: q.setData(keyed([2**53 + 1], ["a"], object)),
     ValueError, "column 'v' in row 0 " + BEYOND),
    ("int64 key beyond 2^53", lambda qy, q: q.setData(
        pd.DataFrame({"v": [1.0]}, index=pd.Index(np.array([2**53 + 1], dtype="int64"), name="k"))),
     ValueError, "index 'k' in row 0 " + BEYOND),
    ("setValue beyond 2^53", lambda qy, q: five_rows(qy).setValue(0, 1, 2**53 + 1),
     ValueError, "the value for row 0, column 1 " + BEYOND),
    ("find beyond 2^53", lambda qy, q: q.getVariable("Make").find(-(2**53 + 1)),
     ValueError, "element 0 of the key holds the integer -9007199254740993, beyond 2^53 "
                 "(9007199254740992) in magnitude: the model's numbers hold integers exactly "
                 "only up to that"),
    ("setData of a dict", lambda qy, q: q.setData({"a": [1]}),
     TypeError, "a data frame is a pandas.DataFrame or a qiropy.DataFrame, not <class 'dict'>"),
    ("column label no text", lambda qy, q: q.setData(keyed([1.0], ["a"]).rename(columns={"v": 0})),
     TypeError, "column label 0 of <class 'int'> is no text: the names of sets and parameters "
                "are texts"),
    ("find a key not there", lambda qy, q: q.getVariable("Make").find("steel"),
     IndexError, 'Make has no instance with the index ["steel"]'),
    ("find a list", lambda qy, q: q.getVariable("Make").find(["bands"]),
     TypeError, "element 0 of the key is ['bands'] of <class 'list'>: an index holds numbers "
                "and texts"),
    ("find without a key", lambda qy, q: q.getVariable("Make").find(),
     TypeError, "find needs the key of the instance: its elements, a tuple or a Tuple"),
    ("Tuple of None", lambda qy, q: qy.Tuple([None]),
     TypeError, "a Tuple value is None of <class 'NoneType'>: an index holds numbers and texts"),
    ("solver directory not there",
     lambda qy, q: q.setOption(qy.StrOption.SOLVER_PATH, "/nonexistent/solvers"),
     RuntimeError, "FileNotFoundError: solver directory /nonexistent/solvers does not exist"),
    ("write where no file can be made", lambda qy, q: qy.QIRO("m").write("/proc", "nl"),
     RuntimeError, "IOWriteError: cannot write '/proc/m.nl': " + os.strerror(2)),
    ("flat form of a model without vector mode", lambda qy, q: q.write("", "flat"),
     RuntimeError, "ValueError: the flat form holds what vector mode builds (`mode vector;` and "
                   "shaped variables such as `var m(2, 3)`, their constraints and objective), and "
                   "this model has none: write nl, mps or lp"),
    ("a solver word it does not know",
     lambda qy, q: (q.setOption(qy.StrOption.SOLVER_OPTIONS, "timelimit=3"), q.solve()),
     RuntimeError, 'solve result: failure (500): pelmoraampl: unknown keyword "timelimit" '
                   '(exit 1)'),
    # Texts no UTF-8 text holds, and numbers that are no value.
    ("find a lone surrogate", lambda qy, q: q.getVariable("Make").find("b\ud800"),
     ValueError, "element 0 of the key holds the lone surrogate U+D800 at position 1, which no "
                 "UTF-8 text holds"),
    ("addRow a lone surrogate", lambda qy, q: qy.DataFrame().addRow(1.0, "\udfff"),
     ValueError, "value 1 of the row holds the lone surrogate U+DFFF at position 0, which no "
                 "UTF-8 text holds"),
    ("pandas cell a lone surrogate", lambda qy, q: q.setData(keyed(["\ud801"], ["a"], object)),
     ValueError, "column 'v' in row 0 holds the lone surrogate U+D801 at position 0, which no "
                 "UTF-8 text holds"),
    ("pandas key a lone surrogate", lambda qy, q: q.setData(keyed([1.0], ["\ud802"])),
     ValueError, "index 'k' in row 0 holds the lone surrogate U+D802 at position 0, which no "
                 "UTF-8 text holds"),
    ("addRow None", lambda qy, q: qy.DataFrame().addRow(1.0, None),
     TypeError, 'value 1 of the row is None: a cell holds a number or a text (give "" for an '
                'empty text)'),
    ("Tuple of NaN", lambda qy, q: qy.Tuple([float("nan")]),
     ValueError, "a Tuple value is NaN, which equals no index: an index holds numbers and texts"),
    ("find NaN", lambda qy, q: q.getVariable("Make").find(np.float32("nan")),
     ValueError, "element 0 of the key is NaN, which equals no index: an index holds numbers "
                 "and texts"),
    ("setValue NaN", lambda qy, q: q.getVariable("Make")[0].setValue(float("nan")),
     ValueError, "setValue: NaN is no value of a variable; give a finite number"),
    ("setValue inf", lambda qy, q: q.getVariable("Make")[0].setValue(float("inf")),
     ValueError, "setValue: an infinite value is no value of a variable; give a "
                   "finite number"),
    ("fix at -inf", lambda qy, q: q.getVariable("Make").fix(float("-inf")),
     ValueError, "fix: an infinite value is no value of a variable; give a finite "
                   "number"),
    # A variable's numbers: integers as exact as elsewhere, starts finite.
    ("lb beyond 2^53", lambda qy, q: setattr(q.getVariable("Make")[0], "lb", 2**53 + 1),
     ValueError, "the value given to Variable.lb " + BEYOND),
    ("ub at 2**63", lambda qy, q: setattr(q.getVariable("Make")[0], "ub", 2**63),
     ValueError, "the value given to Variable.ub holds the integer 9223372036854775808, beyond "
                 "2^53 (9007199254740992) in magnitude: the model's numbers hold integers "
                 "exactly only up to that"),
    ("init at the largest uint64",
     lambda qy, q: setattr(q.getVariable("Make")[0], "init", np.uint64(2**64 - 1)),
     ValueError, "the value given to Variable.init holds the integer 18446744073709551615, beyond "
                 "2^53 (9007199254740992) in magnitude: the model's numbers hold integers "
                 "exactly only up to that"),
    ("fix beyond 2^53", lambda qy, q: q.getVariable("Make")[0].fix(2**53 + 1),
     ValueError, "the value given to Variable.fix() " + BEYOND),
    ("setValue beyond 2^53 below zero",
     lambda qy, q: q.getVariable("Make")[0].setValue(-(2**53 + 1)),
     ValueError, "the value given to Variable.setValue() holds the integer -9007199254740993, "
                 "beyond 2^53 (9007199254740992) in magnitude: the model's numbers hold integers "
                 "exactly only up to that"),
    ("lb beyond what a float holds", lambda qy, q: setattr(q.getVariable("Make")[0], "lb", 10**400),
     ValueError, "the value given to Variable.lb holds the integer 10000000000000000000... "
                 "(401 digits), beyond 2^53 (9007199254740992) in magnitude: the model's numbers "
                 "hold integers exactly only up to that"),
    ("init inf", lambda qy, q: setattr(q.getVariable("Make")[0], "init", float("inf")),
     ValueError, "init: an infinite value is no value of a variable; give a finite "
                   "number"),
    ("init NaN", lambda qy, q: setattr(q.getVariable("Make")[0], "init", np.float32("nan")),
     ValueError, "init: NaN is no value of a variable; give a finite number"),
    # Values of the right kind that no parameter holds: what is wrong with them.
    ("a name with a lone surrogate", lambda qy, q: setattr(q.getVariable("Make")[0], "name", "x\ud800"),
     ValueError, "the text given to Variable.name holds the lone surrogate U+D800 at position 1, "
                 "which no UTF-8 text holds"),
    ("model text with a lone surrogate", lambda qy, q: q.eval("var \udcff;"),
     ValueError, "the text given to QIRO.eval() as text holds the lone surrogate U+DCFF at "
                 "position 4, which no UTF-8 text holds"),
    ("skip at 2**40", lambda qy, q: setattr(qy.DataFrame(), "skip", 2**40),
     ValueError, "the integer 1099511627776 given to DataFrame.skip is too large: it takes "
                 "integers from -2147483648 to 2147483647"),
    ("a header line by keyword below 32 bits",
     lambda qy, q: qy.DataFrame().readCSVAdvanced("x.csv", header=-2**40),
     ValueError, "the integer -1099511627776 given to DataFrame.readCSVAdvanced() as header is "
                 "too small: it takes integers from -2147483648 to 2147483647"),
    # Positions: whole numbers of any size, never a float of any kind.
    ("frame cell at a float32 row", lambda qy, q: five_rows(qy).getValue(np.float32(1.9), 0),
     TypeError, "DataFrame.getValue() takes (row: int, col: int); it was given "
                "(numpy.float32, int)"),
    ("frame cell at row 2**70", lambda qy, q: five_rows(qy).getValue(2**70, 0),
     IndexError, "index 1180591620717411303424 out of range for DataFrame with 5 rows"),
    ("frame cell at column -2**64", lambda qy, q: five_rows(qy).setValue(1, -2**64, 1.0),
     IndexError, "column -18446744073709551616 out of range for row 1 of DataFrame with 2 "
                 "columns"),
    ("variable 2**63", lambda qy, q: q.getVariable("Make")[2**63],
     IndexError, "position 9223372036854775808 is out of range: Make has 3 variables"),
    ("constraint -2**70", lambda qy, q: q.getConstraint("Time")[-2**70],
     IndexError, "position -1180591620717411303424 is out of range: Time has 2 constraints"),
    ("variable at a float32", lambda qy, q: q.getVariable("Make")[np.float32(1.7)],
     TypeError, "Variable[...] takes (arg0: int); it was given (numpy.float32)"),
    ("constraint at a float64", lambda qy, q: q.getConstraint("Time")[np.float64(1.0)],
     TypeError, "Constraint[...] takes (position: int); it was given (numpy.float64)"),
    ("Tuple item 2**63", lambda qy, q: qy.Tuple([1])[2**63],
     IndexError, "index 9223372036854775808 out of range for Tuple with 1 element"),
    # Members of one instance on the handle of an indexed name.
    ("lb of an indexed name", lambda qy, q: q.getVariable("Make").lb,
     RuntimeError, "ValueError: object must be a variable entity: `Make` is indexed and holds 3 "
                   "variables; pick one by position or by index (Make[0] or Make.find(key) in "
                   "Python, get(0) or get(Tuple) in C++)"),
    ("body of an indexed name", lambda qy, q: q.getConstraint("Time").body,
     RuntimeError, "ValueError: object must be a Constraint entity: `Time` is indexed and holds 2 "
                   "constraints; pick one by position or by index (Time[0] or Time.find(key) in "
                   "Python, get(0) or get(Tuple) in C++)"),
    ("a frame's index named like a declared set",
     lambda qy, q: q.setData(keyed([1.0], ["a"]).rename_axis("PROD")),
     RuntimeError, "NameError: name `PROD` already in use by a set: the table's index set cannot "
                   "replace it"),
    ("startCmd of None", lambda qy, q: qy.QIRO.startCmd(None),
     TypeError, "QIRO.startCmd() takes (arg0: list); it was given (NoneType)"),
    # Arguments that fit none of a call's forms: the call, its forms, the kinds given.
    ("setData with a second argument", lambda qy, q: q.setData(five_rows(qy), "S"),
     TypeError, "QIRO.setData() takes (dataframe: qiropy.DataFrame) or (dataframe: object); "
                "it was given (qiropy.DataFrame, str)"),
    ("eval without text", lambda qy, q: q.eval(),
     TypeError, "QIRO.eval() takes (text: str); it was given no arguments"),
    ("eval of a number by keyword", lambda qy, q: q.eval(text=1),
     TypeError, "QIRO.eval() takes (text: str); it was given (text=int)"),
    ("a method on another object", lambda qy, q: qy.QIRO.solve(q.getVariable("Make")),
     TypeError, "QIRO.solve() belongs to QIRO objects; it was called on qiropy.Variable"),
    ("fix with a text", lambda qy, q: q.getVariable("Make")[0].fix("3"),
     TypeError, "Variable.fix() takes () or (value: float); it was given (str)"),
    ("a bound set to a text", lambda qy, q: setattr(q.getVariable("Make")[0], "ub", "9"),
     TypeError, "Variable.ub takes float; it was given str"),
    ("an option by its name", lambda qy, q: qy.StrOption("SOLVER"),
     TypeError, "StrOption() takes (value: int); it was given (str)"),
    ("a handle made directly", lambda qy, q: qy.Variable(),
     TypeError, "Variable objects are not made directly: a model gives them"),
    ("Tuple item by a text", lambda qy, q: qy.Tuple([1])["a"],
     TypeError, "Tuple[...] takes (index: int); it was given (str)"),
    ("a row over a variable that holds a solution",
     lambda qy, q: (q.solve(), q.eval('subto more: Make["bands"] <= 3;')),
     RuntimeError, "TypeError: variable `Make` holds a solution: a constraint or objective "
                   "stated after solve cannot use it (write `Make.val` for its value; load the "
                   "model into a new model object to change it, or fix variables through their "
                   "handles and solve again)"),
]


@pytest.mark.parametrize("call, error, message", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_wrong_use_is_told_in_our_words(qy, steel, call, error, message):
    with pytest.raises(error) as raised:
        call(qy, steel)
    assert type(raised.value) is error
    # A positioned error of model text: its last line.
    assert str(raised.value).splitlines()[-1] == message
    # The model is still whole.
    assert len(steel.getVariable("Make")) == 3


def test_an_error_line_that_is_not_utf8_arrives_whole(qy, tmp_path):
    (tmp_path / "latin.qmd").write_bytes(b"var x >= 0;\nsubto c: x \xe9 1;\n")
    with pytest.raises(RuntimeError) as raised:
        qy.QIRO().read(str(tmp_path / "latin.qmd"))
    text = str(raised.value)
    assert "subto c: x \ufffd 1;" in text
    assert text.splitlines()[-1] == (
        "SyntaxError: invalid character \\xE9: names are made of ASCII letters, digits and `_`; "
        "other characters stand only in quoted texts and comments")


def numbered(qy):
    q = qy.QIRO()
    q.eval("set I := {1, 2, 2147483653}; var x[I];")
    return q.getVariable("x")


def loaded(qy, capfd, frame, entry):
    """The printed entry of a model that took the frame."""
    q = qy.QIRO()
    q.setData(frame)
    capfd.readouterr()
    q.eval(f"print {entry};")
    return capfd.readouterr().out.strip()


def int_key(dtype, key):
    return pd.DataFrame({"v": [7.0]}, index=pd.Index(np.array([key], dtype=dtype), name="k"))


CALLS_THAT_WORK = [
    ("find with a Python tuple", lambda qy, q, fd: q.getVariable("Make").find(("bands",)).name,
     'Make["bands"]'),
    ("find with a NumPy integer", lambda qy, q, fd: numbered(qy).find(np.int64(2)).name, "x[2]"),
    ("find with a NumPy bool", lambda qy, q, fd: numbered(qy).find(np.bool_(True)).name, "x[1]"),
    ("find beyond 32 bits", lambda qy, q, fd: numbered(qy).find(2**31 + 5).name,
     "x[2147483653]"),
    ("Tuple of an integer beyond 32 bits", lambda qy, q, fd: qy.Tuple([2**40])[0], 2**40),
    ("object cell beyond 32 bits",
     lambda qy, q, fd: loaded(qy, fd, keyed([2**40], ["a"], object), 'v["a"]'), "1099511627776"),
    ("int64 key beyond 32 bits",
     lambda qy, q, fd: loaded(qy, fd, int_key("int64", 2**31 + 5), "v[2147483653]"), "7"),
    ("int32, uint64 and bool keys",
     lambda qy, q, fd: [loaded(qy, fd, int_key(t, 1), "v[1]") for t in ("int32", "uint64", "bool")],
     ["7", "7", "7"]),
    ("setValue beyond 32 bits",
     lambda qy, q, fd: (five_rows(qy).setValue(0, 1, 2**40), "stored")[1], "stored"),
    # Forms that take an argument by converting it are still found.
    ("fix with an integer",
     lambda qy, q, fd: (q.getVariable("Make")[0].fix(3000), q.getVariable("Make")[0].lb)[1],
     3000.0),
    ("a bound at 2^53 itself",
     lambda qy, q, fd: (setattr(q.getVariable("Make")[1], "lb", -(2**53)),
                        q.getVariable("Make")[1].lb)[1], -9007199254740992.0),
    ("a frame cell at a NumPy integer row",
     lambda qy, q, fd: five_rows(qy).getValue(np.int64(3), np.uint8(1)), 3.0),
    ("a bound set to a NumPy integer",
     lambda qy, q, fd: (setattr(q.getVariable("Make")[1], "ub", np.int32(4000)),
                        q.getVariable("Make")[1].ub)[1], 4000.0),
]


@pytest.mark.parametrize("call, expected", [c[1:] for c in CALLS_THAT_WORK],
                         ids=[c[0] for c in CALLS_THAT_WORK])
def test_integers_are_integers(qy, steel, capfd, call, expected):
    assert call(qy, steel, capfd) == expected


def fake_solver(directory, sol):
    """A solver directory whose pelmoraampl writes the solution text sol."""
    directory.mkdir()
    program = directory / "pelmoraampl"
    program.write_text('#!/bin/sh\ncat > "${1%.*}.sol" <<\'SOL\'\n' + sol + "SOL\n")
    program.chmod(program.stat().st_mode | stat.S_IXUSR)
    return str(directory)


def test_a_limit_without_a_point_is_no_error(qy, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    solvers = fake_solver(tmp_path / "fake", "stopped at the time limit\n\nOptions\n3\n1\n1\n0\n"
                                              "2\n0\n2\n0\nobjno 0 410\n")
    q = qy.QIRO("m")
    q.eval("var x >= 0; var y >= 0; subto c: x + 2*y <= 4; subto d: 3*x + y <= 6; "
           "maximize obj: x + y;")
    q.setOption(qy.StrOption.SOLVER_PATH, solvers)
    q.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    q.solve()
    o = q.getObjective("obj")
    assert (o.exitcode, o.message) == (410, "stopped at the time limit")


def test_with_output_off_a_solve_writes_nothing(qy, solver_dir, tmp_path, monkeypatch, capfd):
    """Not even the zero objective a model of bounds alone is given."""
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO("m")
    q.setOption(qy.StrOption.SOLVER_PATH, str(solver_dir))
    q.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    q.eval("var x >= 1 <= 2; subto one: x <= 5;")
    capfd.readouterr()
    q.solve()
    assert capfd.readouterr() == ("", "")
    assert q.getVariable("x").value == 1


@pytest.mark.parametrize("model,reason", [
    # Refused before Cbc runs: the reason was lost on the way ("FAILURE").
    ("subto total: x1 + x2 >= 1e25;",
     "pelmora (cbc): FAILURE; the lower bound 1e+25 of row total is beyond what Cbc takes "
     "(1e20 in magnitude); write infinity where there is no bound"),
    ("subto total: x1 + x2 >= 1;",
     "pelmora (cbc): OPTIMAL; objective 1"),
])
def test_the_mps_route_carries_the_solvers_reason(qy, tmp_path, monkeypatch, model, reason):
    monkeypatch.chdir(tmp_path)
    solvers = tmp_path / "solvers"
    solvers.mkdir()
    (solvers / "pelmora").symlink_to(build_dir() / "bin" / "pelmora")
    q = qy.QIRO("m")
    q.setOption(qy.StrOption.SOLVER_PATH, str(solvers))
    q.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    q.eval("var x1 >= 0 <= 3; var x2 >= 0 <= 3; sos s: type1: x1 + 2*x2; minimize o: x1 + x2;"
           + model)
    q.eval("write mps;")
    if reason.startswith("pelmora (cbc): FAILURE"):
        with pytest.raises(RuntimeError) as raised:
            q.solve()
        assert str(raised.value) == "solve result: failure (500): " + reason
    else:
        q.solve()
    assert q.getObjective("o").message == reason
