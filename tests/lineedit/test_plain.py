"""The plain mode of the line editor: standard input is a pipe."""

import os
import subprocess

import pytest


def run_probe(probe, data, term="xterm-256color", args=()):
    env = {k: v for k, v in os.environ.items() if k != "TERM"}
    if term is not None:
        env["TERM"] = term
    done = subprocess.run([probe, *args], input=data, capture_output=True, env=env, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


LONG = b"x" * 200_000

# (what goes in, what the probe prints): no prompt, no quit, the line end and
# a "\r" before it dropped, a last line without a line end still read.
CASES = [
    (b"a\r\nb", b"[a]\n[b]\n<end>\n"),
    (b"a\nb\n", b"[a]\n[b]\n<end>\n"),
    (b"", b"<end>\n"),
    (b"\n\n", b"[]\n[]\n<end>\n"),
    (b"a\rb\nc\r", b"[a\\x0db]\n[c\\x0d]\n<end>\n"),
    (b"\x03\x04x\n", b"[\\x03\\x04x]\n<end>\n"),
    (b"caf\xc3\xa9\t1\n", b"[caf\xc3\xa9\\x091]\n<end>\n"),
    (LONG + b"\n" + LONG, b"[" + LONG + b"]\n[" + LONG + b"]\n<end>\n"),
]


@pytest.mark.parametrize("data,printed", CASES, ids=range(len(CASES)))
def test_lines_from_a_pipe(probe, data, printed):
    assert run_probe(probe, data) == printed


@pytest.mark.parametrize("term", ["dumb", "xterm", None])
def test_no_prompt_whatever_the_terminal(probe, term):
    assert run_probe(probe, b"a\n", term=term) == b"[a]\n<end>\n"


def test_history_file_is_read_never_written(probe, tmp_path):
    history = tmp_path / "history"
    history.write_bytes(b"one\r\ntwo\n")
    os.utime(history, ns=(1_000_000_000_000_000_000, 1_000_000_000_000_000_000))
    before = history.stat()
    assert run_probe(probe, b"three\n", args=["--history", history]) == b"[three]\n<end>\n"
    after = history.stat()
    assert history.read_bytes() == b"one\r\ntwo\n"
    assert (after.st_mtime_ns, after.st_size) == (before.st_mtime_ns, before.st_size)


def test_missing_history_file_is_silent(probe, tmp_path):
    env = dict(os.environ, TERM="xterm")
    done = subprocess.run([probe, "--history", tmp_path / "none"], input=b"a\n",
                          capture_output=True, env=env, timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"[a]\n<end>\n", b"")
    assert not (tmp_path / "none").exists()
