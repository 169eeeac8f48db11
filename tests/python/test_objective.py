"""The class Objective."""

import gc

import pytest
from pytest import approx


def test_values_after_solve(qy, solved):
    o = solved.getObjective("Total_Profit")
    assert o.value == approx(190071.428571, abs=1e-6)
    assert o.minimization is False and o.is_scalar is False
    assert o.exitcode == 0
    assert o.name == "Total_Profit" and repr(o).startswith("<Objective Total_Profit: ")
    assert (o.mstatus, o.sstatus) == ("in", "none")
    assert o.message.startswith("pelmora (highs): optimal solution")
    assert "Make" in o.expr


@pytest.mark.parametrize("text, code, word, part", [
    ("var x >= 0; var y >= 0; subto c: x + y <= 1; subto d: x + y >= 3; minimize obj: x;",
     200, "infeasible", "infeasible problem"),
    ("var x >= 0; var y >= 0; subto c: x - y <= 1; maximize obj: x + y;",
     300, "unbounded", "unbounded problem"),
])
def test_the_result_of_a_run_that_did_not_solve(qy, solver_dir, tmp_path, monkeypatch, capfd,
                                                 text, code, word, part):
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO(str(tmp_path / "m.qmd"))
    q.eval(text)
    q.setOption(qy.StrOption.SOLVER_PATH, str(solver_dir))
    # No solver chosen: the default one runs, without its note either.
    q.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    o = q.getObjective("obj")
    assert (o.exitcode, o.message) == (-1, "solver message")
    capfd.readouterr()
    with pytest.raises(RuntimeError) as raised:
        q.solve()
    assert str(raised.value) == f"solve result: {word} ({code})"
    assert o.exitcode == code and part in o.message
    # The error says it all: nothing on either stream.
    assert capfd.readouterr() == ("", "")


def test_xref_gives_new_variables_in_nonzero_order(qy, solved):
    o = solved.getObjective("Total_Profit")
    first, second = o.xref, o.xref
    assert [type(v) for v in first] == [qy.Variable] * 3
    # The order of the coefficient list, which the expression text shows.
    names = [v.name for v in first]
    assert sorted(names) == ['Make["bands"]', 'Make["coils"]', 'Make["plate"]']
    assert sorted(names, key=o.expr.index) == names
    assert first is not second
    assert all(a is not b for a, b in zip(first, second))
    by_name = {v.name: v.value for v in first}
    assert by_name['Make["plate"]'] == approx(3142.857143, abs=1e-6)


def test_minimize_and_constant_objectives(qy):
    q = qy.QIRO()
    q.eval("var x >= 0; minimize cost: 3 * x; minimize nothing: 5;")
    cost, nothing = q.getObjective("cost"), q.getObjective("nothing")
    assert cost.minimization is True and cost.is_scalar is False
    assert nothing.is_scalar is True and nothing.xref == [] and nothing.value == 5


def test_collection_protocol_and_closed_class(qy, solved):
    o = solved.getObjective("Total_Profit")
    assert len(o) == 1
    items = list(o)
    assert len(items) == 1 and type(items[0]) is qy.Objective and items[0].name == "Total_Profit"
    assert [each.name for each in items[0]] == ["Total_Profit"]
    with pytest.raises(TypeError, match="not subscriptable"):
        o[0]
    for name in ("find", "num_instances"):
        with pytest.raises(AttributeError):
            getattr(o, name)
    with pytest.raises(AttributeError):
        o.value = 1
    assert o.value == approx(190071.428571, abs=1e-6)
    with pytest.raises(TypeError, match="^Objective objects are not made directly: a model gives them$"):
        qy.Objective()
    with pytest.raises(RuntimeError, match="^TypeError: symbol type not Objective$"):
        solved.getObjective("Time")


def test_handles_outlive_the_model(solved):
    o = solved.getObjective("Total_Profit")
    it = iter(o)
    M = solved.getVariable("Make")
    del solved
    gc.collect()
    assert o.name == "Total_Profit" and len(o) == 1
    assert o.value == approx(190071.428571, abs=1e-6)
    assert next(it).name == "Total_Profit"
    assert repr(M) == "<Symbol Make with 3 variables>" and M[2].value == approx(3142.857143, abs=1e-6)


@pytest.mark.parametrize("options", ["num_threads= 2 print=0", "logs=0 thread=2 method=1"])
def test_the_default_solver_takes_the_option_words_of_the_docs(qy, solver_dir, tmp_path,
                                                               monkeypatch, options):
    """The words the docstrings and the help text show, the docstrings' with
    a blank after "="."""
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO(str(tmp_path / "m.qmd"))
    q.eval("var x >= 0 <= 9; var y >= 0; subto c: 2*x + y <= 7; maximize obj: x + y;")
    q.setOption(qy.StrOption.SOLVER_PATH, str(solver_dir))
    q.setOption(qy.StrOption.SOLVER, "pelmora")
    q.setOption(qy.StrOption.SOLVER_OPTIONS, options)
    q.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    q.solve()
    o = q.getObjective("obj")
    assert (o.exitcode, o.message) == (0, "pelmora (highs): optimal solution; objective 7")
