"""Optimality judged at the objective's own scale: models whose objective
is far smaller (or larger) than 1, whose small costs sit on columns with
ranges of 1e6 to 1e9, and small terms on integer columns. Each fixed model
has its answer through `qiro -m` and, where it fits MPS, through
`write mps; solve;`; the seeded random ones are judged by HiGHS at scale 1
(the objective scaled back) or by exact fractions over every vertex: no
objective called optimal that is not the optimum, at any scale. Models of
every class (LP, MILP, SOS, convex QP, QCP, convex NLP; random and
classic) with the objective and every row times 10^k for k from -12 to 8
get the answer they get as written."""

import itertools
import random
import re
from concurrent.futures import ThreadPoolExecutor
from fractions import Fraction

import pytest

from test_random_models import INF, WORKERS, Model, breaks, linear, nonlinear_model, num, \
    objective_at, random_model, reference, solve_text

FIVE_ROWS = ("subto a: x + y <= 5; subto b: 2*x - y <= 3; subto c: 3*x + 9*y >= -10;"
             "subto d: 10*x - y >= -20; subto e: -x + 2*y <= 8;")
WIDE_LP = ("var x2 >= -1e6 <= 1e6; var x1 >= 0 <= 1e9;"
           "subto r0: 160000*x1 + 840000*x2 <= -1571300;"
           "subto r1: -770000*x1 + 410000*x2 <= -2158100;")
KNAPSACK = ("var v1 binary; var v2 binary; var v3 binary; var v4 binary; var v5 binary;"
            "subto w: {0}*(2*v1 + 8*v2 + 4*v3 + 2*v4 + 5*v5) <= {0}*10;"
            "maximize o: 5*v1 + 3*v2 + 2*v3 + 7*v4 + 4*v5;")
TINY_TERM_MIP = ("var x1 integer >= -5 <= 17; var x2 integer >= -5 <= 0; var x3 integer >= -5;"
                 "var x4 integer >= -5 <= 6;"
                 "subto r1: 0.5*x3 - 3*x4 + 4*x2 + {}*x1 == -4;"
                 "minimize obj: 3*x1 + 5*x2 + 5*x3 - 4*x4;")

# name: (model text, whether it fits MPS, the objective, the values due
# (None: any point with that objective)). Each is solved to its optimum
# with 0: a regularised quadratic optimum is polished, a gain of 1e-8 is
# no noise on an objective of 1e-7, and a cost of 7.6e-9 still moves its
# column a million units.
OPTIMA = {
    "a square of 2e-7": ("var x; minimize obj: 2e-7 * (x - 1)^2;", False, 0, {"x": 1}),
    "a parabola of 2e-7": ("var x; minimize obj: 2e-7*x^2 - 4e-7*x;", False, -2e-7, {"x": 1}),
    "a convex model times 1e-6": (
        "var x; var y; minimize obj: 1e-6*((x-1)^2 + (y-2)^2);" + FIVE_ROWS, False, 0,
        {"x": 1, "y": 2}),
    "a cost of 7.6e-9 on a range of 2e6": (
        WIDE_LP + "maximize obj: -0.0043*x1 + 7.6e-9*x2;", True, -4.000380488e-08,
        {"x1": 0, "x2": -2158100 / 410000}),
    "the same with a curvature of 1e-12": (
        WIDE_LP + "maximize obj: -0.0043*x1 + 7.6e-9*x2 - 1e-12*x1^2;", False,
        -4.000380488e-08, {"x1": 0, "x2": -2158100 / 410000}),
    # A row of small coefficients is held at its own size, not to 1e-6
    # absolute: the knapsack's weight of 11 broke it (13, and 21 at 1e-10),
    # and (0, 0) the row of the least square (0 for 0.5).
    "a knapsack row times 1e-7": (KNAPSACK.format("1e-7"), True, 16, {}),
    "a knapsack row times 1e-10": (KNAPSACK.format("1e-10"), True, 16, {}),
    "a least square over a row times 1e-10": (
        "var x; var y; subto c: 1e-10*x + 1e-10*y >= 1e-10; minimize o: x*x + y*y;", False, 0.5,
        {"x": 0.5, "y": 0.5}),
    # Ipopt gets the objective and the rows at the size of their data: it
    # stopped 8e-6 short of 1.414e-6, and broke the row times 1e-10 by 2.6e-4.
    "a convex objective times 1e-6 for Ipopt": (
        "var x; subto c: x*x <= 2; maximize o: 1e-6*x;", False, 2 ** 0.5 * 1e-6,
        {"x": 2 ** 0.5}),
    "a convex objective times 1e-8 for Ipopt": (
        "var x; subto c: x*x <= 2; maximize o: 1e-8*x;", False, 2 ** 0.5 * 1e-8,
        {"x": 2 ** 0.5}),
    "a convex row times 1e-10 for Ipopt": (
        "var x; subto c: 1e-10*x*x <= 2e-10; maximize o: x;", False, 2 ** 0.5, {"x": 2 ** 0.5}),
    # Costs of 4.1e-9 and 7.3e-12 beside a square's 4e-3 move their columns
    # along the square's flat direction to their bounds (7.457e-10 before).
    "small costs beside a square": (
        "var x0 >= -9 <= 5; var x1 >= -10 <= 10; var x2 >= 0 <= 4;"
        "subto r1: x0 + x1 >= -20; subto r2: x0 - x2 <= 3;"
        "maximize o: -(0.001*(2*x0 - 3*x1 + 1)^2 + 4.1e-09*x0 + 7.3e-12*x1 + 0.0036*x2);",
        False, 3.694136658e-08, {"x0": -9, "x1": -17 / 3, "x2": 0}),
}


def case(name, route):
    text, fits, objective, values = OPTIMA[name]
    if route == "mps" and not fits:
        pytest.skip("a quadratic or nonlinear model does not go to MPS")
    got = solve_text(text + ("\nwrite mps;\n" if route == "mps" else "\n"))
    return got, objective, values


@pytest.mark.parametrize("name", sorted(OPTIMA))
@pytest.mark.parametrize("route", ["nl", "mps"])
def test_small_objectives_are_solved_to_their_optimum(name, route):
    got, objective, values = case(name, route)
    assert got.get("code") == 0 and got["exit"] == 0, got["out"]
    assert got["objective"] == pytest.approx(objective, rel=1e-8, abs=1e-20), got["out"]
    for column, value in values.items():
        assert got["values"][column] == pytest.approx(value, rel=1e-8, abs=1e-9), got["out"]


@pytest.mark.parametrize("coefficient", ["1e-12", "1e-13", "1e-20", "1e-29", "1e-30"])
@pytest.mark.parametrize("route", ["nl", "mps"])
def test_a_term_an_integer_column_cannot_move_its_row_by_is_left_out_with_a_warning(
        coefficient, route):
    """The row is met within its tolerance whatever x1 is: x1 = -5 and
    (-2, -4, -2) give -37; HiGHS given the row lifted by a power of two
    missed that point."""
    got = solve_text(TINY_TERM_MIP.format(coefficient) +
                     ("\nwrite mps;\n" if route == "mps" else "\n"))
    assert got.get("code") == 0 and got["objective"] == -37, got["out"]
    assert f"the term {coefficient}*x1 moves the row by at most" in got["out"], got["out"]


# ---- Random models at every scale ------------------------------------------------

PER_SHAPE = 80
# Of the PER_SHAPE models of a test, the most that may end without a
# verdict (a failure, a limit or an answer not proven); the build gives 1
# (a ray it cannot prove), 0 and 2 (reduced costs of 7e-8 it cannot tell
# from noise) over these seeds.
MOST_UNPROVEN = 3
SCALES = [1e-9, 1e-8, 1e-7, 1e-6, 1e-4, 1e-2, 1, 1e2, 1e3]


def scaled_model(seed, kind):
    """A random LP or convex QP of test_random_models with its objective
    times a power of ten from 1e-9 to 1e3; the model and the scale."""
    m = random_model(seed, kind)
    scale = random.Random(seed).choice(SCALES)
    m.cost = [c * scale for c in m.cost]
    m.quad = {k: c * scale for k, c in m.quad.items()}
    return m, scale


def fault_of(got, m, want, optimum, who):
    """What is wrong with a run called optimal or given a verdict (a
    failure or an unproven answer is no fault here); None when nothing."""
    text = m.text()
    if got.get("code") is None or got["code"] >= 400 or 100 <= got["code"] < 200:
        return None
    if got["status"] != want:
        return f"status {got['status']}, {who} {want} {optimum}\n{text}{got['out']}"
    if want != "optimal":
        return None
    broken = breaks(m, got["values"])
    if broken:
        return f"{broken}\n{text}{got['out']}"
    at = objective_at(m, got["values"])
    # The objective to 1e-6 of its own size or of its data's.
    size = max(abs(optimum), max(map(abs, m.cost + list(m.quad.values())), default=0) * 1e-3)
    if abs(at - optimum) > 1e-6 * size:
        return f"objective {at}, {who} {optimum}\n{text}{got['out']}"
    return None


def judge_scaled(args):
    seed, kind = args
    m, scale = scaled_model(seed, kind)
    unscaled = random_model(seed, kind)
    want, optimum = reference(unscaled)[:2]
    got = solve_text(m.text())
    return got, fault_of(got, m, want, None if optimum is None else optimum * scale,
                         f"HiGHS (scale 1, times {scale:g})")


def wide_range_model(seed):
    """Two columns with ranges of 1e6 to 1e9, a usual cost and one of 1e-9
    to 1e-7 (whose column still moves the objective by its range), two rows
    with coefficients of 1e4 to 1e6 and right-hand sides of 1e5 to 1e7."""
    rng = random.Random(seed)
    m = Model(maximise=rng.random() < 0.5)
    for _ in range(2):
        reach = rng.choice([1e6, 1e7, 1e8, 1e9])
        lo = rng.choice([0, -reach])
        m.lower.append(lo)
        m.upper.append(reach)
        m.integer.append(False)
    m.cost = [rng.choice([-1, 1]) * rng.randint(1, 99) * 10.0 ** rng.randint(-5, -2),
              rng.choice([-1, 1]) * rng.randint(1, 99) * 10.0 ** rng.randint(-10, -8)]
    rng.shuffle(m.cost)
    for _ in range(2):
        coef = [rng.choice([-1, 1]) * rng.randint(1, 99) * 10 ** rng.randint(4, 5)
                for _ in range(2)]
        rhs = rng.choice([-1, 1]) * rng.randint(1, 99999) * 10 ** rng.randint(1, 2)
        m.rows.append((coef, -INF, rhs) if rng.random() < 0.5 else (coef, rhs, INF))
    return m


def exact_optimum(m):
    """The optimum of a two-column LP with every column bounded, in exact
    fractions over the vertices (two of its bounds and rows held at once):
    ("optimal", value) or ("infeasible", None)."""
    F = Fraction
    lines = [((F(1), F(0)), F(b)) for b in (m.lower[0], m.upper[0])] + \
        [((F(0), F(1)), F(b)) for b in (m.lower[1], m.upper[1])]
    for coef, lo, hi in m.rows:
        for b in (lo, hi):
            if abs(b) < INF:
                lines.append(((F(coef[0]), F(coef[1])), F(b)))

    def meets(x):
        if not all(F(m.lower[j]) <= x[j] <= F(m.upper[j]) for j in range(2)):
            return False
        for coef, lo, hi in m.rows:
            a = F(coef[0]) * x[0] + F(coef[1]) * x[1]
            if (lo > -INF and a < F(lo)) or (hi < INF and a > F(hi)):
                return False
        return True

    best = None
    for ((a, b), r), ((c, d), s) in itertools.combinations(lines, 2):
        det = a * d - b * c
        if det == 0:
            continue
        x = ((r * d - b * s) / det, (a * s - r * c) / det)
        if meets(x):
            value = F(m.cost[0]) * x[0] + F(m.cost[1]) * x[1]
            if best is None or (value > best if m.maximise else value < best):
                best = value
    return ("infeasible", None) if best is None else ("optimal", float(best))


def judge_wide(seed):
    m = wide_range_model(seed)
    want, optimum = exact_optimum(m)
    got = solve_text(m.text())
    return got, fault_of(got, m, want, optimum, "exact fractions")


def check_judged(results):
    """No run called optimal or given a verdict wrongly, and no more than
    MOST_UNPROVEN runs without a verdict (a row no whole value meets,
    found before the solve, is one)."""
    faults = [f for _, f in results if f]
    assert not faults, f"{len(faults)} of {len(results)} wrong; the first:\n" + faults[0]
    unproven = [got["out"] for got, _ in results
                if not (got.get("code") is None and got["status"] == "infeasible"
                        or got.get("code") is not None
                        and (got["code"] < 100 or 200 <= got["code"] < 400))]
    assert len(unproven) <= MOST_UNPROVEN, \
        f"{len(unproven)} of {len(results)} without a verdict; the first:\n" + unproven[0]


@pytest.mark.parametrize("kind,first_seed", [("lp", 9100000), ("qp", 9200000)])
def test_random_models_at_every_objective_scale_are_never_called_optimal_short_of_it(
        kind, first_seed):
    with ThreadPoolExecutor(WORKERS) as pool:
        results = list(pool.map(judge_scaled, [(first_seed + k, kind) for k in range(PER_SHAPE)]))
    check_judged(results)


def test_random_small_costs_on_wide_ranges_are_never_called_optimal_short_of_it():
    with ThreadPoolExecutor(WORKERS) as pool:
        results = list(pool.map(judge_wide, range(9300000, 9300000 + PER_SHAPE)))
    check_judged(results)


def test_an_optimum_at_a_far_bound_reached_along_a_row_is_no_runaway():
    """x has no bound of its own; the row holds it at 2*y <= 4e12, where
    -x + 1/x is least: a point, not a column that ran away."""
    got = solve_text("var x >= 1; var y >= 0 <= 2e12; subto r: x - 2*y <= 0;"
                     "minimize o: -x + 1/x;\n")
    assert got.get("code") is not None and got["code"] < 200, got["out"]
    assert got["values"]["x"] == pytest.approx(4e12, rel=1e-9), got["out"]


# ---- Every class of model at every scale ---------------------------------------
# The objective and every row of a model multiplied by 10^k change nothing a
# user cares about: each model is solved as written and with both times
# 10^k, and no scale may give another verdict, nor an objective or point
# given as proven that is not the model's (a solution not proven optimal,
# 100-199, is an honest answer and is counted, not judged).

METAMORPHIC_POWERS = [-12, -10, -7, -4, 3, 8]
RELATION = re.compile(r"(<=|>=|==)")


def times_ten_to(text, k):
    """The model text with the objective and every row (each side of its
    relations) multiplied by 10^k, as a user would write them."""
    factor = f"1e{k}"
    out = []
    for line in text.splitlines():
        head = re.match(r"^(subto \w+: |(?:minimize|maximize) \w+: )(.*);$", line)
        if not head:
            out.append(line)
            continue
        parts = RELATION.split(head[2]) if head[1].startswith("subto") else [head[2]]
        scaled = [p if RELATION.fullmatch(p) else f" {factor}*({p.strip()}) " for p in parts]
        out.append(head[1] + "".join(scaled).strip() + ";")
    return "\n".join(out) + "\n"


def sos_class_model(seed):
    """A random LP of at least three columns whose first three are boxed
    within [0, u] and form a set of type 1 or 2, through MPS (the model
    without the set, for HiGHS to tell whether it has an optimum)."""
    rng = random.Random(seed)
    m = random_model(seed, "lp")
    while len(m.lower) < 3:
        m.lower.append(0)
        m.upper.append(rng.randint(1, 9))
        m.integer.append(False)
        m.cost.append(rng.randint(-9, 9))
        for coef, _, _ in m.rows:
            coef.append(rng.choice([0, rng.randint(-9, 9)]))
    for j in range(3):
        m.lower[j], m.upper[j] = 0, rng.randint(1, 9)
    kind = rng.choice(["type1", "type2"])
    return m.text(f"sos s: {kind}: 1*x0 + 2*x1 + 3*x2;\nwrite mps;\n"), m


def qcp_class_model(seed):
    """Boxed columns, a linear objective, a convex quadratic row (a weighted
    sum of squares of distances under a radius the middle of the boxes
    meets) and a linear row or two."""
    rng = random.Random(seed)
    n = rng.randint(2, 4)
    lines, centre = [], []
    for j in range(n):
        lo = rng.randint(-5, 2)
        hi = lo + rng.randint(2, 8)
        lines.append(f"var x{j} >= {lo} <= {hi};")
        centre.append((lo + hi) / 2)
    squares = " + ".join(f"{rng.randint(1, 4)}*(x{j} - {num(centre[j])})^2" for j in range(n))
    lines.append(f"subto q: {squares} <= {rng.randint(1, 6)};")
    for i in range(rng.randint(1, 2)):
        coef = [rng.randint(-5, 5) for _ in range(n)]
        if not any(coef):
            coef[0] = 1
        lines.append(f"subto r{i}: {linear(coef)} <= {num(sum(c * x for c, x in zip(coef, centre)) + rng.randint(0, 4))};")
    cost = [rng.randint(-9, 9) or 1 for _ in range(n)]
    lines.append(f"{rng.choice(['minimize', 'maximize'])} o: {linear(cost)};")
    return "\n".join(lines) + "\n"


# Classic small models: a knapsack, a diet, a transport problem, a
# portfolio, a circle, an entropy and the cases of small rows and objectives.
CLASSIC = {
    "knapsack": "var v1 binary; var v2 binary; var v3 binary; var v4 binary; var v5 binary;\n"
                "subto w: 2*v1 + 8*v2 + 4*v3 + 2*v4 + 5*v5 <= 10;\n"
                "maximize o: 5*v1 + 3*v2 + 2*v3 + 7*v4 + 4*v5;\n",
    "diet": "var a >= 0; var b >= 0; var c >= 0;\n"
            "subto protein: 10*a + 3*b + 7*c >= 30;\nsubto fat: 2*a + 5*b + 1*c >= 12;\n"
            "subto carbs: 4*a + 6*b + 8*c <= 60;\nminimize o: 2.5*a + 1.5*b + 3*c;\n",
    "transport": "var f11 >= 0; var f12 >= 0; var f21 >= 0; var f22 >= 0;\n"
                 "subto s1: f11 + f12 <= 35;\nsubto s2: f21 + f22 <= 50;\n"
                 "subto d1: f11 + f21 >= 45;\nsubto d2: f12 + f22 >= 20;\n"
                 "minimize o: 8*f11 + 6*f12 + 9*f21 + 12*f22;\n",
    "integer transport": "var f11 integer >= 0; var f12 integer >= 0; var f21 integer >= 0;\n"
                         "var f22 integer >= 0;\nsubto s1: 3*f11 + 3*f12 <= 35;\n"
                         "subto s2: f21 + f22 <= 50;\nsubto d1: 2*f11 + f21 >= 45;\n"
                         "subto d2: f12 + 2*f22 >= 21;\nminimize o: 8*f11 + 6*f12 + 9*f21 + 12*f22;\n",
    "portfolio": "var a >= 0 <= 1; var b >= 0 <= 1; var c >= 0 <= 1;\n"
                 "subto budget: a + b + c == 1;\nsubto ret: 0.08*a + 0.12*b + 0.15*c >= 0.11;\n"
                 "minimize o: 0.04*a*a + 0.09*b*b + 0.16*c*c + 0.02*a*b;\n",
    "circle": "var x; var y;\nsubto disc: x*x + y*y <= 2;\nmaximize o: x + 2*y;\n",
    "entropy": "var x >= 0.001 <= 5; var y >= 0.001 <= 5;\nsubto total: x + y == 3;\n"
               "minimize o: x*log(x) + 2*y*log(y);\n",
    "small row QP": "var x; var y;\nsubto c: x + y >= 1;\nminimize o: x*x + y*y;\n",
    "infeasible LP": "var x >= 0; var y >= 0;\nsubto a: x + y <= 1;\nsubto b: 2*x + 3*y >= 4;\n"
                     "minimize o: x - y;\n",
    "unbounded LP": "var x >= 0; var y;\nsubto a: x - y <= 1;\nmaximize o: x + y;\n",
    "sets": "var x >= 0 <= 4; var y >= 0 <= 3; var z >= 0 <= 5;\nsubto a: x + y + z <= 6;\n"
            "sos s: type1: 1*x + 2*y + 3*z;\nmaximize o: 2*x + 3*y + z;\nwrite mps;\n",
}

METAMORPHIC_CLASSES = {"LP": 70, "MILP": 60, "SOS": 30, "QP": 60, "QCP": 40, "NLP": 40}


# Of each random class, the share of models with an optimum (the rest
# infeasible or unbounded, as HiGHS finds the model as written).
OPTIMAL_SHARE = 0.6


def metamorphic_models():
    """(class, model text, the model of test_random_models where HiGHS can
    judge it at scale 1, else None). The random LPs, MILPs and QPs are
    taken with OPTIMAL_SHARE of them optimal, every other one through MPS
    (`write mps;`) for the LPs and MILPs."""
    out = []
    for cls, count in METAMORPHIC_CLASSES.items():
        seed = 9400000 + 100000 * list(METAMORPHIC_CLASSES).index(cls)
        taken = {"optimal": 0, "other": 0}
        while sum(taken.values()) < count:
            seed += 1
            if cls in ("LP", "MILP", "QP", "SOS"):
                text, m = sos_class_model(seed) if cls == "SOS" else \
                    (None, random_model(seed, cls.lower()))
                want = reference(m)[0]
                kind = "optimal" if want == "optimal" else "other"
                if want not in ("optimal", "infeasible", "unbounded") or \
                        taken[kind] >= (OPTIMAL_SHARE if kind == "optimal" else 1 - OPTIMAL_SHARE) * count:
                    continue
                taken[kind] += 1
                if cls == "SOS":
                    out.append((cls, text, None))
                else:
                    mps = cls != "QP" and seed % 2 == 0
                    out.append((cls, m.text("write mps;\n" if mps else ""), m))
                continue
            taken["optimal"] += 1
            if cls == "QCP":
                out.append((cls, qcp_class_model(seed), None))
            else:
                m = nonlinear_model(seed, "smooth")
                out.append((cls, m.text(), m))
    for name, text in CLASSIC.items():
        out.append(("classic", text, None))
    return out


def proven(got):
    return got.get("code") in (0, 200, 300) or (got.get("code") is None
                                                and got["status"] == "infeasible")


def judge_metamorphic(item):
    """Solves the model as written and at every scale: the faults (a
    changed verdict, or an answer given as proven that is not the model's)
    and the scales (k) answered 100-199."""
    cls, text, m = item
    base = solve_text(text)
    want = objective = None
    faults, uncertain = [], []
    if m is not None and not hasattr(m, "terms"):
        want, objective = reference(m)[:2]
        if proven(base) and base["status"] != want:
            faults.append(f"{cls} as written: {base['status']}, HiGHS {want}\n{text}{base['out']}")
    elif proven(base):
        want, objective = base["status"], base.get("objective")
    if m is not None and hasattr(m, "terms") and objective is None:
        return cls, faults, uncertain  # the model's own answer is not proven: nothing to hold to
    data = max((abs(float(v)) for v in re.findall(r"(?<![\w.])\d+\.?\d*(?:e-?\d+)?", text)),
               default=1.0)
    for k in METAMORPHIC_POWERS:
        scaled = times_ten_to(text, k)
        got = solve_text(scaled)
        where = f"{cls} times 1e{k}"
        code = got.get("code")
        if code is not None and 100 <= code < 200:
            uncertain.append(k)
            continue
        if not proven(got):
            if proven(base):
                faults.append(f"{where}: {got['status']} ({code}) where the model as written is "
                              f"{base['status']}\n{scaled}{got['out']}")
            continue
        if want is None:
            continue
        if got["status"] != want:
            faults.append(f"{where}: {got['status']}, as written {want}\n{scaled}{got['out']}")
            continue
        if want != "optimal" or objective is None:
            continue
        at = got["objective"] / 10.0 ** k
        if abs(at - objective) > 1e-6 * max(abs(objective), 1e-3 * data):
            faults.append(f"{where}: objective {at} (scaled back), as written {objective}\n"
                          f"{scaled}{got['out']}")
        elif m is not None and breaks(m, got["values"]):
            faults.append(f"{where}: {breaks(m, got['values'])}\n{scaled}{got['out']}")
    return cls, faults, uncertain


def test_every_class_of_model_gets_the_same_answer_at_every_scale():
    """LP, MILP, SOS, convex QP, QCP and convex NLP models (random and
    classic) with the objective and every row times 10^k, k in -12, -10,
    -7, -4, 3, 8: the same verdict as written, and where it is an optimum
    the same objective, scaled, at a point that meets the model. The
    answers left uncertain are counted by class and power (printed)."""
    models = metamorphic_models()
    assert len(models) >= 300
    with ThreadPoolExecutor(WORKERS) as pool:
        judged = list(pool.map(judge_metamorphic, models))
    counts = {}
    for cls, _, uncertain in judged:
        for k in uncertain:
            counts[(cls, k)] = counts.get((cls, k), 0) + 1
    print("\nanswers left uncertain, by class and power:",
          ", ".join(f"{cls} 1e{k}: {n}" for (cls, k), n in sorted(counts.items())) or "none")
    faults = [f for _, fs, _ in judged for f in fs]
    assert not faults, f"{len(faults)} wrong or changed; the first:\n" + faults[0]
