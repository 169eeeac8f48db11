"""The .nl, MPS and LP files of one model describe the same model.

Every model of tests/formats_corpus.cpp is written in each format that holds
it and read by every outside reader that takes that format (gjh and the ASL
driver for .nl; cbc, HiGHS and glpsol for MPS and LP); each must find the
model's status and optimum, so an infeasible model stays infeasible in every
format. A format that cannot hold a model refuses it before the first byte.
A model of awkward numbers checks that every number reads back as the
double that was written."""

import pytest

import formats_tools
import nltools

MODELS = formats_tools.corpus_models()

READS = [pytest.param(m, fmt, reader, id=f"{m['name']}-{fmt}-{reader}")
         for m in MODELS for fmt in ("nl", "mps", "lp") for reader in m[fmt]]

REFUSALS = [pytest.param(m["name"], fmt, text, id=f"{m['name']}-{fmt}")
            for m in MODELS for fmt, text in m["refused"].items()]


@pytest.mark.parametrize("model,fmt,reader", READS)
def test_every_reader_finds_the_same_outcome(tmp_path, model, fmt, reader):
    path = tmp_path / f"{model['name']}.{fmt}"
    proc = formats_tools.write(model["name"], fmt, path)
    assert proc.returncode == 0, proc.stderr
    if reader == "gjh":
        # gjh reads and evaluates the file; it solves nothing.
        stats = nltools.gjh_stats(nltools.run_gjh(path))
        assert stats == {k: v for k, v in nltools.nl_stats(path).items() if k in stats}
        return
    outcome, objective = formats_tools.solve(reader, fmt, path)
    if objective is None:  # a file without objective
        objective = 0.0
    assert outcome == model["status"], f"{reader}: {outcome}\n{path.read_text()}"
    if outcome == "optimal":
        assert nltools.close(objective, model["optimum"]), (
            f"{reader} found {objective}, expected {model['optimum']}\n{path.read_text()}")


@pytest.mark.parametrize("name,fmt,text", REFUSALS)
def test_a_format_that_cannot_hold_the_model_refuses_it(tmp_path, name, fmt, text):
    path = tmp_path / f"{name}.{fmt}"
    proc = formats_tools.write(name, fmt, path)
    assert proc.returncode == 3
    assert text in proc.stderr
    assert path.read_text() == ""


def _same(read, written, dropped=False):
    """read equals the double written; a missing value is a dropped one."""
    if read is None:
        return dropped
    return read == written


@pytest.mark.parametrize("fmt", ["nl", "mps", "lp"])
def test_numbers_read_back_as_the_doubles_written(tmp_path, fmt):
    path = tmp_path / f"numbers.{fmt}"
    carried = formats_tools.write_numbers(fmt, path)
    values = carried["values"]
    if fmt == "nl":
        data = nltools.nl_data(path)
        col = carried["nl_columns"]
        row = carried["nl_rows"]
        jac = {(r, c): v for r, c, v in data["jacobian"]}
        grad = {c: v for c, v in data["gradient"]}
        def read(i):
            lo, up, r = col[f"lo{i}"], col[f"up{i}"], row[f"r{i}"]
            return (data["col_lower"][lo], data["col_upper"][up], data["row_lower"][r],
                    jac.get((r, lo)), grad.get(lo))
    else:
        data = formats_tools.highs_data(path)
        def read(i):
            lo, up, r = f"lo{i}", f"up{i}", f"r{i}"
            return (data["col_lower"][lo], data["col_upper"][up], data["row_lower"][r],
                    data["matrix"].get((r, lo)), data["cost"][lo])
    for i, v in enumerate(values):
        lower, upper, rhs, coef, cost = read(i)
        # Zeros need not appear as coefficients; HiGHS drops tiny ones.
        tiny = v == 0 or (fmt != "nl" and abs(v) <= 1e-9)
        assert (lower, upper, rhs) == (v, v, v), f"value {v!r}\n{path.read_text()}"
        assert _same(coef, v, dropped=tiny), f"coefficient {coef!r} for {v!r}"
        assert _same(cost, v, dropped=v == 0), f"cost {cost!r} for {v!r}"
