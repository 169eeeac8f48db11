"""Small cases of model text run end to end (tests/textcorpus/cases/*.test):
each case's model is written to a file of its own, run by `text_corpus` in a
fresh workspace from another directory, and what it prints or the error that
ends it is compared with the case. tests/textcorpus/cases/README.md describes
the format."""

import json
import re
import subprocess
from pathlib import Path

import pytest

import nltools

CASES_DIR = nltools.ROOT / "tests" / "textcorpus" / "cases"
SECTION = re.compile(r"^--- (model|error|output|counts|file|cwd-file|format|memory)(?: (\S+))?$")
FORMATS = ("nl", "mps", "lp")


def parse(path: Path) -> list:
    """The cases of a file: dicts with title, line, model, files, cwd_files,
    format and the optional error, output and counts."""
    cases = []
    case = None
    section = None
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if line.startswith("=== "):
            case = {"title": line[4:].strip(), "line": number, "files": {}, "cwd_files": {},
                    "format": "lp", "memory": None}
            cases.append(case)
            section = None
            continue
        match = SECTION.match(line)
        if match and case is not None:
            kind, name = match.groups()
            if kind == "format":
                assert name in FORMATS, f"{path}:{number}: a format is one of {FORMATS}"
                case["format"] = name
                section = None
            elif kind == "memory":
                assert name and name.isdigit(), f"{path}:{number}: memory takes megabytes"
                case["memory"] = int(name)
                section = None
            elif kind in ("file", "cwd-file"):
                assert name, f"{path}:{number}: a file section needs a name"
                section = case["files" if kind == "file" else "cwd_files"].setdefault(name, [])
            else:
                assert kind not in case, f"{path}:{number}: repeated section {kind}"
                section = case.setdefault(kind, [])
            continue
        if section is not None:
            section.append(line)
    for case in cases:
        for key in ("model", "error", "output", "counts"):
            if key in case:
                case[key] = text(case[key])
        for key in ("files", "cwd_files"):
            case[key] = {name: text(lines) for name, lines in case[key].items()}
        assert "model" in case, f"{path}:{case['line']}: no model"
        if "error" in case:
            assert "counts" not in case, f"{path}:{case['line']}: a failed run has no counts"
        else:
            assert "output" in case or "counts" in case, (
                f"{path}:{case['line']}: a case expects an error, or output and counts")
    return cases


def text(lines: list) -> str:
    """A section's lines without trailing blank ones, each ended by a line
    feed."""
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    return "".join(line + "\n" for line in lines)


def all_cases() -> list:
    params = []
    for path in sorted(CASES_DIR.glob("*.test")):
        titles = set()
        for case in parse(path):
            assert case["title"] not in titles, f"{path}: repeated title {case['title']}"
            titles.add(case["title"])
            params.append(pytest.param(case, id=f"{path.stem}: {case['title']}"))
    return params


@pytest.mark.parametrize("case", all_cases())
def test_text_case(tmp_path, case):
    # The model lives in its own directory; it runs from another one, so
    # that the files it names are found beside it or not at all.
    home = tmp_path / "model"
    elsewhere = tmp_path / "run"
    for directory, files in ((home, case["files"]), (elsewhere, case["cwd_files"])):
        directory.mkdir(exist_ok=True)
        for name, content in files.items():
            (directory / name).parent.mkdir(parents=True, exist_ok=True)
            (directory / name).write_text(content)
    model = home / "model.qmd"
    model.write_text(case["model"])
    exe = nltools.build_dir() / "tests" / "text_corpus"
    assert exe.exists(), f"{exe} is missing: build first (scripts/build)"
    fmt = case["format"]
    limit = None
    if case["memory"] is not None:
        if nltools.sanitized():
            pytest.skip("AddressSanitizer takes terabytes of address space")
        import resource
        size = case["memory"] << 20

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (size, size))
    proc = subprocess.run([str(exe), str(model), fmt, str(tmp_path / f"out.{fmt}")], cwd=elsewhere,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT,
                          preexec_fn=limit)
    # Files beside the model as the case names them, and the memory left,
    # which no run can foresee, as N.
    stderr = proc.stderr.replace(str(home) + "/", "")
    stderr = re.sub(r"more than the [0-9]+ MB of memory left", "more than the N MB of memory left",
                    stderr)
    if "error" in case:
        assert proc.returncode == 1, (proc.stdout, stderr)
        if "output" in case:
            # What the model printed before the error.
            assert proc.stdout == case["output"], stderr
        want = case["error"]
        if want.count("\n") == 1:
            # The message alone: the last line of the error.
            last = stderr.splitlines()[-1] if stderr else ""
            assert last.removeprefix("text_corpus: ") == want.rstrip("\n"), stderr
        else:
            assert stderr.endswith("text_corpus: " + want), stderr
        return
    assert proc.returncode == 0, stderr
    *printed, counts = proc.stdout.splitlines(keepends=True)
    if "output" in case:
        assert "".join(printed) == case["output"], proc.stdout
    if "counts" in case:
        got = json.loads(counts)
        want = json.loads(case["counts"])
        assert {k: got[k] for k in want} == want, got
