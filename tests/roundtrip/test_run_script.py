"""scripts/run: a model file through the qiro program and its default solver,
against the build tree under test (no set-up, no build)."""

import os
import re
import subprocess

import nltools

SCRIPT = nltools.ROOT / "scripts" / "run"


def run(*args, cwd=None):
    env = dict(os.environ, QIRO_BUILD_DIR=str(nltools.build_dir()))
    return subprocess.run([str(SCRIPT), *map(str, args)], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=120)


def solution(out):
    """The optimum from the solver's message and the table of values."""
    optimum = re.search(r"^pelmora \(highs\): optimal solution; objective (\S+)$", out, re.M)
    assert optimum, out
    table = out[out.index("Primal Solution:\n") + len("Primal Solution:\n"):]
    values = dict(re.findall(r"^(.*?)\s*= (\S+)$", table, re.M))
    return float(optimum.group(1)), values


def test_the_example_solves_to_its_known_optimum():
    done = run()
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    optimum, values = solution(done.stdout)
    assert optimum == 345
    assert values == {
        'ship["north", "east"]': "30", 'ship["north", "central"]': "0",
        'ship["north", "west"]': "5", 'ship["south", "east"]': "0",
        'ship["south", "central"]': "25", 'ship["south", "west"]': "15",
    }
    # The solve's files are written beside the copy, not into examples/.
    examples = nltools.ROOT / "examples"
    assert not (examples / "transport.nl").exists() and not (examples / "transport.sol").exists()


def test_a_model_of_ones_own_is_run_where_it_lies(tmp_path):
    (tmp_path / "mine.qmd").write_text(
        "var n integer >= 0 <= 9;\nvar m integer >= 0 <= 9;\n"
        "subto c: 2*n + 3*m >= 13;\nminimize cost: 5*n + 7*m;\n")
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    done = run("../mine.qmd", cwd=elsewhere)
    assert done.returncode == 0, done.stderr
    optimum, values = solution(done.stdout)
    assert optimum == 31 and values == {"n": "2", "m": "3"}
    assert (tmp_path / "mine.nl").exists() and (tmp_path / "mine.sol").exists()
