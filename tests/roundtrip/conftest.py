"""Fixtures of the round-trip tests (tests/roundtrip).

Run with `scripts/test` (after ctest) or alone:

    .venv/bin/python -m pytest tests/roundtrip -q

The build tree is build/debug, or $QIRO_BUILD_DIR (scripts/test sets it to
the tree it built, so `scripts/test --sanitize` runs the sanitized programs).
The readers and their output are described in nltools.py; tests never read a
.nl or .sol file themselves.

Plugging in a corpus program
----------------------------
A model writer is checked through a C++ program built as a test-only
executable `<build>/tests/nl_corpus` (like tests/nlsolve: add it in
tests/CMakeLists.txt, linked with qiro_internal). Its contract:

    nl_corpus --list          the names of its models, one a line
    nl_corpus NAME OUT.nl     builds model NAME through the C++ API and
                              writes it to OUT.nl; may print one JSON line
                              with what the store itself knows (expected
                              statistics, Obj::value / Cons::bodyValue at the
                              start point, a known optimum)

A test then reads:

    @pytest.mark.parametrize("name", nltools.corpus_names())
    def test_corpus(name, corpus):
        nl, expected = corpus(name)
        doc = nltools.run_gjh(nl)              # outside reader
        assert nltools.gjh_stats(doc)["n_var"] == expected["n_var"]
        result = nltools.solve(nl)             # Ipopt or Cbc through the ASL

`corpus_names()` is empty while nl_corpus is not built, and pytest then
skips such tests.
"""

import shutil

import pytest

import nltools


@pytest.fixture(scope="session", autouse=True)
def _programs():
    """Fails early and clearly when the build or the readers are missing."""
    exe = nltools.nlsolve_program()
    if not exe.exists():
        pytest.exit(f"{exe} is missing: build first (scripts/build)", returncode=1)
    if shutil.which("gjh_asl_json") is None:
        pytest.exit("gjh_asl_json is missing: run scripts/setup", returncode=1)


@pytest.fixture
def fixture_nl(tmp_path):
    """Copies a .nl file of fixtures/ into the test's directory (the readers
    write STUB.json and STUB.sol beside it) and returns the copy's path."""
    def copy(name):
        dst = tmp_path / f"{name}.nl"
        shutil.copyfile(nltools.FIXTURES / f"{name}.nl", dst)
        return dst
    return copy


@pytest.fixture
def corpus(tmp_path):
    """corpus(name) writes model `name` with nl_corpus into the test's
    directory and returns (path of the .nl, JSON that nl_corpus printed)."""
    def write(name):
        out = tmp_path / f"{name}.nl"
        return out, nltools.write_corpus(name, out)
    return write
