"""The classes QIRO and QiroModel and the option enumerations."""

import os

import pytest


def test_steel_solves_and_displays(steel, capfd):
    steel.solve()
    capfd.readouterr()
    steel.display()
    out = capfd.readouterr().out
    assert "Primal Solution:" in out
    for value in ("3.357142857e+03", "5.000000000e+02", "3.142857143e+03"):
        assert value in out


def test_display_of_a_symbol(steel, capfd):
    steel.display("avail")
    out = capfd.readouterr().out
    assert "35" in out and "40" in out


SMALL = "var x >= 1; minimize cost: 2 * x;"


@pytest.mark.parametrize("args, kwargs, written", [
    ((), {}, "qiro_default_name.nl"),
    (("out",), {"format": "lp"}, "out/qiro_default_name.lp"),
    (("out",), {"format": "mps"}, "out/qiro_default_name.mps"),
])
def test_write(qy, tmp_path, monkeypatch, args, kwargs, written):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "out").mkdir()
    q = qy.QIRO()
    q.eval(SMALL)
    q.write(*args, **kwargs)
    assert (tmp_path / written).is_file()


def test_model_name_names_the_written_file(qy, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO()
    q.eval(SMALL)
    q.setOption(qy.StrOption.MODEL_NAME, "diet")
    q.write()
    assert (tmp_path / "diet.nl").is_file()


def test_named_model_writes_under_its_name(qy, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO("diet_problem")
    q.eval(SMALL)
    q.write()
    assert (tmp_path / "diet_problem.nl").is_file()


@pytest.mark.parametrize("call, error, pattern", [
    (lambda qy, q: q.getVariable("nope"), RuntimeError, r'^TypeError: no symbol named "nope"$'),
    (lambda qy, q: q.getConstraint("cost"), RuntimeError, r'^TypeError: no symbol named "cost"$'),
    (lambda qy, q: q.read("missing.qmd"), RuntimeError, r"^FileNotFoundError: "),
    (lambda qy, q: q.eval("var ;"), RuntimeError, r"(?m)^SyntaxError: unexpected"),
    (lambda qy, q: q.display("nope"), RuntimeError, r"^[A-Z][A-Za-z]*Error: "),
    (lambda qy, q: qy.QIRO(1, 2), TypeError,
     r"^QIRO\(\) takes \(\) or \(name: str\); it was given \(int, int\)$"),
    (lambda qy, q: qy.QIRO.eval(q), TypeError,
     r"^QIRO\.eval\(\) takes \(text: str\); it was given no arguments$"),
    (lambda qy, q: q.setOption(qy.StrOption.SOLVER, 3), TypeError,
     r"^QIRO\.setOption\(\) takes \(option: qiropy\.IntOption, value: int\) or "
     r"\(option: qiropy\.StrOption, value: str\); it was given \(qiropy\.StrOption, int\)$"),
    (lambda qy, q: q.setOption(qy.IntOption.SOLVER_OUTPUT, "0"), TypeError,
     r"it was given \(qiropy\.IntOption, str\)$"),
    (lambda qy, q: q.setOption(qy.StrOption.MODEL_NAME, 1), TypeError,
     r"it was given \(qiropy\.StrOption, int\)$"),
    (lambda qy, q: q.setData(None), TypeError,
     r"^a data frame is a pandas\.DataFrame or a qiropy\.DataFrame, not <class 'NoneType'>$"),
    (lambda qy, q: q.setData(qy.Tuple(1)), TypeError,
     r"^a data frame is a pandas\.DataFrame or a qiropy\.DataFrame, not "
     r"<class 'qiropy\.qiropy\.Tuple'>$"),
    (lambda qy, q: q.setData({"a": [1]}), TypeError,
     r"^a data frame is a pandas\.DataFrame or a qiropy\.DataFrame, not <class 'dict'>$"),
], ids=["unknown-variable", "unknown-constraint", "missing-file", "bad-text", "unknown-display",
        "two-constructor-args", "eval-without-text", "str-option-with-int", "int-option-with-str",
        "model-name-int", "set-data-none", "set-data-other", "set-data-dict"])
def test_errors(qy, tmp_path, monkeypatch, call, error, pattern):
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO()
    with pytest.raises(error, match=pattern):
        call(qy, q)


def test_option_enumerations(qy):
    assert qy.IntOption.SOLVER_OUTPUT == 1
    assert int(qy.StrOption.SOLVER_PATH) == 3
    assert list(qy.IntOption.__members__) == ["SOLVER_OUTPUT"]
    assert list(qy.StrOption.__members__) == ["MODEL_NAME", "SOLVER", "SOLVER_OPTIONS", "SOLVER_PATH"]
    assert [int(v) for v in qy.StrOption.__members__.values()] == [1, 2, 4, 3]
    assert qy.StrOption(3) == qy.StrOption.SOLVER_PATH
    assert qy.StrOption.__doc__.lstrip().startswith(
        "The StrOption enum class is used to specify string type options to configure.")


def test_an_option_of_one_enumeration_is_not_the_other(qy, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO()
    # StrOption.MODEL_NAME and IntOption.SOLVER_OUTPUT share the value 1.
    with pytest.raises(TypeError):
        q.setOption(qy.IntOption.SOLVER_OUTPUT, "diet")
    with pytest.raises(TypeError):
        q.setOption(qy.StrOption.MODEL_NAME, 0)


@pytest.mark.parametrize("code, status, out_start", [
    ("print(qy.QIRO.startCmd(['-v'])); print('after')", 0, None),
    ("qy.QIRO().startCmd(['-h'])", 1, None),
    ("qy.QIRO.startCmd('-v')", 1, None),
    ("print(qy.QiroModel.start_cmd(2, ['x', '-h']))", 0, "x\n-h\n"),
    ("qy.QiroModel.start_cmd(3, ['x'])", 1, None),
    ("qy.QiroModel.start_cmd(0, ['x'])", 1, None),
    ("qy.QiroModel().start_cmd(1, ['x'])", 1, None),
], ids=["version", "on-object", "not-a-list", "deprecated-help",
        "count-too-large", "count-zero", "deprecated-on-object"])
def test_shell_entries(run_py, code, status, out_start):
    done = run_py("import qiropy as qy\n" + code)
    assert done.returncode == status, done.stderr
    if out_start is not None:
        assert done.stdout.startswith(out_start)


def test_shell_version_and_help_output(run_py):
    done = run_py("import qiropy as qy\nprint(qy.QIRO.startCmd(['-v'])); print('after')")
    lines = done.stdout.splitlines()
    assert lines[-2:] == ["0", "after"] and len(lines) >= 3
    done = run_py("import qiropy as qy\nprint(qy.QiroModel.start_cmd(2, ['x', '-h']))")
    assert done.stdout.startswith("x\n-h\n") and done.stdout.endswith("\n0\n")
    assert len(done.stdout.splitlines()) > 4
    done = run_py("import qiropy as qy\nqy.QiroModel.start_cmd(3, ['x'])")
    assert "ValueError: count 3 does not fit a list of 1 arguments" in done.stderr
    done = run_py("import qiropy as qy\nqy.QIRO().startCmd(['-h'])")
    assert "TypeError" in done.stderr


def test_handles_outlive_the_model(qy, steel):
    a, b = steel.getVariable("Make"), steel.getVariable("Make")
    assert a is not b
    del steel
    assert repr(a) == repr(b)


def _listing(d):
    """Every entry below d with the content of each file, sorted."""
    return sorted((str(p.relative_to(d)), p.read_bytes() if p.is_file() else None)
                  for p in d.rglob("*"))


# Each name points, up to its NUL, at the file "victim" or the directory "sub".
@pytest.mark.parametrize("call", [
    lambda qy, d: qy.QIRO(f"{d}/victim\0.qmd").write(),
    lambda qy, d: qy.QIRO().write(f"{d}/victim\0", format="lp"),
    lambda qy, d: qy.QIRO().read("victim\0.qmd"),
    lambda qy, d: qy.QIRO().eval('print 1 : "victim\0.txt";'),
    lambda qy, d: qy.QIRO().eval('option local_path "sub\0";'),
    lambda qy, d: qy.QIRO().setOption(qy.StrOption.SOLVER_PATH, "sub\0"),
], ids=["model-name", "write-dir", "read", "print-to-file", "local-path", "solver-path"])
def test_a_nul_byte_in_a_file_name_is_refused(qy, tmp_path, monkeypatch, call):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "victim").write_text("keep")
    (tmp_path / "sub").mkdir()
    before = _listing(tmp_path)
    with pytest.raises(RuntimeError, match=r"(?m)^ValueError: file name contains a NUL byte$"):
        call(qy, tmp_path)
    assert _listing(tmp_path) == before
    assert os.getcwd() == str(tmp_path)


FURNITURE = """
var chairs >= 0;
var tables >= 0;
subto machine: 2*chairs + 4*tables <= 80;
subto workshop: 3*chairs + 2*tables <= 60;
maximize profit: 30*chairs + 50*tables;
"""


@pytest.mark.parametrize("statement, column", [
    ("maximize profit2: 30*chairs + 80*tables;", 22),
    ("subto extra: chairs + tables <= 26;", 14),
])
def test_model_text_after_a_solve_cannot_use_the_solved_variables(
        qy, tmp_path, monkeypatch, solver_dir, statement, column):
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO("furniture")
    q.eval(FURNITURE)
    q.setOption(qy.StrOption.SOLVER_PATH, str(solver_dir))
    q.setOption(qy.StrOption.SOLVER, "pelmora")
    q.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    q.solve()
    with pytest.raises(RuntimeError) as raised:
        q.eval(statement)
    text = str(raised.value)
    assert f"line 1, column {column}" in text
    assert text.splitlines()[-1] == (
        "TypeError: variable `chairs` holds a solution: a constraint or objective stated after "
        "solve cannot use it (write `chairs.val` for its value; load the model into a new model "
        "object to change it, or fix variables through their handles and solve again)")
    # The model is the one solved.
    assert q.getObjective("profit").value == pytest.approx(1050)
    assert q.getVariable("chairs").value == pytest.approx(10)


def test_read_names_a_model_only_when_the_program_gave_it_no_name(qy, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "part.qmd").write_text("var x >= 0 <= 1;\nmaximize o: x;\n")
    named = qy.QIRO("zz")
    named.read("part.qmd")
    named.write(".", "lp")
    named.write(".", "qmd")
    assert (tmp_path / "zz.lp").exists() and (tmp_path / "zz.qmd").exists()
    plain = qy.QIRO()
    plain.read("part.qmd")
    plain.write(".", "nl")
    assert (tmp_path / "part.nl").exists()
