"""The command shell `qiro` in a terminal: banner, coloured prompts,
history recall from the history file, completion and the end by Ctrl-D."""

import os
import re
import shlex
import tempfile
import time
from pathlib import Path

import pytest

from conftest import probe_program
from tmuxpane import Pane

HISTORY = "print 1;\nset A := {1};\nset Z := {2};\n"


@pytest.fixture(params=[None])
def shell_pane(request):
    """The shell in a pane, under TERM=request.param when one is given."""
    exe = probe_program().parents[2] / "bin" / "qiro"
    if not exe.exists():
        pytest.exit(f"{exe} is missing: build first (scripts/build)", returncode=1)
    with tempfile.TemporaryDirectory(prefix="qiro-home-") as home:
        history = Path(home) / ".qiro.history"
        history.write_text(HISTORY)
        term = f"TERM={shlex.quote(request.param)} " if request.param else ""
        command = f"cd {shlex.quote(home)} && HOME={shlex.quote(home)} {term}{shlex.quote(str(exe))}"
        p = Pane(command, timeout=20)
        try:
            yield p, history
        finally:
            p.close()


def test_shell_session_in_a_terminal(shell_pane):
    p, history = shell_pane
    screen = p.wait_for(r'^Type "help;" for detailed instructions\.$')
    assert re.search(r"^Pelmora Vek 2\.6\.0 \| \(", screen, re.MULTILINE)
    p.wait_for(r"\x1b\[32mQIRO\x1b\[(0|39)m: ", colours=True)
    p.keys("Up")
    p.wait_for(r"^QIRO: set Z := \{2\};$")
    p.keys("C-u")
    # Tab offers only lines that begin with what was typed, in turn, and
    # then the line as typed.
    p.type("so")
    p.keys("Tab")
    p.wait_for(r"^QIRO: solve$")
    p.keys("C-u")
    p.type("option sol")
    p.keys("Tab")
    p.wait_for(r"^QIRO: option solver$")
    p.keys("Tab")
    p.wait_for(r"^QIRO: option solver_path$")
    p.keys("Tab")
    p.wait_for(r"^QIRO: option sol$")
    p.keys("C-u")
    p.type("w")
    p.keys("Tab")
    p.wait_for(r"^QIRO: write$")
    p.keys("C-u")
    p.type("display")
    p.keys("Enter")
    p.wait_for(r"^    : $")
    # tmux takes a ";" at the end of an argument as its command separator.
    p.tmux("send-keys", "-t", "t", "-H", "3b")
    p.keys("Enter")
    p.wait_for(r"^CommandError: solution is not available$")
    p.wait_for(r"^QIRO: $")
    p.keys("C-d")
    p.wait_for(r"^<exit 0>$")
    assert history.read_text() == HISTORY


def enter(p, text):
    """Types a line and Enter; a ";" at its end goes as a byte, since tmux
    takes one at the end of an argument as its command separator."""
    if text.endswith(";"):
        p.type(text[:-1])
        p.tmux("send-keys", "-t", "t", "-H", "3b")
    else:
        p.type(text)
    p.keys("Enter")


# The line editor's terminal, and a plain one where Ctrl-C is a signal.
@pytest.mark.parametrize("shell_pane", [None, "dumb"], indirect=True)
def test_ctrl_c_keeps_the_session(shell_pane):
    p, _ = shell_pane
    p.wait_for(r"^QIRO: $")
    enter(p, "set B := {7, 8};")
    p.wait_for(r"^QIRO: $")

    # At the prompt, in a statement being continued: the statement goes,
    # its open bracket with it, and a fresh prompt comes.
    enter(p, "set A := {1,")
    p.wait_for(r"^    : $")
    p.type("2")
    p.keys("C-c")
    p.wait_for(r"^QIRO: $")
    enter(p, "print card(B);")
    p.wait_for(r"^2$")

    # While a long statement runs: it stops with InterruptedError and the
    # workspace keeps what the finished statements made.
    enter(p, "param s := sum{i in 1..100000, j in 1..100000} 1;")
    time.sleep(0.5)
    p.keys("C-c")
    p.wait_for(r"^InterruptedError: interrupted$")
    enter(p, "print card(B) + 1;")
    p.wait_for(r"^3$")
    enter(p, "print s;")
    p.wait_for(r"^NameError")

    # Ctrl-D on an empty line still ends the shell (a plain terminal puts
    # no line end after the prompt).
    p.keys("C-d")
    p.wait_for(r"(^|QIRO: )<exit 0>$")


def test_a_history_file_of_gigabytes(tmp_path):
    """A one-line history of 2 GB (sparse: it takes no disk) with a short
    line after it: the shell starts as usual and recalls the short line,
    having read only the file's end."""
    exe = probe_program().parents[2] / "bin" / "qiro"
    history = tmp_path / ".qiro.history"
    with open(history, "wb") as f:
        f.truncate(2 << 30)
        f.seek(2 << 30)
        f.write(b"\nprint 7;\n")
    command = f"cd {shlex.quote(str(tmp_path))} && HOME={shlex.quote(str(tmp_path))} " \
              f"{shlex.quote(str(exe))}"
    p = Pane(command, timeout=20)
    try:
        p.wait_for(r"^QIRO: $")
        p.keys("Up")
        p.wait_for(r"^QIRO: print 7;$")
        p.keys("Enter")
        p.wait_for(r"^7$")
        p.keys("C-d")
        p.wait_for(r"(^|QIRO: )<exit 0>$")
    finally:
        p.close()


def _gone(pid, seconds=10.0):
    """Whether process pid ended (a zombie counts) within seconds."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        try:
            stat = Path(f"/proc/{pid}/stat").read_text()
            if stat[stat.rindex(")") + 2] == "Z":
                return True
        except (OSError, IndexError):
            return True
        time.sleep(0.02)
    return False


def test_ctrl_c_during_a_solve_stops_the_solver(shell_pane):
    """The solver runs in a process group of its own, so the terminal's
    Ctrl-C reaches the shell alone: it stops the solver (and what the solver
    started), the solve ends with InterruptedError and the session goes on."""
    p, history = shell_pane
    home = history.parent
    (home / "m.qmd").write_text("var x >= 0;\nsubto c: x <= 4;\nmaximize obj: x;\n")
    solver = home / "pelmoraampl"
    solver.write_text(f"#!/bin/sh\nsleep 300 &\n{{ echo $!; echo $$; }} > '{home}/pids.part'\n"
                      f"mv '{home}/pids.part' '{home}/pids'\nwait\n")
    solver.chmod(0o755)
    p.wait_for(r"^QIRO: $")
    enter(p, f'option solver_path "{home}/";')
    enter(p, "option solver pelmora;")
    enter(p, "model m.qmd;")
    enter(p, "solve;")
    pids_file = home / "pids"
    end = time.monotonic() + 20
    while not pids_file.exists() and time.monotonic() < end:
        time.sleep(0.02)
    pids = [int(line) for line in pids_file.read_text().split()]
    assert len(pids) == 2
    p.keys("C-c")
    p.wait_for(r"^InterruptedError: interrupted$")
    assert all(_gone(pid) for pid in pids)
    enter(p, "print obj.result;")
    p.wait_for(r"^failure$")
    enter(p, "print 1 + 1;")
    p.wait_for(r"^2$")
