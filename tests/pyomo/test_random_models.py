"""Seeded random models run through the generator: every script either
states the model qiro builds (solved by Pyomo's HiGHS interface, it has the
status and the optimum that the model's own .nl file has through
tests/nlsolve) or stops at a `raise NotImplementedError` that names the
statement's file and line in words, as qiro's warning does.

The models mix what the script has to get right: ranges that count down,
named values and `let`, indexed sets with empty members (rows whose sums
are empty), constants beside variables, names that a Pyomo model has as
attributes or that Python reserves, text keys with quotes, and loops and
conditions with and without model statements in their bodies.

QIRO_PYOMO_RANDOM=N runs N models in place of the default sample and
prints how many scripts state the same model."""

import json
import os
import random
import re
import subprocess
import sys

import pyomo.environ as pyo
import pytest

from conftest import program

NLSOLVE = program().parent.parent / "nlsolve"
FOOTER = "inst = model.create_instance()\n"
COUNT = int(os.environ.get("QIRO_PYOMO_RANDOM", "60"))

# Names of model components that clash in a Pyomo model or in Python.
ODD_NAMES = ["name", "doc", "load", "config", "dual", "rc", "solutions", "component", "active",
             "clone", "values", "keys", "index", "model", "type", "lambda", "class", "None",
             "x_q", "pprint", "_data", "__init__"]
# Names of loop indices that clash in the script.
ODD_INDICES = ["i", "model", "data", "pyo", "lambda", "sum_", "inst", "range", "i_q"]


def random_model(seed):
    """Model text of a small bounded model; every variable has finite
    bounds, so the optimum exists whenever the rows can be met."""
    rng = random.Random(seed)
    out = []
    n = rng.randint(1, 4)
    # The main set: ascending, counting down, or texts.
    kind = rng.choice(["up", "down", "to", "text", "named"])
    if kind == "up":
        out.append(f"set I := 1 .. {n};")
        members = list(range(1, n + 1))
    elif kind == "down":
        out.append(f"set I := {n + 1} .. 2;")
        members = list(range(n + 1, 1, -1))
    elif kind == "to":
        out.append(f"set I := {{1 to {2 * n} by 2}};")
        members = list(range(1, 2 * n + 1, 2))
    elif kind == "named":
        out.append(f"top = {n};")
        out.append("set I := top .. 1;")
        members = list(range(n, 0, -1))
    else:
        texts = ['"a"', '"b b"', "'q\"t'", '"c\\\\d"', '"e"'][:n]
        out.append("set I := {" + ", ".join(texts) + "};")
        members = texts
    keyed = lambda m: str(m)  # noqa: E731
    # An indexed set whose members may be empty: rows over it fold.
    pick = lambda: [m for m in members if rng.random() < 0.5]  # noqa: E731
    entries = []
    for m in members:
        chosen = pick()
        entries.append(f"<{keyed(m)}> {{{', '.join(keyed(c) for c in chosen)}}}")
    out.append(f"set S[I] := {', '.join(entries)};")
    if rng.random() < 0.3:
        out.append("set E := {};")
        empty = "E"
    else:
        empty = None
    # Parameters: entries with a default, a named number changed by let, a
    # parameter without index set.
    cost = {m: rng.randint(-6, 9) for m in members}
    given = [m for m in members if rng.random() < 0.8]
    out.append("param c[I] := " + ", ".join(f"<{keyed(m)}> {cost[m]}" for m in given)
               + f" default {rng.randint(0, 3)};")
    cap = rng.randint(2, 12)
    out.append(f"param cap := {cap};")
    if rng.random() < 0.4:
        out.append(f"let cap := {cap + rng.randint(-1, 5)};")
    out.append(f"param w := <> {rng.randint(1, 4)};")
    # A loop of named values alone, whose result a row reads.
    counted = rng.random() < 0.3
    if counted:
        out += ["acc = 0;", "forall {i in I} { acc = acc + 1; }", "print acc;"]
    # Variables: one under an odd name, one indexed, one integer.
    odd = rng.choice(ODD_NAMES) if rng.random() < 0.6 else "z"
    idx = rng.choice(ODD_INDICES) if rng.random() < 0.4 else "i"
    out.append(f"var x[I] >= 0 <= {rng.randint(1, 6)};")
    out.append(f"var {odd} >= {rng.randint(-3, 0)} <= {rng.randint(1, 8)};")
    integer = rng.random() < 0.4
    out.append(f"var y{' integer' if integer else ''} >= 0 <= {rng.randint(2, 9)}{'' if integer else '.5'};")
    # Rows.
    out.append(f"subto fold {{{idx} in I}}: sum {{j in S[{idx}]}} x[j] <= cap + c[{idx}] * 0 + 10;")
    if rng.random() < 0.4:
        # The rows before keep the old value, the rows after take the new.
        out.append(f"let cap := cap - {rng.randint(1, 3)};")
    out.append(f"subto mix: sum {{{idx} in I}} x[{idx}] + {odd} + {rng.randint(-3, 3)} <= cap"
               + (" + acc;" if counted else ";"))
    # A parameter computed over the index, as the bound of a variable.
    computed = rng.random() < 0.5
    if computed:
        out += ["param d[i in I] := c[i] * c[i] + 1;",
                f"var v[{idx} in I] >= -d[{idx}] <= d[{idx}] / 2;",
                f"subto vbound: sum {{{idx} in I}} (v[{idx}] - x[{idx}]) <= w;"]
    if empty:
        out.append(f"subto none: sum {{j in {empty}}} x[j] + y <= {rng.randint(1, 9)};")
    if rng.random() < 0.5:
        out.append(f"subto band: {rng.randint(-4, 0)} <= {odd} - y + w <= {rng.randint(2, 6)};")
    if rng.random() < 0.4:
        out.append(f"subto each: forall {{{idx} in I}} x[{idx}] + {odd} <= {rng.randint(2, 9)} + w;")
    # Loops and conditions with model statements: the script refuses them.
    if rng.random() < 0.15:
        out.append("if cap > 3 then { subto more: y <= 1; }")
    if rng.random() < 0.1:
        out.append("forall {k in {1}} { var lone >= 0 <= 1; }")
    sense = rng.choice(["maximize", "minimize"])
    constant = rng.choice(["", " + 7.25", " - 3"])
    costs = " + ".join(f"{rng.randint(1, 5)} * x[{keyed(m)}]" for m in members)
    sign = 1 if sense == "maximize" else -1
    out.append(f"{sense} o: {costs} + {sign * rng.randint(1, 4)} * {odd}"
               f" + {sign * rng.randint(1, 3)} * y"
               + (" + sum {i in I} v[i]" if computed else "") + f"{constant};")
    return "\n".join(out) + "\n"


def body(text):
    return text[: text.index(FOOTER)]


def judge(tmp_path, seed):
    """None when qiro itself refuses the model; else (refused, same)."""
    case = tmp_path / f"m{seed}"
    case.mkdir()
    model = case / "r.qmd"
    model.write_text(random_model(seed))
    script = case / "r.py"
    done = subprocess.run([program(), model, script, "--nl", case], capture_output=True,
                          text=True, timeout=120)
    if done.returncode != 0:
        return None
    text = script.read_text()
    compile(text, str(script), "exec")
    warned = re.findall(r"^Warning: no Pyomo translation for the statement at (\S+):(\d+) \((.*)\)$",
                        done.stderr, re.M)
    if "raise NotImplementedError" in text:
        assert warned, done.stderr
        # Words, never the names of the interpreter's instructions.
        for _, _, reason in warned:
            assert not re.search(r"\bi_[a-z]", reason), reason
        ran = subprocess.run([sys.executable, "-c", body(text)], capture_output=True, text=True,
                             timeout=120)
        assert ran.returncode != 0
        last = ran.stderr.strip().splitlines()[-1]
        file, line, _ = warned[0]
        assert last.startswith("NotImplementedError: no Pyomo translation for the statement at "
                               f"{file}:{line} "), last
        return True, False
    assert not warned, done.stderr
    solved = subprocess.run([NLSOLVE, case / "m.nl"], capture_output=True, text=True,
                            timeout=300)
    assert solved.returncode == 0, solved.stderr
    summary = json.loads(solved.stdout.strip().splitlines()[-1])
    space = {}
    exec(compile(body(text), str(script), "exec"), space)
    m = space["model"]
    result = pyo.SolverFactory("appsi_highs").solve(m, load_solutions=False)
    condition = result.solver.termination_condition
    if summary["status"] == "infeasible":
        return False, condition == pyo.TerminationCondition.infeasible
    if summary["status"] != "optimal" or condition != pyo.TerminationCondition.optimal:
        return False, False
    pyo.SolverFactory("appsi_highs").solve(m)
    objective = next(m.component_data_objects(pyo.Objective, active=True))
    return False, pyo.value(objective) == pytest.approx(summary["objective"], rel=1e-7, abs=1e-7)


def test_every_random_script_states_the_model_or_refuses_in_words(tmp_path):
    written = same = refused = 0
    wrong = []
    for seed in range(COUNT):
        verdict = judge(tmp_path, seed)
        if verdict is None:
            continue
        was_refused, agrees = verdict
        if was_refused:
            refused += 1
            continue
        written += 1
        same += agrees
        if not agrees:
            wrong.append(seed)
    print(f"\n{same} of {written} scripts written without a refusal state the same model "
          f"({refused} refused in words)")
    assert not wrong, f"scripts of seeds {wrong} state another model"
    # The sample holds scripts of both kinds.
    assert written >= COUNT // 3 and refused >= 1
