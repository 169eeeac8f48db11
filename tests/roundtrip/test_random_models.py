"""Seeded random linear, mixed-integer and convex quadratic models, written
as model text and solved by `qiro -m` with the default solver, against
HiGHS (highspy) on the same model built here independently: the same
status, the objective to 1e-6 relative, and the point qiro prints meets
every bound, row and integrality condition.

Seeded random nonlinear models of seven shapes (smooth objectives that
are not quadratic, the same with a concave part, abs, abs on the side that
makes the objective not convex, quadratics that are not convex, rows with
abs that keep them convex and rows with abs that do not) are judged by
SCIP's global optimum on the same model: the engine their shape needs, no
wrong status, no objective called optimal that is not the optimum, and the
best of several starts no better than SCIP's point where the model is not
convex (where Ipopt may also stop on its iteration limit at a kink of abs,
without a point). Convex models whose objective improves without end along
a column without a bound are never solved: unbounded, or a failure naming
the column.

Seeded random models of four numerically hard shapes (integer columns
under coefficients of 1e7 to 1e9, big-M rows, badly scaled LPs, rows of one
column whose bounds meet only up to rounding) are judged by HiGHS with
tolerances of 1e-9, half of them through `write mps; solve;`.

Seeded random models that fall without end or nearly so: convex
quadratics with an exact ray (small, and beside 1100 boxed columns),
convex objectives with a term that falls without end at scales 1e-4 to
1e2, and rows nearly a ray or nearly a Farkas combination, whose optimum
is known exactly: never called optimal, unbounded or infeasible where
exact arithmetic says otherwise.

Seeded random integer models whose answer is known by construction, each
through both routes: a column that improves without end (in no row, or
entering rows on their open side; unbounded), a small cost on an integer
column of range 1e5 to 1e9 (the optimum found exactly), and terms of 1e-12
to 1e-30 in inequalities and equations of integer columns: no signal, no
wrong verdict, no wrong optimum given as proven.

Besides the random models, a few fixed ones on which earlier builds of the
default solver gave wrong answers, solved through ".nl" and, where the
model fits MPS, through `write mps; solve;`."""

import math
from fractions import Fraction
import os
import random
import re
import subprocess
import tempfile
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor
from pathlib import Path

import highspy
import numpy
import pyscipopt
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


def highs_model(m, with_objective, **options):
    """HiGHS holding m (with a zero objective unless with_objective), not
    yet run."""
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.setOptionValue("mip_rel_gap", 0.0)
    h.setOptionValue("qp_iteration_limit", 100000)
    for key, value in options.items():
        h.setOptionValue(key, value)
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
    return h


def outcome(h):
    """The status and objective of HiGHS's run."""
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


def highs_solve(m, with_objective):
    h = highs_model(m, with_objective, **({} if with_objective else {"presolve": "off"}))
    h.run()
    return outcome(h)


# ---- qiro -m ------------------------------------------------------------------

MESSAGE = re.compile(r"^pelmora \((\w+)\): (.*)$", re.M)
VALUE = re.compile(r"^(\S+)\s*= (\S+)$", re.M)
RESULT = re.compile(r"^Solve result: (\w+)(?:, not proven optimal)? \((\d+)\)$", re.M)


def solve_text(text, words=None):
    """Runs `qiro -m` on the model text in a directory of its own (with the
    solver's words, when given); the status, the objective the solver names
    and the values printed."""
    with tempfile.TemporaryDirectory() as d:
        model = Path(d) / "m.qmd"
        model.write_text(text)
        done = subprocess.run([str(QIRO), "-m", str(model)] + (["-x", words] if words else []),
                              capture_output=True, text=True,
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
    status, code = (result[-1][0], int(result[-1][1])) if result else ("optimal", 0)
    # The objective may be followed by why it is not proven.
    return {"status": status, "code": code, "solver": messages[-1][0],
            "message": head[0], "objective": float(head[1].split(";")[0]) if len(head) > 1
            else None,
            "values": values, "out": out, "exit": done.returncode}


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
    for i, (coef, terms, lo, hi) in enumerate(getattr(m, "abs_rows", ())):
        a = m.abs_row_value((coef, terms, lo, hi), x)
        size = sum(abs(c * v) for c, v in zip(coef, x)) + \
            sum(abs(c) * (abs(d) + sum(abs(b * v) for b, v in zip(coefs, x)))
                for c, (coefs, d) in terms)
        if (lo > -INF and a < lo - tol(lo, size)) or (hi < INF and a > hi + tol(hi, size)):
            return f"row a{i} = {a} outside [{lo}, {hi}]"
    return None


def objective_at(m, values):
    x = [values[f"x{j}"] for j in range(len(m.lower))]
    return sum(c * v for c, v in zip(m.cost, x)) + \
        sum(c * x[i] * x[j] for (i, j), c in m.quad.items())


def point_fault(m, got, optimum, reference, text):
    """What is wrong with the point a run printed: a row or bound it breaks,
    or an objective there that is not the reference's optimum; None when
    nothing is."""
    broken = breaks(m, got["values"])
    if broken:
        return f"{broken}\n{text}{got['out']}"
    at = objective_at(m, got["values"])
    if abs(at - optimum) > 1e-6 * max(1.0, abs(optimum)):
        return f"the printed point's objective is {at}, {reference} {optimum}\n{text}{got['out']}"
    return None


def judge(m, text=None, expected=None):
    """What is wrong with qiro's answer on m; None when nothing is.
    expected: the reference's status and objective (first), when not
    HiGHS's own."""
    text = text or m.text()
    want, optimum = (expected or reference(m))[:2]
    got = solve_text(text)
    if got["status"] != want:
        return f"status {got['status']}, HiGHS {want} {optimum}\n{text}{got['out']}"
    if want != "optimal":
        return None
    if got["objective"] is None or \
            abs(got["objective"] - optimum) > 1e-6 * max(1.0, abs(optimum)):
        return f"objective {got['objective']}, HiGHS {optimum}\n{text}{got['out']}"
    return point_fault(m, got, optimum, "HiGHS", text)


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


@pytest.mark.parametrize("rhs,status", [("3", "infeasible"), ("0", "optimal")])
@pytest.mark.parametrize("route", ["nl", "mps"])
def test_a_row_without_columns_is_its_own_proof_on_both_routes(route, rhs, status):
    """y - y == 3 + (x - x) holds no column: 0 == 3 proves there is no point
    (HiGHS gives no Farkas combination for it); 0 == 0 is met."""
    got = solve_text(f"var x >= 0 <= 4; var y >= 0 <= 4; subto c: y - y == {rhs} + (x - x);"
                     f"maximize o: x + y;\n{'write mps;' if route == 'mps' else ''}\n")
    assert got["status"] == status, got["out"]
    if status == "optimal":
        assert got["objective"] == 8, got["out"]


# name: (model text, result code, the objective or words of the output).
# The same answer is due on both routes: HiGHS reads bounds of 1e20 and more
# as infinite (they were dropped on the ".nl" route, and the point checked
# against the changed model), its MIP solver ended on a signal with an
# objective coefficient of 1e-300, a term of 1e-66 beside 1 made the model
# refused, and the engine's "infeasible" was taken for integer columns
# beyond 1e9 where doubles are too far apart for its search to prove it.
BOTH_ROUTES = {
    "an upper bound of 1e21": (
        "var y >= 0 <= 1e21; maximize o: y;", 500, "the upper bound 1e+21 of column "),
    "a right-hand side of 1e21": (
        "var x >= 0 <= 5; var y >= 0; subto c: x + y <= 1e21; maximize o: x + y;", 500,
        "the upper bound 1e+21 of row "),
    "a lower bound of -1e21": (
        "var x >= -1e21 <= 0; minimize o: x;", 500, "the lower bound -1e+21 of column "),
    "a bound of 1e21 beside a coefficient of 1e-20": (
        "var x >= 0 <= 100; var y >= 0 <= 1e21; subto c: 1e-20*y - x >= -5;"
        "maximize o: x - 1e-30*y;", 500, "the upper bound 1e+21 of column "),
    "a lower bound of 1e21": (
        "var x >= 1e21; minimize o: x;", 500, "the lower bound 1e+21 of column "),
    "a lower row bound of 1e21": (
        "var x >= 0; var y >= 0; subto c: x + y >= 1e21; minimize o: x + y;", 500,
        "the lower bound 1e+21 of row "),
    # In model text a number is a number, up to the largest double: only
    # infinity is no bound. The files qiro writes say so; 1e30 was taken
    # for none (200 or 300).
    "a right-hand side of 1e30 on an equation": (
        "var x >= 0; var y >= 0; subto c: x + y == 1e30; minimize obj: x + 2*y;", 500,
        "the lower bound 1e+30 of row c "),
    "a lower row bound of 1e30": (
        "var x >= 0; var y >= 0; subto c: x + y >= 1e30; minimize obj: x + 2*y;", 500,
        "the lower bound 1e+30 of row c "),
    "an upper row bound of 1e30": (
        "var x >= 0; var y >= 0; subto c: x + y <= 1e30; maximize obj: x + 2*y;", 500,
        "the upper bound 1e+30 of row c "),
    "a lower bound of 1e30": ("var x >= 1e30; minimize o: x;", 500, "the lower bound 1e+30 of column x "),
    "an upper bound of -1e30": (
        "var x <= -1e30; maximize o: x;", 500, "the upper bound -1e+30 of column x "),
    "an upper bound of 1e30": (
        "var x >= 0 <= 1e30; maximize obj: x;", 500, "the upper bound 1e+30 of column x "),
    "a right-hand side of the largest double": (
        "var x >= 0; var y >= 0; subto c: x + y == 1.7976931348623157e308; minimize obj: x + 2*y;",
        500, "the lower bound 1.797693135e+308 of row c "),
    "a lower bound of the largest double": (
        "var x >= 1.7976931348623157e308; minimize o: x;", 500,
        "the lower bound 1.797693135e+308 of column x "),
    # infinity is none on either side.
    "infinity": (
        "var x >= -infinity <= 3; var y >= 0 <= infinity; subto d: x + y <= 7; maximize o: x + y;",
        0, 7),
    # HiGHS takes a cost of 1e20 for an infinite one.
    "an objective coefficient of 1e20": (
        "var x >= 0 <= 1; var y >= 0 <= 1; subto c: x + y >= 1; minimize obj: 1e20*x + y;", 500,
        "the objective coefficient 1e+20 of column x "),
    "an objective coefficient of -1e300": (
        "var x >= 0 <= 1; minimize obj: -1e300*x;", 500,
        "the objective coefficient -1e+300 of column x "),
    "a coefficient of 1e16": (
        "var x >= 0 <= 1; var y >= 0 <= 1; subto c: 1e16*x + y <= 5; maximize o: x + y;", 500,
        "has the coefficient 1e+16 of column "),
    "a term that moves its row by 2e-64": (
        "var x >= 0 <= 100; var y >= 0 <= 27; subto c: exp(-150)*y - x >= -5;"
        "maximize o: x + y;", 0, (32, "the term 7.175095973e-66*")),
    "an objective weight of 1e-300 in an integer fit": (
        "set K := 1 .. 6; param t[k in K] := k; param y[k in K] := 2 * k + (k mod 3) - 1;"
        "var a integer; var b integer; var up[K] >= 0; var dn[K] >= 0;"
        "minimize err: sum {k in K} (up[k] + (if k == 3 then 1e-300 else 1 end) * dn[k]);"
        "subto fit {k in K}: a + b * t[k] + up[k] - dn[k] == y[k];", 0,
        (3, "pelmora: warning: the objective's coefficient 1e-300 of column ")),
    "a feasible MIP beyond 1e9 called infeasible": (
        "var n0 integer >= -1e14 <= 1e14; var n1 integer >= 0 <= 1e14;"
        "var n2 integer >= -1e14 <= 1e14; subto eq: 11*n0 - 6*n1 - 10*n2 == 2;"
        "subto cut: 3*n0 + n1 - 2*n2 <= 7; minimize obj: -5*n0 + n1 - 5*n2;", 100, -20),
    "an infeasible MIP beyond 1e9": (
        "var n0 integer >= -1e14 <= 1e14; var n1 integer >= 0 <= 1e14;"
        "subto odd: 2*n0 + 4*n1 == 1; minimize obj: n0 + n1;", 500,
        "no point was found, and infeasibility is not proven for integer columns as large as "
        "1e14"),
    # HiGHS's MIP solver ended on a signal, or called optimal a model that
    # improves without end along a column or whose small cost counts.
    "a free column beside a row with a term of 1e-20": (
        "var x1 >= 0 <= 1; var n integer >= 0 <= 7; var y >= 0;"
        "subto r1: n - 1e-20*x1 >= 1; maximize obj: y;", 300, None),
    "a cost of -1e-9 on a column without a bound beside an integer column": (
        "var y >= 0; var n integer >= 0 <= 5; minimize obj: -1e-9*y + n;", 300, None),
    "a column in no row beside rows with a term of 1e-20": (
        "var x1 >= -10 <= 7; var x3 integer >= -5 <= 7; var x4 >= -5;"
        "subto r1: 3*x3 - 1e-20*x1 >= 1; subto r3: 1.5*x3 == 3;"
        "minimize obj: 2*x1 - 2*x4 - x3;", 300, None),
    "a cost of 1e-9 on an integer column up to 1e9": (
        "var n integer >= 0 <= 1e9; var y >= 0 <= 10; subto r: 3*y + 1e-12*n <= 10;"
        "maximize obj: y + 1e-9*n;", 0, 1 + (10 - 1e-3) / 3),
    "a term of 1e-20 in an equation of an integer column": (
        "var x1 integer >= 1 <= 10; var x3 >= 0 <= 3; var x5 >= 1 <= 7;"
        "subto r1: x5 + 2.0000000003*x3 <= 5; subto r3: 0.5*x1 + 1e-20*x3 == 5;"
        "minimize o: x5;", 0, 1),
}


@pytest.mark.parametrize("text,words", [
    ("var y >= 1 <= 5e20; maximize o: log(y);", "the upper bound 5e+20 of column y"),
    ("var x >= 0 <= 5; var y >= 1; subto c: x + y <= -3e20 + exp(x);"
     "maximize o: log(x + y);", "the upper bound -3e+20 of row c"),
])
def test_ipopt_gets_no_bound_it_would_read_as_infinite(text, words):
    got = solve_text(text + "\n")
    assert got.get("code") == 500 and words + " is beyond what Ipopt takes" in got["out"], \
        got["out"]


@pytest.mark.parametrize("name", sorted(BOTH_ROUTES))
@pytest.mark.parametrize("route", ["nl", "mps"])
def test_models_the_engine_cannot_take_as_written_get_one_answer_on_both_routes(name, route):
    text, code, want = BOTH_ROUTES[name]
    got = solve_text(text + ("\nwrite mps;\n" if route == "mps" else "\n"))
    assert "signal" not in got["out"] and got.get("code") == code, got["out"]
    objective, words = want if isinstance(want, tuple) else \
        (None, want) if want is None or isinstance(want, str) else (want, None)
    if objective is not None:
        assert got["objective"] == pytest.approx(objective, rel=1e-9), got["out"]
    assert words is None or words in got["out"], got["out"]


def test_a_quadratic_cost_beyond_what_the_engine_takes_is_named_like_a_linear_one():
    # A term x^2 is half an entry of the Hessian HiGHS is given; MPS files
    # hold no quadratic part, so the .nl route alone.
    got = solve_text("var x >= 0 <= 1; var y >= 0 <= 1; minimize o: 1e19 * x^2 + x + y;\n")
    assert got.get("code") == 500, got["out"]
    assert ("the objective's term x^2 has the coefficient 1e+19, beyond what HiGHS takes (5e14 "
            "in magnitude)") in got["out"]


# ---- Random models of numerically hard shapes -----------------------------------
#
# Shapes on which earlier builds called feasible models infeasible, or
# called optimal a point that held only off whole numbers: integer columns
# with coefficients of 1e7 to 1e9, big-M rows, badly scaled LPs that a
# known point meets exactly, and rows of one column whose bounds meet only
# up to rounding. Half of each go through `write mps; solve;`.

HARD_PER_SHAPE = 150


def big_coefficient_model(rng):
    """Integer columns under coefficients of 1e7 to 1e9, with right-hand
    sides a few units below a multiple of them (so that a point a little
    off a whole number meets a row the whole number breaks), beside small
    continuous columns. The origin meets every row."""
    m = Model(maximise=rng.random() < 0.5)
    ints = rng.randint(1, 3)
    conts = rng.randint(1, 3)
    for _ in range(ints):
        m.lower.append(0)
        m.upper.append(rng.randint(3, 30))
        m.integer.append(True)
    for _ in range(conts):
        m.lower.append(0)
        m.upper.append(rng.choice([1, 10, 100]))
        m.integer.append(False)
    n = ints + conts
    sign = 1 if m.maximise else -1
    m.cost = [sign * rng.randint(1, 5) for _ in range(ints)] + \
        [sign * rng.choice([0.01, 0.1, 1]) for _ in range(conts)]
    for _ in range(rng.randint(1, 3)):
        big = rng.choice([1e7, 3e7, 1e8, 2.5e8, 1e9])
        coef = [big * rng.choice([0, 1, 1, 2]) for _ in range(ints)] + \
            [rng.choice([0, 1, 1, -1, 3]) for _ in range(conts)]
        if not any(coef[:ints]):
            coef[0] = big
        k = rng.randint(1, 10)
        m.rows.append((coef, -INF, k * big - rng.randint(1, 10)))
    return m


def big_m_model(rng):
    """Facilities y_f (binary) that serve clients' demand x_fc only when
    open: x_fc <= M y_f, with M from 1e6 to 1e9, or one row
    sum_c x_fc <= M y_f per facility; opening and serving cost."""
    m = Model(maximise=False)
    nf, nc = rng.randint(2, 4), rng.randint(2, 4)
    big = rng.choice([1e6, 1e7, 1e8, 1e9])
    per_pair = rng.random() < 0.5
    for _ in range(nf):
        m.lower.append(0)
        m.upper.append(1)
        m.integer.append(True)
        m.cost.append(rng.randint(20, 200))
    for _ in range(nf * nc):
        m.lower.append(0)
        m.upper.append(INF)
        m.integer.append(False)
        m.cost.append(rng.randint(1, 30))
    n = nf + nf * nc
    demand = [rng.randint(1, 40) for _ in range(nc)]
    for c in range(nc):
        coef = [0] * n
        for f in range(nf):
            coef[nf + f * nc + c] = 1
        m.rows.append((coef, demand[c], INF))
    for f in range(nf):
        if per_pair:
            for c in range(nc):
                coef = [0] * n
                coef[nf + f * nc + c] = 1
                coef[f] = -big
                m.rows.append((coef, -INF, 0))
        else:
            coef = [0] * n
            for c in range(nc):
                coef[nf + f * nc + c] = 1
            coef[f] = -big
            m.rows.append((coef, -INF, 0))
    # A facility of small capacity, so that more than one may open.
    coef = [0] * n
    for c in range(nc):
        coef[nf + c] = 1
    m.rows.append((coef, -INF, rng.randint(5, 60)))
    return m


def scaled_lp_model(rng):
    """Coefficients from 1e-4 to 1e5 in one row; every row is tight or
    equal at a known point inside the bounds, so that the model is
    feasible."""
    m = Model(maximise=rng.random() < 0.5)
    n = rng.randint(2, 6)
    point = [rng.randint(-5, 5) for _ in range(n)]
    for j in range(n):
        m.lower.append(point[j] - rng.randint(0, 10))
        m.upper.append(point[j] + rng.randint(0, 10))
        m.integer.append(False)
        m.cost.append(rng.randint(-9, 9) * 10.0 ** rng.randint(-3, 4))
    for _ in range(rng.randint(1, 5)):
        coef = [rng.choice([0, rng.randint(1, 9) * 10.0 ** rng.randint(-4, 5) *
                            rng.choice([-1, 1])]) for _ in range(n)]
        if sum(1 for c in coef if c) < 2:
            coef[0], coef[-1] = 1e-4, 1e5
        at = sum(c * v for c, v in zip(coef, point))
        sense = rng.choice(["<=", ">=", "=="])
        m.rows.append((coef, {"<=": -INF}.get(sense, at), {">=": INF}.get(sense, at)))
    return m


MEETING = [(2, 0.2, 3, 0.3), (0.1, 0.3, 1, 3), (3, 1, 7, 7 / 3), (0.3, 0.1, 0.7, 0.7 / 3),
           (1.1, 2.2, 3.3, 6.6), (0.7, 0.49, 0.1, 0.07), (6, 0.6, 0.3, 0.03)]


def meeting_bounds_model(rng):
    """A column of the objective held by two rows of one column whose
    bounds are the same number up to rounding (2 x >= 0.2 and 3 x <= 0.3),
    as two inequalities or two equations, beside a random model."""
    m = random_model(rng.randrange(10**9), rng.choice(["lp", "milp"]))
    a, b, c, d = rng.choice(MEETING)
    j = len(m.lower)
    m.lower.append(-INF)
    m.upper.append(INF)
    m.integer.append(False)
    m.cost.append(rng.randint(-5, 5))
    n = j + 1
    m.rows = [(coef + [0], lo, hi) for coef, lo, hi in m.rows]
    one = [0] * n
    one[j] = a
    other = [0] * n
    other[j] = c
    if rng.random() < 0.5:
        m.rows += [(one, b, INF), (other, -INF, d)]
    else:
        m.rows += [(one, b, b), (other, d, d)]
    return m


HARD_SHAPES = {"big coefficients": big_coefficient_model, "big M": big_m_model,
               "scaled LP": scaled_lp_model, "meeting bounds": meeting_bounds_model}


def strict_reference(m):
    """HiGHS's status and objective with integrality and rows held to 1e-9
    (HiGHS's default 1e-6 lets a big coefficient's integer column sit off a
    whole number and meet a row its whole number breaks), again without
    presolve when a model without integer columns is called infeasible."""
    h = highs_model(m, True, mip_feasibility_tolerance=1e-9)
    h.run()
    if h.getModelStatus() == highspy.HighsModelStatus.kInfeasible and not any(m.integer):
        h.setOptionValue("presolve", "off")
        h.clearSolver()
        h.run()
    got = outcome(h)
    # No answer with the tight tolerance (a solve error, say): HiGHS's own.
    return got if got[0] in ("optimal", "infeasible", "unbounded") else reference(m)


def judge_hard(m, text):
    """What is wrong with qiro's answer on m, judged by HiGHS with tight
    tolerances; None when nothing is. Within tolerances a badly scaled
    model may have a better optimum than HiGHS's: an objective better than
    the reference stands when qiro's point meets the model. Where HiGHS
    itself gives no answer, a failure is no fault."""
    want, optimum = strict_reference(m)
    if want not in ("optimal", "infeasible", "unbounded"):
        got = solve_text(text)
        if got["status"] == "failure" or got["status"] == "optimal" and \
                breaks(m, got["values"]) is None:
            return None
        return f"status {got['status']}, HiGHS {want}\n{text}{got['out']}"
    fault = judge(m, text, (want, optimum))
    if fault is None or not fault.startswith("objective "):
        return fault
    got = solve_text(text)
    better = got["objective"] > optimum if m.maximise else got["objective"] < optimum
    if better and breaks(m, got["values"]) is None and \
            abs(objective_at(m, got["values"]) - got["objective"]) <= 1e-6 * max(1, abs(optimum)):
        return None
    return fault


@pytest.mark.parametrize("shape,first_seed", [("big coefficients", 7000000),
                                              ("big M", 8000000), ("scaled LP", 9000000),
                                              ("meeting bounds", 10000000)])
def test_random_models_of_hard_shapes_get_the_answer_highs_gets(shape, first_seed):
    models = [HARD_SHAPES[shape](random.Random(first_seed + k)) for k in range(HARD_PER_SHAPE)]
    texts = [m.text("write mps;\n" if k % 2 else "") for k, m in enumerate(models)]
    with ThreadPoolExecutor(WORKERS) as pool:
        faults = [f for f in pool.map(judge_hard, models, texts) if f]
    assert not faults, f"{len(faults)} of {len(models)} wrong; the first:\n" + faults[0]



# Fixed models of those shapes that earlier builds got wrong: model text,
# whether it fits MPS, the result and the optimum.
HARD_BEFORE = {
    # A point 4e-8 off a whole number met the row (3.01); infeasible in presolve.
    "a coefficient of 1e8 on an integer column": (
        "var n integer >= 0 <= 20; var y >= 0 <= 1; subto big: 100000000*n + y <= 299999997;"
        "maximize obj: n + 0.01*y;", True, "optimal", 2.01),
    # The dearer facility served the demand (530).
    "big-M rows with M = 1e9": (
        "var y0 binary; var y1 binary; var x0 >= 0; var x1 >= 0; var x2 >= 0; var x3 >= 0;"
        "subto d0: x0 + x2 >= 18; subto d1: x1 + x3 >= 8;"
        "subto m0: x0 <= 1000000000*y0; subto m1: x1 <= 1000000000*y0;"
        "subto m2: x2 <= 1000000000*y1; subto m3: x3 <= 1000000000*y1; subto cap: x0 + x1 <= 39;"
        "minimize o: 33*y0 + 78*y1 + 16*x0 + 3*x1 + 14*x2 + 25*x3;", True, "optimal", 345),
    # With M = 1e9 a binary column 1.3e-8 off zero opened the dearer
    # facility's capacity for nothing (48.000000961).
    "big-M rows with M = 1e9 and one facility open": (
        "var y0 binary; var y1 binary; var x0 >= 0; var x1 >= 0; subto d: x0 + x1 >= 13;"
        "subto m0: x0 <= 1000000000*y0; subto m1: x1 <= 1000000000*y1;"
        "minimize o: 104*y0 + 60*y1 + 3*x0 + 7*x1;", True, "optimal", 143),
    # A small MIP HiGHS ended in a solve error through ".nl".
    "a small MIP": (
        "var x integer >= 0 <= 10; var y integer >= -3 <= 8; var z >= 0 <= 4;"
        "subto a: 3*x + 2*y - z <= 17; subto b: x - y + 2*z >= 1.5;"
        "maximize o: 5*x + 4*y + z;", True, "optimal", 43),
    # Called infeasible; c0 and c3 are the same row.
    "a badly scaled LP with two identical rows": (
        "var x0 >= -9 <= 2; var x1 >= -5 <= 2;"
        "subto c0: 0.0001*x0 + 100000*x1 <= -500000.0005;"
        "subto c1: 0.04*x0 + 20000*x1 >= -100000.2;"
        "subto c2: 0.0001*x0 + 100000*x1 >= -500000.0005;"
        "subto c3: 0.0001*x0 + 100000*x1 <= -500000.0005;"
        "maximize o: 8*x0 + 70*x1;", True, "optimal", -390),
    # Bounds 0.1 and 0.09999999999999999: "a lower bound is above its upper bound".
    "rows of one column whose bounds cross by rounding": (
        "var x >= 0 <= 1; subto a: 2*x >= 0.2; subto b: 3*x <= 0.3; minimize o: x;", True,
        "optimal", 0.1),
    "an equation and a fixed value": (
        "var x; var y >= 0 <= 2; subto a: 0.1*x == 0.3; subto b: x == 3; minimize o: x + y;",
        True, "optimal", 3),
    # A suboptimal point called optimal (96.72).
    "a convex QP HiGHS's quadratic solver left short": (
        "var x >= 5 <= 11; var z >= -1 <= 3; subto c1: x - z >= 5; subto c3: x - 4000*z >= -3014;"
        "minimize obj: 5*x + 2*x*x + 3*z*z;", False, "optimal", 75),
    # "optimal; objective -1e7".
    "a convex QP unbounded along a ray": (
        "var x; var y; subto r: x - y <= 2; minimize f: x^2 - y;", False, "unbounded", None),
}


@pytest.mark.parametrize("name", sorted(HARD_BEFORE))
@pytest.mark.parametrize("route", ["nl", "mps"])
def test_hard_models_earlier_builds_got_wrong(name, route):
    text, fits_mps, status, optimum = HARD_BEFORE[name]
    if route == "mps" and not fits_mps:
        pytest.skip("a quadratic objective does not fit MPS")
    got = solve_text(text + ("\nwrite mps;\n" if route == "mps" else "\n"))
    assert got["status"] == status and got.get("code", 0) in (0, 300), got["out"]
    if optimum is not None:
        assert got["objective"] == pytest.approx(optimum, rel=1e-8), got["out"]

# ---- Nonlinear models: the engine each gets, and its answer -------------------

L1_REGRESSION = ("set T := {1..8}; param y{T} := <1> 3, <2> 5, <3> 4, <4> 8, <5> 9, <6> 13, "
                 "<7> 12, <8> 16.5; var a; var b;"
                 "minimize o: sum {i in T} abs(y[i] - a - b*i);")

# name: (model text, solver, result code, objective, point). The shape comes
# from the expressions: smooth functions that are not quadratic, abs that
# keeps an objective convex, and quadratics that are not convex were each
# taken for another shape once. HiGHS's quadratic solver holds its optimum
# a little off (x = 54.999997 for 55, -0.999998 for -1) until it is solved
# again without its regularisation: the optimum is then proven.
NONLINEAR = {
    "exp is not quadratic": (
        "var x >= 0 <= 50; minimize o: -x + exp(x - 30);", "ipopt", 0, -29, {"x": 30}),
    "abs beside a square": (
        "var x >= 0 <= 100; minimize o: (x - 60)^2 + 10*abs(x - 50);", "highs", 0, 75,
        {"x": 55}),
    "abs at a bound": ("var x >= 5 <= 10; minimize o: abs(x - 3);", "highs", 0, 2, {"x": 5}),
    "an L1 regression": (L1_REGRESSION, "highs", 0, 47 / 6, {"a": 4 / 3, "b": 5 / 3}),
    "abs subtracted in a maximum": (
        "var x >= -5 <= 5; var y >= -5 <= 5; maximize o: 5 - abs(x - 2) - abs(y + 1);",
        "highs", 0, 5, {"x": 2, "y": -1}),
    "abs over an integer column": (
        "var n integer >= 0 <= 10; minimize o: abs(n - 3.4);", "highs", 0, 0.4, {"n": 3}),
    # Rows with abs on the side that keeps them convex: columns of their own
    # and rows, as in an objective. Ipopt found no feasible point for the
    # first (the kink at 0).
    "abs bounding a column from below": (
        "var x >= -3 <= 5; var y; subto c: y >= abs(x); minimize o: y;", "highs", 0, 0,
        {"x": 0, "y": 0}),
    "an L1 budget": (
        "set I := {1..4}; param r{I} := <1> 3, <2> -2, <3> 5, <4> 1; var x{I} >= -10 <= 10;"
        "subto budget: sum {i in I} abs(x[i] - 1) <= 4; maximize o: sum {i in I} r[i]*x[i];",
        "highs", 0, 27, {"x[1]": 1, "x[2]": 1, "x[3]": 5, "x[4]": 1}),
    "abs subtracted over a lower bound, beside a square": (
        "var x >= -3 <= 3; var y >= -3 <= 3; subto c: 5 - abs(x - 1) - abs(y) >= 3;"
        "minimize o: x^2 + 3*y;", "highs", 0, -5, {"x": 1, "y": -2}),
    "abs rows over integer columns": (
        "var n{1..3} integer >= -5 <= 5; subto c: abs(n[1] - 0.5) + 2*abs(n[2] + n[3]) <= 3.6;"
        "maximize o: n[1] + n[2] - 0.5*n[3];", "highs", 0, 11.5,
        {"n[1]": 4, "n[2]": 5, "n[3]": -5}),
    # Rows with abs that are not convex: the best of several starts, said
    # to be uncertain.
    "abs over a lower bound is not convex": (
        "var x >= -3 <= 3; subto c: abs(x) >= 1; minimize o: (x - 0.5)^2;", "ipopt", 110, 0.25,
        {"x": 1}),
    "an equation of abs": (
        "var x >= -3 <= 3; var y >= -3 <= 3; subto c: abs(x - 1) + y == 2; minimize o: x^2 + y^2;",
        "ipopt", 110, 0.5, {"x": -0.5, "y": 0.5}),
    "a range of abs": (
        "var x >= -3 <= 3; var y >= 0 <= 3; subto c: 1 <= abs(x) + y <= 2;"
        "minimize o: (x - 0.2)^2 + y;", "ipopt", 110, 0.55, {"x": 0.7, "y": 0.3}),
    "abs added in a maximum is not concave": (
        "var x >= -1 <= 3; maximize o: abs(x) - x*x/8;", "ipopt", 110, 1.875, {"x": 3}),
    "a concave quadratic maximised": (
        "var x >= -5 <= 5; var y >= -5 <= 5; maximize o: -x^2 - y^2 + x*y + 3*x;", "highs",
        0, 3, {"x": 2, "y": 1}),
    "a singular convex quadratic": (
        "var x >= 0 <= 4; var y >= 1 <= 3; minimize o: (x - y)^2 + x;", "highs", 0, 0.75,
        None),
    "a product maximised": (
        "var x >= 0 <= 5; var y >= 0 <= 3; subto c: x + y <= 6; maximize o: x*y;",
        "ipopt", 110, 9, {"x": 3, "y": 3}),
    "an indefinite quadratic with a positive diagonal": (
        "var x >= 0 <= 5; var y >= 0 <= 3; subto c: x + y <= 6; minimize o: x*x - 3*x*y + y*y;",
        "ipopt", 110, -9, {"x": 3, "y": 3}),
    "a product minimised within a quadratic row": (
        "var x >= -2 <= 2; var y >= -2 <= 2; subto c: x^2 + y^2 <= 2; minimize o: x*y;",
        "ipopt", 110, -1, None),
    # 2000 columns in one group: the factorisation that keeps them sparse.
    "a long chain of squares": (
        "param n := 2000; var x{1..n} >= -1 <= 1;"
        "minimize o: sum {i in 1..n-1} (x[i] - x[i+1])^2 - 0.01*x[1000]^2;", "ipopt", 110,
        -0.01, None),
    # A convex quadratic objective over more than 1000 columns: Ipopt's
    # interior point method first, its answer the optimum. (The chain's
    # ends move by 2e-3 for 2e-8 of the objective: an interior point stops
    # short of them.)
    "a long convex chain of squares": (
        "param n := 2000; var x{1..n} >= -1 <= 1;"
        "minimize o: sum {i in 1..n-1} (x[i] - x[i+1])^2 - x[1000];", "ipopt", 0, -1,
        {"x[1000]": 1}),
    "division by a column": (
        "var x >= 1 <= 4; var y >= 1 <= 3; minimize o: x/y + y;", "ipopt", 110, 2, None),
    # A row Ipopt evaluates where sqrt has no derivative, at the start.
    "sqrt at its domain's end": (
        "var x >= 0; var y; subto c: sqrt(x) + y >= 1; minimize o: y*y;", "ipopt", 0, 0, None),
    # Ipopt's default start is locally infeasible; another start is not.
    "a start locally infeasible": (
        "var x >= -3 <= 3; var y >= -3 <= 3; subto c: x*y >= 4; minimize o: x^2 + y^2 - x*y;",
        "ipopt", 110, 4, None),
    "no feasible point": (
        "var x >= -2 <= 2; var y >= -2 <= 2; subto c: x^2 + y^2 <= 1; subto d: x + y >= 3;"
        "minimize o: x + y;", "ipopt", 520, None, None),
    "log outside its domain everywhere": (
        "var x >= 0.2 <= 0.8; minimize o: log(x - 1) + x;", "ipopt", 500, None, None),
}


CONVEX_BY_IPOPT = {"a long convex chain of squares"}


@pytest.mark.parametrize("name", sorted(NONLINEAR))
def test_nonlinear_models_go_to_the_engine_their_shape_needs(name):
    text, solver, codes, objective, point = NONLINEAR[name]
    got = solve_text(text + "\n")
    codes = codes if isinstance(codes, tuple) else (codes,)
    assert got["solver"] == solver and got["code"] in codes, got["out"]
    code = got["code"]
    # Ipopt's optimum is proven only for a model shown to be convex (the
    # convex quadratic models Ipopt's interior point method solves for
    # HiGHS aside).
    if solver == "ipopt" and code == 0 and name not in CONVEX_BY_IPOPT:
        assert got["message"] == "optimal solution of a convex model", got["out"]
    if solver == "ipopt" and 100 <= code < 200:
        assert got["message"].startswith("locally optimal solution"), got["out"]
    if name in CONVEX_BY_IPOPT:
        assert got["message"] == "optimal solution", got["out"]
    if code == 520:
        assert "no feasible point found from 5 starts; the model may still be feasible" in \
            got["out"] and "infeasible problem" not in got["out"], got["out"]
    if code == 500:
        assert "a function was evaluated where it is not defined" in got["out"], got["out"]
    if objective is not None:
        assert got["objective"] == pytest.approx(objective, rel=1e-6, abs=1e-7), got["out"]
    for column, value in (point or {}).items():
        assert got["values"][column] == pytest.approx(value, abs=1e-5), got["out"]


# Ipopt's answers on models earlier builds called optimal (result 0): a
# model that is not known to be convex gets several starts and their best
# point, not proven the best (110), and `qiro -m` still ends with status 0;
# a column without a bound that runs away while the objective improves is a
# ray (300) or a failure naming it, never an optimum. (name: model text,
# result codes, the objective to reach or None, text the message holds)
IPOPT_ANSWERS = {
    "abs maximised": (
        "var x >= 0 <= 10; maximize o: abs(x - 3);", (110,), 7, "not known to be convex"),
    "two abs maximised": (
        "var x >= 0 <= 10; var y >= 0 <= 10; maximize o: abs(x - 3) + abs(y - 8);", (110,), 15,
        "the objective is not known to be concave"),
    "abs subtracted in a minimum": (
        "var x >= 5 <= 10; minimize o: -abs(x - 7);", (110,), -3, "best from"),
    # Ipopt from the symmetric start stops at the saddle (0.0005, 0.0005).
    "a quartic saddle": (
        "var x1 >= -5 <= 5; var x2 >= -5 <= 5; subto c: x1 + x2 >= 0.001;"
        "minimize o: x1^4 - 16*x1^2 + 5*x1 + x2^4 - 16*x2^2 + 5*x2;", (110,), -127.994984712,
        "the objective is not known to be convex"),
    "a quadratic row that bounds the wrong way": (
        "var x >= -2 <= 2; var y >= -2 <= 2; subto c: x^2 + y^2 >= 1; minimize o: x + 2*y;",
        (110,), -6, "row c is not known to be convex in the direction of its bound"),
    "-log without an upper bound": (
        "var x >= 1; minimize o: -log(x);", (300,), None, "column x"),
    "a sum of logs maximised": (
        "var x >= 0.5; var y >= 0.5; subto c: x + y >= 2; maximize o: log(x) + log(y);", (300,),
        None, "unbounded problem: the objective improves without end"),
    "-sqrt without an upper bound": (
        "var x >= 0; minimize o: -sqrt(x + 1);", (300,), None, "column x"),
    # Shown convex by the rules: the optimum, result 0.
    "exp beside a convex square": (
        "var x >= -3 <= 3; var y >= -3 <= 3; subto c: x + y >= 1;"
        "minimize o: exp(x - 1) + (x - y)^2 - x;", (0,), None,
        "optimal solution of a convex model"),
    "logs maximised within a convex row": (
        "var x >= 0.1 <= 10; var y >= 0.1 <= 10; subto c: x^2 + y^2 <= 8;"
        "maximize o: log(x) + 2*log(y);", (0,), 2.164391060, "optimal solution of a convex model"),
    # Optima at a kink of abs beside smooth terms (earlier builds stopped on
    # Ipopt's iteration limit there): in the objective, and in a row.
    "exp beside abs at its kink": (
        "var x >= -5 <= 5; var y >= -5 <= 5; minimize o: exp(y - 0.5*x) + 10*abs(y - x);", (0,),
        0.082084998623898795, "optimal solution of a convex model"),
    "logs less abs maximised": (
        "var x >= 0.5 <= 6; var y >= 0.5 <= 6;"
        "maximize o: log(x) + 2*log(y) - 3*abs(x - y + 1) - abs(x + y - 4);", (0,),
        math.log(1.5) + 2 * math.log(2.5), "optimal solution of a convex model"),
    "logs maximised within a row of abs": (
        "var x >= 0.5 <= 6; var y >= 0.5 <= 6; subto c: 4*abs(x - y) + x + y <= 6;"
        "maximize o: log(x) + 2*log(y) + 0.5*x;", (0,), 3 * math.log(3) + 1.5,
        "optimal solution of a convex model"),
}


@pytest.mark.parametrize("name", sorted(IPOPT_ANSWERS))
def test_ipopt_answers_say_no_more_than_is_proven(name):
    text, codes, objective, words = IPOPT_ANSWERS[name]
    got = solve_text(text + "\n")
    assert got["solver"] == "ipopt" and got["code"] in codes, got["out"]
    assert words in got["message"], got["out"]
    # A solution, proven the best or not, ends the run with status 0.
    assert got["exit"] == (0 if got["code"] < 200 else 1), got["out"]
    if 100 <= got["code"] < 200:
        assert f"Solve result: solved, not proven optimal ({got['code']})" in got["out"]
        assert re.match(r"locally optimal solution, the best from \d+ starts; the model is "
                        "not known to be convex", got["message"]), got["out"]
    if objective is not None:
        assert got["objective"] == pytest.approx(objective, rel=1e-6, abs=1e-6), got["out"]


def test_a_feasible_point_no_start_confirms_is_given_not_proven():
    """sqrt has no derivative at the optimum (0, 1): Ipopt's runs end on a
    failed restoration at it, or on their iteration limit away from any
    feasible point; the point is given, not proven the best."""
    got = solve_text("var x0 >= 0 <= 5; var x1 >= 0 <= 5; subto r: sqrt(x0) + sqrt(x1) <= 1;"
                     "maximize o: x0 + 1.15*x1;\n")
    assert (got["solver"], got["code"], got["exit"]) == ("ipopt", 100, 0), got["out"]
    assert got["message"].startswith("a feasible point, not shown to be locally optimal"), \
        got["out"]
    assert got["objective"] == pytest.approx(1.15, abs=1e-6), got["out"]
    assert got["values"]["x1"] == pytest.approx(1, abs=1e-6), got["out"]


def test_an_iteration_stop_names_whose_limit_it_was():
    """A stop on the iteration limit the words set says so; one on Ipopt's
    own limit says that no one set it."""
    text = "var x >= -5 <= 5; var y >= -5 <= 5; minimize o: exp(x + y) + (x - 2*y)^4;\n"
    got = solve_text(text, "max_iter=2")
    assert (got["solver"], got["code"]) == ("ipopt", 400), got["out"]
    assert got["message"] == "iteration limit reached (max_iter)", got["out"]


def test_a_script_goes_on_after_a_solution_not_proven_the_best(tmp_path):
    """The statements after the solve in the model and the script's next
    command run, and the run ends with status 0."""
    (tmp_path / "peak.qmd").write_text("var x >= 0 <= 10;\nmaximize o: abs(x - 3);\nsolve;\n"
                                       'print "in the model ", x.val;\n')
    (tmp_path / "run.txt").write_text('model peak.qmd;\nprint "after";\n')
    done = subprocess.run([str(QIRO), "-f", "run.txt"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.endswith("objective 7\nin the model 10\nafter\n"), done.stdout
    assert "Solve result: solved, not proven optimal (110)\n" in done.stderr


# ---- Random nonlinear models, judged by SCIP's global optimum ------------------

NONLINEAR_PER_SHAPE = 100


class NonlinearModel(Model):
    """Bounded columns, linear rows that a point inside the bounds meets,
    and an objective of terms (kind, coefficient, data):
      ("lin", c, j)            c * x_j
      ("sq", c, (coefs, d))    c * (coefs . x + d)^2
      ("prod", c, (i, j))      c * x_i * x_j
      ("exp", c, (coefs, d))   c * exp(coefs . x + d)
      ("log", c, (j, d))       c * log(x_j + d)
      ("sqrt", c, (j, d))      c * sqrt(x_j + d)
      ("pow4", c, (j, d))      c * (x_j - d)^4
      ("abs", c, (coefs, d))   c * abs(coefs . x + d)
    and rows with abs, lo <= coef . x + sum c * abs(coefs . x + d) <= hi,
    as (coef, [(c, (coefs, d)), ...], lo, hi)."""

    def __init__(self, maximise):
        super().__init__(maximise)
        self.terms = []
        self.abs_rows = []

    def text(self, extra=""):
        head = super().text().rsplit("\n", 2)[0]
        parts = []
        for kind, c, data in self.terms:
            if kind == "lin":
                parts.append(f"{num(c)}*x{data}")
            elif kind == "prod":
                parts.append(f"{num(c)}*x{data[0]}*x{data[1]}")
            elif kind in ("sq", "exp", "abs"):
                inner = form(*data)
                parts.append(f"{num(c)}*({inner})^2" if kind == "sq" else
                             f"{num(c)}*{kind}({inner})")
            elif kind in ("log", "sqrt"):
                parts.append(f"{num(c)}*{kind}(x{data[0]} + {num(data[1])})")
            else:
                parts.append(f"{num(c)}*(x{data[0]} - {num(data[1])})^4")
        objective = " + ".join(parts).replace("+ -", "- ")
        rows = []
        for i, (coef, terms, lo, hi) in enumerate(self.abs_rows):
            body = " + ".join([linear(coef)] * any(coef) +
                              [f"{num(c)}*abs({form(*data)})" for c, data in terms])
            body = body.replace("+ -", "- ")
            rows.append(f"subto a{i}: {num(lo)} <= {body} <= {num(hi)};" if -INF < lo < hi < INF
                        else f"subto a{i}: {body} == {num(lo)};" if lo == hi
                        else f"subto a{i}: {body} <= {num(hi)};" if lo == -INF
                        else f"subto a{i}: {body} >= {num(lo)};")
        return (f"{head}\n" + "".join(r + "\n" for r in rows) +
                f"{'maximize' if self.maximise else 'minimize'} o: {objective};\n" + extra)

    def abs_row_value(self, row, x, ops=abs):
        """Row's body at x: numbers, or SCIP's expressions."""
        coef, terms, _, _ = row
        total = sum(a * x[j] for j, a in enumerate(coef) if a)
        for c, (coefs, d) in terms:
            total = total + c * ops(d + sum(a * x[j] for j, a in enumerate(coefs) if a))
        return total

    def value(self, x, ops=math):
        """The objective at x: numbers, or SCIP's expressions with ops."""
        total = 0
        for kind, c, data in self.terms:
            if kind == "lin":
                total = total + c * x[data]
            elif kind == "prod":
                total = total + c * x[data[0]] * x[data[1]]
            elif kind in ("log", "sqrt"):
                total = total + c * getattr(ops, kind)(x[data[0]] + data[1])
            elif kind == "pow4":
                total = total + c * (x[data[0]] - data[1]) ** 4
            else:
                coefs, d = data
                inner = d + sum(a * x[j] for j, a in enumerate(coefs) if a)
                total = total + c * (inner ** 2 if kind == "sq" else
                                     ops.exp(inner) if kind == "exp" else abs(inner))
        return total


def form(coefs, d):
    text = " + ".join(f"{num(a)}*x{j}" for j, a in enumerate(coefs) if a) + f" + {num(d)}"
    return text.replace("+ -", "- ")


def hessian(m):
    n = len(m.lower)
    h = numpy.zeros((n, n))
    for kind, c, data in m.terms:
        if kind == "prod":
            i, j = data
            h[i, j] += c
            h[j, i] += c
        elif kind == "sq":
            a = numpy.array(data[0], dtype=float)
            h += 2 * c * numpy.outer(a, a)
    return -h if m.maximise else h


def nonlinear_model(seed, shape):
    """shape: "smooth" (exp, log and fourth powers beside convex squares),
    "abs" (abs terms that keep the objective convex; integer columns in
    some), "indefinite" (a quadratic with a direction of negative
    curvature, in half of them with a diagonal that is not negative), "abs
    rows" (rows with abs terms on the side that keeps them convex, beside a
    convex objective; integer columns in some) or "abs rows not convex"
    (the first such row an equation, a range, or its abs terms on the other
    side), "abs maximised" (abs terms on the side that makes the objective
    not convex, in a maximum or subtracted in a minimum, beside others),
    "smooth not convex" (the smooth terms beside a concave one, for a
    minimum), "abs beside smooth" (the smooth terms beside abs terms that
    keep the objective convex, and convex rows of abs in some) or
    "unbounded convex" (a convex objective that improves without
    end along a column without an upper bound: -log or -sqrt of it, or a
    linear term)."""
    rng = random.Random(seed)
    m = NonlinearModel(maximise=rng.random() < 0.5)
    n = rng.randint(1, 5)
    with_integers = shape in ("abs", "abs rows") and rng.random() < 0.3
    for _ in range(n):
        lo = rng.randint(-6, 2)
        m.lower.append(lo)
        m.upper.append(lo + rng.randint(1, 8))
        m.integer.append(with_integers and rng.random() < 0.6)
        m.cost.append(0)
    # The columns that run away have no upper bound and take no part in the
    # rows but with nonnegative coefficients under a lower bound.
    free = set()
    if shape == "unbounded convex":
        free = set(rng.sample(range(n), rng.randint(1, min(2, n))))
        for j in free:
            m.lower[j] = max(m.lower[j], 0)
            m.upper[j] = INF
    # A whole point where rows with abs may be equations: their sides exact.
    point = [rng.randint(lo, min(hi, lo + 8)) if integer or shape == "abs rows not convex" else
             rng.uniform(lo, min(hi, lo + 8))
             for lo, hi, integer in zip(m.lower, m.upper, m.integer)]
    for _ in range(rng.randint(0, 3)):
        coef = [rng.choice([0, rng.randint(-5, 5)]) for _ in range(n)]
        for j in free:
            coef[j] = rng.choice([0, rng.randint(1, 3)])
        if not any(coef):
            coef[rng.randrange(n)] = 1
        at = sum(a * v for a, v in zip(coef, point))
        sense = ">=" if any(coef[j] for j in free) else rng.choice(["<=", ">=", "range"])
        lo, hi = {"<=": (-INF, math.ceil(at) + rng.randint(0, 3)),
                  ">=": (math.floor(at) - rng.randint(0, 3), INF),
                  "range": (math.floor(at) - 1, math.ceil(at) + rng.randint(0, 4))}[sense]
        m.rows.append((coef, lo, hi))
    # Terms of the convex form, for a minimum; negated for a maximum.
    terms = [("lin", rng.randint(-5, 5), j) for j in range(n)]

    def linear_form(width):
        coefs = [0] * n
        bounded = [j for j in range(n) if j not in free] or list(range(n))
        for j in rng.sample(bounded, min(width, len(bounded))):
            coefs[j] = rng.choice([-2, -1, 1, 2, 0.5])
        return coefs, rng.randint(-4, 4)

    def abs_rows(convex):
        """Rows with abs terms, on the side that keeps them convex, or (the
        first, unless convex) an equation, a range or on the other side."""
        for k in range(rng.randint(1, 3)):
            coef = [rng.choice([0, rng.randint(-3, 3)]) for _ in range(n)]
            abs_terms = [(rng.randint(1, 4), linear_form(rng.randint(1, 3)))
                         for _ in range(rng.randint(1, 3))]
            # Positive abs terms under an upper bound and negative ones over
            # a lower bound keep a row convex.
            sense = rng.choice(["<=", ">="] if convex or k > 0 else
                               ["<=", ">=", "==", "range"])
            if sense in ("==", "range"):
                abs_terms = [(rng.choice([-1, 1]) * c, data) for c, data in abs_terms]
            elif (sense == ">=") == (convex or k > 0):
                abs_terms = [(-c, data) for c, data in abs_terms]
            at = m.abs_row_value((coef, abs_terms, 0, 0), point)
            lo, hi = {"<=": (-INF, math.ceil(at) + rng.randint(0, 3)),
                      ">=": (math.floor(at) - rng.randint(0, 3), INF),
                      "==": (at, at),
                      "range": (math.floor(at) - rng.randint(0, 2),
                                math.ceil(at) + rng.randint(0, 2))}[sense]
            m.abs_rows.append((coef, abs_terms, lo, hi))

    if shape in ("smooth", "smooth not convex", "abs beside smooth"):
        for _ in range(rng.randint(1, 3)):
            kind = rng.choice(["exp", "log", "pow4"])
            j = rng.randrange(n)
            if kind == "exp":
                coefs = [0] * n
                for i in rng.sample(range(n), min(2, n)):
                    coefs[i] = rng.choice([-0.5, 0.5, 0.25])
                terms.append(("exp", rng.randint(1, 4), (coefs, rng.randint(-2, 2))))
            elif kind == "log":
                # -log of a column shifted to 1 or more over its bounds.
                terms.append(("log", -rng.randint(1, 4), (j, 1 - m.lower[j] + rng.randint(0, 2))))
            else:
                terms.append(("pow4", rng.randint(1, 2), (j, rng.randint(m.lower[j], m.upper[j]))))
        for _ in range(rng.randint(0, 2)):
            terms.append(("sq", rng.randint(1, 3), linear_form(2)))
        if shape == "smooth not convex":
            # A concave part: a square subtracted, exp subtracted, or log
            # added (for a minimum).
            j = rng.randrange(n)
            kind = rng.choice(["sq", "exp", "log"])
            if kind == "sq":
                terms.append(("sq", -rng.randint(2, 12), linear_form(rng.randint(1, 2))))
            elif kind == "exp":
                coefs = [0] * n
                coefs[j] = rng.choice([-0.5, 0.5])
                terms.append(("exp", -rng.randint(1, 4), (coefs, rng.randint(-1, 2))))
            else:
                terms.append(("log", rng.randint(1, 4), (j, 1 - m.lower[j] + rng.randint(0, 2))))
        if shape == "abs beside smooth":
            # Abs terms large enough to hold the optimum at their kinks, in
            # the objective, and in convex rows of some.
            for _ in range(rng.randint(1, 3)):
                terms.append(("abs", rng.randint(1, 10), linear_form(rng.randint(1, 3))))
            if rng.random() < 0.4:
                abs_rows(True)
    elif shape == "unbounded convex":
        for j in free:
            kind = rng.choice(["log", "sqrt", "lin"])
            if kind == "lin":
                terms[j] = ("lin", -rng.randint(1, 5), j)
            else:
                terms[j] = ("lin", 0, j)
                terms.append((kind, -rng.randint(1, 4), (j, 1 + rng.randint(0, 2))))
        bounded = [j for j in range(n) if j not in free]
        for _ in range(rng.randint(0, 2) if bounded else 0):
            terms.append(("sq", rng.randint(1, 3), linear_form(2)))
        if bounded and rng.random() < 0.5:
            coefs = [0] * n
            coefs[rng.choice(bounded)] = rng.choice([-0.5, 0.5])
            terms.append(("exp", rng.randint(1, 3), (coefs, rng.randint(-2, 1))))
    elif shape == "abs maximised":
        # Abs terms of the wrong sign (one at least), beside ones of the
        # right sign and a convex square.
        for k in range(rng.randint(1, 3)):
            c = rng.randint(1, 6)
            terms.append(("abs", -c if k == 0 or rng.random() < 0.5 else c,
                          linear_form(rng.randint(1, 3))))
        if rng.random() < 0.5:
            terms.append(("sq", rng.randint(1, 3), linear_form(2)))
    elif shape == "abs":
        for _ in range(rng.randint(1, 3)):
            terms.append(("abs", rng.randint(1, 6), linear_form(rng.randint(1, 3))))
        if not with_integers and rng.random() < 0.5:
            terms.append(("sq", rng.randint(1, 3), linear_form(2)))
    elif shape in ("abs rows", "abs rows not convex"):
        convex = shape == "abs rows"
        abs_rows(convex)
        if convex and rng.random() < 0.3:
            terms.append(("abs", rng.randint(1, 4), linear_form(rng.randint(1, 2))))
        if not with_integers and rng.random() < 0.5:
            terms.append(("sq", rng.randint(1, 3), linear_form(2)))
    else:
        if n >= 2 and rng.random() < 0.5:
            # A positive diagonal and a product that outweighs it.
            i, j = rng.sample(range(n), 2)
            di, dj = rng.randint(1, 3), rng.randint(1, 3)
            terms += [("prod", di, (i, i)), ("prod", dj, (j, j)),
                      ("prod", rng.choice([-1, 1]) * (2 * math.sqrt(di * dj) + rng.randint(1, 3)),
                       (min(i, j), max(i, j)))]
        else:
            j = rng.randrange(n)
            terms.append(("prod", -rng.randint(1, 4), (j, j)))
        for _ in range(rng.randint(0, 2) if n >= 2 else 0):
            i, j = sorted(rng.sample(range(n), 2))
            terms.append(("prod", rng.randint(-3, 3) or 1, (i, j)))
    sign = -1 if m.maximise else 1
    m.terms = [(kind, sign * c, data) for kind, c, data in terms]
    if shape == "indefinite" and numpy.linalg.eigvalsh(hessian(m)).min() >= -1e-9:
        # The other products cancelled the one that outweighed the diagonal:
        # a square of the wrong sign, larger than the diagonal's entry.
        m.terms.append(("prod", -sign * (hessian(m)[0, 0] / 2 + 1), (0, 0)))
    return m


def scip_optimum(m, seconds=None):
    """SCIP's status and the objective at its point (the epigraph's own
    value is only as exact as SCIP's tolerances); with seconds, the status
    "runs away" where SCIP's optimum has a column beyond 1e9 (SCIP takes
    such values for its infinity)."""
    scip = pyscipopt.Model()
    scip.hideOutput()
    if seconds:
        scip.setParam("limits/time", seconds)
    scip.setParam("limits/gap", 1e-9)
    scip.setParam("limits/absgap", 1e-9)
    x = [scip.addVar(lb=lo, ub=hi, vtype="I" if integer else "C")
         for lo, hi, integer in zip(m.lower, m.upper, m.integer)]
    rows = [(pyscipopt.quicksum(a * x[j] for j, a in enumerate(coef) if a), lo, hi)
            for coef, lo, hi in m.rows]
    rows += [(m.abs_row_value(row, x), row[2], row[3]) for row in m.abs_rows]
    for body, lo, hi in rows:
        if lo > -INF:
            scip.addCons(body >= lo)
        if hi < INF:
            scip.addCons(body <= hi)
    t = scip.addVar(lb=None, ub=None)
    f = m.value(x, ops=pyscipopt)
    scip.addCons(t <= f if m.maximise else t >= f)
    scip.setObjective(t, "maximize" if m.maximise else "minimize")
    try:
        scip.optimize()
    except Exception:  # its LP solver's error, on a few models
        return "error", None
    if scip.getStatus() != "optimal":
        return scip.getStatus(), None
    if seconds and max(abs(scip.getVal(v)) for v in x) > 1e9:
        return "runs away", None
    return "optimal", m.value([scip.getVal(v) for v in x])


# shape: (solver, result codes)
NONLINEAR_SHAPES = {"smooth": ("ipopt", (0, 100)), "abs": ("highs", (0,)),
                    "abs beside smooth": ("ipopt", (0,)),
                    "indefinite": ("ipopt", (110,)), "abs rows": ("highs", (0,)),
                    "abs rows not convex": ("ipopt", (110, 400, 410)),
                    # Ipopt may also fail at the kinks from every start: no
                    # point, and no wrong one.
                    "abs maximised": ("ipopt", (110, 400, 410, 500)),
                    "smooth not convex": ("ipopt", (110,))}
NOT_CONVEX = ("indefinite", "abs rows not convex", "abs maximised", "smooth not convex")


def judge_nonlinear(args):
    """What is wrong with qiro's answer on the model, given SCIP's; None
    when nothing is. Where the objective is not convex the answer may be a
    local optimum: then its point must hold and be no better than SCIP's.
    Returns (fault, whether the answer is SCIP's optimum)."""
    m, shape, (status, optimum) = args
    text = m.text()
    if status in ("timelimit", "error"):
        # SCIP did not close its gap in the time it was given, or stopped
        # on an error: not judged.
        return None, False
    if status != "optimal":
        return f"SCIP {status}\n{text}", False
    got = solve_text(text)
    solver, codes = NONLINEAR_SHAPES[shape]
    # qiro fixes a column whose rows leave it one value: then no solver runs.
    expected = {(solver, c) for c in codes} | {("none", 0)}
    if (got.get("solver"), got.get("code")) not in expected:
        return f"{got.get('solver')} {got.get('code')}, SCIP {optimum}\n{text}{got['out']}", False
    # Ipopt may cycle at a kink of abs until its iteration limit: no point,
    # and no wrong one.
    if got["code"] in (410, 500):
        return None, False
    broken = breaks(m, got["values"])
    if broken:
        return f"{broken}\n{text}{got['out']}", False
    at = m.value([got["values"][f"x{j}"] for j in range(len(m.lower))])
    tol = 1e-6 * max(1.0, abs(optimum))
    if abs(at - got["objective"]) > tol:
        return f"the point's objective is {at}, the message's {got['objective']}\n{text}", False
    better = at < optimum - tol if not m.maximise else at > optimum + tol
    same = abs(at - optimum) <= tol
    if better or (shape not in NOT_CONVEX and not same):
        return f"objective {at}, SCIP {optimum}\n{text}{got['out']}", False
    return None, same


@pytest.mark.parametrize("shape,first_seed,count", [
    ("smooth", 4000000, NONLINEAR_PER_SHAPE), ("abs", 5000000, NONLINEAR_PER_SHAPE),
    ("indefinite", 6000000, NONLINEAR_PER_SHAPE), ("abs rows", 11000000, NONLINEAR_PER_SHAPE),
    ("abs rows not convex", 12000000, NONLINEAR_PER_SHAPE), ("abs maximised", 13000000, 60),
    ("smooth not convex", 14000000, 60), ("abs beside smooth", 21000000, NONLINEAR_PER_SHAPE)])
def test_random_nonlinear_models_get_the_answer_their_shape_allows(shape, first_seed, count):
    models = [nonlinear_model(first_seed + k, shape) for k in range(count)]
    if shape == "indefinite":
        assert all(numpy.linalg.eigvalsh(hessian(m)).min() < -1e-9 for m in models)
    # SCIP holds the interpreter while it solves: its runs go in processes.
    # Its branching on the kinks of abs beside smooth terms does not always
    # close a gap of 1e-9 (nor end without an error of its LP solver): it
    # gets a time limit there, and the few it does not settle are not
    # judged.
    seconds = [30 if shape == "abs beside smooth" else None] * len(models)
    with ProcessPoolExecutor(WORKERS) as pool:
        optima = list(pool.map(scip_optimum, models, seconds))
    if shape == "abs beside smooth":
        assert sum(status == "optimal" for status, _ in optima) >= 0.95 * len(models)
    with ThreadPoolExecutor(WORKERS) as pool:
        judged = list(pool.map(judge_nonlinear,
                               [(m, shape, o) for m, o in zip(models, optima)]))
    faults = [f for f, _ in judged if f]
    assert not faults, f"{len(faults)} of {len(models)} wrong; the first:\n" + faults[0]
    # Several starts reach the global optimum of nearly every small
    # non-convex model.
    reached = sum(same for _, same in judged)
    assert reached >= 0.9 * len(models), f"{reached} of {len(models)} reach SCIP's optimum"


# ---- Verdicts proven in the model's units ---------------------------------------
# Open rays behind coefficients of 1e3 to 1e9 (an engine's dual of 2e-9 is
# a whole reduced cost there), rows with coefficients of 1e-9 to 1e-12
# beside large ones (which HiGHS ignores unless they are scaled up), and
# integer columns with bounds of 1e10 to 1e16 (where no optimum of an
# engine is a proof). Rays and points are checked in exact arithmetic.

PROVEN_PER_SHAPE = 100


def exact_breaks(m, x):
    """The first row or bound x (exact fractions) breaks; None."""
    for j, v in enumerate(x):
        if (m.lower[j] > -INF and v < Fraction(m.lower[j])) or \
                (m.upper[j] < INF and v > Fraction(m.upper[j])):
            return f"x{j} = {v} outside [{m.lower[j]}, {m.upper[j]}]"
    for i, (coef, lo, hi) in enumerate(m.rows):
        a = sum(Fraction(c) * v for c, v in zip(coef, x))
        if (lo > -INF and a < Fraction(lo)) or (hi < INF and a > Fraction(hi)):
            return f"row c{i} = {float(a)} outside [{lo}, {hi}]"
    return None


def open_ray_model(rng):
    """maximise (or minimise) along a column x >= 0 that enters rows only on
    the side they leave open, with a coefficient of 1e3 to 1e9, beside
    bounded columns; a known point meets every row exactly. Half have a
    bound on x (then the optimum is finite). A quadratic part over the
    bounded columns only, concave for a maximum, in half of the rest."""
    m = Model(maximise=rng.random() < 0.5)
    n = rng.randint(2, 4)
    scale = 10.0 ** rng.randint(3, 9)
    point = [rng.randint(0, 20)] + [rng.randint(-50, 50) for _ in range(n - 1)]
    m.lower = [0] + [p - rng.randint(0, 1000) for p in point[1:]]
    m.upper = [INF] + [p + rng.randint(0, 50) for p in point[1:]]
    m.integer = [False] * n
    sign = 1 if m.maximise else -1
    m.cost = [sign * rng.choice([2, 1, 0.5, 3])] + \
        [rng.choice([0, 0.001, -0.01, 1, -2]) for _ in range(n - 1)]
    for _ in range(rng.randint(1, 3)):
        coef = [scale * rng.choice([1, 2, 0.5])] + \
            [rng.choice([0, 10.0 ** rng.randint(0, 7)]) * rng.choice([-1, 1])
             for _ in range(n - 1)]
        at = sum(Fraction(c) * p for c, p in zip(coef, point))
        if rng.random() < 0.5:
            m.rows.append((coef, float(at), INF))
        else:
            m.rows.append(([-c for c in coef], -INF, float(-at)))
    if rng.random() < 0.5:
        for j in range(1, n):
            m.quad[(j, j)] = -sign * rng.choice([0.001, 1, 5])
    m.bounded = rng.random() < 0.5
    if m.bounded:
        m.upper[0] = point[0] + rng.randint(1, 10**6)
    m.point = point
    return m


def tiny_coefficient_model(rng):
    """Rows with coefficients of 1e-9 to 1e-12 beside ones of 1 to 1e3,
    each met exactly by a known point."""
    m = Model(maximise=rng.random() < 0.5)
    n = rng.randint(2, 5)
    point = [rng.randint(-5, 5) * 10 ** rng.randint(0, 9) for _ in range(n)]
    m.lower = [p - rng.randint(0, 10) * 10 ** rng.randint(0, 9) for p in point]
    m.upper = [p + rng.randint(0, 10) * 10 ** rng.randint(0, 9) for p in point]
    m.integer = [False] * n
    m.cost = [rng.choice([0, 1, -1, 1e-12, 1e-6, 3]) for _ in range(n)]
    for _ in range(rng.randint(1, 4)):
        coef = [rng.choice([0, rng.randint(1, 9) * 10.0 ** -rng.randint(9, 12),
                            rng.randint(1, 9) * 10.0 ** rng.randint(0, 3)]) * rng.choice([-1, 1])
                for _ in range(n)]
        coef[rng.randrange(n)] = rng.randint(1, 9) * 10.0 ** -rng.randint(9, 12)
        exact = sum(Fraction(c) * p for c, p in zip(coef, point))
        at = float(exact)
        # An equation only where the point meets it exactly.
        sense = rng.choice(["<=", ">=", "=="] if Fraction(at) == exact else ["<=", ">="])
        if sense != "==":
            at += (1 if sense == "<=" else -1) * 1e-3 * max(1.0, abs(at))
        m.rows.append((coef, {"<=": -INF}.get(sense, at), {">=": INF}.get(sense, at)))
    m.point = point
    return m


def big_integer_model(rng):
    """Integer columns with bounds of 1e10 to 1e16 (some beyond 2^53), rows
    of small whole coefficients met by a known whole point."""
    m = Model(maximise=rng.random() < 0.5)
    n = rng.randint(2, 4)
    size = 10 ** rng.randint(10, 16)
    point = [rng.randint(-size // 2, size // 2) for _ in range(n)]
    m.lower = [p - rng.randint(0, size) for p in point]
    m.upper = [p + rng.randint(0, size) for p in point]
    # Bounds as the model text writes them: whole doubles.
    m.lower = [float(v) for v in m.lower]
    m.upper = [float(v) for v in m.upper]
    point = [min(max(p, int(lo)), int(hi)) for p, lo, hi in zip(point, m.lower, m.upper)]
    m.integer = [True] * n
    m.cost = [rng.randint(-9, 9) for _ in range(n)]
    for _ in range(rng.randint(1, 3)):
        coef = [rng.randint(-20, 20) for _ in range(n)]
        at = sum(c * p for c, p in zip(coef, point))
        if abs(at) > 2**53:
            continue
        # Inequalities: equations over such domains are lattice problems
        # any engine's search may spend hours on.
        if rng.random() < 0.5:
            m.rows.append((coef, -INF, at + rng.randint(0, 1000)))
        else:
            m.rows.append((coef, at - rng.randint(0, 1000), INF))
    m.point = point
    return m


def scip_reference(m, tight_gap=False):
    """SCIP's status and objective at its point on a model of linear rows
    and a quadratic objective; with tight_gap, solved to a gap of 1e-9."""
    scip = pyscipopt.Model()
    scip.hideOutput()
    if tight_gap:
        scip.setParam("limits/gap", 1e-9)
        scip.setParam("limits/absgap", 1e-9)
    x = [scip.addVar(lb=None if lo == -INF else lo, ub=None if hi == INF else hi,
                     vtype="I" if integer else "C")
         for lo, hi, integer in zip(m.lower, m.upper, m.integer)]
    for coef, lo, hi in m.rows:
        body = pyscipopt.quicksum(a * x[j] for j, a in enumerate(coef) if a)
        if lo > -INF:
            scip.addCons(body >= lo)
        if hi < INF:
            scip.addCons(body <= hi)
    t = scip.addVar(lb=None, ub=None)
    f = pyscipopt.quicksum(c * x[j] for j, c in enumerate(m.cost) if c) + \
        pyscipopt.quicksum(c * x[i] * x[j] for (i, j), c in m.quad.items())
    scip.addCons(t <= f if m.maximise else t >= f)
    scip.setObjective(t, "maximize" if m.maximise else "minimize")
    scip.optimize()
    if scip.getStatus() != "optimal":
        return scip.getStatus(), None
    return "optimal", objective_at(m, {f"x{j}": scip.getVal(v) for j, v in enumerate(x)})


def scaled_reference(m):
    """HiGHS on m with each row multiplied by a power of two that lifts its
    least entry to 1e-6 or above (exact; HiGHS ignores entries of 1e-9 and
    below otherwise)."""
    s = Model(m.maximise)
    s.lower, s.upper, s.integer, s.cost, s.quad = m.lower, m.upper, m.integer, m.cost, m.quad
    for coef, lo, hi in m.rows:
        least = min(abs(c) for c in coef if c)
        k = max(0, math.ceil(math.log2(1e-6 / least)))
        s.rows.append(([math.ldexp(c, k) for c in coef], math.ldexp(lo, k), math.ldexp(hi, k)))
    return reference(s)


def judge_proven(args):
    shape, m, text = args
    if shape == "open rays":
        assert exact_breaks(m, [Fraction(v) for v in m.point]) is None
        if not m.bounded:
            # The ray +x0 holds exactly: x0 enters each row on its open side.
            assert all((c[0] > 0) == (hi == INF) for c, lo, hi in m.rows)
            got = solve_text(text)
            if got["status"] != "unbounded":
                return f"status {got['status']}, unbounded by its ray\n{text}{got['out']}"
            return None
        got = solve_text(text)
        if got["status"] == "unbounded":
            return f"a bounded model called unbounded\n{text}{got['out']}"
        if got["code"] != 0:
            return None  # not proven: no claim to check
        # HiGHS itself calls some of these optimal far from the optimum.
        return judge(m, text, scip_reference(m))
    if shape == "tiny coefficients":
        want = scaled_reference(m)
        got = solve_text(text)
        if got.get("code") in range(100, 200):
            # Not proven (a cost of 1e-12 below the engine's tolerance, say):
            # a point that meets the model, no better than the optimum.
            broken = breaks(m, got["values"])
            tol = 1e-6 * max(1.0, abs(want[1]))
            better = got["objective"] > want[1] + tol if m.maximise else \
                got["objective"] < want[1] - tol
            return f"{broken or 'better than the optimum'}\n{text}{got['out']}" \
                if broken or better else None
        return judge(m, text, want)
    # Large integer columns: never called optimal (0); a point given is
    # whole and meets the model exactly; bounds beyond 2^53 are refused.
    got = solve_text(text)
    beyond = any(abs(b) > 2**53 for b in m.lower + m.upper)
    if beyond:
        if got["status"] == "failure" and "beyond 2^53" in got["out"]:
            return None
        return f"a bound beyond 2^53 not refused\n{text}{got['out']}"
    if got["status"] != "solved" or not 100 <= got["code"] < 200:
        return f"status {got['status']} ({got.get('code')})\n{text}{got['out']}"
    x = [Fraction(got["values"][f"x{j}"]) for j in range(len(m.lower))]
    if any(v.denominator != 1 for v in x):
        return f"a value not whole: {x}\n{text}{got['out']}"
    return exact_breaks(m, x)


PROVEN_SHAPES = {"open rays": open_ray_model, "tiny coefficients": tiny_coefficient_model,
                 "big integers": big_integer_model}


@pytest.mark.parametrize("shape,first_seed", [("open rays", 13000000),
                                              ("tiny coefficients", 14000000),
                                              ("big integers", 15000000)])
def test_random_models_get_verdicts_proven_in_their_own_units(shape, first_seed):
    models = [PROVEN_SHAPES[shape](random.Random(first_seed + k))
              for k in range(PROVEN_PER_SHAPE)]
    # Those without a quadratic part go half through `write mps; solve;`.
    texts = [m.text("write mps;\n" if k % 2 and not m.quad else "")
             for k, m in enumerate(models)]
    with ThreadPoolExecutor(WORKERS) as pool:
        faults = [f for f in pool.map(judge_proven, [(shape, m, t) for m, t in
                                                     zip(models, texts)]) if f]
    assert not faults, f"{len(faults)} of {len(models)} wrong; the first:\n" + faults[0]


def judge_unbounded(args):
    """What is wrong with qiro's answer on a convex model whose objective
    improves without end (SCIP finds no optimum, or one beyond 1e9); None
    when nothing is: unbounded (300) or a failure naming the column that ran
    away, never a solution."""
    m, (status, _) = args
    text = m.text()
    if status in ("optimal", "infeasible"):
        return f"SCIP {status}\n{text}"
    got = solve_text(text)
    # A model left linear or quadratic goes to HiGHS, whose rays are its own.
    if (got.get("solver"), got.get("code")) not in (("ipopt", 300), ("ipopt", 500),
                                                    ("highs", 300)):
        return f"{got.get('solver')} {got.get('code')}\n{text}{got['out']}"
    if got["code"] == 500 and "column #" not in got["message"]:
        return f"the failure names no column\n{text}{got['out']}"
    return None


def test_random_convex_models_that_improve_without_end_are_not_solved():
    models = [nonlinear_model(15000000 + k, "unbounded convex") for k in range(60)]
    with ProcessPoolExecutor(WORKERS) as pool:
        found = list(pool.map(scip_optimum, models, [2] * len(models)))
    with ThreadPoolExecutor(WORKERS) as pool:
        faults = [f for f in pool.map(judge_unbounded, zip(models, found)) if f]
    assert not faults, f"{len(faults)} of {len(models)} wrong; the first:\n" + faults[0]


# ---- Convex quadratic models with flat and unused columns -----------------------

def flat_qp_model(seed):
    """A small convex quadratic model whose Hessian is singular: a sum of
    squares of linear forms, some columns with no curvature of their own,
    some used by no row or by nothing at all, every column bounded (some
    bounds off zero by 1e-6); no row at all in some. HiGHS's active-set
    method cycles or stops with an error on such models."""
    rng = random.Random(seed)
    m = Model(maximise=rng.random() < 0.5)
    n = rng.randint(2, 6)
    for _ in range(n):
        lo = rng.choice([0, 1e-6, -rng.randint(1, 10), rng.randint(1, 60), -2.5])
        hi = lo + rng.choice([1, 2, 6, 8, rng.randint(1, 15)])
        m.lower.append(lo)
        m.upper.append(hi)
        m.integer.append(False)
        m.cost.append(rng.choice([0, 0, rng.randint(-9, 9), rng.randint(-9, 9) / 4]))
    unused = set(rng.sample(range(n), rng.randint(0, n - 1)))
    # The rows hold at a point within the bounds (one in 20 cannot hold).
    x0 = [rng.uniform(lo, hi) for lo, hi in zip(m.lower, m.upper)]
    for _ in range(rng.choice([0, 1, 1, 2, 3])):
        coef = [0 if j in unused else rng.choice([0, rng.randint(-9, 9), rng.randint(-40, 40)])
                for j in range(n)]
        if not any(coef):
            continue
        at = round(sum(c * v for c, v in zip(coef, x0)))
        if rng.random() < 0.05:
            at = sum(max(c * lo, c * hi) for c, lo, hi in zip(coef, m.lower, m.upper)) + 10
        sense = rng.choice(["<=", ">=", "range"])
        lo, hi = {"<=": (-INF, at + rng.randint(0, 20)), ">=": (at - rng.randint(0, 20), INF),
                  "range": (at - rng.randint(0, 20), at + rng.randint(0, 30))}[sense]
        if at > round(sum(c * v for c, v in zip(coef, x0))) + 5:
            lo, hi = at, INF
        m.rows.append((coef, lo, hi))
    sign = -1 if m.maximise else 1
    for _ in range(rng.randint(1, 3)):
        form = [rng.choice([0, 0, rng.randint(-3, 3)]) for _ in range(n)]
        for i in range(n):
            for j in range(i, n):
                c = form[i] * form[j] * (1 if i == j else 2)
                if c:
                    m.quad[(i, j)] = m.quad.get((i, j), 0) + sign * c
    for j in unused:
        if rng.random() < 0.5:
            m.cost[j] = 0
    return m


def scip_quadratic(m):
    """SCIP's status and objective at its point for a Model with a quadratic
    objective, to a gap of 1e-9."""
    return scip_reference(m, tight_gap=True)


def judge_flat_qp(args):
    """What is wrong with qiro's answer on a convex model, given SCIP's; None
    when nothing is: an optimum must be SCIP's, with result 0."""
    m, (status, optimum) = args
    text = m.text()
    got = solve_text(text)
    if status != "optimal":
        return None if got["status"] == status else \
            f"{got['status']}, SCIP {status}\n{text}{got['out']}"
    if got.get("code") != 0 or got["status"] != "optimal":
        return f"{got['status']} ({got.get('code')}), SCIP {optimum}\n{text}{got['out']}"
    return point_fault(m, got, optimum, "SCIP", text)


FLAT_QPS = 400


def test_convex_models_with_flat_and_unused_columns_are_solved_to_their_optimum():
    models = [flat_qp_model(13000000 + k) for k in range(FLAT_QPS)]
    with ProcessPoolExecutor(WORKERS) as pool:
        optima = list(pool.map(scip_quadratic, models))
    with ThreadPoolExecutor(WORKERS) as pool:
        faults = [f for f in pool.map(judge_flat_qp, zip(models, optima)) if f]
    feasible = sum(status == "optimal" for status, _ in optima)
    assert feasible >= 0.9 * FLAT_QPS
    assert not faults, f"{len(faults)} of {len(models)} wrong; the first:\n" + faults[0]


# Convex models an earlier build stopped on: HiGHS's active-set method ran
# into its iteration limit, stopped with an error on a model without rows,
# or left an optimum unproven.
FLAT_BEFORE = {
    "a column used by one row only": (
        fixed(True, [(-100, -92, False), (-2.5, 5.5, False), (-2, 6, False)],
              [([4, -34, 0], -INF, -192)], [-1, 0, 0], {(2, 2): -3}), 100),
    "no row": (fixed(False, [(1e-6, 2, False), (0, 3, False)], [], [0, 0],
                     {(0, 0): 1, (1, 1): 1}), 1e-12),
    "a column with a cost only": (fixed(False, [(50, 58, False), (0, 6, False)], [], [1, 0],
                                        {(1, 1): 1}), 50),
}


def test_convex_qps_one_run_of_highs_solves_go_nowhere_else():
    """HiGHS solves each at once: a problem without rows (its presolve does,
    where its active-set method given a free row cycled to its iteration
    limit) and a dense one of 1000 columns and 50 rows (which Ipopt, each
    iteration factoring the whole matrix, takes twice the time to solve)."""
    no_rows = fixed(True, [(-4, 4, False), (-1, 1, False), (-2.5, 3.5, False)], [], [0, 0, -1],
                    {(2, 2): -4})
    got = solve_text(no_rows.text())
    assert (got["solver"], got.get("code")) == ("highs", 0), got["out"]
    assert got["objective"] == pytest.approx(0.0625, abs=1e-9), got["out"]
    rng = random.Random(23000000)
    n = 1000
    text = "".join(f"var x{j} >= -{rng.randint(1, 5)} <= {rng.randint(1, 5)};\n" for j in range(n))
    for i in range(50):
        text += (f"subto r{i}: " + " + ".join(f"{rng.randint(1, 5)}*x{j}"
                                             for j in rng.sample(range(n), 10)) + " <= 20;\n")
    squares = ["(" + " + ".join(f"{rng.choice([-2, -1, 1, 2])}*x{j}" for j in range(n)) +
               f" + {rng.randint(-9, 9)})^2" for _ in range(20)]
    text += "minimize o: " + " + ".join(squares + [f"{rng.randint(-9, 9)}*x{j}"
                                                  for j in range(n)]) + ";\n"
    got = solve_text(text.replace("+ -", "- "))
    assert (got["solver"], got.get("code")) == ("highs", 0), got["out"][-2000:]


@pytest.mark.parametrize("name", sorted(FLAT_BEFORE))
def test_convex_models_earlier_builds_stopped_on(name):
    m, optimum = FLAT_BEFORE[name]
    got = solve_text(m.text())
    assert (got["status"], got.get("code")) == ("optimal", 0), got["out"]
    assert got["objective"] == pytest.approx(optimum, rel=1e-9, abs=1e-9), got["out"]
    assert breaks(m, got["values"]) is None, got["out"]


# ---- Integer columns beyond 1e9, bounds the engines read as infinite -----------

def large_integer_equation_model(rng):
    """Integer columns with bounds of 1e10 to 1e15, an equation and an
    inequality of small whole coefficients, both met by a known whole point
    (within 1e9 in half of the models, anywhere within the bounds in the
    rest): feasible by construction, as the models an engine's search
    called infeasible where doubles are too far apart to settle it."""
    m = Model(maximise=rng.random() < 0.5)
    n = rng.randint(2, 4)
    size = 10 ** rng.randint(10, 15)
    near = rng.random() < 0.5
    point = [rng.randint(-50, 50) if near else rng.randint(-size // 2, size // 2)
             for _ in range(n)]
    m.lower = [float(-size if rng.random() < 0.7 or p < 0 else 0) for p in point]
    m.upper = [float(size)] * n
    m.integer = [True] * n
    m.cost = [rng.randint(-9, 9) for _ in range(n)]
    for equation in (True, False):
        coef = [rng.choice([-1, 1]) * rng.randint(2, 17) for _ in range(n)]
        at = sum(c * p for c, p in zip(coef, point))
        if abs(at) > 2**53:
            continue
        if equation:
            m.rows.append((coef, at, at))
        else:
            m.rows.append((coef, -INF, at + rng.randint(0, 9)))
    m.point = point
    return m


def huge_bound_model(rng):
    """A random linear model (with integer columns in some) given one or two
    bounds or right-hand sides of 1e19 to 1e22 in magnitude: on either side,
    on a column or a row, where a value may reach them or not."""
    m = random_model(rng.randrange(10**9), rng.choice(["lp", "lp", "milp"]))
    for _ in range(rng.randint(1, 2)):
        big = rng.choice([1, 2, 5, 9.5]) * 10.0 ** rng.randint(19, 22)
        side = rng.choice(["upper", "lower", "lower beyond", "upper beyond"])
        if rng.random() < 0.5:
            j = rng.randrange(len(m.lower))
            if side == "upper":
                m.upper[j] = big
            elif side == "lower":
                m.lower[j] = -big
            elif side == "lower beyond":
                m.lower[j], m.upper[j] = big, INF
            else:
                m.lower[j], m.upper[j] = -INF, -big
        else:
            i = rng.randrange(len(m.rows))
            coef, lo, hi = m.rows[i]
            lo, hi = {"upper": (lo if lo < big else -INF, big),
                      "lower": (-big, hi if hi > -big else INF),
                      "lower beyond": (big, INF), "upper beyond": (-INF, -big)}[side]
            m.rows[i] = (coef, lo, hi)
    return m


def bounds_cross(m):
    """Whether the bounds of a column cross, with those its rows of one
    column imply (exactly; whole numbers for an integer column)."""
    for j, (lo, hi, integer) in enumerate(zip(m.lower, m.upper, m.integer)):
        lo = Fraction(lo) if lo > -INF else None
        hi = Fraction(hi) if hi < INF else None
        for coef, rlo, rhi in m.rows:
            if coef[j] == 0 or any(c for i, c in enumerate(coef) if i != j):
                continue
            c = Fraction(coef[j])
            for b, upper in ((rlo, False), (rhi, True)):
                if abs(b) == INF:
                    continue
                v = Fraction(b) / c
                if upper == (c > 0):
                    hi = v if hi is None else min(hi, v)
                else:
                    lo = v if lo is None else max(lo, v)
        if integer:
            lo = None if lo is None else math.ceil(lo)
            hi = None if hi is None else math.floor(hi)
        if lo is not None and hi is not None and lo > hi:
            return True
    return False


def judge_beyond(args):
    """What is wrong with qiro's answer; None when nothing is. Large
    integers: never infeasible, a point given is whole and meets the model
    exactly, never called optimal (0). Huge bounds: a bound of 1e20 or more
    is refused on both routes alike, naming it; below that (HiGHS keeps
    such bounds) no verdict other than HiGHS's and no objective with result
    0 other than its optimum. The first words are the outcome, for the counts."""
    shape, m, k = args
    if shape == "large integers":
        text = m.text("write mps;\n" if k % 2 else "")
        assert exact_breaks(m, [Fraction(p) for p in m.point]) is None
        got = solve_text(text)
        if got["status"] == "failure" and "no point was found" in got["out"]:
            return "no point", None
        if got["status"] != "solved" or not 100 <= got["code"] < 200:
            return "wrong", f"status {got['status']} ({got.get('code')})\n{text}{got['out']}"
        x = [Fraction(got["values"][f"x{j}"]) for j in range(len(m.lower))]
        if any(v.denominator != 1 for v in x) or exact_breaks(m, x):
            return "wrong", f"{exact_breaks(m, x) or x}\n{text}{got['out']}"
        return "point", None
    beyond = [b for b in m.lower + m.upper + [v for _, lo, hi in m.rows for v in (lo, hi)]
              if abs(b) != INF and abs(b) >= 1e20]
    reference_ = []
    words = []
    # A model with such a bound goes both ways: refused alike, or (where
    # the model is decided before the bound counts, such as rows of one
    # column that make bounds that cross) HiGHS's verdict.
    for text in [m.text(), m.text("write mps;\n")] if beyond else \
            [m.text("write mps;\n" if k % 2 else "")]:
        got = solve_text(text)
        if got["status"] == "failure" and (
                "beyond what HiGHS takes (1e20 in magnitude); write infinity where there is no "
                "bound" in got["out"] or "beyond 2^53" in got["out"]):
            words.append("refused")
        elif beyond and bounds_cross(m) and (got["status"] == "infeasible" or
                                            "BoundError: var bounds conflicted" in got["out"]):
            words.append("infeasible")
        elif beyond and got["status"] not in ("optimal", "unbounded", "infeasible"):
            return "wrong", f"not refused\n{text}{got['out']}"
        elif got["status"] in ("failure", "limit") or got.get("code") in range(100, 200):
            words.append(got["status"])
        elif got["status"] != (reference_ or reference_.extend(reference(m)) or reference_)[0]:
            return "wrong", f"status {got['status']}, HiGHS {reference_}\n{text}{got['out']}"
        elif got["status"] == "optimal" and judge(m, text, reference_):
            return "wrong", judge(m, text, reference_)
        else:
            words.append(got["status"])
    if len(set(words)) > 1:
        return "wrong", f"{words} on the two routes\n{m.text()}"
    return words[0], None


BEYOND_PER_SHAPE = 75


@pytest.mark.parametrize("shape,make,first_seed", [
    ("large integers", large_integer_equation_model, 16000000),
    ("huge bounds", huge_bound_model, 17000000)])
def test_random_models_beyond_what_the_engine_takes_get_no_wrong_verdict(shape, make,
                                                                          first_seed):
    models = [make(random.Random(first_seed + k)) for k in range(BEYOND_PER_SHAPE)]
    with ThreadPoolExecutor(WORKERS) as pool:
        judged = list(pool.map(judge_beyond, [(shape, m, k) for k, m in enumerate(models)]))
    counts = {}
    for outcome_, _ in judged:
        counts[outcome_] = counts.get(outcome_, 0) + 1
    print(shape, counts)
    faults = [fault for _, fault in judged if fault]
    assert not faults, f"{len(faults)} of {len(models)} wrong; the first:\n" + faults[0]


# ---- Rays, near-rays and terms that fall without end -----------------------------
#
# Convex quadratics sum w*(a.x + b)^2 + c.x over free columns with c outside
# the span of the forms a: along a direction d with a.d = 0 for every form
# and c.d < 0 (built here in whole numbers) the objective falls without end,
# so the model is unbounded exactly; a few beside 1100 boxed columns with
# squares of their own (the route that goes to Ipopt first). Convex
# objectives with a term that falls without end along a column nothing
# else opposes (-k*log, -k*sqrt, -k*x, k from 1e-4 to 1e2), never solved.
# Rows that are nearly a ray or nearly a Farkas combination (1 - c from
# 1e-8 to 1e-14): bounded and feasible, their optimum known exactly, never
# called unbounded or infeasible, and an optimum given is that one.

EDGE_COUNTS = {"quadratic rays": 100, "quadratic rays beside boxed columns": 4,
               "falling terms": 100, "near rays": 50, "near Farkas": 50,
               "falling along rows": 60, "far bounds": 60}


def quadratic_ray_model(rng, boxed=0):
    """Returns the model and its ray (whole numbers, exact)."""
    n = rng.randint(2, 4)
    m = Model(maximise=rng.random() < 0.5)
    m.lower, m.upper, m.integer = [-INF] * n, [INF] * n, [False] * n
    sign = -1 if m.maximise else 1
    forms = [[rng.randint(-3, 3) for _ in range(n)] for _ in range(rng.randint(1, n - 1))]
    for a in forms:
        if not any(a):
            a[rng.randrange(n)] = 1
    # A whole direction every form leaves 0: a null vector of the forms by
    # exact elimination, scaled to whole numbers.
    rows = [[Fraction(v) for v in a] for a in forms]
    pivots, r = [], 0
    for col in range(n):
        p = next((i for i in range(r, len(rows)) if rows[i][col]), None)
        if p is None:
            continue
        rows[r], rows[p] = rows[p], rows[r]
        rows[r] = [v / rows[r][col] for v in rows[r]]
        for i in range(len(rows)):
            if i != r and rows[i][col]:
                rows[i] = [u - rows[i][col] * v for u, v in zip(rows[i], rows[r])]
        pivots.append(col)
        r += 1
    free = next(col for col in range(n) if col not in pivots)
    d = [Fraction(0)] * n
    d[free] = Fraction(1)
    for i, col in enumerate(pivots):
        d[col] = -rows[i][free]
    scale = math.lcm(*(v.denominator for v in d))
    d = [int(v * scale) for v in d]
    # Costs with c.d < 0 (for a minimum): off the span of the forms.
    c = [rng.randint(-5, 5) for _ in range(n)]
    slope = sum(ci * di for ci, di in zip(c, d))
    if slope == 0:
        c[free] += 1 if d[free] > 0 else -1
        slope = sum(ci * di for ci, di in zip(c, d))
    if slope > 0:
        d = [-v for v in d]
    m.cost = [sign * v for v in c]
    for a in forms:
        w, b = rng.choice([1, 0.5, 3, 5]), rng.randint(-4, 4)
        # w*(a.x + b)^2: its linear part 2wb*a, its constant left out.
        for i in range(n):
            m.cost[i] += sign * 2 * w * b * a[i]
            for j in range(i, n):
                q = w * a[i] * a[j] * (1 if i == j else 2)
                if q:
                    m.quad[(i, j)] = m.quad.get((i, j), 0) + sign * q
    # Bounded columns with squares of their own, and rows over them only.
    extra = boxed or rng.randint(0, 2)
    for k in range(extra):
        m.lower.append(-1 if boxed else rng.randint(-5, 0))
        m.upper.append(1 if boxed else m.lower[-1] + rng.randint(1, 6))
        m.integer.append(False)
        m.cost.append(0 if boxed else sign * rng.randint(-3, 3))
        m.quad[(n + k, n + k)] = sign * (1 if boxed else rng.randint(1, 3))
    if extra and not boxed and rng.random() < 0.5:
        coef = [0] * n + [rng.randint(1, 3) for _ in range(extra)]
        m.rows.append((coef, -INF, sum(max(a * lo, a * hi) for a, lo, hi in
                                       zip(coef[n:], m.lower[n:], m.upper[n:]))))
    return m, d + [0] * extra


def falling_model(rng):
    """A convex objective whose term in column 0 (bounded below only) falls
    without end: -k*log(x0 + s), -k*sqrt(x0 + s) or -k*x0, k from 1e-4 to
    1e2, beside bounded columns with convex terms, and rows in which x0
    rising keeps them."""
    m = NonlinearModel(maximise=rng.random() < 0.5)
    n = rng.randint(1, 4)
    k = float(f"{10 ** rng.uniform(-4, 2):.3g}")
    m.lower = [rng.randint(0, 3)] + [rng.randint(-5, 0) for _ in range(n - 1)]
    m.upper = [INF] + [lo + rng.randint(1, 6) for lo in m.lower[1:]]
    m.integer, m.cost = [False] * n, [0] * n
    kind = rng.choice(["log", "sqrt", "lin"])
    terms = [("lin", -k, 0) if kind == "lin" else (kind, -k, (0, 1 + rng.randint(0, 2)))]
    for j in range(1, n):
        terms.append(("lin", rng.randint(-3, 3), j))
        if rng.random() < 0.5:
            coefs = [0] * n
            coefs[j] = rng.choice([1, -2, 0.5])
            terms.append(rng.choice([("sq", rng.randint(1, 3), (coefs, rng.randint(-3, 3))),
                                     ("exp", rng.randint(1, 3), (coefs, rng.randint(-2, 1)))]))
    point = [lo + 1 for lo in m.lower]
    for _ in range(rng.randint(0, 2)):
        coef = [rng.randint(0, 3)] + [rng.randint(-3, 3) for _ in range(n - 1)]
        if not any(coef):
            continue
        at = sum(a * v for a, v in zip(coef, point))
        m.rows.append((coef, at - rng.randint(0, 3), INF))
    sign = -1 if m.maximise else 1
    m.terms = [(kind, sign * c, data) for kind, c, data in terms]
    return m


def falling_along_row_model(rng):
    """-k*log(x0 + s) (k from 1e-4 to 1e2) where x0, bounded below only, can
    rise only as a free column x1 gives way along a row a*x0 + b*x1 <= c
    (written either way round), beside bounded columns with linear terms:
    unbounded, though no column alone improves the objective."""
    m = NonlinearModel(maximise=rng.random() < 0.5)
    n = rng.randint(2, 4)
    k = float(f"{10 ** rng.uniform(-4, 2):.3g}")
    m.lower = [rng.randint(0, 3), -INF] + [rng.randint(-5, 0) for _ in range(n - 2)]
    m.upper = [INF, INF] + [lo + rng.randint(1, 6) for lo in m.lower[2:]]
    m.integer, m.cost = [False] * n, [0] * n
    coef = [rng.randint(1, 5), rng.choice([1, 2, 3, -1, -2])] + [0] * (n - 2)
    c = rng.randint(-5, 20)
    m.rows.append((coef, -INF, c) if rng.random() < 0.5 else ([-a for a in coef], -c, INF))
    terms = [("log", -k, (0, 1 + rng.randint(0, 2)))] + \
        [("lin", rng.randint(-3, 3), j) for j in range(2, n)]
    sign = -1 if m.maximise else 1
    m.terms = [(kind, sign * c, data) for kind, c, data in terms]
    return m


def far_bound_model(rng):
    """k*log(x0 + s) rising toward an upper bound of x0 from 1e12 to 9.9e19,
    far beyond where its derivative falls below any tolerance (k from 1e-4
    to 1e2), beside bounded columns with linear terms: the optimum is at
    the bounds, known exactly."""
    m = NonlinearModel(maximise=rng.random() < 0.5)
    n = rng.randint(1, 3)
    k = float(f"{10 ** rng.uniform(-4, 2):.3g}")
    m.lower = [rng.randint(0, 3)] + [rng.randint(-5, 0) for _ in range(n - 1)]
    m.upper = [float(f"{rng.uniform(1, 9.9):.2g}e{rng.randint(12, 19)}")] + \
        [lo + rng.randint(1, 6) for lo in m.lower[1:]]
    m.integer, m.cost = [False] * n, [0] * n
    s = 1 + rng.randint(0, 2)
    lin = [rng.randint(-3, 3) for _ in range(1, n)]
    terms = [("log", -k, (0, s))] + [("lin", a, j + 1) for j, a in enumerate(lin)]
    sign = -1 if m.maximise else 1
    m.terms = [(kind, sign * c, data) for kind, c, data in terms]
    best = -k * math.log(m.upper[0] + s) + sum(
        min(a * m.lower[j + 1], a * m.upper[j + 1]) for j, a in enumerate(lin))
    m.optimum = sign * best
    return m


def gap(rng):
    """1 - c for c a double: 10^-8 to 10^-14, with a mantissa of its own."""
    return 1 - float(f"{1 - rng.uniform(1, 9.99) * 10.0 ** -rng.randint(8, 14):.17g}")


def near_ray_model(rng):
    """x >= 0, y free: s1*(x - y) <= 0, s2*(y - c*x) <= b: (1, 1) is
    nearly a ray, but (1 - c) x <= b bounds x (to the optimum given)."""
    c = 1 - gap(rng)
    s1, s2, b = rng.choice([1, 3, 0.5, 7]), rng.choice([1, 2, 0.25, 5]), rng.randint(1, 100)
    m = fixed(rng.random() < 0.5, [(0, INF, False), (-INF, INF, False)],
              [([s1, -s1], -INF, 0), ([-s2 * c, s2], -INF, s2 * b)], [0, 0])
    # x itself, or -x in a minimum.
    m.cost = [1 if m.maximise else -1, 0]
    # The optimum, exactly: x = y = b / (1 - c) on the doubles as written.
    cc = Fraction(-s2 * c) / Fraction(-s2)  # c as the row holds it
    x = Fraction(s2 * b) / Fraction(s2) / (1 - cc)
    m.optimum = x if m.maximise else -x
    return m


def near_farkas_model(rng):
    """x free, y >= 0: s1*(x + y) >= s1, s2*(x + c*y) <= 0: (1, -1) is
    nearly a Farkas combination, but y = 1 / (1 - c), x = -c*y meets both."""
    c = 1 - gap(rng)
    s1, s2 = rng.choice([1, 3, 0.5, 7]), rng.choice([1, 2, 0.25, 5])
    m = fixed(False, [(-INF, INF, False), (0, INF, False)],
              [([s1, s1], s1, INF), ([s2, s2 * c], -INF, 0)], [0, 1])
    cc = Fraction(s2 * c) / Fraction(s2)
    m.optimum = Fraction(1) / (1 - cc)
    return m


def judge_edge(args):
    """What is wrong with qiro's answer on a model of the shapes above; None
    when nothing is."""
    shape, m, ray, text = args
    got = solve_text(text)
    status, code = got["status"], got.get("code")
    if shape.startswith("quadratic rays"):
        # The ray holds exactly: every form leaves it 0, the costs fall.
        assert all(sum(Fraction(v) * d for v, d in zip(coef, ray)) == 0 for coef, _, _ in m.rows)
        return None if (status, code) == ("unbounded", 300) else \
            f"{status} ({code}), unbounded along {ray}\n{text}{got['out']}"
    if shape == "falling terms":
        if status == "unbounded" or (status == "failure" and "column x0 " in got["message"]):
            return None
        return f"{status} ({code}), falls without end along x0\n{text}{got['out']}"
    if shape == "falling along rows":
        if status == "unbounded" or (code is not None and code >= 100 and status != "infeasible"):
            return None
        return f"{status} ({code}), falls without end along the row\n{text}{got['out']}"
    if shape == "far bounds":
        broken = breaks(m, got["values"]) if code is not None and code < 200 else None
        at = m.value([got["values"][f"x{j}"] for j in range(len(m.lower))]) if code == 0 else 0
        if status in ("unbounded", "infeasible") or broken or \
                (code == 0 and abs(at - m.optimum) > 1e-6 * max(1, abs(m.optimum))):
            return f"{status} ({code}), {broken or at}, the optimum {m.optimum}\n{text}{got['out']}"
        return None
    want = "unbounded" if shape == "near rays" else "infeasible"
    if status == want:
        return f"called {want}\n{text}{got['out']}"
    if code is None or code >= 200:
        return None  # a failure: nothing claimed
    broken = breaks(m, got["values"])
    if broken:
        return f"{broken}\n{text}{got['out']}"
    at = Fraction(objective_at(m, got["values"]))
    if code == 0 and abs(at - m.optimum) > Fraction(1, 10**6) * max(1, abs(m.optimum)):
        return f"objective {float(at)}, the optimum {float(m.optimum)}\n{text}{got['out']}"
    return None


def edge_models(shape, first_seed):
    """(shape, model, ray, text) for each model of the shape."""
    out = []
    for k in range(EDGE_COUNTS[shape]):
        rng = random.Random(first_seed + k)
        ray = None
        if shape.startswith("quadratic rays"):
            m, ray = quadratic_ray_model(rng, boxed=1100 if "boxed" in shape else 0)
        elif shape == "falling terms":
            m = falling_model(rng)
        elif shape == "falling along rows":
            m = falling_along_row_model(rng)
        elif shape == "far bounds":
            m = far_bound_model(rng)
        else:
            m = (near_ray_model if shape == "near rays" else near_farkas_model)(rng)
        # The linear ones go half through `write mps; solve;`.
        linear = not m.quad and not getattr(m, "terms", None)
        out.append((shape, m, ray, m.text("write mps;\n" if linear and k % 2 else "")))
    return out


@pytest.mark.parametrize("shape,first_seed", [("quadratic rays", 16000000),
                                              ("quadratic rays beside boxed columns", 16100000),
                                              ("falling terms", 16200000),
                                              ("falling along rows", 16500000),
                                              ("far bounds", 16600000),
                                              ("near rays", 16300000),
                                              ("near Farkas", 16400000)])
def test_rays_near_rays_and_falling_terms_get_no_verdict_they_do_not_bear(shape, first_seed):
    models = edge_models(shape, first_seed)
    with ThreadPoolExecutor(WORKERS) as pool:
        faults = [f for f in pool.map(judge_edge, models) if f]
    assert not faults, f"{len(faults)} of {len(models)} wrong; the first:\n" + faults[0]


def dense_decimal_model(rng):
    """Rows a.x >= b of many one-decimal coefficients over columns x >= 0,
    and no objective: most have no point, and HiGHS's Farkas rays for them
    meet some columns at 0 with a residue of rounding of either sign, so
    that they hold only approximately."""
    m = Model(maximise=False)
    n = rng.randint(4, 14)
    m.lower, m.upper, m.integer, m.cost = [0] * n, [INF] * n, [False] * n, [0] * n
    for _ in range(rng.randint(n, n + 6)):
        coef = [rng.choice([0, rng.randint(-9, 9), rng.randint(-99, 99) / 10]) for _ in range(n)]
        if any(coef):
            m.rows.append((coef, rng.randint(-20, 40), INF))
    return m


def judge_dense(args):
    """The outcome of qiro on m ("infeasible", "optimal" or "unproven": a
    failure where no combination of the rows holds exactly, allowed) and
    what is wrong with it; None when nothing is."""
    m, text = args
    want = reference(m)[0]
    got = solve_text(text)
    if want == "infeasible" and got["status"] == "failure" and \
            "that there is none is not proven" in got["out"]:
        return "unproven", None
    return got["status"], judge(m, text)


def test_random_models_without_a_point_are_proven_infeasible():
    """HiGHS's rays for most of them hold only approximately: a combination
    is sought by a linear program that keeps each column's combined
    coefficient away from the side it has no bound on."""
    models = [dense_decimal_model(random.Random(18000000 + k)) for k in range(60)]
    texts = [m.text("write mps;\n" if k % 2 else "") for k, m in enumerate(models)]
    with ThreadPoolExecutor(WORKERS) as pool:
        judged = list(pool.map(judge_dense, zip(models, texts)))
    counts = {}
    for outcome_, _ in judged:
        counts[outcome_] = counts.get(outcome_, 0) + 1
    print(counts)
    faults = [fault for _, fault in judged if fault]
    assert not faults, f"{len(faults)} of {len(models)} wrong; the first:\n" + faults[0]
    assert counts.get("infeasible", 0) >= 30 and counts.get("unproven", 0) <= 6, counts


# ---- Large sums of squares --------------------------------------------------------

def squares_model(seed):
    """A convex model of 1100 to 2000 columns in [-10, 10]: a sum of squares
    of forms of 4 columns each (fewer forms than columns in some, so that
    the Hessian is singular), beside a few linear terms. Returns the text
    and, per form, its coefficients by column and its constant, and the
    linear terms."""
    rng = random.Random(seed)
    n = rng.randint(1100, 2000)
    forms = []
    for _ in range(rng.randint(n // 2, n + 200)):
        forms.append(({j: rng.choice([-3, -2, -1, 1, 2, 3]) for j in rng.sample(range(n), 4)},
                      rng.randint(-5, 5)))
    cost = {j: rng.randint(-3, 3) for j in rng.sample(range(n), 20)}
    squares = " + ".join("(" + " + ".join(f"{a}*x{j}" for j, a in coefs.items()) + f" + {d})^2"
                         for coefs, d in forms)
    text = "".join(f"var x{j} >= -10 <= 10;\n" for j in range(n))
    text += f"minimize o: {squares} + " + " + ".join(f"{c}*x{j}" for j, c in cost.items()) + ";\n"
    return text.replace("+ -", "- "), n, forms, cost


def test_large_sums_of_squares_are_proven_convex():
    """Each is solved with result 0, and its point's Frank-Wolfe gap over
    the box (how much a linear model at the point could still gain) is
    within 1e-6 of the objective: the point is the optimum."""
    for seed in range(22000000, 22000006):
        text, n, forms, cost = squares_model(seed)
        got = solve_text(text)
        assert (got["solver"], got["code"]) == ("ipopt", 0), got["out"][-2000:]
        x = numpy.array([got["values"][f"x{j}"] for j in range(n)])
        grad = numpy.zeros(n)
        for j, c in cost.items():
            grad[j] += c
        value = sum(c * x[j] for j, c in cost.items())
        for coefs, d in forms:
            r = d + sum(a * x[j] for j, a in coefs.items())
            value += r * r
            for j, a in coefs.items():
                grad[j] += 2 * a * r
        gap = numpy.sum(numpy.where(grad > 0, grad * (x + 10), grad * (x - 10)))
        assert got["objective"] == pytest.approx(value, rel=1e-8, abs=1e-8)
        # The printed values' ten digits move each column's part of the gap
        # by up to about 1e-7; a point that is not the optimum leaves one of
        # a whole term's size.
        assert gap <= 1e-6 * max(1.0, abs(value)) + 1e-6 * n, (seed, gap, value)


# ---- Certificates of decimal data -------------------------------------------------
#
# Seeded random models that are infeasible or unbounded by a certificate that
# holds exactly on the doubles of their decimal data (built in, and checked
# here with exact fractions), solved through ".nl" and through `write mps;
# solve;`: each gets its verdict (200 or 300), on both routes. Beside them,
# convex quadratics flat along a ray their rows keep as written (unbounded),
# rows nearly a certificate (never taken for one), singular convex
# quadratics whose optimum is known in closed form, and models with special
# ordered sets bounded by a row of 1e12 to 1e19, which are never unbounded.

CERT_PER_SHAPE = int(os.environ.get("QIRO_CERT_MODELS", "12"))


def decimal(rng, places=None):
    """A nonzero number of one or two decimals, below 5 in magnitude."""
    places = places or rng.choice([1, 2])
    v = 0
    while v == 0:
        v = rng.randint(-5 * 10**places, 5 * 10**places)
    return float(Fraction(v, 10**places))


def decimal_row(rng, n, share):
    """Coefficients of one or two decimals, each nonzero with the share
    given (one at least)."""
    coef = [decimal(rng) if rng.random() < share else 0 for _ in range(n)]
    if not any(coef):
        coef[rng.randrange(n)] = decimal(rng)
    return coef


def farkas_model(rng):
    """Rows a and b over a free column f: b_f * a - a_f * b (doubles whose
    products cancel exactly) leaves the other columns, each bounded on the
    side the combination takes it to, and the rows' bounds leave no point.
    Half of the rows are equations; other rows and columns come beside."""
    m = Model(maximise=rng.random() < 0.5)
    n = rng.randint(2, 4)
    m.lower, m.upper = [-INF] * n, [INF] * n
    m.integer = [False] * n
    m.cost = [decimal(rng, 1) for _ in range(n)]
    a = [decimal(rng) if j == 0 or rng.random() < 0.7 else 0 for j in range(n)]
    b = [decimal(rng) if j == 0 or rng.random() < 0.7 else 0 for j in range(n)]
    y = (Fraction(b[0]), -Fraction(a[0]))
    g = [y[0] * Fraction(a[j]) + y[1] * Fraction(b[j]) for j in range(n)]
    # x_j times g_j at most: the bound on the side g's sign takes.
    high = Fraction(0)
    for j in range(1, n):
        bound = Fraction(rng.randint(-10, 10), rng.choice([1, 10]))
        if g[j] > 0:
            m.upper[j] = float(bound)
            m.lower[j] = rng.choice([-INF, float(bound) - rng.randint(1, 20)])
        elif g[j] < 0:
            m.lower[j] = float(bound)
            m.upper[j] = rng.choice([INF, float(bound) + rng.randint(1, 20)])
        high += g[j] * Fraction(bound)
    # y_a * L_a + y_b * U_b > high: the row bounds on y's sides (y_a's sign
    # picks a's lower or upper one).
    equations = rng.random() < 0.5
    bounds = []
    for yi in y:
        bounds.append(Fraction(rng.randint(-30, 30), 10))
    low = sum(yi * v for yi, v in zip(y, bounds))
    if low <= high:
        # Move the bound of the row with the larger weight far enough.
        k = 0 if abs(y[0]) >= abs(y[1]) else 1
        need = (high - low) / abs(y[k]) + 1
        shift = Fraction(math.ceil(need * 10), 10)
        bounds[k] += shift if y[k] > 0 else -shift
    for coef, yi, v in zip((a, b), y, bounds):
        if equations:
            m.rows.append((coef, float(v), float(v)))
        elif yi > 0:
            m.rows.append((coef, float(v), INF))
        else:
            m.rows.append((coef, -INF, float(v)))
    for _ in range(rng.randint(0, 2)):
        m.rows.append((decimal_row(rng, n, 0.6), -INF, rng.randint(-5, 20)))
    m.certificate = ("farkas", list(y) + [Fraction(0)] * (len(m.rows) - 2))
    return m


def ray_model(rng, integers=False):
    """A known point, and a ray d through the free columns f and h:
    d_f = r_h, d_h = -r_f over an equation r (its doubles' products cancel
    exactly), or small whole numbers where no equation is (half); every
    other row bounded on the side d leaves it, the objective improving
    along d. With integers, boxed integer columns beside, off the ray."""
    m = Model(maximise=rng.random() < 0.5)
    n = rng.randint(2, 4)
    extra = rng.randint(1, 2) if integers else 0
    total = n + extra
    m.lower = [-INF, -INF] + [rng.choice([0, -rng.randint(1, 9)]) for _ in range(n - 2)]
    m.upper = [INF] * n
    m.integer = [False] * n
    point = [Fraction(rng.randint(-5, 5)) for _ in range(n)]
    point[2:] = [max(p, Fraction(lo)) for p, lo in zip(point[2:], m.lower[2:])]
    for _ in range(extra):
        lo = -rng.randint(0, 5)
        m.lower.append(lo)
        m.upper.append(lo + rng.randint(1, 9))
        m.integer.append(True)
        point.append(Fraction(rng.randint(lo, m.upper[-1])))
    equation = rng.random() < 0.5
    rows = []
    if equation:
        r = [decimal(rng), decimal(rng)] + [decimal(rng) if rng.random() < 0.5 else 0
                                            for _ in range(total - 2)]
        d = [Fraction(r[1]), -Fraction(r[0])] + [Fraction(0)] * (total - 2)
        rows.append((r, True))
    else:
        d = [Fraction(rng.choice([-2, -1, 1, 2])), Fraction(rng.randint(-2, 2))] + \
            [Fraction(rng.randint(0, 2)) for _ in range(n - 2)] + [Fraction(0)] * extra
    for _ in range(rng.randint(1, 3)):
        rows.append((decimal_row(rng, total, 0.7), False))
    m.cost = [decimal(rng, 1) if rng.random() < 0.8 else 0 for _ in range(total)]
    gain = sum(Fraction(c) * v for c, v in zip(m.cost, d))
    if gain == 0:
        # Along d the cost of the first column with a share decides.
        j = next(j for j in range(total) if d[j] != 0)
        m.cost[j] = float(Fraction(m.cost[j]) + (1 if d[j] > 0 else -1))
        gain = sum(Fraction(c) * v for c, v in zip(m.cost, d))
    m.maximise = gain > 0
    for coef, eq in rows:
        at = sum(Fraction(c) * p for c, p in zip(coef, point))
        along = sum(Fraction(c) * v for c, v in zip(coef, d))
        # Two decimals: an equation holds at the point up to rounding, the
        # other rows with room.
        rhs = round(float(at), 2)
        if eq:
            m.rows.append((coef, rhs, rhs))
        elif along == 0 and rng.random() < 0.5:
            m.rows.append((coef, rhs - rng.randint(1, 3), rhs + rng.randint(1, 3)))
        elif along > 0 or (along == 0 and rng.random() < 0.5):
            m.rows.append((coef, rhs - rng.randint(1, 5), INF))
        else:
            m.rows.append((coef, -INF, rhs + rng.randint(1, 5)))
    m.point = point
    m.certificate = ("ray", d)
    return m


def exact_certificate_holds(m):
    """Whether m's certificate holds in exact fractions on its doubles."""
    kind, v = m.certificate
    n = len(m.lower)
    if kind == "ray":
        for j in range(n):
            if (v[j] > 0 and m.upper[j] < INF) or (v[j] < 0 and m.lower[j] > -INF):
                return False
        for coef, lo, hi in m.rows:
            along = sum(Fraction(c) * d for c, d in zip(coef, v))
            if (lo > -INF and along < 0) or (hi < INF and along > 0):
                return False
        gain = sum(Fraction(c) * d for c, d in zip(m.cost, v))
        return breaks(m, {f"x{j}": float(p) for j, p in enumerate(m.point)}) is None and \
            (gain > 0 if m.maximise else gain < 0)
    # A Farkas combination: the rows' side of y'Ax above what the columns reach.
    low = Fraction(0)
    for yi, (coef, lo, hi) in zip(v, m.rows):
        if yi == 0:
            continue
        side = lo if yi > 0 else hi
        if abs(side) == INF:
            return False
        low += yi * Fraction(side)
    high = Fraction(0)
    for j in range(n):
        g = sum(yi * Fraction(coef[j]) for yi, (coef, _, _) in zip(v, m.rows))
        side = m.upper[j] if g > 0 else m.lower[j]
        if g != 0 and abs(side) == INF:
            return False
        high += g * Fraction(side) if g != 0 else 0
    return high < low


def singular_qp_model(rng):
    """min k*(a*x + b*y - c)^2 + e*y over x free, y >= 0 (e > 0): optimum 0
    at y = 0, or min k*a^2*(y - x)^2 + p*x + q*y over x >= 0, y free
    (p + q > 0): optimum -q^2 / (4*k*a^2). The text and the optimum."""
    k, a = rng.randint(1, 9), rng.choice([1, 2, 3, 6, -3, -6])
    if rng.random() < 0.5:
        b, c, e = rng.randint(-6, 6) or 1, rng.randint(-5, 5), rng.randint(1, 5)
        return (f"var x; var y >= 0; minimize o: {k}*({a}*x + {b}*y - ({c}))^2 + {e}*y;",
                Fraction(0))
    q = rng.choice([-3, -2, -1, 1, 2, 3])
    p = abs(q) + rng.randint(1, 4)
    return (f"var x >= 0; var y; minimize o: {k}*({-a}*x + {a}*y)^2 + {p}*x + {q}*y;",
            -Fraction(q * q, 4 * k * a * a))


def sos_model(rng):
    """maximise z with y + z <= B (B from 1e12 to 1e19) and x, y in one set
    of type 1: bounded, its optimum B."""
    big = rng.randint(1, 99) * 10.0 ** rng.randint(11, 17)
    return (f"var x >= 0 <= 1; var y >= 0 <= 1; var z >= 0; subto big: y + z <= {num(big)};"
            f" sos s: type1: 1*x + 2*y; maximize obj: z;", big)


def flat_qp_ray_model(rng):
    """Three free columns (and a boxed one beside): squares of forms that
    vanish along d (small whole numbers), a row of decimals that vanish
    along d as written (an equation in half), and a cost that improves
    along d: unbounded. The text."""
    d = [rng.choice([1, 2, 3]) * rng.choice([-1, 1]) for _ in range(3)]
    squares = []
    for _ in range(rng.randint(1, 2)):
        # A form orthogonal to d: (d1, -d0, 0) or (0, d2, -d1) times k.
        k = rng.randint(1, 3)
        form = rng.choice([(d[1], -d[0], 0), (0, d[2], -d[1]), (d[2], 0, -d[0])])
        squares.append(f"{rng.randint(1, 5)}*(" + " + ".join(
            f"{k * a}*x{j}" for j, a in enumerate(form) if a) + ")^2")
    # A row of decimals vanishing along d: a0 d0 + a1 d1 + a2 d2 = 0, a2 from
    # the others in hundredths.
    a0, a1 = (Fraction(rng.randint(-300, 300), 100) for _ in range(2))
    a2 = -(a0 * d[0] + a1 * d[1]) / d[2]
    a2 = Fraction(round(a2 * 100), 100)
    a0 = (-(a1 * d[1] + a2 * d[2]) / d[0])
    if a0.denominator not in (1, 2, 4, 5, 10, 20, 25, 50, 100):
        a0, a1, a2 = Fraction(d[1]), Fraction(-d[0]), Fraction(0)
    row = " + ".join(f"{float(a)!r}*x{j}" for j, a in enumerate((a0, a1, a2)) if a) or "x3"
    c = [Fraction(rng.randint(-20, 20), 10) for _ in range(3)]
    gain = sum(ci * di for ci, di in zip(c, d))
    if gain == 0:
        c[0] += Fraction(1, 10) * (1 if d[0] > 0 else -1)
        gain = sum(ci * di for ci, di in zip(c, d))
    sense = "maximize" if gain > 0 else "minimize"
    sign = "-" if sense == "maximize" else "+"
    rel = "==" if rng.random() < 0.5 else rng.choice(["<=", ">="])
    cost = " + ".join(f"{float(ci)!r}*x{j}" for j, ci in enumerate(c) if ci)
    text = ("var x0; var x1; var x2; var x3 >= -1 <= 1;"
            f" subto r: {row} + 0.5*x3 {rel} 1.5;"
            f" {sense} o: {cost} {sign} ({' + '.join(squares)}) + x3;")
    return text.replace("+ -", "- ")


def near_certificate_model(rng):
    """Rows nearly a Farkas combination over free x (x + y >= 1, x + c*y <= 0
    for y >= 0) or nearly a ray (x - y <= 0, y - c*x <= 5 for x >= 0), with
    c = 1 - 10^-k (k from 6 to 15) written in decimals: feasible and
    bounded, never infeasible or unbounded. The text and what it must not
    be."""
    k = rng.randint(6, 15)
    c = "0." + "9" * k
    if rng.random() < 0.5:
        return (f"var x; var y >= 0; subto r1: x + y >= 1; subto r2: x + {c}*y <= 0;"
                " minimize o: y;", "infeasible")
    return (f"var x >= 0; var y; subto r1: x - y <= 0; subto r2: y - {c}*x <= 5;"
            " maximize o: x;", "unbounded")


def judge_certificate(args):
    """What is wrong with qiro's answers on a certificate model (its verdict
    on both routes), a singular QP (its optimum) or a set model (never
    unbounded); None when nothing is."""
    shape, item = args
    if shape in ("infeasible LPs", "unbounded LPs", "unbounded MILPs"):
        m = item
        assert exact_certificate_holds(m), m.text()
        want = "infeasible" if m.certificate[0] == "farkas" else "unbounded"
        for route in ("", "write mps;\n"):
            text = m.text(route)
            got = solve_text(text)
            if got["status"] != want:
                return f"status {got['status']}, {want} by its certificate\n{text}{got['out']}"
        return None
    if shape == "flat QPs":
        got = solve_text(item)
        if got["status"] != "unbounded":
            return f"status {got['status']}, unbounded along its ray\n{item}\n{got['out']}"
        return None
    text, optimum = item
    if shape == "near certificates":
        for route in ("", "\nwrite mps;\n"):
            got = solve_text(text + route)
            if got["status"] == optimum or got.get("code") in (200, 300):
                return f"a near certificate taken\n{text}{route}\n{got['out']}"
        return None
    if shape == "singular QPs":
        got = solve_text(text)
        if got["status"] != "optimal" or \
                abs(got["objective"] - float(optimum)) > 1e-6 * max(1.0, abs(float(optimum))):
            return f"{got['status']} {got.get('objective')}, optimum {float(optimum)}\n" \
                   f"{text}\n{got['out']}"
        return None
    got = solve_text(text + "\nwrite mps;\n")
    if got["status"] == "unbounded":
        return f"a bounded set model called unbounded\n{text}\n{got['out']}"
    if got.get("code") == 0 and got["objective"] != pytest.approx(optimum, rel=1e-6):
        return f"objective {got['objective']}, optimum {optimum}\n{text}\n{got['out']}"
    return None


CERT_SHAPES = {"infeasible LPs": farkas_model, "unbounded LPs": ray_model,
               "unbounded MILPs": lambda rng: ray_model(rng, integers=True),
               "singular QPs": singular_qp_model, "sets with big rows": sos_model,
               "flat QPs": flat_qp_ray_model, "near certificates": near_certificate_model}


@pytest.mark.parametrize("shape,first_seed", [("infeasible LPs", 23000000),
                                              ("unbounded LPs", 24000000),
                                              ("unbounded MILPs", 25000000),
                                              ("singular QPs", 26000000),
                                              ("sets with big rows", 27000000),
                                              ("flat QPs", 28000000),
                                              ("near certificates", 29000000)])
def test_random_models_with_exact_certificates_get_their_verdicts(shape, first_seed):
    items = [CERT_SHAPES[shape](random.Random(first_seed + k)) for k in range(CERT_PER_SHAPE)]
    with ThreadPoolExecutor(WORKERS) as pool:
        faults = [f for f in pool.map(judge_certificate, [(shape, i) for i in items]) if f]
    assert not faults, f"{len(faults)} of {len(items)} wrong; the first:\n" + faults[0]


# name: (model text, whether it fits MPS, status, objective). Decimal data
# whose engine certificates miss by rounding, singular convex quadratics an
# engine took for unbounded, and a set model Cbc took for unbounded.
CERTIFICATES_BEFORE = {
    "infeasible by two rows over a free column": (
        "var x0; var x1 >= -10; subto r2: 3.9*x0 + x1 <= -8; subto r3: 3.1*x0 - 0.6*x1 >= 10;"
        " minimize o: x0 + x1;", True, "infeasible", None),
    "infeasible by three rows over free columns": (
        "var x; var y; subto r1: 1.1*x + 2.3*y <= 1.7; subto r2: -0.4*x + 0.9*y <= 2.2;"
        " subto rx: 1*x + 7.3*y >= 11; minimize o: x;", True, "infeasible", None),
    "unbounded along a free column a row leaves open": (
        "var x >= 0; var y; subto r0: y - 4.4*x >= 1; minimize obj: -8.8*x - y;", True,
        "unbounded", None),
    "unbounded along an equation of two columns": (
        "var x0 >= 0; var x1; subto e: -2.5*x0 + 2.2*x1 == -4; minimize o: -1.5*x0 + 1.3*x1;",
        True, "unbounded", None),
    "unbounded along an equation of three columns": (
        "var x; var y; var z; subto r: 0.3*x - 0.7*y + 0.4*z == 1;"
        " minimize o: -0.1*x - 0.1*y - 0.1*z;", True, "unbounded", None),
    "a convex quadratic flat along a ray its row keeps": (
        "var x; var y; var z; subto r: 0.3*x - 0.7*y + 0.4*z == 1;"
        " minimize o: (x - y)^2 + (y - z)^2 - 0.1*(x + y + z);", False, "unbounded", None),
    "a singular quadratic with its optimum at a bound": (
        "var x; var y >= 0; minimize obj: 9*(x + y - 1)^2 + y;", False, "optimal", 0),
    "a singular quadratic of another scale": (
        "var x; var y >= 0; minimize obj: 5*(3*x + 3*y - 4)^2 + 2*y;", False, "optimal", 0),
    "a singular quadratic with a free column": (
        "var x >= 0; var y; minimize obj: 5*(-6*x + 6*y)^2 + 3*x + y;", False, "optimal",
        -1 / 720),
}


@pytest.mark.parametrize("name", sorted(CERTIFICATES_BEFORE))
@pytest.mark.parametrize("route", ["nl", "mps"])
def test_certificates_of_decimal_data_earlier_builds_gave_up(name, route):
    text, fits_mps, status, optimum = CERTIFICATES_BEFORE[name]
    if route == "mps" and not fits_mps:
        pytest.skip("a quadratic objective does not fit MPS")
    got = solve_text(text + ("\nwrite mps;\n" if route == "mps" else "\n"))
    assert got["status"] == status and got.get("code", 0) in (0, 200, 300), got["out"]
    if optimum is not None:
        assert got["objective"] == pytest.approx(optimum, rel=1e-6, abs=1e-9), got["out"]


@pytest.mark.parametrize("bound", ["1e15", "1e17", "9.9e19"])
def test_a_set_model_bounded_by_a_big_row_is_not_unbounded(bound):
    """Cbc's relaxation of it reads unbounded; no ray holds. The model
    without its sets, with the members that are 0 at Cbc's point held
    there, reaches the optimum of the model without its sets: the bound."""
    got = solve_text("var x >= 0 <= 1; var y >= 0 <= 1; var z >= 0;"
                     f" subto big: y + z <= {bound};"
                     " sos s: type1: 1*x + 2*y; maximize obj: z;\nwrite mps;\n")
    assert got["status"] != "unbounded" and got.get("code") != 300, got["out"]
    assert got.get("code") == 0, got["out"]
    assert got["objective"] == pytest.approx(float(bound), rel=1e-9), got["out"]
    v = got["values"]
    assert 0 <= v["x"] <= 1 and 0 <= v["y"] <= 1 and v["z"] >= 0, got["out"]
    assert v["y"] + v["z"] <= float(bound) * (1 + 1e-9) and v["x"] * v["y"] == 0, got["out"]


# ---- MILPs: open columns, small costs on wide integer columns, tiny terms ------------
#
# Integer models whose answer is known by construction: a whole point meets
# every row exactly, and either a column improves the objective without end
# (in no row, or entering each row on the side it leaves open) or the
# optimum is known in exact arithmetic. Each model goes through both routes.

MILP_SCAN_PER_SHAPE = 200


def whole_rows(rng, m, point, count, tiny_terms=False):
    """count rows over m's columns met by point: inequalities with a little
    room, and equations where the point meets them exactly; with
    tiny_terms, each has a term of 1e-12 to 1e-30 on one column."""
    n = len(m.lower)
    for _ in range(count):
        coef = [rng.choice([0, rng.randint(-9, 9), rng.randint(-20, 20) / 4]) for _ in range(n)]
        if not any(coef):
            coef[rng.randrange(n)] = rng.randint(1, 5)
        if tiny_terms:
            coef[rng.randrange(n)] = rng.choice([-1, 1]) * rng.randint(1, 9) * \
                10.0 ** -rng.randint(12, 30)
        exact = sum(Fraction(c) * p for c, p in zip(coef, point))
        at = float(exact)
        sense = rng.choice(["<=", ">=", "=="] if Fraction(at) == exact else ["<=", ">="])
        room = rng.choice([0, 0, rng.randint(1, 5)])
        if sense == "<=":
            m.rows.append((coef, -INF, float(math.ceil(exact)) + room))
        elif sense == ">=":
            m.rows.append((coef, float(math.floor(exact)) - room, INF))
        else:
            m.rows.append((coef, at, at))


def boxed_milp(rng, n):
    """A model of n columns, most of them integer, in small boxes, with a
    whole point inside; costs of every size."""
    m = Model(maximise=rng.random() < 0.5)
    point = [rng.randint(-5, 5) for _ in range(n)]
    m.lower = [p - rng.randint(0, 6) for p in point]
    m.upper = [p + rng.randint(0, 6) for p in point]
    m.integer = [rng.random() < 0.7 for _ in range(n)]
    m.integer[0] = True
    m.cost = [rng.choice([0, rng.randint(-9, 9), rng.randint(-9, 9) / 4,
                          rng.randint(1, 9) * 10.0 ** -rng.randint(9, 12)]) for _ in range(n)]
    return m, point


def open_column_milp(rng):
    """Bounded columns and rows met by a whole point, and a column y (integer
    or not) with no bound in the direction its cost (1e-12 to 10) improves,
    in no row or entering rows only on the side they leave open, tiny terms
    among them: unbounded."""
    m, point = boxed_milp(rng, rng.randint(1, 4))
    whole_rows(rng, m, point, rng.randint(1, 3), tiny_terms=rng.random() < 0.5)
    up = rng.random() < 0.5
    size = rng.choice([rng.randint(1, 10), rng.randint(1, 9) * 10.0 ** -rng.randint(6, 12)])
    # Rising improves a maximum with a positive cost and a minimum with a
    # negative one.
    cost = size if up == m.maximise else -size
    start = rng.randint(-3, 3)
    m.lower.append(start if up else -INF)
    m.upper.append(INF if up else start)
    m.integer.append(rng.random() < 0.4)
    m.cost.append(cost)
    point.append(start)
    direction = 1 if up else -1
    rows = []
    for coef, lo, hi in m.rows:
        if rng.random() < 0.5:
            # The column enters the row on its open side (a one-sided row).
            a = rng.choice([1, 2.5, 1e-9, 1e3]) * direction * (1 if hi == INF else -1)
            if lo == hi:
                a = 0
            at = sum(Fraction(c) * p for c, p in zip(coef, point)) + Fraction(a) * start
            coef = coef + [a]
            lo = lo if lo == -INF else min(lo, float(math.floor(at)))
            hi = hi if hi == INF else max(hi, float(math.ceil(at)))
            rows.append((coef, lo, hi))
        else:
            rows.append((coef + [0], lo, hi))
    m.rows = rows
    m.point = point
    return m


def wide_integer_milp(rng):
    """maximise (or minimise the negation of) y + c*n + e*z: n integer in
    [0, R] (R from 1e5 to 1e9) with a cost c of 1e-12 to 1e-6, y in [0, U],
    z integer in [0, 5], over one row a*y + b*n + d*z <= r with b from 1e-12
    to 1e-6. The optimum is found exactly over z and the ends and
    breakpoints in n."""
    R = rng.randint(1, 10) * 10 ** rng.randint(5, 8)
    c = rng.randint(1, 9) * 10.0 ** -rng.randint(6, 12)
    b = rng.randint(1, 9) * 10.0 ** -rng.randint(6, 12)
    a, U, d, e = rng.randint(1, 5), rng.randint(2, 10), rng.randint(0, 3), rng.choice([0, 1, -1])
    r = rng.randint(a * U // 2, a * U + 5)
    flip = rng.random() < 0.5
    m = Model(maximise=not flip)
    sign = -1 if flip else 1
    m.lower, m.upper = [0, 0, 0], [float(R), float(U), 5]
    m.integer = [True, False, True]
    m.cost = [sign * c, sign * 1, sign * e]
    m.rows = [([b, a, d], -INF, r)]
    F = Fraction
    best = None
    for z in range(6):
        left = F(r) - F(d) * z
        # f(n) = min(U, (left - b*n) / a) + c*n is concave where y >= 0: its
        # best is at an end or next to where y meets U.
        candidates = {0, R, min(R, max(0, math.floor(left / F(b))))}
        turn = (left - F(a) * U) / F(b)
        for k in (math.floor(turn), math.ceil(turn)):
            candidates.add(min(R, max(0, k)))
        for n in candidates:
            room = left - F(b) * n
            if room < 0:
                continue
            y = min(F(U), room / F(a))
            value = y + F(c) * n + F(e) * z
            if best is None or value > best:
                best = value
    m.optimum = sign * best
    return m


def tiny_term_milp(rng):
    """Bounded integer and continuous columns, rows met exactly by a whole
    point with terms of 1e-12 to 1e-30 in inequalities and equations; half
    also have a column that improves without end (unbounded); the others
    are solved against HiGHS on the model without the tiny terms, which
    cannot move a row by 1e-9 within the columns' boxes."""
    m, point = boxed_milp(rng, rng.randint(2, 5))
    whole_rows(rng, m, point, rng.randint(1, 4), tiny_terms=True)
    m.open = rng.random() < 0.5
    if m.open:
        up = rng.random() < 0.5
        m.lower.append(0 if up else -INF)
        m.upper.append(INF if up else 0)
        m.integer.append(rng.random() < 0.5)
        m.cost.append((1 if up == m.maximise else -1) * rng.choice([2, 1e-3, 1e-9]))
        m.rows = [(coef + [0], lo, hi) for coef, lo, hi in m.rows]
    m.point = point
    return m


def without_tiny_terms(m):
    """m without the terms a billion times below their row's largest (they
    cannot move it by 1e-7 of that within the columns' boxes), each row
    multiplied by the power of two that brings its largest term to 1 or
    more: a row of tiny terms alone keeps its weight."""
    s = Model(m.maximise)
    s.lower, s.upper, s.integer, s.cost = m.lower, m.upper, m.integer, m.cost
    for coef, lo, hi in m.rows:
        big = max(abs(c) for c in coef)
        k = max(0, -math.frexp(big)[1] + 1)
        s.rows.append(([math.ldexp(c, k) if abs(c) >= 1e-9 * big else 0 for c in coef],
                       math.ldexp(lo, k), math.ldexp(hi, k)))
    return s


def judge_milp_scan(args):
    """What is wrong with qiro's answer on a model of the shapes above on
    one route; None when nothing is. No signal ever; never infeasible;
    unbounded exactly where a column improves without end; an optimum
    given as proven (0) is the known one; a point given meets the model."""
    shape, m, text = args
    got = solve_text(text)
    out = got["out"]
    if "signal" in out:
        return f"a signal\n{text}{out}"
    status, code = got["status"], got.get("code")
    unbounded = shape == "open columns" or (shape == "tiny terms" and m.open)
    if unbounded:
        return None if (status, code) == ("unbounded", 300) else \
            f"{status} ({code}), unbounded by construction\n{text}{out}"
    if status in ("infeasible", "unbounded"):
        return f"called {status}, the optimum is finite\n{text}{out}"
    if code is None or code >= 200:
        return None if code in (500, 510) else f"{status} ({code})\n{text}{out}"
    broken = breaks(m, got["values"])
    if broken:
        return f"{broken}\n{text}{out}"
    if code != 0:
        return None
    if shape == "wide integers":
        optimum = m.optimum
    else:
        want, optimum = reference(without_tiny_terms(m))
        if want != "optimal":
            return f"HiGHS {want} without the tiny terms\n{text}"
    at = objective_at(m, got["values"])
    # Rows are met to 1e-6 of their size: so is the optimum. For the tiny
    # terms the reference is HiGHS's, whose tolerances are absolute: the
    # objective's size by the data.
    scale = 1.0 if shape == "wide integers" else \
        sum(abs(c) * max(abs(lo), abs(hi)) for c, lo, hi in zip(m.cost, m.lower, m.upper))
    if abs(at - float(optimum)) > 1e-6 * max(scale, abs(float(optimum))):
        return f"objective {at}, the optimum {float(optimum)}\n{text}{out}"
    return None


@pytest.mark.parametrize("shape,make,first_seed", [
    ("open columns", open_column_milp, 19000000),
    ("wide integers", wide_integer_milp, 19100000),
    ("tiny terms", tiny_term_milp, 19200000)], ids=["open columns", "wide integers", "tiny terms"])
def test_integer_models_with_open_columns_small_costs_and_tiny_terms(shape, make, first_seed):
    """Each model through `.nl` and through `write mps;`."""
    jobs = [(shape, m, m.text(extra))
            for m in (make(random.Random(first_seed + k)) for k in range(MILP_SCAN_PER_SHAPE))
            for extra in ("", "write mps;\n")]
    with ThreadPoolExecutor(WORKERS) as pool:
        faults = [f for f in pool.map(judge_milp_scan, jobs) if f]
    assert not faults, f"{len(faults)} of {len(jobs)} wrong; the first:\n" + faults[0]
