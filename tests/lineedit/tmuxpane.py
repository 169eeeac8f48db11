"""A tmux pane for the terminal tests of the line editor."""

import os
import re
import shutil
import subprocess
import tempfile
import time

import pytest


class Pane:
    """A private tmux server with one 80 x 24 pane that runs a shell command.
    The command goes on with `stty -a` and a closing mark once the probe has
    ended, so the terminal's settings can be read in the same pane."""

    def __init__(self, command, timeout):
        if shutil.which("tmux") is None:
            pytest.fail("tmux is missing: run scripts/setup")
        self.timeout = timeout
        # A short directory: a socket path may not be long.
        self.dir = tempfile.mkdtemp(prefix="qiro-tmux-")
        self.socket = os.path.join(self.dir, "s")
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        script = f'{command}; echo "<exit $?>"; stty -a; echo "<settings shown>"; exec sleep 600'
        subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", "new-session", "-d",
                        "-x", "80", "-y", "24", "-s", "t", script], env=env, check=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def keys(self, *names):
        """Keys by tmux's names (Left, Enter, C-c, ...)."""
        self.tmux("send-keys", "-t", "t", *names)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", "-N", *(["-e"] if colours else []), "-t", "t")

    def cursor(self):
        x, y = self.tmux("display", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def wait_cursor(self, x, y):
        """Waits until the cursor stands at column x of row y."""
        deadline = time.monotonic() + self.timeout
        while self.cursor() != (x, y):
            if time.monotonic() > deadline:
                pytest.fail(f"the cursor stays at {self.cursor()}, not ({x}, {y})")
            time.sleep(0.05)

    def wait_for(self, pattern, colours=False):
        """Waits until the pane shows the pattern (a regular expression);
        returns the pane's text."""
        deadline = time.monotonic() + self.timeout
        while True:
            text = self.screen(colours)
            if re.search(pattern, text, re.MULTILINE):
                return text
            if time.monotonic() > deadline:
                pytest.fail(f"the pane never showed {pattern!r}; it shows:\n{text}")
            time.sleep(0.05)

    def cooked(self):
        """Waits until the pane shows the terminal's settings after the
        command ended; answers whether they are canonical input with echo."""
        words = self.wait_for(r"^<settings shown>$").split()
        return "icanon" in words and "echo" in words

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

