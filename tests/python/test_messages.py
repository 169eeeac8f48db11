"""What a caller is told on wrong use: positions outside a table, a tuple or
a symbol, data frames whose cells cannot be taken, unknown options and a
solve without a solver directory. Each message is our own and says the kind
once."""

import pandas as pd
import pytest


def five_rows(qy):
    frame = qy.DataFrame()
    for i in range(5):
        frame.addRow(i, float(i))
    return frame


def dated(qy):
    return pd.DataFrame({"k": ["a"], "when": pd.to_datetime(["2024-01-02"])}).set_index("k")


def with_none(qy):
    return pd.DataFrame({"k": ["a", "b"], "name": pd.Series(["x", None], dtype=object)}).set_index("k")


def unnamed_levels(qy):
    index = pd.MultiIndex.from_tuples([("a", 1), ("b", 2)])
    return pd.DataFrame({"cost": [1.0, 2.0]}, index=index)


# The dtype texts of the pandas in use.
WHEN = str(dated(None)["when"].dtype)
LEVEL = str(unnamed_levels(None).index.get_level_values(0).dtype)


CASES = [
    ("getValue row -1", lambda qy, q: five_rows(qy).getValue(-1, 0),
     IndexError, "index -1 out of range for DataFrame with 5 rows"),
    ("getValue row 5", lambda qy, q: five_rows(qy).getValue(5, 0),
     IndexError, "index 5 out of range for DataFrame with 5 rows"),
    ("setValue column -1", lambda qy, q: five_rows(qy).setValue(0, -1, 1.0),
     IndexError, "column -1 out of range for row 0 of DataFrame with 2 columns"),
    ("tuple get -1", lambda qy, q: qy.Tuple(["a"])[-1],
     IndexError, "index -1 out of range for Tuple with 1 element"),
    ("tuple set 3", lambda qy, q: qy.Tuple(["a", 1]).__setitem__(3, 2),
     IndexError, "index 3 out of range for Tuple with 2 elements"),
    ("constraint -1", lambda qy, q: q.getConstraint("Time")[-1],
     IndexError, "position -1 is out of range: Time has 2 constraints"),
    ("variable -1", lambda qy, q: q.getVariable("Make")[-1],
     IndexError, "position -1 is out of range: Make has 3 variables"),
    ("datetime column", lambda qy, q: q.setData(dated(qy)),
     TypeError, f"column 'when' (dtype {WHEN}) holds "
                f"{dated(None).values[0][0]!r} in row 0, which cannot be taken as a number or a text"),
    ("None cell", lambda qy, q: q.setData(with_none(qy)),
     TypeError, "column 'name' (dtype object) holds None in row 1, "
                "which cannot be taken as a number or a text"),
    ("levels without names", lambda qy, q: q.setData(unnamed_levels(qy)),
     TypeError, f"index level 0 (dtype {LEVEL}) has no name; name the levels "
                "(frame.index.names) to make them the set's columns"),
    ("empty pandas frame", lambda qy, q: q.setData(pd.DataFrame({"k": [], "v": []}).set_index("k")),
     RuntimeError, "ValueError: setData: the data frame has no rows"),
    ("empty table", lambda qy, q: q.setData(qy.DataFrame()),
     RuntimeError, "ValueError: setData: the data frame has no rows"),
    ("int option 99", lambda qy, q: q.setOption(qy.IntOption(99), 1),
     RuntimeError, "AttributeError: unrecognized parameter IntOption(99)"),
    ("no solver path", lambda qy, q: qy.QIRO().solve(),
     RuntimeError, "cannot find the solver program pelmoraampl: no solver directory is set "
                   "(option solver_path)"),
]


@pytest.mark.parametrize("call, error, message", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_wrong_use_is_told_in_our_words(qy, steel, call, error, message):
    with pytest.raises(error) as raised:
        call(qy, steel)
    assert type(raised.value) is error
    assert str(raised.value) == message
    # The model is still whole.
    assert len(steel.getVariable("Make")) == 3
