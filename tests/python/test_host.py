"""A model object in a Python host that does what services and notebooks do:
a locale with a decimal comma, SIGCHLD ignored or reaped by a handler while
a worker thread solves, the solver's directory and words set again, the
host killed while its solver runs; and the failures a solver reports say
why."""

import os
import random
import select
import shutil
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from conftest import PACKAGE_PARENT, build_dir

FURNITURE = """
var chairs >= 0;
var tables >= 0;
subto machine: 2*chairs + 4*tables <= 81;
subto workshop: 3*chairs + 2*tables <= 61;
maximize profit: 30*chairs + 50*tables;
"""

# What a solve of FURNITURE gives: profit, chairs, tables.
PLAN = (1063.75, 10.25, 15.125)


@pytest.fixture
def solvers(tmp_path):
    """A solver directory holding both programs of the default solver."""
    d = tmp_path / "solvers"
    d.mkdir()
    for name in ("pelmoraampl", "pelmora"):
        (d / name).symlink_to(build_dir() / "bin" / name)
    return d


@pytest.fixture
def comma_locale(tmp_path, monkeypatch):
    """de_DE.UTF-8, whose decimal separator is a comma, compiled from the
    system's locale sources into a directory that LOCPATH names for the
    child processes of run_py."""
    if shutil.which("localedef") is None:
        pytest.fail("localedef is missing (Debian package libc-bin)")
    d = tmp_path / "locales"
    d.mkdir()
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(d / "de_DE.UTF-8")],
                          capture_output=True, text=True)
    assert (d / "de_DE.UTF-8").exists(), made.stderr
    monkeypatch.setenv("LOCPATH", str(d))
    return "de_DE.UTF-8"


def furniture_code(solvers):
    return textwrap.dedent(f"""
        import qiropy as qy

        def solve(name, route="nl"):
            m = qy.QIRO(name)
            m.eval({FURNITURE!r})
            m.setOption(qy.StrOption.SOLVER_PATH, {str(solvers)!r})
            m.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
            if route == "mps":
                m.write("", "mps")
            m.solve()
            return (m.getObjective("profit").value, m.getVariable("chairs").value,
                    m.getVariable("tables").value)
        """)


def test_a_decimal_comma_locale_changes_no_number_read_back(run_py, solvers, comma_locale):
    done = run_py(furniture_code(solvers) + textwrap.dedent(f"""
        import locale
        locale.setlocale(locale.LC_ALL, {comma_locale!r})
        print(locale.localeconv()["decimal_point"])
        for route in ("nl", "mps"):
            print(route, solve("furniture_" + route, route))
        m = qy.QIRO("duals")
        m.eval({FURNITURE!r})
        m.setOption(qy.StrOption.SOLVER_PATH, {str(solvers)!r})
        m.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
        m.solve()
        m.eval("print machine.dual;")
        """))
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [",", f"nl {PLAN}", f"mps {PLAN}", "11.25"]


SIGCHLD_HOST = """
import os, signal, threading, time

def reap(signum, frame):
    try:
        while os.waitpid(-1, os.WNOHANG)[0] > 0:
            pass
    except ChildProcessError:
        pass

def unreaped():
    # Whether a child that ended still waits to be reaped, after up to 10 s.
    until = time.monotonic() + 10
    while True:
        try:
            if os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
                return False
        except ChildProcessError:
            return False
        if time.monotonic() > until:
            return True
        time.sleep(0.02)

handler = signal.SIG_IGN if MODE == "ignored" else reap
signal.signal(signal.SIGCHLD, handler)
answers = []
worker = threading.Thread(target=lambda: answers.extend(solve(f"m{i}") for i in range(10)))
worker.start()
# The host's own children come and go; it never waits for them itself.
while worker.is_alive():
    os.posix_spawn("/bin/true", ["true"], os.environ)
    time.sleep(0.005)
worker.join()
print(answers == [PLAN] * 10, answers)
print(signal.getsignal(signal.SIGCHLD) is handler)
print(unreaped())
"""


@pytest.mark.parametrize("mode", ["ignored", "reaped"])
def test_solves_on_a_worker_thread_are_right_whatever_the_host_does_with_sigchld(
        run_py, solvers, mode):
    code = furniture_code(solvers) + f"MODE = {mode!r}\nPLAN = {PLAN!r}\n" + SIGCHLD_HOST
    done = run_py(code)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("True"), lines[0]
    assert lines[1:] == ["True", "False"]


def fake_solver(directory, message, code, x="1"):
    """A solver program in directory that writes a solution of a model of
    two rows and two columns with the values x and 1, the solver's message
    and result code; answers the directory."""
    directory.mkdir()
    program = directory / "pelmoraampl"
    program.write_text(
        "#!/bin/sh\n"
        f"printf '%s\\n\\nOptions\\n3\\n1\\n1\\n0\\n2\\n0\\n2\\n2\\n%s\\n1\\nobjno 0 %s\\n' "
        f"'{message}' {x} {code} > \"${{1%.*}}.sol\"\n")
    program.chmod(0o755)
    return directory


SMALL_LP = """
var x >= 0;
var y >= 0;
subto c: x + 2*y <= 4;
subto d: 3*x + y <= 6;
maximize obj: x + y;
"""


@pytest.fixture
def small_lp(qy, tmp_path):
    m = qy.QIRO(str(tmp_path / "m.qmd"))
    m.eval(SMALL_LP)
    m.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    return m


def test_solver_path_replaces_the_directories_set_before(qy, tmp_path, small_lp):
    one = fake_solver(tmp_path / "one", "one", 0, "1")
    two = fake_solver(tmp_path / "two", "two", 0, "2")
    seen = []
    for d in (one, two, one):
        small_lp.setOption(qy.StrOption.SOLVER_PATH, str(d))
        small_lp.solve()
        seen.append(small_lp.getVariable("x").value)
    # Model text's option adds after the directories set.
    small_lp.eval(f'option solver_path "{two}";')
    small_lp.solve()
    seen.append(small_lp.getVariable("x").value)
    assert seen == [1, 2, 1, 1]


def test_solver_options_replace_the_words_so_a_bad_word_spoils_no_later_solve(
        qy, tmp_path, solvers):
    m = qy.QIRO(str(tmp_path / "furniture.qmd"))
    m.eval(FURNITURE)
    m.setOption(qy.StrOption.SOLVER_PATH, str(solvers))
    m.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    seen = []
    for words in ("bogus=1", "", "timelim=5"):
        m.setOption(qy.StrOption.SOLVER_OPTIONS, words)
        try:
            m.solve()
            seen.append(m.getObjective("profit").value)
        except RuntimeError as e:
            seen.append(str(e))
    assert seen == ['solve result: failure (500): pelmoraampl: unknown keyword "bogus" (exit 1)',
                    PLAN[0], PLAN[0]]


@pytest.mark.parametrize("code, message", [
    (520, "pelmora (ipopt): no feasible point found from 4 starts; the model may still be "
          "feasible"),
    (510, "pelmora (highs): the point found fails the check: row c is 5 above its bound"),
])
def test_a_failure_with_a_result_code_raises_with_what_the_solver_said(
        qy, tmp_path, small_lp, code, message):
    small_lp.setOption(qy.StrOption.SOLVER_PATH, str(fake_solver(tmp_path / "s", message, code)))
    with pytest.raises(RuntimeError) as raised:
        small_lp.solve()
    assert str(raised.value) == f"solve result: failure ({code}): {message}"


def started_host(tmp_path, script, code, **popen):
    """A Python host that runs code (given the solver directory) in
    tmp_path, with a solver program of the shell script (which writes its
    process id to the file pid, as the scripts here do); answers the host and
    the solver's process id once the solver runs."""
    solvers = tmp_path / "s"
    solvers.mkdir()
    program = solvers / "pelmoraampl"
    program.write_text(script)
    program.chmod(0o755)
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_PARENT))
    host = subprocess.Popen([sys.executable, "-c", textwrap.dedent(code(solvers))], cwd=tmp_path,
                            env=env, **popen)
    until = time.monotonic() + 60
    while not (tmp_path / "pid").exists() and time.monotonic() < until:
        time.sleep(0.01)
    return host, int((tmp_path / "pid").read_text())


def test_a_solver_ends_with_its_host(tmp_path):
    """A Python host killed while its solver runs takes the solver with it:
    nothing is left to write the solution file later."""
    host, solver = started_host(
        tmp_path,
        "#!/bin/sh\necho $$ > pid.part && mv pid.part pid\nsleep 2\necho late > \"${1%.*}.sol\"\n",
        lambda solvers: f"""
            import qiropy as qy
            m = qy.QIRO("m")
            m.eval({SMALL_LP!r})
            m.setOption(qy.StrOption.SOLVER_PATH, {str(solvers)!r})
            m.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
            m.solve()
            """)
    host.send_signal(signal.SIGKILL)
    host.wait()

    def gone():
        try:
            with open(f"/proc/{solver}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "Z"
        except FileNotFoundError:
            return True

    until = time.monotonic() + 10
    while not gone() and time.monotonic() < until:
        time.sleep(0.02)
    assert gone()
    assert not (tmp_path / "m.sol").exists()


def test_ctrl_c_stops_a_loop_of_solves_that_catches_exception(tmp_path):
    """Ctrl-C while a solver runs ends the solve and then raises
    KeyboardInterrupt, which `except Exception` around the solve does not
    take: the loop of scenarios stops."""
    # The first run waits to be stopped; any later one fails at once.
    host, _ = started_host(
        tmp_path,
        "#!/bin/sh\n[ -e pid ] && exit 1\necho $$ > pid.part && mv pid.part pid\nsleep 30\n",
        lambda solvers: f"""
            import signal
            import qiropy as qy
            # Ctrl-C as an interactive Python has it, also when the host
            # inherited SIGINT ignored (a job started with & by a script).
            signal.signal(signal.SIGINT, signal.default_int_handler)
            for scenario in range(3):
                m = qy.QIRO(f"s{{scenario}}")
                m.eval({SMALL_LP!r})
                m.setOption(qy.StrOption.SOLVER_PATH, {str(solvers)!r})
                m.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
                try:
                    m.solve()
                except Exception as e:
                    print("scenario", scenario, type(e).__name__, e, flush=True)
            print("the loop went on to its end")
            """,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    host.send_signal(signal.SIGINT)
    out, err = host.communicate(timeout=60)
    assert out == ""
    assert err.rstrip().splitlines()[-1] == "KeyboardInterrupt"
    assert host.returncode == -signal.SIGINT


@pytest.fixture
def busy_processes():
    """Four processes that keep processors busy beside the test."""
    busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(4)]
    yield
    for p in busy:
        p.kill()
        p.wait()


def test_no_ctrl_c_is_lost_in_a_loop_of_quick_solves(tmp_path, busy_processes):
    """SIGINT at random moments 20 to 80 ms apart into a loop of quick
    solves, with busy processes beside it: every one runs the host's handler
    once, whether it came while a solver ran (the solve then raises
    KeyboardInterrupt), after the solver ended or between solves; no solve
    fails otherwise. The host tells each handler run ("i"), each
    KeyboardInterrupt out of a solve ("x") and that its loop goes on ("k")."""
    solvers = fake_solver(tmp_path / "s", "done", 0)
    code = f"""
        import os, signal
        import qiropy as qy

        def on_int(signum, frame):
            os.write(1, b"i")
            raise KeyboardInterrupt

        signal.signal(signal.SIGINT, on_int)
        # A signal comes only while the host is in the outer try: the next
        # is sent after "k".
        ack = True
        running = True
        while running:
            try:
                if ack:
                    os.write(1, b"k")
                    ack = False
                while not os.path.exists("stop"):
                    m = qy.QIRO("m")
                    m.eval({SMALL_LP!r})
                    m.setOption(qy.StrOption.SOLVER_PATH, {str(solvers)!r})
                    m.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
                    try:
                        m.solve()
                    except KeyboardInterrupt:
                        os.write(1, b"x")
                        raise
                    assert m.getVariable("x").value == 1, m.getVariable("x").value
                running = False
            except KeyboardInterrupt:
                ack = True
        """
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_PARENT))
    host = subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], cwd=tmp_path, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    told = b""

    def wait_for(done, seconds=10):
        nonlocal told
        until = time.monotonic() + seconds
        while not done() and time.monotonic() < until:
            ready, _, _ = select.select([host.stdout], [], [], 0.1)
            if ready:
                more = os.read(host.stdout.fileno(), 4096)
                if not more:
                    break
                told += more
        return done()

    random.seed(105)
    lost = 0
    try:
        assert wait_for(lambda: told.endswith(b"k"), 60), told
        for sent in range(1, 121):
            time.sleep(random.uniform(0.02, 0.08))
            host.send_signal(signal.SIGINT)
            if not wait_for(lambda: told.count(b"i") >= sent and told.endswith(b"k")):
                lost += 1
                if host.poll() is not None:
                    break
        (tmp_path / "stop").write_text("")
        _, err = host.communicate(timeout=60)
    finally:
        host.kill()
    assert lost == 0, (told, err)
    assert err == b""
    assert host.returncode == 0
    assert told.count(b"i") == 120
    assert told.count(b"x") > 0
