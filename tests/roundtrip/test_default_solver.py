"""The default solver programs of the build (<build>/bin/pelmoraampl for .nl
files, <build>/bin/pelmora for MPS files) on models the system writes from
model text. HiGHS and SCIP judge the answers on the same MPS file; the
AMPL solver library reads the .sol files back (nlsolve --read-sol)."""

import json
import math
import os
import re
import subprocess
import time

import highspy
import pyscipopt
import pytest

import nltools

BIN = nltools.build_dir() / "bin"


def wsrun(model, fmt, out, *solve):
    """Writes model in fmt into out (and solves it with the solver in BIN
    when solve is ("pelmora",)); the JSON summary of tests/wsrun."""
    args = [nltools.build_dir() / "tests" / "wsrun", model, fmt, out]
    if solve:
        args += [solve[0], f"{BIN}/"]
    proc = subprocess.run([str(a) for a in args], capture_output=True, text=True,
                          timeout=nltools.TIMEOUT)
    assert proc.returncode == 0, proc.stderr
    return json.loads(proc.stdout)


def written(tmp_path, text, fmt):
    """The model text written in fmt ("nl" or "mps"); its path."""
    model = tmp_path / "m.qmd"
    model.write_text(text)
    out = tmp_path / fmt
    out.mkdir(exist_ok=True)
    return tmp_path / wsrun(model, fmt, out)["model_file"]


def run(program, *args):
    return subprocess.run([str(BIN / program), *map(str, args)], capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)


def highs(mps):
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    assert h.readModel(str(mps)) == highspy.HighsStatus.kOk
    h.run()
    assert h.getModelStatus() == highspy.HighsModelStatus.kOptimal
    lp = h.getLp()
    s = h.getSolution()
    return (h.getInfo().objective_function_value, dict(zip(lp.col_names_, s.col_value)),
            lp.row_names_, list(s.row_dual))


def solve_result(sol):
    """The solve result of an AMPL .sol file: the code on its "objno" line."""
    objno = [line.split() for line in sol.read_text().splitlines() if line.startswith("objno")]
    assert len(objno) == 1, sol.read_text()
    return int(objno[0][2])


def text_solution(sol):
    """The text solution of pelmora: the header lines by key, and the value
    lines of the VARIABLES and CONSTRAINTS sections."""
    lines = sol.read_text().splitlines()
    head = dict(line.split(" : ", 1) for line in lines[1:4])
    sections = {}
    for name in ("VARIABLES", "CONSTRAINTS"):
        i = lines.index(name) + 1
        j = lines.index("", i)
        sections[name] = {k: float(v) for k, v in (line.split() for line in lines[i:j])}
    return {k.strip(): v for k, v in head.items()}, sections


# A model with a unique optimum at a vertex whose values are not round, with
# rows of every sense; the rows are declared in the order the files hold them.
LP = ("var x >= 0;\nvar y >= 0 <= 7;\nvar z >= 1;\n"
      "subto c1: 3*x + 2*y + z <= 17.3;\n"
      "subto c2: x - y + 4*z >= 5.1;\n"
      "subto c3: x + y + z == 6.7;\n"
      "{sense} obj: {sign}(2.5*x + 1.75*y - 0.5*z);\n")


@pytest.mark.parametrize("sense,sign", [("maximize", ""), ("minimize", "-")])
def test_lp_reaches_the_vertex_and_the_duals_highs_finds(tmp_path, sense, sign):
    """The answer is a vertex: the values equal HiGHS's to 1e-12, a column
    at a bound exactly (no interior point noise). The duals are the rates of change of the objective per
    unit of the row's bound (the AMPL convention), which is also the sign of
    HiGHS's row duals, for a maximum and for a minimum."""
    text = LP.format(sense=sense, sign=sign)
    mps = written(tmp_path, text, "mps")
    objective, values, rows, duals = highs(mps)
    assert rows == ["c1_1", "c2_1", "c3_1"]

    model = tmp_path / "m.qmd"
    (tmp_path / "nl").mkdir()
    solved = wsrun(model, "nl", tmp_path / "nl", "pelmora")
    assert solved["solved"] == 1
    for name, v in values.items():
        assert abs(solved["values"][name] - v) <= 1e-12 * (1 + abs(v)), (solved["values"], values)
    assert [v for v in solved["values"].values() if v in (0, 1, 7)], solved["values"]
    nl = tmp_path / solved["model_file"]
    sol = nltools.read_sol(nl, nl.with_suffix(".sol"))
    assert solve_result(nl.with_suffix(".sol")) == 0
    assert sol["message"].startswith("pelmora (highs): optimal solution; objective ")
    assert abs(float(sol["message"].split()[-1]) - objective) <= 1e-8
    assert all(abs(a - b) <= 1e-9 for a, b in zip(sol["y"], duals)), (sol["y"], duals)
    assert any(abs(d) > 0.1 for d in duals)


ABS_ROWS = """var x >= -3 <= 3; var y >= -3 <= 3; var z >= 0 <= 10;
subto c: 5 - abs(x - 1) - abs(y) >= {};
subto e: abs(z - 4) + y <= {};
subto d: x - y <= {};
minimize o: x^2 + 3*y + z;
"""


def test_rows_with_abs_keep_their_own_duals(tmp_path):
    """Rows whose abs terms stand for columns and rows of their own: the
    file holds one dual a row of the model, each the rate of change of the
    optimum per unit of the row's bound, measured by solving again with the
    bound moved. (The file holds the rows with abs first: they come first
    here too.)"""
    def solve(bounds, where):
        where.mkdir()
        nl = written(where, ABS_ROWS.format(*bounds), "nl")
        assert run("pelmoraampl", nl, "-AMPL").returncode == 0
        sol = nltools.read_sol(nl, nl.with_suffix(".sol"))
        assert sol["message"].startswith("pelmora (highs): optimal solution; objective "), sol
        return float(sol["message"].split()[-1]), sol["y"]

    bounds = [3, -1, 2.5]
    _, duals = solve(bounds, tmp_path / "at")
    assert len(duals) == 3
    step = 1e-3
    for i in range(3):
        moved = [b + step * (k == i) for k, b in enumerate(bounds)]
        up, _ = solve(moved, tmp_path / f"up{i}")
        moved[i] -= 2 * step
        down, _ = solve(moved, tmp_path / f"down{i}")
        assert duals[i] == pytest.approx((up - down) / (2 * step), abs=1e-6), (i, duals)
    assert all(abs(d) > 0.1 for d in duals), duals


# (model text, solver named in the message, solve result, words)
RESULTS = [
    ("var x >= 0; var y >= 0; subto c: x + y >= 5; subto d: x + 2*y <= 3;"
     "minimize o: x + y;", "highs", 200, []),
    ("var x integer >= 0 <= 9; var y >= 0; subto c: 2*x - 2*y == 1; subto d: y <= 0.25;"
     "minimize o: x;", "highs", 200, []),
    ("var x >= 0; var y >= 0; subto c: x - y <= 1; maximize o: x + y;", "highs", 300, []),
    ("var x integer >= 0; var y >= 0; subto c: x - y <= 1; maximize o: x + y;", "highs", 300, []),
    ("var x >= 1 <= 4; var y integer >= 0 <= 3; subto c: x*x + y >= 3; minimize o: x + y;",
     "none", 500, []),
    # A row with abs over a lower bound is not convex: not one for HiGHS.
    ("var n integer >= -3 <= 3; subto c: abs(n) >= 1.5; minimize o: n*n;", "none", 500, []),
    # An Ipopt option handed on: one iteration is not enough.
    ("var x >= 0.5; var y; subto c: x*y >= 1; minimize o: x*x + y*y;", "ipopt", 400,
     ["max_iter=1"]),
    # x*y >= 1 is convex where x > 0, but no rule shows it: several starts,
    # and the best point, not proven the best.
    ("var x >= 0.5; var y; subto c: x*y >= 1; minimize o: x*x + y*y;", "ipopt", 110, []),
]


@pytest.mark.parametrize("text,solver,code,words", RESULTS)
def test_each_outcome_is_written_with_its_solve_result(tmp_path, text, solver, code, words):
    """Every outcome ends with exit status 0, the message on stdout and
    STUB.sol holding the solve result; an infeasible or refused model's file
    holds no values."""
    nl = written(tmp_path, text, "nl")
    done = run("pelmoraampl", nl.with_suffix(""), "-AMPL", *words)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(f"pelmora ({solver}): "), done.stdout
    sol = nltools.read_sol(nl, nl.with_suffix(".sol"))
    assert solve_result(nl.with_suffix(".sol")) == code, sol
    assert sol["message"].strip() == done.stdout.strip()
    if code >= 200 and code < 300 or code == 500:
        assert sol["x"] is None
    if code == 500:
        assert "mixed-integer nonlinear models are not supported" in done.stdout
    if code < 200:
        assert sol["x"] == pytest.approx([1, 1], abs=1e-7)


TEST_BIN = nltools.build_dir() / "tests" / "solvers"


@pytest.mark.parametrize("objective,solver", [
    ("x + 2*y", "highs"),
    ("log(1 + x) + 2*y", "ipopt"),
])
def test_a_point_that_fails_the_check_is_a_failure_naming_the_row(tmp_path, objective, solver):
    """The test build moves the solver's point (x = 0, y = 3) by 0.5 in
    every column: the bounds still hold, the row does not. The result is a
    failure whose message says which row and by how much; the values are
    still in the file. (Ipopt is tried from other starts first.)"""
    nl = written(tmp_path, "var x >= 0 <= 10; var y >= 0 <= 10; subto cap: x + y <= 3;"
                 f"maximize o: {objective};", "nl")
    done = subprocess.run([str(TEST_BIN / "pelmoraampl"), str(nl), "-AMPL", "perturb=0.5"],
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert done.stdout == (f"pelmora ({solver}): the point found fails the check: "
                           "row #0 is 4, above its upper bound 3 by 1" +
                           ("; 5 starts tried" if solver == "ipopt" else "") + "\n")
    assert solve_result(nl.with_suffix(".sol")) == 510
    sol = nltools.read_sol(nl, nl.with_suffix(".sol"))
    assert sol["x"] == pytest.approx([0.5, 3.5], abs=1e-7)


def test_a_point_that_fails_the_check_is_a_failure_in_the_text_solution_too(tmp_path):
    mps = written(tmp_path, "var x >= 0 <= 10; var y >= 0 <= 10; subto cap: x + y <= 3;"
                  "maximize o: x + 2*y;", "mps")
    done = subprocess.run([str(TEST_BIN / "pelmora"), str(mps), "-e", "perturb=0.5"],
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert done.stdout == ("pelmora (highs): CHECK FAILED; the point found fails the check: "
                           "row cap_1 is 4, above its upper bound 3 by 1\n")
    head, sections = text_solution(mps.with_suffix(".sol"))
    assert head["PROBLEM STATUS"] == "CHECK FAILED"
    assert sections["VARIABLES"] == {"x": 0.5, "y": 3.5}


def market_split(columns=36, rows=3, seed=12345):
    """Equality rows over binary columns with scattered coefficients, each
    row's right-hand side half its coefficients' sum: a search finds no
    point in a microsecond."""
    text = [f"var x[1 .. {columns}] binary;"]
    for i in range(rows):
        coef = []
        for _ in range(columns):
            seed = (seed * 1103515245 + 12345) % 2**32
            coef.append((seed >> 16) % 100)
        terms = " + ".join(f"{c}*x[{j + 1}]" for j, c in enumerate(coef))
        text.append(f"subto r{i}: {terms} == {sum(coef) // 2};")
    text.append("minimize o: " + " + ".join(f"{j % 5}*x[{j + 1}]" for j in range(columns)) + ";")
    return "\n".join(text)


def test_a_time_limit_before_any_point_writes_no_values_in_the_text_solution(tmp_path):
    mps = written(tmp_path, market_split(), "mps")
    done = run("pelmora", mps, "-e", "timelim=0.000001")
    assert done.returncode == 0, done.stderr
    assert done.stdout == "pelmora (highs): LIMIT\n"
    head, sections = text_solution(mps.with_suffix(".sol"))
    assert head["PROBLEM STATUS"] == "LIMIT"
    assert sections["VARIABLES"] == {}


@pytest.mark.parametrize("write", ["", "write mps;\n"])
def test_a_time_limit_before_any_point_is_result_410_on_both_routes(tmp_path, write):
    """qiro -m solves after the model text, which writes MPS or nothing."""
    (tmp_path / "m.qmd").write_text(market_split() + "\n" + write)
    done = subprocess.run([str(BIN / "qiro"), "-m", "m.qmd", "-x", "timelim=0.000001"],
                          cwd=tmp_path, capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert "Solve result: limit (410)\n" in done.stderr, done.stdout + done.stderr


@pytest.mark.parametrize("program,fmt", [("pelmoraampl", "nl"), ("pelmora", "mps")])
def test_a_solver_that_does_not_stop_at_the_limit_is_ended(tmp_path, program, fmt):
    """The test builds' control holds the engine for 30 s: half a second past
    timelim the program writes a limit without a point and ends."""
    model = written(tmp_path, BIG_M, fmt)
    start = time.monotonic()
    done = subprocess.run([str(TEST_BIN / program), str(model), "timelim=1", "stall=30"],
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert time.monotonic() - start < 2.5
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("pelmora (watchdog): "), done.stdout
    sol = model.with_suffix(".sol")
    if fmt == "nl":
        assert solve_result(sol) == 410
    else:
        head, sections = text_solution(sol)
        assert head["PROBLEM STATUS"] == "LIMIT" and sections["VARIABLES"] == {}


def test_a_time_limit_before_any_point_writes_no_values(tmp_path):
    nl = written(tmp_path, market_split(), "nl")
    done = run("pelmoraampl", nl, "-AMPL", "timelim=0.000001")
    assert done.returncode == 0, done.stderr
    # The limit counts from the program's start: it runs out while the
    # model is read.
    assert done.stdout == \
        "pelmora (none): time limit reached without a feasible point (while the model was read)\n"
    code = solve_result(nl.with_suffix(".sol"))
    assert 400 <= code < 500
    assert nltools.read_sol(nl, nl.with_suffix(".sol"))["x"] is None


# Free columns under the equations of a Hilbert matrix: HiGHS finds the
# model infeasible or unbounded and no way of solving proves which; each of
# the runs that try takes seconds.
HILBERT = """
set I := {1..20}; set J := {1..20000}; var x[J];
subto r {i in I}: sum {j in J} 1/(i + j - 1)*x[j] == sum {j in J} sqrt(j)/(10*(i + j - 1));
subto cap: sum {j in J} x[j] == 1;
maximize o: sum {j in J} sin(j)*x[j];
"""


@pytest.mark.parametrize("program,fmt", [("pelmoraampl", "nl"), ("pelmora", "mps")])
def test_a_time_limit_reached_among_the_runs_is_a_limit(tmp_path, program, fmt):
    """Wherever the limit falls among the runs of the chain (the first run,
    a second look, a certificate's search, the watchdog's grace), the
    answer is the limit, never the failure or verdict the runs cut short
    leave."""
    model = written(tmp_path, HILBERT, fmt)
    done = run(program, model, "timelim=1")
    assert done.returncode == 0, done.stderr
    sol = model.with_suffix(".sol")
    if fmt == "nl":
        assert re.fullmatch(r"pelmora \((highs|watchdog|none)\): time limit reached.*\n",
                            done.stdout), done.stdout
        assert solve_result(sol) in (400, 410), done.stdout
    else:
        assert re.fullmatch(r"pelmora \((highs|watchdog|none)\): LIMIT(; .*)?\n",
                            done.stdout), done.stdout
        assert text_solution(sol)[0]["PROBLEM STATUS"] == "LIMIT"


@pytest.mark.parametrize("program,words,message", [
    ("pelmoraampl", ["wantsol=1", "bogus=1"], 'unknown keyword "bogus"'),
    ("pelmoraampl", ["nokey"], 'unknown keyword "nokey"'),
    # Prefixes of solver parameters are no words of ours.
    ("pelmoraampl", ["max=1"], 'unknown keyword "max"'),
    ("pelmoraampl", ["maxi=export"], 'unknown keyword "maxi"'),
    ("pelmoraampl", ["sec=abc"], 'unknown keyword "sec"'),
    ("pelmoraampl", ["max_it=1"], 'unknown keyword "max_it"'),
    ("pelmoraampl", ["timelim=soon"], "bad value for timelim: soon"),
    ("pelmoraampl", ["timelim=-1"], "bad value for timelim: -1"),
    ("pelmoraampl", ["log=2"], "bad value for log: 2"),
    ("pelmoraampl", ["logs=yes"], "bad value for logs: yes"),
    ("pelmoraampl", ["print=6"], "bad value for print: 6"),
    ("pelmoraampl", ["threads=0"], "bad value for threads: 0"),
    ("pelmoraampl", ["num_threads=1025"], "bad value for num_threads: 1025"),
    ("pelmoraampl", ["thread=two"], "bad value for thread: two"),
    ("pelmoraampl", ["method=3"], "bad value for method: 3"),
    ("pelmoraampl", ["method=-2"], "bad value for method: -2"),
    ("pelmoraampl", ["wantsol=x"], "bad value for wantsol: x"),
    ("pelmoraampl", ["wantsol=", "x"], "bad value for wantsol: x"),
    ("pelmoraampl", ["max_iter=abc"], "bad value for max_iter: abc"),
    ("pelmoraampl", ["mu_strategy=bogus"], "bad value for mu_strategy: bogus"),
    # Ipopt's options that turn a minimum into a maximum, write files or
    # print outside the log.
    ("pelmoraampl", ["obj_scaling_factor=-1"], 'keyword "obj_scaling_factor" is not taken: '
     "it would change what is optimised or where output goes"),
    ("pelmoraampl", ["output_file=ipopt.out"], 'keyword "output_file" is not taken: '
     "it would change what is optimised or where output goes"),
    ("pelmoraampl", ["print_options_documentation=yes"],
     'keyword "print_options_documentation" is not taken: '
     "it would change what is optimised or where output goes"),
    ("pelmora", ["-e", "max_iter=five"], "bad value for max_iter: five"),
    ("pelmora", ["-e", "obj_scaling_factor=-1"],
     'keyword "obj_scaling_factor" is not taken: it would change what is optimised or where '
     'output goes'),
    ("pelmora", ["-e", "max=1"], 'unknown keyword "max"'),
    ("pelmora", ["-AMPL"], 'unknown keyword "-AMPL"'),
])
def test_words_that_are_not_understood_are_refused_before_anything_is_written(
        tmp_path, program, words, message):
    model = written(tmp_path, "var x >= 1; minimize o: x;", "nl" if program == "pelmoraampl"
                    else "mps")
    done = subprocess.run([str(BIN / program), str(model), *words], capture_output=True,
                          text=True, timeout=nltools.TIMEOUT, cwd=tmp_path)
    assert done.returncode == 1
    assert done.stderr == f"{program}: {message}\n" and done.stdout == ""
    assert not model.with_suffix(".sol").exists()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["m.qmd", model.parent.name]


@pytest.mark.parametrize("words", [
    ["wantsol=1", "timelim=30", "log=0", "threads=1", "tol=1e-9"],
    ["logs=0", "thread=2"],
    ["print=0", "method=-1", "num_threads=8"],
    ["num_threads=", "2", "print=0"],
    ["method=0"], ["method=1"], ["method=2"],
])
def test_known_words_are_taken(tmp_path, words):
    """Our words under each of their names, an Ipopt option by its full name,
    and a word whose value follows after a blank; every LP method reaches the
    same optimum."""
    lp = written(tmp_path, "var x >= 0 <= 9; var y >= 0; subto c: 2*x + y <= 7;"
                 "maximize o: x + y;", "nl")
    done = run("pelmoraampl", lp, *words)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "pelmora (highs): optimal solution; objective 7\n"


def test_nothing_in_the_working_directory_steers_ipopt(tmp_path):
    """An ipopt.opt left in the working directory that would turn the
    minimum into a maximum and write a file: it is not read. Ipopt prints
    nothing; the message is the one line on standard output."""
    nl = written(tmp_path, "var x >= 0 <= 50; minimize o: -x + exp(x - 30);", "nl")
    (tmp_path / "ipopt.opt").write_text("obj_scaling_factor -1\noutput_file leaked.txt\n")
    done = subprocess.run([str(BIN / "pelmoraampl"), str(nl), "-AMPL", "max_iter=200"],
                          capture_output=True, text=True, timeout=nltools.TIMEOUT, cwd=tmp_path)
    assert done.returncode == 0 and done.stderr == "", done.stderr
    assert done.stdout == "pelmora (ipopt): optimal solution of a convex model; objective -29\n"
    assert not (tmp_path / "leaked.txt").exists()


def test_an_evaluation_error_of_the_library_ends_in_an_answer(tmp_path):
    """sqrt has no derivative at 0, where Ipopt evaluates the row first: the
    library's error is caught, Ipopt starts again inside the bounds, and
    nothing of the library's reaches either stream."""
    nl = written(tmp_path, "var x >= 0; var y; subto c: sqrt(x) + y >= 1; minimize o: y*y;",
                 "nl")
    done = run("pelmoraampl", nl, "-AMPL")
    assert done.returncode == 0 and done.stderr == "", done.stderr
    assert done.stdout.startswith("pelmora (ipopt): optimal solution of a convex model; "
                                  "objective ")
    assert abs(float(done.stdout.split()[-1])) < 1e-9
    assert solve_result(nl.with_suffix(".sol")) == 0


@pytest.mark.parametrize("busy", [0, 6])
def test_the_starts_of_a_non_convex_model_stop_at_the_time_limit(tmp_path, busy):
    """A dense quadratic that is not convex over 400 columns: each start
    of Ipopt takes seconds. The time limit (wall-clock) ends the starts,
    also with busy processes on the program's one processor, where an
    iteration may outlast the limit and the watchdog ends the run: either
    way the message is printed and the result is a limit, with the best
    point found when a start has found one."""
    nl = written(tmp_path, "param n := 400; var x{1..n} >= -1 <= 1; minimize o: "
                 "sum {i in 1..n, j in 1..n with j <= i} ((i*7 + j*13) mod 11 - 5) * x[i]*x[j];",
                 "nl")
    cpu = sorted(os.sched_getaffinity(0))[-1]
    spinners = [subprocess.Popen(["sh", "-c", "while :; do :; done"],
                                 preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
                for _ in range(busy)]
    try:
        start = time.monotonic()
        done = subprocess.run([str(BIN / "pelmoraampl"), str(nl), "timelim=1"],
                              capture_output=True, text=True, timeout=nltools.TIMEOUT,
                              preexec_fn=lambda: os.sched_setaffinity(0, {cpu}) if busy else None)
        elapsed = time.monotonic() - start
    finally:
        for p in spinners:
            p.kill()
            p.wait()
    assert done.returncode == 0, done.stderr
    # The limit and the watchdog's grace, and the reading of the model.
    assert elapsed < 10, done.stdout
    # The limit counts from the program's start: on a loaded machine it may
    # be reached while the model is still read (none).
    assert re.fullmatch(r"pelmora \((ipopt|watchdog|none)\): time limit reached.*\n",
                        done.stdout), \
        done.stdout
    code = solve_result(nl.with_suffix(".sol"))
    assert code in (400, 410), done.stdout
    values = nltools.read_sol(nl, nl.with_suffix(".sol"))["x"]
    assert (values is not None) == (code == 400), done.stdout
    if code == 400:
        assert "; objective " in done.stdout


@pytest.mark.parametrize("program,fmt,last", [
    ("pelmoraampl", "nl", "pelmora (highs): optimal solution; objective 7\n"),
    ("pelmora", "mps", "pelmora (highs): OPTIMAL; objective 7\n"),
])
def test_ipopt_words_on_a_model_highs_solves_are_named_as_not_used(tmp_path, program, fmt,
                                                                   last):
    lp = written(tmp_path, "var x >= 0 <= 9; var y >= 0; subto c: 2*x + y <= 7;"
                 "maximize o: x + y;", fmt)
    done = run(program, lp, "log=1", "max_iter=5", "tol=1e-9")
    assert done.returncode == 0, done.stderr
    assert "Ipopt options not used, as HiGHS solves the model: max_iter tol\n" in done.stdout
    assert done.stdout.endswith(last)


SOS2 = ("var x1 >= 0 <= 3;\nvar x2 >= 0 <= 3;\nvar x3 >= 0 <= 3;\n"
        "subto total: x1 + x2 + x3 >= 5;\n"
        "sos neighbours: type2: x1 + 2*x2 + 3*x3;\n"
        "minimize cost: x1 + 5*x2 + x3{constant};\n")


@pytest.mark.parametrize("constant", ["", " + 12"])
def test_pelmora_solves_an_sos2_model_to_the_optimum_scip_finds(tmp_path, constant):
    """Without the set the optimum would be x1 = 3, x3 = 2 (cost 5); with it
    only neighbours may be non-zero. Both objectives hold the constant."""
    mps = written(tmp_path, SOS2.format(constant=constant), "mps")
    scip = pyscipopt.Model()
    scip.hideOutput()
    scip.readProblem(str(mps))
    scip.optimize()
    assert scip.getStatus() == "optimal"
    done = run("pelmora", mps, "-e")
    assert done.returncode == 0, done.stderr
    head, sections = text_solution(mps.with_suffix(".sol"))
    assert head["PROBLEM STATUS"] == "OPTIMAL"
    assert float(head["PRIMAL OBJECTIVE"]) == pytest.approx(scip.getObjVal(), abs=1e-9)
    assert float(head["DUAL OBJECTIVE"]) == pytest.approx(scip.getObjVal(), abs=1e-9)
    x = sections["VARIABLES"]
    assert x["x1"] * x["x3"] == 0 and sections["CONSTRAINTS"] == {"total_1": pytest.approx(5)}


@pytest.mark.parametrize("text,status,objective", [
    # A maximum (the OBJSENSE section) over integer and continuous columns, with
    # a constant that both objectives hold.
    ("var x integer >= 0 <= 10; var y >= 0 <= 3.5; subto c: x + 2*y <= 9.5;"
     "maximize o: 3*x + 2*y + 12;", "OPTIMAL", 39.5),
    ("var x >= 0; var y >= 0; subto c: 3*x + 2*y <= 12.5; maximize o: x + y;", "OPTIMAL",
     12.5 / 2),
    ("var x >= 0; var y >= 0; subto c: x + y >= 5; subto d: x + 2*y <= 3; minimize o: x + y;",
     "INFEASIBLE", None),
    ("var x >= 0; var y >= 0; subto c: x - y <= 1; maximize o: x + y;", "UNBOUNDED", None),
])
def test_pelmora_text_solution_states_the_outcome(tmp_path, text, status, objective):
    mps = written(tmp_path, text, "mps")
    done = run("pelmora", mps, "-e")
    assert done.returncode == 0, done.stderr
    head, sections = text_solution(mps.with_suffix(".sol"))
    assert head["PROBLEM STATUS"] == status
    if objective is not None:
        assert float(head["PRIMAL OBJECTIVE"]) == pytest.approx(objective, abs=1e-9)
        assert float(head["DUAL OBJECTIVE"]) == pytest.approx(objective, abs=1e-9)
        assert highs(mps)[0] == pytest.approx(objective, abs=1e-9)
        assert done.stdout.endswith(f"{status}; objective {objective:.10g}\n")
    if status == "INFEASIBLE":
        assert sections == {"VARIABLES": {}, "CONSTRAINTS": {}}


# A row over one column is written as bounds of that column: these models
# leave a lower bound above an upper one in the BOUNDS section (LO/UP, LI/UI,
# an UP below zero after an explicit LO), which Coin's reader refuses.
CROSSED = [
    "var x >= 0 <= 1; subto c: x >= 3;",
    "var x integer >= 0 <= 5; var y >= 0; subto c: x <= -2; subto d: x + y <= 4;"
    "minimize o: x + y;",
    "var x >= -5 <= 5; var y binary; subto c: x <= -7; subto d: x + y >= 0;"
    "maximize o: x + y;",
]


@pytest.mark.parametrize("text", CROSSED)
def test_pelmora_reports_crossed_bounds_as_infeasible(tmp_path, text):
    mps = written(tmp_path, text, "mps")
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    done = subprocess.run([str(BIN / "pelmora"), str(mps), "-e"], capture_output=True,
                          text=True, timeout=nltools.TIMEOUT,
                          env={**os.environ, "TMPDIR": str(scratch)})
    assert done.returncode == 0, done.stderr
    assert done.stdout == "pelmora (none): INFEASIBLE\n"
    head, sections = text_solution(mps.with_suffix(".sol"))
    assert head["PROBLEM STATUS"] == "INFEASIBLE"
    assert sections == {"VARIABLES": {}, "CONSTRAINTS": {}}
    assert list(scratch.iterdir()) == []


def test_crossed_bounds_do_not_hide_a_bad_line(tmp_path):
    """The rest of the file is still read: a bad line is refused, named by its
    own line number, and no solution is written."""
    mps = tmp_path / "bad.mps"
    mps.write_text("NAME t\nROWS\n N  OBJ\n L  c\nCOLUMNS\n    x  OBJ  1  c  1\n"
                   "RHS\n    RHS  c  5\nBOUNDS\n UP BND x 1\n LO BND x 3\n ZZ BND x 3\n"
                   "ENDATA\n")
    done = run("pelmora", mps, "-e")
    assert done.returncode == 1
    assert done.stderr == f'pelmora: cannot read {mps}: line 12: unknown bound type "ZZ"\n'
    assert not mps.with_suffix(".sol").exists()


def test_shell_solves_a_model_with_crossed_bounds_to_infeasible(tmp_path):
    """write mps; solve; through the qiro program and its default solver."""
    (tmp_path / "m.qmd").write_text(CROSSED[0] + "\nwrite mps;\nsolve;\n")
    done = subprocess.run([str(BIN / "qiro"), "-f", "m.qmd"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert "pelmora (none): INFEASIBLE\n" in done.stdout, done.stdout + done.stderr
    assert "Solve result: infeasible (200)\n" in done.stderr, done.stderr


# A MIP that HiGHS without presolve answers 3.01: n = 3 - 4e-8 holds the row
# only because n sits off a whole number. Its optimum is n = 2, y = 1.
BIG_M = ("var n integer >= 0 <= 20; var y >= 0 <= 1; subto big: 100000000*n + y <= 299999997;"
         "maximize obj: n + 0.01*y;")


@pytest.mark.parametrize("text,objective", [
    (LP.format(sense="maximize", sign=""), None),
    (BIG_M, 2.01),
    ("var x >= 0; var y >= 0; subto c: x + y >= 5; subto d: x + 2*y <= 3; minimize o: x + y;",
     "infeasible"),
    ("var x integer >= 0 <= 9; var y >= 0; subto c: 2*x - 2*y == 1; subto d: y <= 0.25;"
     "minimize o: x;", "infeasible"),
])
@pytest.mark.parametrize("program", ["pelmoraampl", "pelmora"])
def test_a_first_infeasible_verdict_gets_a_second_look(tmp_path, program, text, objective):
    """The test builds' control makes the first run of HiGHS read
    "infeasible": the second look (a MIP with tighter tolerances, an LP
    without presolve) finds the optimum of a feasible model, and an
    infeasible one stays infeasible. The log names the second look."""
    mps = written(tmp_path, text, "mps")
    if objective is None:
        objective = highs(mps)[0]
    model = mps if program == "pelmora" else written(tmp_path, text, "nl")
    done = subprocess.run([str(TEST_BIN / program), str(model), "firstinfeasible=1", "log=1"],
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert "pelmora: HiGHS found the model infeasible; a second look" in done.stdout
    last = done.stdout.splitlines()[-1]
    if objective == "infeasible":
        assert last in ("pelmora (highs): INFEASIBLE", "pelmora (highs): infeasible problem")
    else:
        found = float(last.rsplit(" ", 1)[1])
        assert found == pytest.approx(objective, rel=1e-9), done.stdout


UNANSWERED_INFEASIBLE = ("var x >= 0; var y >= 0; subto c: x + y >= 5; subto d: x + 2*y <= 3;"
                         "minimize o: x + y;")
UNANSWERED_UNBOUNDED = "var x >= 0 <= 4; var y >= 0; subto c: x - y <= 3; maximize o: x + y;"
UNANSWERED_FEASIBLE = "var x >= 0 <= 4; var y >= 0; subto c: x + y <= 6; maximize o: x + 2*y;"


@pytest.mark.parametrize("text,unanswered,last,way", [
    # Without presolve as asked: the other simplex method decides.
    (UNANSWERED_INFEASIBLE, 2, "INFEASIBLE", "again without presolve by the other simplex"),
    # ... nor by the interior point method or the primal simplex method:
    # HiGHS's own tolerances.
    (UNANSWERED_INFEASIBLE, 5, "INFEASIBLE", "again with HiGHS's own tolerances"),
    (UNANSWERED_FEASIBLE, 5, "OPTIMAL; objective 12", "again with HiGHS's own tolerances"),
    # No way of solving answers: a linear program over the combinations of
    # the rows finds one no point meets; the rows alone give a point beside
    # which the ray program finds a ray.
    (UNANSWERED_INFEASIBLE, 6, "INFEASIBLE", "a Farkas combination is sought by a linear program"),
    (UNANSWERED_UNBOUNDED, 6, "UNBOUNDED", "the rows alone without presolve"),
    # ... and a bounded feasible model has neither: a failure in words.
    (UNANSWERED_FEASIBLE, 1000, "FAILURE; HiGHS stopped without an answer from its solver",
     "the rows alone with HiGHS's own tolerances"),
])
@pytest.mark.parametrize("program", ["pelmoraampl", "pelmora"])
def test_runs_that_end_without_an_answer_go_on_to_the_next_way(tmp_path, program, text,
                                                               unanswered, last, way):
    """The test builds' control makes the first runs of HiGHS end "unknown"
    (as it ends on some LPs with presolve off, or with our least matrix
    value): the chain of ways goes on before a failure."""
    model = written(tmp_path, text, "mps" if program == "pelmora" else "nl")
    done = subprocess.run([str(TEST_BIN / program), str(model), f"unknownruns={unanswered}",
                           "log=1"], capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert way in done.stdout, done.stdout
    got = done.stdout.splitlines()[-1]
    if program == "pelmoraampl":
        # The same outcome in the words of the ".nl" route.
        last = {"INFEASIBLE": "infeasible problem", "UNBOUNDED": "unbounded problem",
                "OPTIMAL; objective 12": "optimal solution; objective 12"}.get(
                    last, last.replace("FAILURE; ", ""))
    assert got == f"pelmora (highs): {last}", done.stdout


@pytest.mark.parametrize("program", ["pelmoraampl", "pelmora"])
def test_a_mip_point_that_holds_only_off_whole_numbers_is_solved_again(tmp_path, program):
    """Without presolve HiGHS returns n = 3 - 4e-8 (objective 3.01): with n
    rounded the row is broken by 4, so the engine solves again with
    tolerances of 1e-9 and reaches 2.01."""
    mps = written(tmp_path, BIG_M, "mps")
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.setOptionValue("presolve", "off")
    h.readModel(str(mps))
    h.run()
    n = dict(zip(h.getLp().col_names_, h.getSolution().col_value))["n"]
    assert 0 < 3 - n < 1e-6, n  # the fault the re-solve mends
    model = mps if program == "pelmora" else written(tmp_path, BIG_M, "nl")
    done = subprocess.run([str(TEST_BIN / program), str(model), "nopresolve=1", "log=1"],
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    row = "big_1" if program == "pelmora" else "#0"  # a .nl file names no rows
    assert (f"pelmora: the point holds only off whole numbers (row {row} is 300000001, above its "
            "upper bound 299999997 by 4 with the integer columns rounded)") in done.stdout
    assert done.stdout.splitlines()[-1].endswith("objective 2.01")


# Files whose bounds of x cross: by rounding only (0.1 and the nearest
# double below it, as 0.2 / 2 and 0.3 / 3 give them) and by more. Minimise
# x + y subject to x + y >= 1, y in [0, 4].
NEAR_CROSSED_NL = """g3 1 1 0	# problem c
 2 1 1 0 0 0	# vars, constraints, objectives, ranges, eqns, lcons
 0 0	# nonlinear constraints, objectives
 0 0	# network constraints : nonlinear, linear
 0 0 0	# nonlinear vars in constraints, objectives, both
 0 0 0 1	# linear network variables; functions; arith, flags
 0 0 0 0 0	# discrete variables : binary, integer, nonlinear(b, c, o)
 2 2	# nonzeros in Jacobian, gradients
 0 0	# max name lengths: constraints, variables
 0 0 0 0 0	# common exprs: b,c,o,c1,o1
b
0 0.1 {upper}
0 0 4
r
2 1
C0
n0
O0 0
n0
k1
1
J0 2
0 1
1 1
G0 2
0 1
1 1
"""
NEAR_CROSSED_MPS = """NAME c
ROWS
 N  OBJ
 G  c
COLUMNS
    x  OBJ  1  c  1
    y  OBJ  1  c  1
RHS
    RHS  c  1
BOUNDS
 LO BND x 0.1
 UP BND x {upper}
 UP BND y 4
ENDATA
"""


@pytest.mark.parametrize("upper,solved", [("0.09999999999999999", True), ("0.0999999", False)])
@pytest.mark.parametrize("program", ["pelmoraampl", "pelmora"])
def test_bounds_that_cross_by_rounding_only_are_equal(tmp_path, program, upper, solved):
    if program == "pelmora":
        model = tmp_path / "c.mps"
        model.write_text(NEAR_CROSSED_MPS.format(upper=upper))
        done = run(program, model, "-e")
        expected = "pelmora (highs): OPTIMAL; objective 1" if solved else "pelmora (none): INFEASIBLE"
    else:
        model = tmp_path / "c.nl"
        model.write_text(NEAR_CROSSED_NL.format(upper=upper))
        done = run(program, model)
        expected = ("pelmora (highs): optimal solution; objective 1" if solved
                    else "pelmora (none): a lower bound is above its upper bound "
                         "(column #0: 0.1 > 0.0999999)")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == expected


# Verdicts proven in the model's own units: open rays behind coefficients of
# 1e8 and 1e9 (an engine's dual of 2e-9 is the whole reduced cost there),
# integer bounds far out, coefficients of 1e-9 beside others. Each is
# (model, code, objective or None, words the message holds).
RAY_ROW = "var x >= 0; var y >= -1000 <= 50; subto r: {a}*x + 10000000*y >= 15906089030.607;"
PROVEN = [
    (RAY_ROW.format(a=100000000) + "maximize obj: 2*x + 0.001*y;", 300, None, "unbounded"),
    (RAY_ROW.format(a=1000000000) + "maximize obj: 2*x + 0.001*y;", 300, None, "unbounded"),
    (RAY_ROW.format(a=1000) + "maximize obj: 2*x + 0.001*y;", 300, None, "unbounded"),
    (RAY_ROW.format(a=1000000000) + "maximize obj: 2*x + 0.001*y - 0.001*y^2;", 300, None,
     "unbounded"),
    (RAY_ROW.format(a=1000000000) + "maximize obj: 2*x + 0.001*y - abs(y - 3);", 300, None,
     "unbounded"),
    # The bound 2e15 holds the optimum 0 (n = 2e15), beyond what a MIP's
    # optimum proves.
    ("var n integer >= 0 <= 2e15; var z <= 1e9; subto c: z - n == -2e15; maximize o: z;", 100,
     0, "optimality is not proven for integer columns as large as 2e15 (`n`)"),
    ("var n0 integer >= -10000000000000 <= 0; var n1 integer >= 0 <= 10000000000000;"
     "var y >= 0 <= 10; subto eq: 15*n0 + 14*n1 == -1; subto cy: n0 + y <= 3333333333333.3335;"
     "minimize obj: 3*n0 - n1 + 2*y;", 100, None,
     "optimality is not proven for integer columns as large as 1e13 (`n0`)"),
    ("var n integer >= 0 <= 9007199254740994; maximize o: n;", 500, None,
     "has the bound 9007199254740994, beyond 2^53"),
    ("var x1 >= -1000 <= 50; var x2 >= -1000; subto r: 7e-09*x1 + 1e-09*x2 == -8e-06;"
     "maximize obj: x1 + x2;", 0, -2000, "optimal"),
    ("var x >= 0 <= 1e9; var y >= 0 <= 10; subto r: 1e-09*x + y >= 1; minimize obj: y + 1e-12*x;",
     0, 0.001, "optimal"),
    ("var x >= 0; var y >= 0; subto r: 1e-12*x + 1e3*y >= 1; minimize obj: y + 1e-16*x;",
     0, 1e-4, "optimal"),
    # Convex quadratics that fall without end along a direction their
    # square leaves 0, beside 1100 boxed columns too (Ipopt first there).
    ("var x; var y; minimize o: (x + y)^2 - x;", 300, None, "unbounded"),
    ("var x; var y; maximize o: -(x + y)^2 + x;", 300, None, "unbounded"),
    ("var x; var y; minimize o: 5*(2*x + 3*y - 3)^2 - 4*x - 8*y;", 300, None, "unbounded"),
    ("var x; var y; var z; subto c: x + y + z >= 1; minimize o: (x + y)^2 + z - 0.001*x;", 300,
     None, "unbounded"),
    ("set Z := 0 .. 1099; var z[Z] >= -1 <= 1; var x; var y;"
     "minimize obj: (x + y)^2 - x + sum {i in Z} z[i]^2;", 300, None, "unbounded"),
    # Flat as written: (1, -1, -1/2) keeps both forms at 0 in the model's
    # decimals, which the Hessian's rounded entries do not show.
    ("var x0; var x1; var x2; minimize o: 1e-07*(-x0 - 3*x1 + 4*x2 + 3)^2"
     " + 5e-07*(-2*x0 - 4*x1 + 4*x2 - 4)^2 - 3*x0 + x1 + 2*x2;", 300, None, "unbounded"),
    # Flat along (2, 1, 2) up to the bound of x0: HiGHS's method stops off
    # the optimum (-20.11120232), which the step on its active set reaches.
    ("var x0 >= -5 <= 5; var x1; var x2; minimize o: 2000*(2*x0 - 6*x1 + x2 - 3)^2"
     " + 500*(5*x0 - 6*x1 - 2*x2 + 4)^2 - 3*x0 + 4*x1 - 2*x2;", 0, -20.111364197530865,
     "optimal"),
    # Flat along (1, 1) with a cost of 1e-8 over a room of 1e9: a point of
    # 2e7 leaves z's reduced cost within the rounding of its Hessian terms,
    # and the optimum lies at x's bound, z = x + c/2. In the model's doubles
    # c = 0.99999999 is 1 - 1.0000000050e-8, so the optimum
    # (c/2)^2 - c*c/2 + (1 - c)*x is -10.250000045247592 at x = -1e9
    # (-10.249999995 in the decimals as written).
    *[(f"var x >= -{b} <= {b}; var z >= -{b} <= {b}; {rows}minimize o: {f};", 0, v, "optimal")
      for b, rows, f, v in (
          ("1e9", "", "(x - z)^2 + x - 0.99999999*z", -10.250000045247592),
          ("1e9", "", "x^2 - 2*x*z + z^2 + x - 0.99999999*z", -10.250000045247592),
          ("1e8", "", "(x - z)^2 + x - 0.99999999*z", -1.2500000000247593),
          ("1e12", "", "(x - z)^2 + x - 0.99999999*z", -10000.250050242592),
          # A row stops the direction short of the bounds: x + z = -1.5e9.
          ("1e9", "subto r: x + z >= -1.5e9; ", "(x - z)^2 + x - 0.99999999*z",
           -7.750000035185694))],
    ("var x >= -1e9 <= 1e9; var z >= -1e9 <= 1e9; maximize o: -(x - z)^2 - x + 0.99999999*z;",
     0, 10.250000045247592, "optimal"),
    ("var x >= -1e9 <= 1e9; var z >= -1e9 <= 1e9; var w >= -1e9 <= 1e9;"
     "minimize o: (x - z)^2 + (z - w)^2 + x - 0.99999999*w;", 0, -10.500000040247592, "optimal"),
    # The same with z at its bound where the point is found, a boxed third
    # column and a row off its bound.
    ("var x >= -1e9 <= 1e9; var z >= -1e9 <= 1e9; var w >= 0 <= 1; subto r: x - z + w <= 3;"
     "minimize o: (x - z)^2 + 3*w^2 + x - 0.99999999*z + 0.3*w;", 0, -10.250000045247592,
     "optimal"),
    ("var x >= -1e9; var z >= -1e9; minimize o: (x - z)^2 + x - 0.99999999*z;", 0,
     -10.250000045247592, "optimal"),
    # Beside 1100 boxed columns (Ipopt first), the direction found among
    # the columns the squares join.
    ("set Z := 0 .. 1099; var w[Z] >= -1 <= 1; var x >= -1e9 <= 1e9; var z >= -1e9 <= 1e9;"
     "minimize o: (x - z)^2 + x - 0.99999999*z + sum {i in Z} (w[i] - 0.5)^2;", 0,
     -10.250000045247592, "optimal"),
    # A log that falls without end, whatever its coefficient.
    *[(f"var x >= 1; minimize o: -{c}*log(x);", 300, None, "unbounded")
      for c in ("0.0001", "0.001", "0.03", "1")],
    ("var x >= 1; var y >= 1; subto c: x - y <= 1; maximize o: 0.01*log(x) + 0.01*log(y);", 300,
     None, "unbounded"),
    # A log that rises toward a bound far beyond where Ipopt stops: the
    # optimum is at the bound, whatever the coefficient.
    *[(f"var y >= 1 <= 5e19; maximize o: {c}*log(y);", 0, c * 45.35855468, "optimal")
      for c in (0.0001, 0.01, 1)],
    # A log that falls without end only as another column gives way along
    # the row, the row written either way.
    *[(f"var x >= 1; var y; subto r: {row}; minimize o: -{c}*log(x);", 300, None, "unbounded")
      for c in ("0.0001", "0.01", "1") for row in ("x + y <= 5", "-5 >= -x - y")],
    # The same where the column that gives way for least is held by an
    # equation of its own: the next one gives way.
    *[(f"var x >= 1; {columns}; var w >= 0 <= 3; subto r: x + y + z <= 5; subto h: y - 2*w == 1;"
       f"minimize o: -0.0001*log(x){cost};", 300, None, "unbounded")
      for columns in ("var y; var z", "var z; var y") for cost in ("", " + 1e-9*y")],
    # Nearly a ray, nearly a Farkas combination: bounded ((1 - c)x <= 5) and
    # feasible (y = 1 / (1 - c)), neither proven otherwise.
    ("var x >= 0; var y; subto r1: x - y <= 0; subto r2: y - 0.999999999999*x <= 5;"
     "maximize o: x;", 500, None, "the ray does not hold"),
    ("var x; var y >= 0; subto r1: x + y >= 1; subto r2: x + 0.999999999999*y <= 0;"
     "minimize o: y;", 500, None, "the Farkas ray does not hold"),
    # Costs all of 1e-13: the search for a ray sees them.
    ("var x0; var x1 >= 0; subto r0: -0.7*x0 <= 5; subto r1: -0.7*x1 <= 5;"
     "minimize o: 1e-13*x0 - 2e-13*x1;", 300, None, "unbounded"),
    # An integer ray behind a row written times 1e-7: the search for a ray
    # sees the row as written without the factor.
    ("var x0 >= -5; var x1 integer; var x2 integer >= -8 <= 15; var x3 integer >= -8 <= 7;"
     "var x4 integer; subto r0: 1e-07*(2.21*x0 - 3.32*x1 - 4.88*x2 - 2.29*x3 + 2.42*x4)"
     " <= 1e-07*(-3); minimize o: 0.01*(3.13*x0 + 4.74*x1 + 1.25*x2 + 4.22*x3 - 2.51*x4);",
     300, None, "unbounded"),
    # Every column fixed by its row: the point is only checked, and is the optimum.
    ("var x; var y; subto a: 2*x == 3; subto b: 4*y == 1; maximize o: x + y;", 0, 1.75,
     "optimal solution"),
    # The same costs over columns without bounds: along the flat (1, 1) or
    # (1, 1, 1) the objective falls by 1e-8 a unit without end, whether the
    # point's rounding hides the reduced costs or the tolerance of the data
    # passes them; a row across the direction holds it.
    ("var x; var z; minimize o: (x - z)^2 + x - 0.99999999*z;", 300, None, "unbounded"),
    ("var x; var z; subto r: x + z <= 5; maximize o: -(x - z)^2 - x + 0.99999999*z;", 300, None,
     "unbounded"),
    ("var x; var z; var w; minimize o: (x - z)^2 + (z - w)^2 + x - 0.99999999*w;", 300, None,
     "unbounded"),
    # t = x - z = -(1 + c)/4 on x + z = -5: -0.25 - 2.25(1 - c), c the double of 0.99999999.
    ("var x; var z; subto r: x + z >= -5; minimize o: (x - z)^2 + x - 0.99999999*z;", 0,
     -0.2500000225, "optimal"),
    # A column the step finds improving with room to move is moved.
    ("var x >= 0 <= 10; var z >= -7 <= 7; maximize o: x + 2.7e-8*z;", 0, 10.000000189, "optimal"),
]


@pytest.mark.parametrize("text,code,objective,words", PROVEN)
def test_verdicts_are_proven_on_the_model_on_both_routes(tmp_path, text, code, objective, words):
    nl = written(tmp_path, text, "nl")
    done = run("pelmoraampl", nl.with_suffix(""), "-AMPL")
    assert done.returncode == 0, done.stderr
    assert solve_result(nl.with_suffix(".sol")) == code, done.stdout
    # Without names beside the file a column is named by its number.
    assert words.split(" (`")[0] in done.stdout
    if "(`n`)" in words:
        # The .nl file holds the integer column last; STUB.col names it.
        nl.with_suffix(".col").write_text("z\nn\n")
        done = run("pelmoraampl", nl.with_suffix(""), "-AMPL")
        assert words in done.stdout
    if objective is not None:
        assert f"objective {objective:.10g}" in done.stdout
    if "^2" in text or "abs" in text or "log" in text:
        return
    mps = written(tmp_path, text, "mps")
    start = time.monotonic()
    done = run("pelmora", mps, "-e")
    assert done.returncode == 0, done.stderr
    status = {0: "OPTIMAL", 100: "UNCERTAIN", 300: "UNBOUNDED", 500: "FAILURE"}[code]
    assert done.stdout.startswith(f"pelmora (highs): {status}") or (
        code == 500 and done.stdout.startswith(f"pelmora (none): {status}")), done.stdout
    assert words in done.stdout or code in (0, 300)
    if code == 500:
        assert time.monotonic() - start < 5  # refused, not searched
    if objective is not None:
        assert f"objective {objective:.10g}" in done.stdout


# Convex optima far out, where Ipopt stops short (its gradient is below
# its tolerance long before) or a column far out is held by a row: each
# (model, optimum), answered 0 at the optimum.
FAR_OPTIMA = [
    ("var x >= 1; var y >= 1; subto r: x + 2*y <= 1e12;"
     "maximize o: 0.001*log(x) + 0.002*log(y);", 0.003 * math.log(1e12 / 3)),
    ("var x >= 0; var y >= 0; subto r: x + y == 1e14;"
     "maximize o: 0.001*log(1 + x) + 0.001*log(1 + y);", 0.002 * math.log(1 + 5e13)),
    ("var x >= 1 <= 5e19; var y >= 1 <= 5e19; subto r: x + y <= 9e19;"
     "maximize o: 0.01*log(x) + 0.01*log(y);", 0.02 * math.log(4.5e19)),
]


@pytest.mark.parametrize("text,optimum", FAR_OPTIMA)
def test_convex_optima_far_out_are_reached(tmp_path, text, optimum):
    nl = written(tmp_path, text, "nl")
    done = run("pelmoraampl", nl.with_suffix(""), "-AMPL")
    assert done.returncode == 0, done.stderr
    assert solve_result(nl.with_suffix(".sol")) == 0, done.stdout
    objective = float(re.search(r"objective (\S+)", done.stdout).group(1))
    assert objective == pytest.approx(optimum, rel=1e-8), done.stdout


# Messages of the default solver through qiro name the variables and
# constraints as the model text does; a names file an earlier run left
# beside the model (here: one naming every column "stale") renames nothing.
# Each is (model, columns, words the message holds).
NAMED = [
    ("var n integer >= 0 <= 1e16; maximize o: n;", 1,
     "integer column n has the bound 10000000000000000"),
    (PROVEN[6][0], 3, "optimality is not proven for integer columns as large as 1e13 (`n0`)"),
    ("var x >= 0 <= 2; var y >= 0 <= 2; subto c: x*y >= 1; minimize o: x + y;", 2,
     "row c is not known to be convex"),
    ("var x{1..3} >= 0 <= 1; subto c: x[3] >= 2; minimize o: x[1] + x[3];", 3,
     "a lower bound is above its upper bound (column x[3]: 2 > 1)"),
]


@pytest.mark.parametrize("text,columns,words", NAMED)
def test_messages_through_qiro_name_what_the_model_names(tmp_path, text, columns, words):
    (tmp_path / "m.qmd").write_text(text + "\n")
    (tmp_path / "m.col").write_text("stale\n" * columns)
    (tmp_path / "m.row").symlink_to(tmp_path / "m.col")
    done = subprocess.run([str(BIN / "qiro"), "-m", "m.qmd"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    assert words in done.stdout, done.stdout + done.stderr
    assert "stale" not in done.stdout + done.stderr
    assert not (tmp_path / "m.row").is_symlink()


SQUARE_OF_A_SUM = "param n := {}; var x{{1..n}} >= -1 <= 1; minimize o: (sum {{i in 1..n}} x[i])^2;"


def test_the_time_limit_counts_the_reading_of_the_model(tmp_path):
    """The square of a sum over 4470 columns: 10^7 products to read and
    test before any engine starts (an earlier build spent 22 s there with
    timelim=10). The limit counts from the program's start: the answer is
    a limit result soon after it, whatever the load (without a limit the
    solve takes minutes)."""
    nl = written(tmp_path, SQUARE_OF_A_SUM.format(4470), "nl")
    start = time.monotonic()
    done = run("pelmoraampl", nl, "-AMPL", "timelim=2")
    assert time.monotonic() - start < 20, done.stdout
    assert done.returncode == 0, done.stderr
    assert 400 <= solve_result(nl.with_suffix(".sol")) < 500, done.stdout


def test_products_beyond_what_an_engine_can_hold_are_refused(tmp_path):
    """The square of a sum over 20,000 columns would make 2e8 products (an
    earlier build went to Ipopt and grew to 6.5 GB): refused at once."""
    nl = written(tmp_path, SQUARE_OF_A_SUM.format(20000), "nl")
    done = run("pelmoraampl", nl, "-AMPL")
    assert done.returncode == 1
    assert "the products of columns make more than 20000000 quadratic terms, too many to " \
        "solve" in done.stderr, done.stderr


@pytest.mark.parametrize("order", [None, "3", "5", "7"])
def test_a_convex_model_with_a_dense_row_beside_sparse_ones_is_answered(tmp_path, order):
    # MUMPS's own ordering of this Ipopt system (a cover row of 5000
    # columns beside rows of two) ended the program by a signal; the
    # ordering for dense rows answers it, also where a word asks for one
    # that fails there.
    text = ("set J := 1 .. 5000; param c[j in J] := 1 + (j mod 7) / 10;"
            "var x[J] >= 0.1 <= 10; subto cover: sum {j in J} x[j] >= 1250;"
            "subto s {k in 1 .. 2500}: x[2*k-1] + 2*x[2*k] <= 15;"
            "minimize o: sum {j in J} (exp(0.01*c[j]*x[j]) - log(x[j]));")
    nl = written(tmp_path, text, "nl")
    words = [] if order is None else [f"mumps_pivot_order={order}"]
    done = run("pelmoraampl", nl.with_suffix(""), "-AMPL", *words)
    assert done.returncode == 0, done.stderr
    assert solve_result(nl.with_suffix(".sol")) == 0, done.stdout
    assert "optimal solution of a convex model; objective -2962.53985" in done.stdout
    told = f"mumps_pivot_order={order} is not used: the model has a dense row"
    assert (told in done.stdout) == (order is not None), done.stdout


@pytest.mark.parametrize("kink,sense", [
    # x's descent leads away from the kink at 0.4 + 1e-9: no kink takes
    # its slope back.
    ("0.4 + 1e-9", "minimize"),
    ("0.4 + 1e-9", "maximize"),
    # Toward the kink at 0.4 - 1e-9 and past it, where x still gains 0.5 a
    # unit: the kink takes back only part of its slope.
    ("0.4 - 1e-9", "minimize"),
    ("0.4 - 1e-9", "maximize"),
])
def test_a_point_a_hair_from_a_kink_is_moved_where_the_objective_still_gains(
        tmp_path, kink, sense):
    """The test build moves Ipopt's optimum (0, 0) to (0.4, 0.4), 1e-9 from
    the kink of |x - kink|, where x's derivative promises a gain over the
    whole way down to 0. The check that the point is stationary reckons
    with each kink a move of x meets (a column a hair from one gains next
    to nothing, at an optimum); here the way down gains all along, so the
    point is moved back to the optimum instead of being taken for it."""
    sign = "" if sense == "minimize" else "-"
    slope = "2" if kink.endswith("+ 1e-9") else "1.5"
    nl = written(tmp_path, f"var x >= 0 <= 10; var y >= 0 <= 1;"
                 f"{sense} o: {sign}(abs(x - ({kink})) + {slope}*x + exp(y));", "nl")
    done = subprocess.run([str(TEST_BIN / "pelmoraampl"), str(nl), "-AMPL", "perturb=0.4"],
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert solve_result(nl.with_suffix(".sol")) == 0, done.stdout
    sol = nltools.read_sol(nl, nl.with_suffix(".sol"))
    assert sol["x"] == pytest.approx([0, 0], abs=1e-6), (sol["x"], done.stdout)
    optimum = 0.4 + (1e-9 if "+" in kink else -1e-9) + 1
    assert float(done.stdout.split()[-1]) == pytest.approx(optimum if sign == "" else -optimum,
                                                           rel=1e-8), done.stdout
