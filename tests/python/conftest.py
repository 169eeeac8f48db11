"""Fixtures of the tests of the Python module qiropy (tests/python).

Run with `scripts/test` or alone:

    .venv/bin/python -m pytest tests/python -q

The package is <build>/python/qiropy, the build tree being build/debug or
$QIRO_BUILD_DIR; with QIRO_PYTHON_INSTALLED=1 it is the package installed in
the running interpreter's environment (by `pip install .`). Checks of
loading run in child processes started from an unrelated directory; the
others import the package in the test process.
"""

import importlib.util
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def build_dir() -> Path:
    d = Path(os.environ.get("QIRO_BUILD_DIR", ROOT / "build" / "debug"))
    return d if d.is_absolute() else ROOT / d


INSTALLED = os.environ.get("QIRO_PYTHON_INSTALLED", "") not in ("", "0")
if INSTALLED:
    _spec = importlib.util.find_spec("qiropy")
    if _spec is None:
        pytest.exit("QIRO_PYTHON_INSTALLED is set but qiropy is not installed", returncode=1)
    PACKAGE = Path(_spec.origin).parent
    PACKAGE_PARENT = PACKAGE.parent
else:
    PACKAGE_PARENT = build_dir() / "python"
    PACKAGE = PACKAGE_PARENT / "qiropy"

STEEL_MODEL = ROOT / "tests" / "pyomo" / "models" / "steel4.qmd"

if not list(PACKAGE.glob("qiropy.cpython-*.so")):
    pytest.exit(f"the module is missing from {PACKAGE}: build first (scripts/build)", returncode=1)
elif not INSTALLED:
    sys.path.insert(0, str(PACKAGE_PARENT))


@pytest.fixture(scope="session")
def qy():
    import qiropy
    return qiropy


@pytest.fixture
def run_py(tmp_path):
    """Runs Python code in a child process in tmp_path, with only the given
    package parent (default: the build's) on the path and no
    LD_LIBRARY_PATH; returns the finished process (text output). The
    timeout only guards against a hang: a long loop on a loaded machine
    gives itself more."""
    def run(code, parent=PACKAGE_PARENT, stdin="", timeout=60):
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "PYTHONPATH", "PYTHONHOME")}
        env["PYTHONPATH"] = str(parent)
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                              cwd=tmp_path, env=env, input=stdin,
                              capture_output=True, text=True, timeout=timeout)
    return run


@pytest.fixture
def steel_file(tmp_path):
    path = tmp_path / "steel4.qmd"
    path.write_text(STEEL_MODEL.read_text())
    return path


@pytest.fixture
def solver_dir(tmp_path):
    """A solver directory holding the default solver program of the build."""
    d = tmp_path / "solvers"
    d.mkdir()
    (d / "pelmoraampl").symlink_to(build_dir() / "bin" / "pelmoraampl")
    return d


@pytest.fixture
def steel(qy, steel_file, solver_dir, monkeypatch):
    """The steel model read into a new QIRO in its directory, set to solve
    with the test driver, solver output off."""
    monkeypatch.chdir(steel_file.parent)
    q = qy.QIRO()
    q.read("steel4.qmd")
    q.setOption(qy.StrOption.SOLVER_PATH, str(solver_dir))
    q.setOption(qy.StrOption.SOLVER, "pelmora")
    q.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    return q


@pytest.fixture
def solved(steel):
    steel.solve()
    return steel
