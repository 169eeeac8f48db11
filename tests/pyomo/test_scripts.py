"""Generated Pyomo scripts, run by the real Pyomo of .venv."""

import pathlib
import py_compile
import subprocess
import sys

import pyomo.environ as pyo
import pytest

FOOTER = "inst = model.create_instance()\n"


def body(script):
    """The script up to its footer, which would call a solver."""
    text = script.read_text()
    assert text.count(FOOTER) == 1
    return text[: text.index(FOOTER)]


def member(items):
    return items[0] if len(items) == 1 else tuple(items)


def key(index):
    return None if not index else member(index)


def run_body(script):
    space = {}
    exec(compile(body(script), str(script), "exec"), space)
    return space["model"]


# Sets whose members Pyomo keeps in the model's order; the others are
# compared as sets.
ORDERED = {"I", "J", "K", "N", "W", "E", "R", "R2", "U", "P", "Q", "A", "T", "T1", "T2", "T3",
           "R3", "R4", "R5", "R6", "R7", "R8", "R9", "V", "L1", "L2", "L3", "L4"}


def test_data_model_script_holds_the_models_sets_and_parameters(generate):
    script, values, _ = generate("data")
    py_compile.compile(str(script), doraise=True)
    model = run_body(script)
    compared = set()
    for name, items in values["sets"].items():
        for index, members in items:
            comp = getattr(model, name)
            got = list(comp[key(index)] if index else comp)
            want = [member(m) for m in members]
            if name in ORDERED:
                assert got == want, name
            else:
                assert sorted(got) == sorted(want), name
        compared.add(name)
    for name, items in values["params"].items():
        if name.startswith("_"):
            continue  # the workspace's own symbols
        comp = getattr(model, name)
        for index, value in items:
            at = key(index)
            if value is None:
                with pytest.raises(ValueError):
                    pyo.value(comp[at])
            else:
                got = pyo.value(comp[at]) if at is not None else pyo.value(comp)
                assert got == value, (name, index)
        compared.add(name)
    assert {"T1", "T3", "u", "d2", "s", "W", "big", "R3", "R9", "V", "nv", "nw", "L1", "L4"} <= compared


def test_refused_statements_raise_where_the_first_one_stands(generate):
    script, values, warnings = generate("gaps")
    # The model itself ran every statement.
    assert [v for _, v in values["params"]["f"]] == [1, 1]
    assert values["sets"]["G"] == [[[], [[2], [3]]]]
    assert [v for _, v in values["params"]["g"]] == [6, 6, 6]
    assert [v for _, v in values["params"]["ok"]] == [1, 1, 1]
    py_compile.compile(str(script), doraise=True)
    warned = [w for w in warnings.splitlines() if w.startswith("Warning: ")]
    at = "Warning: no Pyomo translation for the statement at "
    assert all(w.startswith(at) for w in warned), warnings
    lines = [int(w.split("gaps.qmd:")[1].split(" ")[0]) for w in warned]
    # One warning per refused statement.
    assert lines == [3, 4, 5, 7], warnings
    done = subprocess.run([sys.executable, "-c", body(script)], capture_output=True, text=True)
    assert done.returncode != 0
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith("NotImplementedError: no Pyomo translation for the statement at ")
    assert last.endswith("gaps.qmd:3 (index set with a condition)")
    assert "# untranslated: param f[i in I with i > 1] := 1;" in script.read_text()


def test_refused_model_statements_leave_no_partial_text(generate):
    script, _, warnings = generate("refusals")
    py_compile.compile(str(script), doraise=True)
    text = script.read_text()
    warned = [w for w in warnings.splitlines() if w.startswith("Warning: ")]
    assert [int(w.split("refusals.qmd:")[1].split(" ")[0]) for w in warned] == [8, 9, 10, 11]
    for line in ("minimize q: x[1] ^ 2;", "subto r5: a != b;",
                 "subto s: if on == 1 then m >= 30 else m <= 0 end;",
                 "subto c {i in I | i > 1}: x[i] <= 3;"):
        assert "# untranslated: " + line in text
    rows = [line for line in text.splitlines() if ".add(" in line]
    assert rows == ["model.fine.add(model.a + model.b<=3)"]
    assert "${" not in text
    done = subprocess.run([sys.executable, script], capture_output=True, text=True)
    assert done.returncode != 0
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith("NotImplementedError: no Pyomo translation for the statement at ")
    assert "refusals.qmd:8 " in last


def test_the_guide_shows_the_script_the_generator_writes(generator, tmp_path):
    """The Pyomo section of the guide shows a model and its script: the
    generator writes that script for that model."""
    guide = (pathlib.Path(__file__).resolve().parents[2] / "docs" / "python-cpp.md").read_text()

    def block(fence):
        start = guide.index(fence + "\n") + len(fence) + 1
        return guide[start: guide.index("```\n", start)]

    model = tmp_path / "furniture_py.qmd"
    model.write_text(block("```qiro file=furniture_py.qmd norun"))
    script = tmp_path / "furniture_pyomo.py"
    done = subprocess.run([generator, model, script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert script.read_text() == block("```python file=furniture_pyomo.py norun")
