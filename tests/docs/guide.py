"""Reads the examples of the user guide (docs/*.md) and runs them.

An example is a fenced block whose info string names its kind:

    ```qiro [file=NAME] [solve] [norun]
        model text; saved as NAME (default model.qmd) in the chapter's
        directory and loaded with the shell's `model` command (`qiro -f`),
        or with `solve`, run through `qiro -m NAME`; `norun` only saves it
    ```console
        a shell session, run in one shell: each line starting with "$ " is a
        command (a line ending in a backslash goes on on the next), the
        lines after it up to the next command are its output
    ```python / ```cpp [args=WORDS]
        a program, run with the project's Python (qiropy on its path) or
        compiled against the public headers and libqiro and run with the
        arguments WORDS (read by bash)
    ```output
        what the runnable block before it prints (standard output and
        standard error together)
    ```<anything> file=NAME [norun]
        a data file (or a program to build) the examples after it read;
        only saved

A line "..." in an expected output stands for any number of lines, and a
line ending in " ..." for any line that begins with the text before it. Blocks
without one of these kinds (plain ``` fences, ```text, ```syntax) are
prose and are not run. Every chapter runs in a directory of its own, its
examples in order, so a file saved or written by one example is there for
the next. Its home directory is a fresh one whose ~/.local holds the
installed build tree when there is one.
"""

from __future__ import annotations

import os
import re
import shlex
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DOCS = ROOT / "docs"

RUNNABLE = ("qiro", "console", "python", "cpp")
FENCE = re.compile(r"^(`{3,})\s*([^\s`]*)\s*(.*)$")


@dataclass
class Block:
    chapter: str
    line: int
    kind: str
    attrs: dict
    text: str
    expected: str | None = None

    @property
    def where(self) -> str:
        return f"{self.chapter}:{self.line}"


@dataclass
class Chapter:
    name: str
    blocks: list = field(default_factory=list)


def parse_attrs(words: str) -> dict:
    attrs = {}
    for w in shlex.split(words):
        key, _, value = w.partition("=")
        attrs[key] = value if value else True
    return attrs


def read_blocks(path: Path) -> list:
    """The fenced blocks of one Markdown file, each output attached to the
    runnable block before it."""
    lines = path.read_text(encoding="utf-8").split("\n")
    blocks, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        ticks, kind, rest = m.groups()
        start = i + 1
        j = start
        while j < len(lines) and not lines[j].startswith(ticks):
            j += 1
        if j == len(lines):
            raise ValueError(f"{path.name}:{i + 1}: fence not closed")
        text = "\n".join(lines[start:j]) + "\n"
        attrs = parse_attrs(rest)
        if kind == "output":
            if not blocks or blocks[-1].kind not in RUNNABLE or blocks[-1].expected is not None:
                raise ValueError(f"{path.name}:{i + 1}: output without a runnable block before it")
            blocks[-1].expected = text
        elif kind in RUNNABLE or "file" in attrs:
            blocks.append(Block(path.name, i + 1, kind, attrs, text))
        i = j + 1
    return blocks


def chapters() -> list:
    return [Chapter(p.name, read_blocks(p)) for p in sorted(DOCS.glob("*.md"))]


def build_dir() -> Path:
    d = Path(os.environ.get("QIRO_BUILD_DIR", ROOT / "build" / "debug"))
    return d if d.is_absolute() else ROOT / d


def normalise(text: str) -> list:
    out = [line.rstrip() for line in text.replace("\r\n", "\n").split("\n")]
    while out and not out[-1]:
        out.pop()
    return out


def same_line(expected: str, actual: str) -> bool:
    """A line ending in " ..." stands for any line that starts the same."""
    if expected.endswith(" ..."):
        return actual.startswith(expected[:-3])
    return expected == actual


def matches(expected: list, actual: list) -> bool:
    """Whether the lines agree, a line "..." standing for any run of lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[k:]) for k in range(len(actual) + 1))
    return (bool(actual) and same_line(expected[0], actual[0])
            and matches(expected[1:], actual[1:]))


class Runner:
    """Runs the examples of one chapter in its own directory."""

    def __init__(self, workdir: Path, build: Path, python: str, prefix: Path | None = None):
        """prefix: an installation of the build tree; it stands where the
        guide installs (~/.local of the examples' home directory), and its
        programs, headers and library are used instead of the build tree's."""
        self.dir = workdir
        self.build = build
        self.python = python
        home = workdir / ".home"
        home.mkdir(exist_ok=True)
        if prefix:
            (home / ".local").symlink_to(prefix, target_is_directory=True)
            prefix = home / ".local"
        self.prefix = prefix
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "PYTHONPATH", "PYTHONHOME", "QIRO_BUILD_DIR")}
        # Only the directories of the tree that are there go on PATH.
        places = [prefix / "bin"] if prefix else [build / "bin", build / "apps"]
        bins = [str(d) for d in places if d.is_dir()]
        env["PATH"] = os.pathsep.join(bins + [env.get("PATH", "")])
        env["HOME"] = str(home)
        env["TERM"] = "dumb"
        env["PYTHONPATH"] = str(build / "python")
        self.env = env
        self.programs = 0

    def sh(self, command: str, stdin: str | None = None) -> str:
        done = subprocess.run(["bash", "-c", command], cwd=self.dir, env=self.env, input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=120)
        return done.stdout

    def console(self, pairs: list) -> list:
        """Runs the commands of a session in one shell, as typed one after
        the other (an export holds for the commands after it)."""
        mark = "@@docs-example-command-ended@@"
        script = "".join(f"{cmd}\nprintf '\\n%s\\n' '{mark}'\n" for cmd, _ in pairs)
        outputs = self.sh(script + "exit 0\n", stdin="").split(f"\n{mark}\n")
        return [(cmd, exp, out) for (cmd, exp), out in zip(pairs, outputs)]

    def save(self, block: Block, default: str) -> str:
        name = block.attrs.get("file", default)
        target = self.dir / name
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(block.text, encoding="utf-8")
        return name

    def run(self, block: Block) -> list:
        """Runs one block; answers a list of (what ran, expected, actual)."""
        if block.kind not in RUNNABLE:
            self.save(block, "")
            return []
        if block.attrs.get("norun") and block.kind != "qiro":
            self.save(block, f"example.{block.kind}")
            return []
        if block.kind == "qiro":
            name = self.save(block, "model.qmd")
            if block.attrs.get("norun"):
                return []
            if block.attrs.get("solve"):
                out = self.sh(f"qiro -m {shlex.quote(name)}")
            else:
                out = self.sh("qiro -f /dev/stdin", stdin=f"model {name};\n")
            return [(name, block.expected or "", out)]
        if block.kind == "console":
            return self.console(session(block.text))
        self.programs += 1
        if block.kind == "python":
            name = self.save(block, f"example{self.programs}.py")
            return [(name, block.expected or "", self.sh(f"{shlex.quote(self.python)} {name}"))]
        if block.kind == "cpp":
            name = self.save(block, f"example{self.programs}.cpp")
            exe = f"./example{self.programs}"
            lib, include = self.build / "src", ROOT / "include"
            if self.prefix:
                lib = next(d for d in (self.prefix / "lib", self.prefix / "lib64")
                           if list(d.glob("libqiro.so*")))
                include = self.prefix / "include"
            compile_cmd = (f"c++ -std=c++20 -I{shlex.quote(str(include))} {name} -o {exe}"
                           f" -L{shlex.quote(str(lib))} -lqiro -Wl,-rpath,{shlex.quote(str(lib))}")
            built = subprocess.run(["bash", "-c", compile_cmd], cwd=self.dir, env=self.env,
                                   capture_output=True, text=True, timeout=300)
            if built.returncode != 0:
                return [(name, "(compiles)", built.stdout + built.stderr)]
            args = block.attrs.get("args", "")
            return [(name, block.expected or "", self.sh(f"{exe} {args}"))]
        raise AssertionError(block.kind)


def install(build: Path, prefix: Path) -> Path | None:
    """Installs the build tree into prefix as a user would; None when the
    build tree installs no qiro program."""
    done = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0 or not (prefix / "bin" / "qiro").exists():
        return None
    if not any(list((prefix / d).glob("libqiro.so*")) for d in ("lib", "lib64")):
        return None
    return prefix


def session(text: str) -> list:
    """The commands of a console block with the output shown after each."""
    pairs, command, output = [], None, []
    lines = text.rstrip("\n").split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("$ "):
            if command is not None:
                pairs.append((command, "\n".join(output)))
            command, output = line[2:], []
            while command.endswith("\\") and i + 1 < len(lines):
                i += 1
                command = command[:-1] + "\n" + lines[i]
        elif command is None:
            raise ValueError(f"console text before the first command: {line!r}")
        else:
            output.append(line)
        i += 1
    if command is not None:
        pairs.append((command, "\n".join(output)))
    return pairs


def show(paths: list, workroot: Path) -> None:
    """Prints what each example of the given chapters prints now."""
    import sys
    prefix = install(build_dir(), workroot / "prefix")
    for p in paths:
        work = workroot / Path(p).stem
        work.mkdir(parents=True, exist_ok=True)
        runner = Runner(work, build_dir(), sys.executable, prefix)
        for block in read_blocks(Path(p)):
            for what, expected, actual in runner.run(block):
                same = matches(normalise(expected), normalise(actual))
                print(f"==== {block.where} {what} {'ok' if same else 'DIFFERS'}")
                if not same:
                    print(actual, end="" if actual.endswith("\n") else "\n")


if __name__ == "__main__":
    import sys
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        show(sys.argv[1:], Path(tmp))
