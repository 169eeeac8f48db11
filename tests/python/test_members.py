"""Members that do what they say or refuse in the module's own words:
objects made without their native part, renames that would merge columns,
tables named like the model's sets, and what the handles give back."""

import json
import re

import pandas as pd
import pytest


# Every kind of object, made by Cls.__new__ alone, and a member of each: the
# member raises TypeError naming the class, never reads the missing part.
UNMADE = [
    ("Variable", "x.name", "a model gives Variable objects"),
    ("Variable", "x.setValue(2)", "a model gives Variable objects"),
    ("Variable", "x[0]", "a model gives Variable objects"),
    ("Variable", "len(x)", "a model gives Variable objects"),
    ("Constraint", "repr(x)", "a model gives Constraint objects"),
    ("Objective", "x.value", "a model gives Objective objects"),
    ("Tuple", "x[0]", "make one with qiropy.Tuple(...)"),
    ("Tuple", "x.__setitem__(0, 1)", "make one with qiropy.Tuple(...)"),
    ("QIRO", "x.eval('var x;')", "make one with qiropy.QIRO(...)"),
    ("QIRO", "x.solve()", "make one with qiropy.QIRO(...)"),
    ("QIRO", "x.getVariables()", "make one with qiropy.QIRO(...)"),
    ("DataFrame", "x.addRow(1.0)", "make one with qiropy.DataFrame(...)"),
    ("DataFrame", "x.shape", "make one with qiropy.DataFrame(...)"),
    ("DataFrame", "qy.QIRO().setData(x)", "make one with qiropy.DataFrame(...)"),
    ("Tuple", "(lambda q: (q.eval('var y{1 .. 2};'), q.getVariable('y').find(x)))(qy.QIRO())",
     "make one with qiropy.Tuple(...)"),
    ("QiroModel", "x.start_cmd(2, ['qiro', '-h'])", "make one with qiropy.QiroModel(...)"),
]


def test_objects_without_their_native_part_are_refused(run_py):
    code = f"""
        import json
        import qiropy as qy
        out = []
        for cls, member in {[(c, m) for c, m, _ in UNMADE]!r}:
            x = getattr(qy, cls).__new__(getattr(qy, cls))
            try:
                eval(member)
                out.append("no error")
            except Exception as e:
                out.append(type(e).__name__ + " " + str(e))
        print(json.dumps(out))
    """
    done = run_py(code)
    assert done.returncode == 0, done.stderr
    seen = json.loads(done.stdout)
    for (cls, member, how), text in zip(UNMADE, seen):
        assert text == (f"TypeError this {cls} object has no native part: it was made by {cls}.__new__ "
                        f"without being initialised; {how}"), member


def test_made_objects_still_work_after_refusals(qy):
    # The refusals look at objects only: made ones pass unchanged.
    t = qy.Tuple(2)
    t[0], t[1] = "a", 2
    assert (t[0], t[1], len(t)) == ("a", 2, 2)
    frame = qy.DataFrame()
    assert frame.addRow(1.0, "x") is not None
    assert frame.setValue(0, 0, 2.0) is frame
    assert frame.getValue(0, 0) == 2.0


def test_bytes_that_are_not_utf8_come_back_and_find_the_same_index(qy):
    t = qy.Tuple([b"\xff", "Gr\u00fc\u00dfe"])
    assert t[0] == "\udcff" and t[1] == "Gr\u00fc\u00dfe"
    # What came back is taken again as the same bytes.
    again = qy.Tuple([t[0]])
    assert again[0] == "\udcff"


@pytest.mark.parametrize("text, names", [
    ('var a integer >= 0 <= 8; subto ne: a != 3;', {"a"}),
    ('var a integer >= 0 <= 8; var b >= 0 <= 3; subto c: if a >= 5 then b <= 0 end;', {"a", "b"}),
])
def test_variables_the_model_made_have_names(qy, text, names):
    q = qy.QIRO()
    q.eval(text)
    got = [v.name for v in q.getVariables()]
    assert all(got), got
    assert names <= set(got)
    made = [n for n in got if n not in names]
    assert made and all(n.startswith("@@") for n in made), got


@pytest.mark.parametrize("renames, refused", [
    ([(2, "s")], 'variable `x[3]` cannot be named "s": variable `s` has that name'),
    ([(0, "dup"), (1, "dup")], 'variable `x[2]` cannot be named "dup": variable `dup` '
                               '(made as `x[1]`) has that name'),
    ([(2, "fresh")], None),
    # A name given away first is free for another.
    ([(0, "free"), (1, "x[1]")], None),
])
def test_a_rename_to_a_name_another_variable_has_is_refused(qy, tmp_path, renames, refused):
    q = qy.QIRO(str(tmp_path / "r.qmd"))
    q.eval("set I := 1 .. 3; var x[I] >= 0 <= 10; var s >= 0 <= 5;"
           "maximize o: sum {i in I} i * x[i] + s;")
    x = q.getVariable("x")
    *first, (position, name) = renames
    for p, n in first:
        x[p].name = n
    before = x[position].name
    if refused is None:
        x[position].name = name
    else:
        with pytest.raises(ValueError, match="^name: " + re.escape(refused)):
            x[position].name = name
        assert x[position].name == before
    # Every file names each column once.
    q.write(str(tmp_path), "lp")
    q.write(str(tmp_path), "mps")
    columns = [line.split()[0] for line in (tmp_path / "r.mps").read_text().split("COLUMNS\n")[1]
               .split("RHS")[0].splitlines()]
    assert len(set(columns)) == 4


def test_a_table_may_replace_the_set_an_earlier_table_made(qy):
    q = qy.QIRO()
    frame = pd.DataFrame({"cap": [1.0, 2.0]}, index=pd.Index(["a", "b"], name="K"))
    q.setData(frame)
    q.setData(frame.iloc[:1])
    q.eval("var x[k in K] <= cap[k];")
    assert len(q.getVariable("x")) == 1
