"""Seeded random linear, mixed-integer and convex quadratic models, written
as model text and solved by `qiro -m` with the default solver, against
HiGHS (highspy) on the same model built here independently: the same
status, the objective to 1e-6 relative, and the point qiro prints meets
every bound, row and integrality condition.

Besides the random models, a few fixed ones on which earlier builds of the
default solver gave wrong answers, solved through ".nl" and, where the
model fits MPS, through `write mps; solve;`."""

import math
import os
import random
import re
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import highspy
import pytest

import nltools

QIRO = nltools.build_dir() / "bin" / "qiro"
INF = math.inf
MODELS_PER_KIND = 700
WORKERS = min(8, os.cpu_count() or 1)


class Model:
    """A model as both sides take it: columns with bounds and kinds, rows
    lo <= a.x <= hi, a linear objective and a quadratic part (pairs (i, j),
    i <= j, with the coefficient of x_i*x_j in the objective)."""

    def __init__(self, maximise):
        self.maximise = maximise
        self.lower, self.upper, self.integer, self.cost = [], [], [], []
        self.rows = []  # (coefficients by column, lo, hi)
        self.quad = {}

    def text(self, extra="", left=()):
        """The model text; the one-sided rows numbered in left are written
        with their constant on the left (2 >= x + y for x + y <= 2)."""
        out = []
        for j, (lo, hi, integer) in enumerate(zip(self.lower, self.upper, self.integer)):
            kind = " integer" if integer else ""
            out.append(f"var x{j}{kind} >= {bound(lo)} <= {bound(hi)};")
        for i, (coef, lo, hi) in enumerate(self.rows):
            body = linear(coef)
            if lo > -INF and hi < INF and lo != hi:
                out.append(f"subto c{i}: {num(lo)} <= {body} <= {num(hi)};")
                continue
            rel, rhs = ("==", lo) if lo == hi else ("<=", hi) if lo == -INF else (">=", lo)
            if i in left:
                mirrored = {"<=": ">=", ">=": "<=", "==": "=="}[rel]
                out.append(f"subto c{i}: {num(rhs)} {mirrored} {body};")
            else:
                out.append(f"subto c{i}: {body} {rel} {num(rhs)};")
        terms = [linear(self.cost)] if any(self.cost) else []
        terms += [f"{num(c)}*x{i}*x{j}" for (i, j), c in sorted(self.quad.items()) if c]
        objective = " + ".join(terms).replace("+ -", "- ") or "0*x0"
        out.append(f"{'maximize' if self.maximise else 'minimize'} o: {objective};")
        return "\n".join(out) + "\n" + extra


def num(v):
    return repr(float(v)) if v != int(v) else str(int(v))


def bound(v):
    return "infinity" if v == INF else "-infinity" if v == -INF else num(v)


def linear(coef):
    terms = [f"{num(c)}*x{j}" for j, c in enumerate(coef) if c]
    return " + ".join(terms).replace("+ -", "- ")


def random_model(seed, kind):
    rng = random.Random(seed)
    m = Model(maximise=rng.random() < 0.5)
    n = rng.randint(1, 6)
    for _ in range(n):
        lo = rng.choice([0, 0, -rng.randint(1, 10), rng.randint(1, 3), -INF])
        hi = rng.choice([INF, (lo if lo > -INF else -5) + rng.randint(0, 12)])
        if kind == "qp":
            # HiGHS's quadratic solver, the judge here, is not to be trusted
            # on unbounded rays: every column is bounded.
            lo = lo if lo > -INF else -12
            hi = hi if hi < INF else lo + 15
        integer = kind == "milp" and rng.random() < 0.6
        if rng.random() < 0.15 and hi - lo >= 1 and not integer:
            lo, hi = lo + 0.5 if lo > -INF else lo, hi - 0.25 if hi < INF else hi
        m.lower.append(lo)
        m.upper.append(hi)
        m.integer.append(integer)
        m.cost.append(rng.choice([0, rng.randint(-9, 9), rng.randint(-9, 9) / 4]))
    for _ in range(rng.randint(1, 5)):
        coef = [rng.choice([0, rng.randint(-9, 9), rng.randint(-20, 20) / 8]) for _ in range(n)]
        if not any(coef):
            coef[rng.randrange(n)] = rng.randint(1, 5)
        rhs = rng.randint(-25, 25)
        sense = rng.choice(["<=", ">=", "==", "range"])
        lo, hi = {"<=": (-INF, rhs), ">=": (rhs, INF), "==": (rhs, rhs),
                  "range": (rhs, rhs + rng.randint(1, 10))}[sense]
        m.rows.append((coef, lo, hi))
    if kind == "qp":
        # A sum of squares of small linear forms plus a diagonal: convex for
        # a minimum, negated (concave) for a maximum.
        sign = -1 if m.maximise else 1
        forms = [[rng.choice([0, 0, rng.randint(-3, 3)]) for _ in range(n)]
                 for _ in range(rng.randint(1, 3))]
        forms.append([0] * n)
        forms[-1][rng.randrange(n)] = 1
        for b in forms:
            for i in range(n):
                for j in range(i, n):
                    c = b[i] * b[j] * (1 if i == j else 2)
                    if c:
                        m.quad[(i, j)] = m.quad.get((i, j), 0) + sign * c
        # Every column has a curvature of its own: strictly convex. (HiGHS's
        # quadratic solver, the judge, can stall on a column the objective
        # leaves flat.)
        for i in range(n):
            m.quad[(i, i)] = m.quad.get((i, i), 0) + sign * rng.randint(1, 3)
    return m


# ---- HiGHS on the same model --------------------------------------------------

def reference(m):
    """HiGHS's status and objective: "optimal", "infeasible" or
    "unbounded"."""
    status, objective = highs_solve(m, with_objective=True)
    if status == "unbounded or infeasible":
        status = "infeasible" if highs_solve(m, with_objective=False)[0] == "infeasible" \
            else "unbounded"
    return status, objective


def highs_solve(m, with_objective):
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.setOptionValue("mip_rel_gap", 0.0)
    h.setOptionValue("qp_iteration_limit", 100000)
    if not with_objective:
        h.setOptionValue("presolve", "off")
    inf = highspy.kHighsInf
    n = len(m.lower)
    for j in range(n):
        h.addVar(max(m.lower[j], -inf), min(m.upper[j], inf))
        if m.integer[j]:
            h.changeColIntegrality(j, highspy.HighsVarType.kInteger)
        if with_objective:
            h.changeColCost(j, m.cost[j])
    for coef, lo, hi in m.rows:
        idx = [j for j in range(n) if coef[j]]
        h.addRow(max(lo, -inf), min(hi, inf), len(idx), idx, [coef[j] for j in idx])
    if with_objective and m.quad:
        # HiGHS: 1/2 x'Qx, Q's lower triangle by columns.
        start, index, value = [], [], []
        for j in range(n):
            start.append(len(index))
            for i in range(j, n):
                c = m.quad.get((j, i), 0)
                if c:
                    index.append(i)
                    value.append(2 * c if i == j else c)
        h.passHessian(n, len(index), highspy.HessianFormat.kTriangular, start, index, value)
    h.changeObjectiveSense(highspy.ObjSense.kMaximize if m.maximise
                           else highspy.ObjSense.kMinimize)
    h.run()
    st = h.getModelStatus()
    if st == highspy.HighsModelStatus.kOptimal:
        return "optimal", h.getInfo().objective_function_value
    if st == highspy.HighsModelStatus.kInfeasible:
        return "infeasible", None
    if st == highspy.HighsModelStatus.kUnbounded:
        return "unbounded", None
    if st == highspy.HighsModelStatus.kUnboundedOrInfeasible:
        return "unbounded or infeasible", None
    return f"HiGHS status {st}", None


# ---- qiro -m ------------------------------------------------------------------

MESSAGE = re.compile(r"^pelmora \((\w+)\): (.*)$", re.M)
VALUE = re.compile(r"^(\S+)\s*= (\S+)$", re.M)
RESULT = re.compile(r"^Solve result: (\w+) \(\d+\)$", re.M)


def solve_text(text):
    """Runs `qiro -m` on the model text in a directory of its own; the
    status, the objective the solver names and the values printed."""
    with tempfile.TemporaryDirectory() as d:
        model = Path(d) / "m.qmd"
        model.write_text(text)
        done = subprocess.run([str(QIRO), "-m", str(model)], capture_output=True, text=True,
                              timeout=nltools.TIMEOUT, cwd=d)
    out = done.stdout + done.stderr
    messages = MESSAGE.findall(out)
    if not messages:
        # A row of one integer column that no whole value meets is found
        # before any solver runs.
        found = "BoundError: LHS/RHS contradiction" in out
        return {"status": "infeasible" if found else "no message", "out": out}
    head = messages[-1][1].split("; objective ")
    values = {}
    if "Primal Solution:" in out:
        values = {k: float(v) for k, v in
                  VALUE.findall(out.split("Primal Solution:")[-1])}
    # qiro names the result when it is not a solution (code 0).
    result = RESULT.findall(out)
    status = result[-1] if result else "optimal"
    return {"status": status, "solver": messages[-1][0],
            "objective": float(head[1]) if len(head) > 1 else None, "values": values,
            "out": out}


def breaks(m, values):
    """The first condition the printed point breaks; None when it meets
    them all."""
    n = len(m.lower)
    if sorted(values) != sorted(f"x{j}" for j in range(n)):
        return f"values {values}"
    x = [values[f"x{j}"] for j in range(n)]

    def tol(*sizes):
        return 1e-6 * max(1.0, *map(abs, sizes))

    for j in range(n):
        if x[j] < m.lower[j] - tol(m.lower[j] if m.lower[j] > -INF else 0) or \
                x[j] > m.upper[j] + tol(m.upper[j] if m.upper[j] < INF else 0):
            return f"x{j} = {x[j]} outside [{m.lower[j]}, {m.upper[j]}]"
        if m.integer[j] and abs(x[j] - round(x[j])) > 1e-6:
            return f"x{j} = {x[j]} is not whole"
    for i, (coef, lo, hi) in enumerate(m.rows):
        a = sum(c * v for c, v in zip(coef, x))
        size = sum(abs(c * v) for c, v in zip(coef, x))
        if (lo > -INF and a < lo - tol(lo, size)) or (hi < INF and a > hi + tol(hi, size)):
            return f"row c{i} = {a} outside [{lo}, {hi}]"
    return None


def objective_at(m, values):
    x = [values[f"x{j}"] for j in range(len(m.lower))]
    return sum(c * v for c, v in zip(m.cost, x)) + \
        sum(c * x[i] * x[j] for (i, j), c in m.quad.items())


def judge(m, text=None):
    """What is wrong with qiro's answer on m; None when nothing is."""
    text = text or m.text()
    want, optimum = reference(m)
    got = solve_text(text)
    if got["status"] != want:
        return f"status {got['status']}, HiGHS {want} {optimum}\n{text}{got['out']}"
    if want != "optimal":
        return None
    if got["objective"] is None or \
            abs(got["objective"] - optimum) > 1e-6 * max(1.0, abs(optimum)):
        return f"objective {got['objective']}, HiGHS {optimum}\n{text}{got['out']}"
    broken = breaks(m, got["values"])
    if broken:
        return f"{broken}\n{text}{got['out']}"
    at = objective_at(m, got["values"])
    if abs(at - optimum) > 1e-6 * max(1.0, abs(optimum)):
        return f"the printed point's objective is {at}, HiGHS {optimum}\n{text}{got['out']}"
    return None


@pytest.mark.parametrize("kind,first_seed", [("lp", 1000), ("milp", 2000000), ("qp", 3000000)])
def test_random_models_get_the_answer_highs_gets(kind, first_seed):
    models = [random_model(first_seed + k, kind) for k in range(MODELS_PER_KIND)]
    with ThreadPoolExecutor(WORKERS) as pool:
        faults = [f for f in pool.map(judge, models) if f]
    assert not faults, f"{len(faults)} of {len(models)} wrong; the first:\n" + faults[0]


def run_script(text):
    """Runs model text as a `qiro -f` script in a directory of its own;
    its standard output and the whole of what it printed."""
    with tempfile.TemporaryDirectory() as d:
        (Path(d) / "m.qmd").write_text(text)
        done = subprocess.run([str(QIRO), "-f", "m.qmd"], capture_output=True, text=True,
                              timeout=nltools.TIMEOUT, cwd=d)
    return done.stdout, done.stdout + done.stderr


def test_a_row_reads_the_same_with_its_constant_on_either_side():
    """500 rows of random linear models with an optimum (rows of two or
    more columns, so that none becomes a bound), each written with its constant on the
    right in one model and on the left in the other (2 >= x + y for
    x + y <= 2): the solves print the same optimum, and every row the same
    value, bounds, slack and dual."""
    pairs = []
    rows = 0
    seed = 4000000
    while rows < 500:
        m = random_model(seed, "lp")
        seed += 1
        m.rows = [r for r in m.rows if sum(1 for c in r[0] if c) > 1]
        one_sided = [i for i, (_, lo, hi) in enumerate(m.rows) if lo == hi or -INF in (lo, hi)]
        if not one_sided or reference(m)[0] != "optimal":
            continue
        rows += len(one_sided)
        left = set(random.Random(seed).sample(one_sided, len(one_sided) // 2 + 1))
        shown = "solve;\n" + "".join(
            f'print c{i}.val, " ", c{i}.lb, " ", c{i}.ub, " ", c{i}.slack, " ", c{i}.dual;\n'
            for i in one_sided)
        pairs.append((m.text(shown, left), m.text(shown, set(one_sided) - left)))
    with ThreadPoolExecutor(WORKERS) as pool:
        runs = list(pool.map(run_script, [t for pair in pairs for t in pair]))
    for k, (a, b) in enumerate(pairs):
        (out_a, all_a), (out_b, all_b) = runs[2 * k], runs[2 * k + 1]
        assert "optimal solution" in out_a and out_a == out_b, f"{a}{all_a}\n---\n{b}{all_b}"


# ---- Models earlier builds got wrong -------------------------------------------

def fixed(maximise, cols, rows, cost, quad=None):
    """cols: (lower, upper, integer); rows: (coefficients, lo, hi)."""
    m = Model(maximise)
    for lo, hi, integer in cols:
        m.lower.append(lo)
        m.upper.append(hi)
        m.integer.append(integer)
    m.rows = rows
    m.cost = cost
    m.quad = quad or {}
    return m


WRONG_BEFORE = {
    # An infinite row bound handed to the integer solver as the largest
    # double: the row was broken by the point called optimal.
    "integer row with an infinite bound": (
        fixed(True, [(-1, INF, True), (-1, INF, True), (0, 1, False)],
              [([1, 1, 0], 10, INF)], [0, 0, 1]), "optimal", 1),
    "called infeasible, optimum 19": (
        fixed(True, [(-1, 11, True)] + [(0, 2, False)] * 4,
              [([0, 2, 2, 1, -14], -28, INF), ([0, 1, 1, 1, 1], 2, INF),
               ([1.99, 0, 0, 2, 0], -INF, 29.1)], [1, 1, 1, 1, 1]), "optimal", 19),
    "called infeasible, unbounded": (
        fixed(True, [(0, INF, False), (-8, 1, False), (0, 5, False)],
              [([0, 8, 4], -27, INF)], [1, 0, 0]), "unbounded", None),
    "optimum 3.5 called 4": (
        fixed(False, [(0, 1, True), (0.5, 1.5, False), (0, 9, False)],
              [([4, 1, -1], -INF, -3)], [0, 0, 1]), "optimal", 3.5),
}


@pytest.mark.parametrize("name", sorted(WRONG_BEFORE))
@pytest.mark.parametrize("route", ["nl", "mps"])
def test_models_earlier_builds_got_wrong(name, route):
    m, status, optimum = WRONG_BEFORE[name]
    assert reference(m)[0] == status
    text = m.text("write mps;\n" if route == "mps" else "")
    got = solve_text(text)
    assert got["status"] == status, got["out"]
    if optimum is not None:
        assert got["objective"] == pytest.approx(optimum, rel=1e-9), got["out"]
        assert breaks(m, got["values"]) is None, got["out"]
    assert judge(m, text) is None


def test_a_row_without_columns_is_checked_and_left_out():
    """z - z >= -2 holds no column: Ipopt refused the model for it once; it
    holds, so the quadratic objective's minimum 0 is the answer."""
    got = solve_text("var x >= 0 <= 8; var z >= -2.5 <= 3.5; subto c0: z - z >= -2;"
                     "minimize o: 3 * x * x;\n")
    assert (got["status"], got["objective"]) == ("optimal", 0), got["out"]
    broken = solve_text("var x >= 0 <= 8; var z >= -2.5 <= 3.5; subto c0: z - z >= 2;"
                        "minimize o: 3 * x * x;\n")
    assert broken["status"] == "infeasible", broken["out"]
