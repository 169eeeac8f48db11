"""Fixtures of the Pyomo script tests (tests/pyomo).

Run with `scripts/test` (after ctest) or alone:

    .venv/bin/python -m pytest tests/pyomo -q

The build tree is build/debug, or $QIRO_BUILD_DIR. The test program
`<build>/tests/pyomo/qiro_pyomo MODEL OUT.py [--values V.json]` runs a model
file with the generator on and writes the script, and with --values the
model's own sets and parameters as JSON.
"""

import json
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
MODELS = pathlib.Path(__file__).resolve().parent / "models"


def program():
    build = pathlib.Path(os.environ.get("QIRO_BUILD_DIR", ROOT / "build" / "debug"))
    return build / "tests" / "pyomo" / "qiro_pyomo"


@pytest.fixture(scope="session", autouse=True)
def _program():
    if not program().exists():
        pytest.exit(f"{program()} is missing: build first (scripts/build)", returncode=1)


@pytest.fixture
def generator():
    """The test program, for a model file of a test's own."""
    return program()


@pytest.fixture
def generate(tmp_path):
    """generate(model) runs models/MODEL.qmd and returns (script text, the
    model's values, what the run wrote on standard error)."""
    def run(name):
        script = tmp_path / f"{name}.py"
        values = tmp_path / f"{name}.json"
        done = subprocess.run(
            [program(), MODELS / f"{name}.qmd", script, "--values", values],
            capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        return script, json.loads(values.read_text(), strict=False), done.stderr
    return run
