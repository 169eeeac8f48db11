"""Round trips of the MPS and LP writers: every corpus model is written by
the library and solved by each outside reader that can read what it holds;
the reader's optimum must be the model's known optimum."""

import pytest

import mpslp_tools
import nltools

MODELS = mpslp_tools.corpus_models()

CASES = [pytest.param(m["name"], fmt, reader, m["optimum"], id=f"{m['name']}-{fmt}-{reader}")
         for m in MODELS for fmt in ("mps", "lp") for reader in m[fmt]]


@pytest.mark.parametrize("name,fmt,reader,optimum", CASES)
def test_reader_finds_the_optimum(tmp_path, name, fmt, reader, optimum):
    path = tmp_path / f"{name}.{fmt}"
    mpslp_tools.write_corpus(name, fmt, path)
    status, objective = mpslp_tools.SOLVERS[reader](path)
    assert status == "optimal", path.read_text()
    assert nltools.close(objective, optimum), (
        f"{reader} found {objective}, expected {optimum}\n{path.read_text()}")

