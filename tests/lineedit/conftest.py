"""Fixtures of the line editor's tests (tests/lineedit).

Run with `scripts/test` or alone:

    .venv/bin/python -m pytest tests/lineedit -q

They drive the test program <build>/tests/lineedit/probe (see probe.cpp):
through pipes for the plain modes, and inside a tmux pane of 80 x 24 for
the terminal. The build tree is build/debug, or $QIRO_BUILD_DIR.
"""

import os
import shlex
from pathlib import Path

import pytest

from tmuxpane import Pane

ROOT = Path(__file__).resolve().parents[2]


def probe_program() -> Path:
    d = Path(os.environ.get("QIRO_BUILD_DIR", ROOT / "build" / "debug"))
    return (d if d.is_absolute() else ROOT / d) / "tests" / "lineedit" / "probe"


@pytest.fixture(scope="session")
def probe():
    exe = probe_program()
    if not exe.exists():
        pytest.exit(f"{exe} is missing: build first (scripts/build)", returncode=1)
    return exe


@pytest.fixture
def pane(probe):
    """pane(args, term=None) starts the probe with these arguments in a new
    pane (under TERM=term when given) and returns the Pane."""
    panes = []

    def start(args=(), term=None):
        command = " ".join(shlex.quote(str(a)) for a in [probe, *args])
        if term is not None:
            command = f"TERM={shlex.quote(term)} {command}"
        p = Pane(command, timeout=20)
        panes.append(p)
        return p

    yield start
    for p in panes:
        p.close()
