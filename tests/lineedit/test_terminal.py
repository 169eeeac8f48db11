"""The line editor in a terminal: the probe inside a tmux pane of 80 x 24."""

import os
import re


GREEN_PROMPT = r"\x1b\[(?:[0-9;]*;)?32mQIRO\x1b\[[0-9;]*m: "
OLD = 1_000_000_000_000_000_000  # a time stamp in 2001, in ns


def history_file(tmp_path):
    path = tmp_path / "history"
    path.write_bytes(b"older line\nnewest line\n")
    os.utime(path, ns=(OLD, OLD))
    return path


def test_editing_history_completion_and_quit(pane, tmp_path):
    history = history_file(tmp_path)
    p = pane(["--history", history])
    p.wait_for(GREEN_PROMPT, colours=True)

    # Up recalls the newest line of the history file.
    p.keys("Up")
    p.wait_for(r"^QIRO: newest line$")
    p.keys("C-u")
    p.wait_for(r"^QIRO: $")

    p.type("hello")
    p.keys("Left", "Left")
    p.type("X")
    p.wait_for(r"^QIRO: helXlo$")
    p.wait_cursor(10, 0)
    p.keys("Enter")
    p.wait_for(r"^\[helXlo\]$")

    # Tab offers whole lines in turn.
    p.type("x")
    p.keys("Tab")
    p.wait_for(r"^QIRO: alpha$")
    p.keys("Tab")
    p.wait_for(r"^QIRO: beta$")
    p.keys("Enter")
    p.wait_for(r"^\[beta\]$")

    # A long line wraps; Home goes back to the prompt's row.
    p.type("0123456789" * 20)
    p.wait_for(r"^" + ("0123456789" * 5)[4:] + "$")
    p.wait_cursor(46, 6)
    p.keys("Home")
    p.wait_for(r"^QIRO: 0123")
    p.wait_cursor(6, 4)
    p.keys("C-k")

    p.keys("C-c")
    screen = p.wait_for(r"^<exit 0>$")
    assert "<quit>" in screen
    assert p.cooked()
    assert history.read_bytes() == b"older line\nnewest line\n"
    assert history.stat().st_mtime_ns == OLD


def test_ctrl_d_quits_on_an_empty_line_only(pane):
    p = pane()
    p.wait_for(r"^QIRO: $")
    p.type("ab")
    p.keys("Home", "C-d")
    p.wait_for(r"^QIRO: b$")
    p.keys("C-u", "C-d")
    screen = p.wait_for(r"^<exit 0>$")
    assert "<quit>" in screen


def test_a_throwing_callback_restores_the_terminal(pane):
    p = pane(["--complete", "throw"])
    p.wait_for(r"^QIRO: $")
    p.type("op")
    p.keys("Tab")
    screen = p.wait_for(r"^<exit 1>$")
    assert "<error: no candidates for 'op'>" in screen
    assert "<terminal: cooked>" in screen
    assert p.cooked()


def test_exit_inside_a_read_restores_the_terminal(pane):
    p = pane(["--complete", "exit"])
    p.wait_for(r"^QIRO: $")
    p.keys("Tab")
    p.wait_for(r"<exit 3>$")
    assert p.cooked()


def test_dumb_terminal_reads_plain_lines(pane):
    p = pane(term="dumb")
    p.wait_for(r"^QIRO: $")
    p.type("ab")
    p.keys("Left", "Enter")
    # The terminal's own echo shows the arrow as ^[[D; the line keeps its bytes.
    screen = p.wait_for(r"^\[ab\\x1b\[D\]$")
    assert re.search(r"^QIRO: ab\^\[\[D$", screen, re.MULTILINE)
    p.wait_for(r"^QIRO: $")
    p.keys("C-d")
    screen = p.wait_for(r"^<exit 0>$")
    assert "<end>" in screen and "<quit>" not in screen
    assert p.cooked()
