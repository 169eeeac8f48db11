"""The peer benchmark: the same models built and written by our C++ interface,
as model text run by our qiro program (a script "model X.qmd; write FMT;"),
by Pyomo and by linopy, each run a whole process of its own, timed from start
to exit with its peak RSS, several times; prints one table with the minimum
and median of each, per nonzero, and the ratios of our interface and of our
model text to each of the others. Before timing, the
files of every tool for a small size of each model are solved and must give
the same optimum (HiGHS for LP and MPS files, SCIP for .nl files and for files
with quadratic rows, which HiGHS does not read).

    run.py QIRO_PEER [--reps R] [--models NAME-N ...] [--no-check] [--check-only]
           [--baseline OTHER_QIRO_PEER]

QIRO_PEER is the path of the qiro_peer program of a release build; the qiro
program of the same build (apps/qiro beside bench/) runs the model text. With
--baseline, another build of it (say, of the main branch, with its libqiro
beside it) runs beside ours as the tool "baseline", so that a change is
measured against the code before it in the same run.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time

import peer_models

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = sys.executable

# (model, size) pairs of the table.
MODELS = ["lqcp-500", "lqcp-1000", "fac-50", "sparse-1000000", "random-1000000", "transport-1000"]
# Small sizes of the optimum check.
CHECK_SIZES = {"lqcp": 8, "fac": 3, "sparse": 30, "random": 30, "transport": 5}
# linopy takes neither quadratic rows (fac) nor a constant in an objective
# (lqcp: the constant is added back for the check).
LINOPY_MODELS = {"lqcp", "sparse", "random", "transport"}
# Models written as model text (X.qmd beside this file). The random model's
# draws need 64-bit integer arithmetic, which the model language lacks.
TEXT_MODELS = {"lqcp", "fac", "sparse", "transport"}


def tools_for(model):
    """(tool, format) pairs run for a model: .nl by us and Pyomo, LP by all,
    MPS by us and linopy where the model has no quadratic part."""
    text = model in TEXT_MODELS
    runs = [("qiro", "nl")] + [("text", "nl")] * text + [("pyomo", "nl"), ("qiro", "lp")]
    runs += [("text", "lp")] * text + [("pyomo", "lp")]
    if model in LINOPY_MODELS:
        runs.append(("linopy", "lp"))
    if model in ("sparse", "random", "transport"):
        runs += [("qiro", "mps")] + [("text", "mps")] * text + [("linopy", "mps")]
    return runs


def check_files(model):
    """(tool, format) pairs of the optimum check: the timed ones, except that
    Pyomo's LP file of fac is replaced by its MPS file (SCIP, the one reader
    here of quadratic rows, refuses Pyomo's LP text of them)."""
    runs = tools_for(model)
    if model == "fac":
        runs = [("pyomo", "mps") if r == ("pyomo", "lp") else r for r in runs]
    return runs


BASELINE = None  # the other qiro_peer of --baseline


def qiro_program(qiro_peer):
    """The qiro program of the build of qiro_peer."""
    return os.path.join(os.path.dirname(os.path.dirname(qiro_peer)), "apps", "qiro")


def text_script(model, n, fmt, path):
    """Writes, in a directory of its own beside path, the model text of model
    at size n and the script that reads it and writes fmt; answers the
    script's path. qiro writes MODEL.FMT in its working directory, that
    directory, and the script moves nothing: run_measured's caller takes the
    file from there (text_output)."""
    work = path + ".text"
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(HERE, f"{model}.qmd")) as f:
        body = f.read()
    with open(os.path.join(work, f"{model}.qmd"), "w") as f:
        f.write(f"param n := {n};\n{body}")
    script = os.path.join(work, "run.txt")
    with open(script, "w") as f:
        f.write(f"model {model}.qmd;\nwrite {fmt};\n")
    return script


def text_output(model, fmt, path):
    """Moves the file the text route wrote to path and removes its directory."""
    work = path + ".text"
    os.replace(os.path.join(work, f"{model}.{fmt}"), path)
    for name in os.listdir(work):
        os.unlink(os.path.join(work, name))
    os.rmdir(work)


def command(qiro_peer, tool, model, n, fmt, path):
    if tool == "text":
        return [qiro_program(qiro_peer), "-f", text_script(model, n, fmt, path)]
    if tool == "qiro":
        return [qiro_peer, model, str(n), fmt, path]
    if tool == "baseline":
        return [BASELINE, model, str(n), fmt, path]
    script = os.path.join(HERE, f"{tool}_peer.py")
    return [PYTHON, script, model, str(n), fmt, path]


def run_measured(cmd, cwd=HERE):
    """Runs one process in cwd and answers (wall seconds, peak RSS KB,
    stdout, CPU seconds): the child is waited for with wait4, so its rusage
    is its own. On a loaded host the CPU time varies far less than the wall
    time."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:  # child
        try:
            os.chdir(cwd)
            out_fd = os.open(os.path.join(TMP, "stdout"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
            err_fd = os.open(os.path.join(TMP, "stderr"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
            os.dup2(out_fd, 1)
            os.dup2(err_fd, 2)
            env = dict(os.environ)
            if BASELINE and cmd[0] == BASELINE:
                env["LD_LIBRARY_PATH"] = os.path.dirname(BASELINE)
            os.execve(cmd[0], cmd, env)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    with open(os.path.join(TMP, "stdout")) as f:
        out = f.read()
    if status != 0:
        with open(os.path.join(TMP, "stderr")) as f:
            err = f.read()
        raise RuntimeError(f"{' '.join(cmd)} failed (status {status}): {err[-2000:]}")
    return wall, usage.ru_maxrss, out, usage.ru_utime + usage.ru_stime


def run_tool(qiro_peer, tool, model, n, fmt, path):
    """run_measured of one tool writing model at size n as fmt to path."""
    cmd = command(qiro_peer, tool, model, n, fmt, path)
    if tool != "text":
        return run_measured(cmd)
    result = run_measured(cmd, cwd=os.path.dirname(cmd[2]))
    text_output(model, fmt, path)
    return result


# ---- optimum check --------------------------------------------------------


def solve_highs(path):
    import highspy

    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    if h.readModel(path) != highspy.HighsStatus.kOk:
        raise RuntimeError(f"HiGHS cannot read {path}")
    h.run()
    if h.getModelStatus() != highspy.HighsModelStatus.kOptimal:
        raise RuntimeError(f"HiGHS: {path}: {h.modelStatusToString(h.getModelStatus())}")
    return h.getInfo().objective_function_value


def solve_scip(path):
    import pyscipopt

    s = pyscipopt.Model()
    s.hideOutput()
    s.setParam("limits/gap", 1e-9)
    s.setParam("limits/absgap", 1e-12)
    s.setParam("numerics/feastol", 1e-9)
    s.readProblem(path)
    s.optimize()
    if s.getStatus() != "optimal":
        raise RuntimeError(f"SCIP: {path}: {s.getStatus()}")
    return s.getObjVal()


def lqcp_offset(n):
    _, _, _, yt, wy, _ = peer_models.lqcp_constants(n)
    return float((wy * yt * yt).sum())


def check(qiro_peer):
    """Solves every file of every tool at the small sizes; raises when two
    optima of one model differ."""
    print("Optimum check (small sizes):")
    ok = True
    for model, n in CHECK_SIZES.items():
        found = []
        for tool, fmt in check_files(model):
            path = os.path.join(TMP, f"check.{tool}.{model}.{fmt}")
            run_tool(qiro_peer, tool, model, n, fmt, path)
            quadratic_rows = model == "fac"
            solver = "SCIP" if fmt == "nl" or quadratic_rows else "HiGHS"
            value = solve_scip(path) if solver == "SCIP" else solve_highs(path)
            if tool == "linopy" and model == "lqcp":
                value += lqcp_offset(n)
            found.append((tool, fmt, solver, value))
        best = found[0][3]
        agree = all(abs(v - best) <= 1e-5 * max(abs(best), 1e-3) for *_, v in found)
        ok = ok and agree
        parts = ", ".join(f"{t} {f} ({s}) {v:.9g}" for t, f, s, v in found)
        print(f"  {model}-{n}: {'same' if agree else 'DIFFERENT'}: {parts}")
    if not ok:
        raise SystemExit("the files of one model give different optima")


# ---- timing ---------------------------------------------------------------


def timings(qiro_peer, names, reps):
    """Runs every (model, tool, format) reps times, round robin, so that the
    load of the machine spreads over all of them."""
    plan = []
    for name in names:
        model, n = name.split("-")
        for tool, fmt in tools_for(model):
            if tool == "qiro" and BASELINE:
                plan.append((name, model, int(n), "baseline", fmt))
            plan.append((name, model, int(n), tool, fmt))
    results = {key: [] for key in plan}
    for rep in range(reps):
        for key in plan:
            name, model, n, tool, fmt = key
            path = os.path.join(TMP, f"out.{fmt}")
            wall, rss, out, cpu = run_tool(qiro_peer, tool, model, n, fmt, path)
            phases = json.loads(out) if tool in ("qiro", "baseline") else None
            results[key].append((wall, rss, phases, cpu))
            os.unlink(path)
            print(f"  [{rep + 1}/{reps}] {name} {tool} {fmt}: {wall:.2f} s, {rss / 1024:.0f} MB",
                  file=sys.stderr, flush=True)
    return plan, results


def report(plan, results):
    def mm(values):
        return min(values), statistics.median(values)

    print()
    def faster_by(key, walls, by):
        """How many times faster tool `by` wrote the same file than this row
        (min against min); empty for the row of `by` itself."""
        name, model, n, tool, fmt = key
        other = (name, model, n, by, fmt)
        if tool == by or other not in results:
            return ""
        return f"{walls[0] / min(r[0] for r in results[other]):.1f}×"

    print("| model | nonzeros | tool | format | wall min / median (s) | µs/nz | "
          "CPU min / median (s) | peak RSS min / median (MB) | bytes/nz | API faster by | "
          "text faster by |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for key in plan:
        name, model, n, tool, fmt = key
        nz = peer_models.nonzeros(model, n)
        walls, rsss = mm([r[0] for r in results[key]]), mm([r[1] for r in results[key]])
        cpus = mm([r[3] for r in results[key]])
        print(f"| {name} | {nz / 1e6:.2f} M | {tool} | {fmt} | {walls[0]:.2f} / {walls[1]:.2f} | "
              f"{walls[0] / nz * 1e6:.3f} | {cpus[0]:.2f} / {cpus[1]:.2f} | "
              f"{rsss[0] / 1024:.0f} / {rsss[1] / 1024:.0f} | "
              f"{rsss[0] * 1024 / nz:.0f} | {faster_by(key, walls, 'qiro')} | "
              f"{faster_by(key, walls, 'text')} |")

    print()
    print("Our phases (in the process; min / median over the runs):")
    print("| model | tool | format | build (s) | build µs/nz | write (s) | write µs/nz | "
          "teardown (s) | teardown / build | store's own teardown / build |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for key in plan:
        name, model, n, tool, fmt = key
        if tool not in ("qiro", "baseline"):
            continue
        nz = peer_models.nonzeros(model, n)
        ph = [r[2] for r in results[key]]
        build, write, free = (mm([p[k] for p in ph]) for k in ("build", "write", "free"))
        share = min(p["free"] / p["build"] for p in ph)
        # The teardown without the driver's dropping of its own handles,
        # from drivers that time that apart.
        own = (f"{min((p['free'] - p['handles']) / p['build'] for p in ph) * 100:.1f}%"
               if all("handles" in p for p in ph) else "—")
        print(f"| {name} | {tool} | {fmt} | {build[0]:.3f} / {build[1]:.3f} | {build[0] / nz * 1e6:.3f} | "
              f"{write[0]:.3f} / {write[1]:.3f} | {write[0] / nz * 1e6:.3f} | "
              f"{free[0]:.3f} / {free[1]:.3f} | {share * 100:.1f}% | {own} |")


def main():
    global TMP, BASELINE
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("qiro_peer")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--models", nargs="*", default=MODELS)
    parser.add_argument("--no-check", action="store_true")
    parser.add_argument("--check-only", action="store_true")
    parser.add_argument("--baseline")
    args = parser.parse_args()
    qiro_peer = os.path.abspath(args.qiro_peer)
    BASELINE = os.path.abspath(args.baseline) if args.baseline else None
    with tempfile.TemporaryDirectory(prefix="peers.") as TMP:
        if not args.no_check:
            check(qiro_peer)
        if args.check_only:
            return
        plan, results = timings(qiro_peer, args.models, args.reps)
        report(plan, results)


if __name__ == "__main__":
    main()
