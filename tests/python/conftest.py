"""Fixtures of the tests of the Python module qiropy (tests/python).

Run with `scripts/test` or alone:

    .venv/bin/python -m pytest tests/python -q

The package is <build>/python/qiropy, the build tree being build/debug or
$QIRO_BUILD_DIR. Checks of loading run in child processes started from an
unrelated directory; the others import the package in the test process.
"""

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


PACKAGE_PARENT = build_dir() / "python"
PACKAGE = PACKAGE_PARENT / "qiropy"

STEEL = """\
set PROD := {"bands", "coils", "plate"};
set STAGE := {"reheat", "roll"};
set D := {"profit", "commit", "market"};
param rate[PROD, STAGE] := | "reheat", "roll" |
                           | "bands" | 200, 200 |
                           | "coils" | 200, 140 |
                           | "plate" | 200, 160 |;
param data[PROD, D] := | "profit", "commit", "market" |
                       | "bands" | 25, 1000, 6000 |
                       | "coils" | 30, 500, 4000 |
                       | "plate" | 29, 750, 3500 |;
param avail[STAGE] := <"reheat"> 35, <"roll"> 40;
var Make[p in PROD] >= data[p, "commit"] <= data[p, "market"];
maximize Total_Profit: sum {p in PROD} data[p, "profit"] * Make[p];
subto Time {s in STAGE}: sum {p in PROD} 1 / rate[p, s] * Make[p] <= avail[s];
"""

if not list(PACKAGE.glob("qiropy.cpython-*.so")):
    pytest.exit(f"the module is missing from {PACKAGE}: build first (scripts/build)", returncode=1)
else:
    sys.path.insert(0, str(PACKAGE_PARENT))


@pytest.fixture(scope="session")
def qy():
    import qiropy
    return qiropy


@pytest.fixture
def run_py(tmp_path):
    """Runs Python code in a child process in tmp_path, with only the given
    package parent (default: the build's) on the path and no
    LD_LIBRARY_PATH; returns the finished process (text output)."""
    def run(code, parent=PACKAGE_PARENT, stdin=""):
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "PYTHONPATH", "PYTHONHOME")}
        env["PYTHONPATH"] = str(parent)
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                              cwd=tmp_path, env=env, input=stdin,
                              capture_output=True, text=True, timeout=60)
    return run


@pytest.fixture
def steel_file(tmp_path):
    path = tmp_path / "steel4.qmd"
    path.write_text(STEEL)
    return path


@pytest.fixture
def solver_dir(tmp_path):
    """A solver directory whose pelmora program is the test driver."""
    d = tmp_path / "solvers"
    d.mkdir()
    (d / "pelmoraampl").symlink_to(build_dir() / "tests" / "nlsolve")
    return d
