"""The class DataFrame, the Encode enumeration and tables made from pandas
data frames, loaded into models with QIRO.setData."""

import contextlib
import ctypes
import io
import math
import re
import resource

import numpy
import pandas as pd
import pytest

# The blank-separated file of the readCSV example: seven rows under a header
# line that skip=1 passes over; with a pattern every cell is a text.
DATA_ROWS = [[str(i + 1), "abcdefg"[i], f"{i + 0.5}", str(10 * (i // 2 + 1))] for i in range(7)]
DATA_CSV = "Empty X Y Index1 Index2\n" + "".join(" ".join(row) + "\n" for row in DATA_ROWS)

# An integer the model's numbers cannot hold exactly, and its refusal.
BEYOND = 2**53 + 1
NOT_A_FRAME = r"^a data frame is a pandas\.DataFrame or a qiropy\.DataFrame, not "


def beyond(where):
    return "^" + re.escape(f"{where} holds the integer {BEYOND}, beyond 2^53 (9007199254740992) in "
                           "magnitude: the model's numbers hold integers exactly only up to that")


@contextlib.contextmanager
def address_space_bound(extra):
    """Bounds the process's address space to what it holds now and extra
    bytes more, for the block."""
    with open("/proc/self/statm") as statm:
        now = int(statm.read().split()[0]) * resource.getpagesize()
    saved = resource.getrlimit(resource.RLIMIT_AS)
    soft = now + extra
    if saved[0] != resource.RLIM_INFINITY:
        soft = min(soft, saved[0])
    resource.setrlimit(resource.RLIMIT_AS, (soft, saved[1]))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_AS, saved)


def person_frame():
    """Two persons indexed by name and age."""
    df = pd.DataFrame({"name": ["Tom", "Ann"], "age": [20, 21],
                       "sex": ["Male", "Female"], "height": [175, 165]})
    return df.set_index(["name", "age"])


def rows_of(md):
    """Every cell of the table, row by row (rows as wide as the first)."""
    if md.shape[1] == 0:
        return []
    width = 0
    while True:
        try:
            md.getValue(0, width)
        except IndexError:
            break
        width += 1
    return [[md.getValue(r, c) for c in range(width)] for r in range(md.shape[1])]


def assert_cells(got, want):
    """Cells compared by kind and value, NaN equal to NaN."""
    assert len(got) == len(want)
    for g_row, w_row in zip(got, want):
        assert [type(g) for g in g_row] == [type(w) for w in w_row]
        for g, w in zip(g_row, w_row):
            assert (math.isnan(g) and math.isnan(w)) if w != w else g == w


@pytest.fixture
def model(qy, tmp_path, monkeypatch, solver_dir):
    monkeypatch.chdir(tmp_path)
    q = qy.QIRO()
    q.setOption(qy.StrOption.SOLVER_PATH, str(solver_dir))
    q.setOption(qy.StrOption.SOLVER, "pelmora")
    q.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    return q


# ---- the example frame --------------------------------------------------

def test_person_frame_table_and_text(qy):
    md = qy.DataFrame(person_frame())
    assert md.shape == (4, 2)
    assert md.getValue(0, 0) == "Tom"
    value = md.getValue(0, 1)
    assert value == 20.0 and type(value) is float
    assert md.headers == ["name", "age", "sex", "height"]
    assert md.index_columns == [0, 1] and md.use_columns == [0, 1, 2, 3]
    # Widths come from the cells; a longer header is printed whole.
    assert str(md).split("\n") == [
        "name age sex    height ",
        "Tom 20 Male   175 ",
        "Ann 21 Female 165 ",
    ]


def test_person_frame_loaded_and_solved(qy, model, capfd):
    model.setData(person_frame())
    model.eval("""
        var h[nameage] >= 0;
        subto u {<n, a> in nameage}: h[n, a] <= height[n, a];
        maximize t: sum {<n, a> in nameage} h[n, a];
    """)
    model.solve()
    capfd.readouterr()
    model.display()
    assert capfd.readouterr().out.splitlines()[1:] == [
        'h["Tom", 20] = 1.750000000e+02',
        'h["Ann", 21] = 1.650000000e+02',
    ]
    assert model.getObjective("t").value == pytest.approx(340)


# ---- conversion ---------------------------------------------------------

class Labels(list):
    """Column labels of a stand-in frame: a list with the size of pandas."""

    @property
    def size(self):
        return len(self)


class Attrs:
    def __init__(self, **attrs):
        self.__dict__.update(attrs)


def stand_in(type_name, module, names, index_values, values, labels):
    """An object that reads like a data frame, of a type with the given text."""
    cls = type(type_name, (), {"__module__": module})
    frame = cls()
    frame.index = Attrs(names=names, values=index_values)
    frame.values = values
    frame.columns = Labels(labels)
    return frame


class SubFrame(pd.DataFrame):
    pass


def frame_on(index, **columns):
    return pd.DataFrame(columns, index=index)


@pytest.mark.parametrize("make, index_columns, headers, rows", [
    pytest.param(
        lambda: pd.DataFrame({"a": [1.5, 2.5], "b": [1, 2]}, index=[7, 8]),
        [], ["a", "b"], [[1.5, 1.0], [2.5, 2.0]], id="default-index"),
    pytest.param(
        lambda: frame_on(pd.Index(["x", "y"], name="k"), v=[1.0, 2.0]),
        [0], ["k", "v"], [["x", 1.0], ["y", 2.0]], id="named-str-index"),
    pytest.param(
        lambda: frame_on(pd.Index([10, -3], dtype="int64", name="n"), v=["p", "q"]),
        [0], ["n", "v"], [[10.0, "p"], [-3.0, "q"]], id="named-int64-index"),
    pytest.param(
        lambda: frame_on(pd.MultiIndex.from_tuples([("x", 1, 0.5)], names=["s", "i", "f"]), v=[True]),
        [0, 1, 2], ["s", "i", "f", "v"], [["x", 1.0, 0.5, 1.0]], id="three-levels"),
    pytest.param(
        lambda: pd.DataFrame({"a": [1.0, float("nan")], "f": numpy.array([0.5, 2], "float32")}),
        [], ["a", "f"], [[1.0, 0.5], [float("nan"), 2.0]], id="nan-and-float32"),
    pytest.param(
        lambda: pd.DataFrame({"big": numpy.array([2**40], dtype="int64")}),
        [], ["big"], [[1099511627776.0]], id="int64-column-beyond-32-bits"),
    pytest.param(
        lambda: frame_on(pd.Index([], dtype=object, name="k"), a=pd.Series([], dtype=float)),
        [0], ["k", "a"], [], id="no-rows"),
    pytest.param(
        lambda: stand_in("DataFrame", "pandas.core.frame", ["k"], ("x", "y"),
                         [("p", 1), ["q", 2]], ["s", "n"]),
        [0], ["k", "s", "n"], [["x", "p", 1.0], ["y", "q", 2.0]], id="earlier-pandas-type-text"),
])
def test_conversion(qy, make, index_columns, headers, rows):
    md = qy.DataFrame(make())
    assert md.index_columns == index_columns
    assert md.use_columns == list(range(len(headers)))
    assert md.headers == headers
    assert md.shape == (len(headers), len(rows))
    assert_cells(rows_of(md), rows)


@pytest.mark.parametrize("make, error, pattern", [
    (lambda: frame_on(pd.date_range("2026-01-01", periods=2), v=[1.0, 2.0]), TypeError,
     r"^the index in row 0 holds (np|numpy)\.datetime64\('2026-01-01T00:00:00\.0+'\) of "
     r"<class 'numpy\.datetime64'>, which cannot be taken as a number or a text$"),
    (lambda: frame_on(pd.MultiIndex.from_arrays(
        [["a"], pd.date_range("2026-01-01", periods=1)], names=["k", "t"]), v=[1.0]),
     TypeError, r"^index level 't' in row 0 holds Timestamp\('2026-01-01 00:00:00'\) of "),
    (lambda: [[1, 2], [3, 4]], TypeError, NOT_A_FRAME + r"<class 'list'>$"),
    (lambda: None, TypeError, NOT_A_FRAME + r"<class 'NoneType'>$"),
    (lambda: SubFrame({"a": [1.0]}), TypeError, NOT_A_FRAME + re.escape(str(SubFrame)) + "$"),
    (lambda: stand_in("DataFrame", "pandas.core.frames", [None], [0], [(1.0,)], ["a"]),
     TypeError, NOT_A_FRAME + r"<class 'pandas\.core\.frames\.DataFrame'>$"),
    (lambda: pd.DataFrame({"o": pd.Series([BEYOND], dtype=object)}), ValueError,
     beyond("column 'o' in row 0")),
    (lambda: frame_on(pd.Index([BEYOND], dtype="int64", name="n"), v=[1.0]), ValueError,
     beyond("index 'n' in row 0")),
    (lambda: frame_on(pd.Index(["a"], name="k"), **{"v": [1.0]}).rename(columns={"v": 7}),
     TypeError, r"^column label 7 of <class 'int'> is no text: the names of sets and parameters "
     r"are texts$"),
    (lambda: pd.DataFrame({"o": pd.Series([None, 1.0], dtype=object)}), TypeError,
     r"^column 'o' \(dtype object\) holds None in row 0, "),
    (lambda: frame_on(pd.MultiIndex.from_tuples([("x", 1)]), v=[1.0]), TypeError,
     r"^index level 0 \(dtype \w+\) has no name; "),
    (lambda: pd.DataFrame(index=pd.Index([1, 2])), RuntimeError,
     r"^not support DataFrame without columns$"),
    (lambda: stand_in("DataFrame", "pandas", ["k"], ["x"], None, ["a"]), TypeError,
     r"NoneType"),
    # Values that do not fit the index and columns are refused, not written
    # past the end of a row.
    (lambda: frame_on(pd.Index([(1, 2)], tupleize_cols=False), v=[1.0]), RuntimeError,
     r"^not support index tuple of 2 items in a table of 1 columns$"),
    (lambda: stand_in("DataFrame", "pandas", ["k"], ["x"], [(1.0, 2.0)], ["a"]), RuntimeError,
     r"^not support DataFrame row of 2 values for 1 columns$"),
    (lambda: stand_in("DataFrame", "pandas", ["k"], ["x"], [(1.0,), (2.0,)], ["a"]), RuntimeError,
     r"^not support DataFrame with 2 value rows for 1 index values$"),
], ids=["unnamed-datetime-index", "timestamp-level", "list-of-lists", "none", "subclass",
        "other-type-text", "object-column-beyond-2^53", "int64-index-beyond-2^53",
        "column-label-not-a-text",
        "none-value", "unnamed-levels", "unnamed-index-without-columns", "values-not-a-sequence",
        "index-tuple-too-long", "value-row-too-long", "more-value-rows-than-index-values"])
def test_conversion_refuses(qy, make, error, pattern):
    with pytest.raises(error, match=pattern):
        qy.DataFrame(make())


@pytest.mark.parametrize("dtype, items", [
    ("float64", [[0.1, float("nan")], [-2.5, 1e300]]),
    ("float32", [[0.1, float("inf")], [-2.5, 3e38]]),
    ("int8", [[-128, 0], [127, 1]]),
    ("int16", [[-32768, 5], [32767, 1]]),
    ("int32", [[-2**31, 5], [2**31 - 1, 1]]),
    ("int64", [[-2**53, 2**53], [2**53 - 1, 1]]),
    ("uint8", [[255, 0], [1, 2]]),
    ("uint16", [[65535, 0], [1, 2]]),
    ("uint32", [[2**32 - 1, 0], [1, 2]]),
    ("uint64", [[2**53, 0], [2**53 - 1, 2]]),
    ("bool", [[True, False], [False, True]]),
])
def test_number_columns_read_like_their_items(qy, dtype, items):
    """Number columns give the cells that converting each item to float
    gives, whether the values come as an array or as rows of items, in this
    machine's byte order or not."""
    values = numpy.array(items, dtype=dtype)
    frame = pd.DataFrame(values, columns=["a", "b"], index=pd.Index(["x", "y"], name="k"))
    want = [[k, float(r[0]), float(r[1])] for k, r in zip("xy", values)]
    row_items = stand_in("DataFrame", "pandas", ["k"], ["x", "y"], [tuple(r) for r in values], ["a", "b"])
    swapped = stand_in("DataFrame", "pandas", ["k"], ["x", "y"],
                       values.astype(values.dtype.newbyteorder()), ["a", "b"])
    transposed = stand_in("DataFrame", "pandas", ["k"], ["x", "y"],
                          numpy.asfortranarray(values), ["a", "b"])
    for source in (frame, row_items, swapped, transposed):
        assert_cells(rows_of(qy.DataFrame(source)), want)


@pytest.mark.parametrize("dtype, value", [
    ("int64", BEYOND), ("int64", -BEYOND), ("uint64", 2**64 - 1), ("object", -(2**70)),
])
def test_integer_columns_beyond_2_53_are_refused(qy, dtype, value):
    """An integer the model's numbers would round is refused naming its
    column and row, from an array and from rows of items alike."""
    values = numpy.array([[1, 2], [3, value]], dtype=dtype)
    frame = pd.DataFrame(values, columns=["a", "b"], index=pd.Index(["x", "y"], name="k"))
    row_items = stand_in("DataFrame", "pandas", ["k"], ["x", "y"], [tuple(r) for r in values],
                         ["a", "b"])
    for source in (frame, row_items):
        with pytest.raises(ValueError, match=re.escape(
                f"column 'b' in row 1 holds the integer {value}, beyond 2^53")):
            qy.DataFrame(source)


def test_integers_of_every_kind_are_keys_and_cells(qy, capfd):
    """int32, uint64 and bool indexes, int64 keys beyond 32 bits and object
    cells up to 2^53 load as the numbers they are."""
    m = qy.QIRO()
    m.setData(pd.DataFrame({"v": numpy.array([2**53, -3], dtype=object)},
                           index=pd.Index(numpy.array([2**31 + 5, 7], dtype="int64"), name="K")))
    m.setData(pd.DataFrame({"w": [1.5, 2.5]},
                           index=pd.Index(numpy.array([4, 5], dtype="int32"), name="I")))
    m.setData(pd.DataFrame({"u": [1.0]}, index=pd.Index(numpy.array([2**53], dtype="uint64"), name="U")))
    m.setData(pd.DataFrame({"b": [3.0, 4.0]}, index=pd.Index([True, False], name="B")))
    m.eval('print v[2147483653], " ", v[7], " ", w[5], " ", u[9007199254740992], " ", b[1] + b[0];')
    assert capfd.readouterr().out == "9007199254740992 -3 2.5 1 7\n"


def test_conversion_reads_no_pandas_module(run_py):
    """The conversion works through attributes alone: a stand-in frame is
    converted in a process that never imported pandas or numpy."""
    done = run_py("""
        import sys
        import qiropy as qy
        class Labels(list):
            size = property(len)
        class Attrs:
            pass
        Frame = type("DataFrame", (), {"__module__": "pandas"})
        f = Frame()
        f.index = Attrs(); f.index.names = ["k"]; f.index.values = ["x"]
        f.values = [(1.5,)]; f.columns = Labels(["a"])
        md = qy.DataFrame(f)
        print(md.headers, md.getValue(0, 1), "pandas" in sys.modules, "numpy" in sys.modules)
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "['k', 'a'] 1.5 False False\n"


# ---- loading into a model -----------------------------------------------

def entries(capfd, model, name):
    """The entry lines that display shows for a symbol."""
    capfd.readouterr()
    model.display(name)
    out = capfd.readouterr().out
    return [line.strip() for line in out.split("Entries:")[1].splitlines() if line.strip()]


def test_set_data_overloads(qy, model, capfd):
    """A DataFrame of the module takes the first overload (the pandas one
    would refuse it), a pandas frame the second."""
    md = qy.DataFrame()
    md.headers = ["k", "cost"]
    md.addRow("a", 1.5).addRow("b", 2)
    md.index_columns = [0]
    md.use_columns = [0, 1]
    model.setData(md)
    model.setData(frame_on(pd.Index(["a", "b"], name="j"), price=[10, 20]))
    assert entries(capfd, model, "cost") == ['["a"] -> 1.5', '["b"] -> 2']
    assert entries(capfd, model, "price") == ['["a"] -> 10', '["b"] -> 20']
    assert entries(capfd, model, "j") == ['List: |1|{"a", "b"}']


def test_failed_conversion_leaves_the_model_as_it_was(qy, model):
    bad = frame_on(pd.Index([1.0, pd.NaT], dtype=object, name="k"), height=[1.0, 2.0])
    with pytest.raises(TypeError, match=r"^index 'k' in row 1 holds NaT of "):
        model.setData(bad)
    for name in ("k", "height"):
        with pytest.raises(RuntimeError, match=r"^NameError: "):
            model.display(name)


def test_set_data_refuses_a_repeated_key(qy, model):
    """A key given twice would make a set holding one member twice: the
    frame loads nothing."""
    md = qy.DataFrame()
    md.headers = ["k", "cost"]
    md.addRow("a", 1.5).addRow("b", 2).addRow("a", 3)
    md.index_columns = [0]
    md.use_columns = [0, 1]
    with pytest.raises(RuntimeError, match=r"^ValueError: repeated key a in the data of cost$"):
        model.setData(md)
    for name in ("k", "cost"):
        with pytest.raises(RuntimeError, match=r"^NameError: "):
            model.display(name)


@pytest.mark.parametrize("declared, make, message", [
    pytest.param("var price;", lambda: frame_on(pd.Index(["a"], name="k"), price=[1.0]),
                 "name `price` already in use by a variable: a column of the table cannot "
                 "replace it", id="variable"),
    pytest.param("set price := {1};", lambda: frame_on(pd.Index(["a"], name="k"), price=[1.0]),
                 "name `price` already in use by a set: a column of the table cannot replace it",
                 id="set"),
    pytest.param("", lambda: pd.DataFrame([[1.0, 2.0]], columns=["p", "p"],
                                          index=pd.Index(["a"], name="k")),
                 "`p` names two columns of the table", id="repeated"),
    pytest.param("", lambda: frame_on(pd.Index(["a"], name="k"), k=[1.0]),
                 "`k` names both the table's index set and a column", id="index-name"),
    # Names an assignment bound: the name would go on standing for its value.
    pytest.param("price = 3;", lambda: frame_on(pd.Index(["a"], name="k"), price=[1.0]),
                 "name `price` already in use by a parameter without an index: a column of the "
                 "table cannot replace it", id="scalar"),
    pytest.param("price = {1, 2};", lambda: frame_on(pd.Index(["a"], name="k"), price=[1.0]),
                 "name `price` already in use by a set: a column of the table cannot replace it",
                 id="assigned-set"),
    pytest.param("var x; price = x + 1;",
                 lambda: frame_on(pd.Index(["a"], name="k"), price=[1.0]),
                 "name `price` already in use by a named expression: a column of the table "
                 "cannot replace it", id="named-expression"),
    pytest.param("k = 3;", lambda: frame_on(pd.Index(["a"], name="k"), price=[1.0]),
                 "name `k` already in use by a parameter without an index: the table's index "
                 "set cannot replace it", id="scalar-index-set"),
])
def test_set_data_refuses_names_in_use(qy, model, declared, make, message):
    """As model text refuses such names; nothing of the frame is declared."""
    if declared:
        model.eval(declared)
    with pytest.raises(RuntimeError, match="^NameError: " + re.escape(message) + "$"):
        model.setData(make())
    if declared.startswith("k "):
        # The user's own value of k, which display shows; no set of the frame.
        with pytest.raises(RuntimeError, match=r"^NameError: "):
            model.display("price")
    else:
        with pytest.raises(RuntimeError, match=r"^NameError: "):
            model.display("k")


def test_an_assignment_cannot_hide_a_parameter_of_the_table(qy, model, capfd):
    """The other way round: the table's parameter keeps its name and its
    entries after a refused assignment of one value."""
    model.setData(frame_on(pd.Index(["a", "b"], name="k"), price=[1.0, 2.0]))
    with pytest.raises(RuntimeError, match="NameError: name `price` already in use by a "
                                           "parameter with an index: an assignment cannot "
                                           "replace it$"):
        model.eval("let price := 3;")
    capfd.readouterr()
    model.eval('print price["b"];')
    assert capfd.readouterr().out == "2\n"


def test_set_data_uses_the_frame_names(qy, model, capfd):
    md = qy.DataFrame(person_frame())
    md.index_name = "people"
    md.data_names = ["sex", "tall"]
    model.setData(md)
    assert entries(capfd, model, "people") == ['Multi: |2|{["Tom", 20], ["Ann", 21]}']
    assert entries(capfd, model, "tall") == ['["Tom", 20] -> 175', '["Ann", 21] -> 165']
    assert entries(capfd, model, "sex") == ['["Tom", 20] -> "Male"', '["Ann", 21] -> "Female"']


def test_a_missing_cell_passes_no_filter(model):
    # Milk's sodium is an empty cell of the file: NaN in the frame and in
    # the model, where it is neither below nor above 400.
    foods = pd.read_csv(io.StringIO("food,cost,protein,sodium\n"
                                    "bread,2,4,300\nmilk,1,8,\nfish,3,10,350\n"),
                        index_col="food")
    model.setData(foods)
    model.eval("""
        set OK := {f in food with sodium[f] <= 400};
        set Salty := {f in food with sodium[f] > 400};
        var buy[OK] >= 0;
        subto enough: sum {f in OK} protein[f] * buy[f] >= 20;
        minimize spent: sum {f in OK} cost[f] * buy[f];
    """)
    model.solve()
    assert [v.name for v in model.getVariables()] == ['buy["bread"]', 'buy["fish"]']
    assert model.getObjective("spent").value == pytest.approx(6)
    model.eval('check card(Salty) == 0;')


# ---- the class ----------------------------------------------------------

@pytest.mark.parametrize("name, value", [
    ("use_columns", [0, 3]),
    ("index_columns", [0]),
    ("pattern", "ns"),
    ("delimiter", ";"),
    ("comment", "#"),
    ("header", 0),
    ("headers", ["nick", "age"]),
    ("index_name", "id_name"),
    ("data_names", ["sex", "height"]),
    ("skip", 1),
    ("encode", "GBK"),
])
def test_properties_round_trip(qy, name, value):
    if name == "encode":
        value = qy.Encode.GBK
    md = qy.DataFrame()
    setattr(md, name, tuple(value) if isinstance(value, list) else value)
    assert getattr(md, name) == value
    assert type(getattr(md, name)) is type(value)


def test_defaults_and_refused_assignments(qy):
    md = qy.DataFrame()
    assert (md.delimiter, md.header, md.skip, md.encode, md.shape) == (",", -1, -1, qy.Encode.UTF8, (0, 0))
    for value in ("ab", [-1], [1.5]):
        with pytest.raises(TypeError):
            md.use_columns = value
    with pytest.raises(TypeError):
        md.headers = "ab"
    with pytest.raises(AttributeError):
        md.shape = (1, 1)
    assert md.use_columns == []


def test_read_csv_returns_a_copy_of_the_same_table(qy, tmp_path):
    path = tmp_path / "t.csv"
    path.write_text("1,x\n2,y\n")
    md = qy.DataFrame()
    other = md.readCSV(str(path))
    assert other is not md
    other.setValue(0, 1, "z")
    other.skip = 4
    assert md.getValue(0, 1) == "z" and md.skip == 4
    assert str(md) == str(other)


def test_data_csv_read_two_ways(qy, tmp_path):
    path = tmp_path / "data.csv"
    path.write_text(DATA_CSV)
    advanced = qy.DataFrame().readCSVAdvanced(str(path), "nsnn", skip=1, delimiter=" ", comment="#")
    md = qy.DataFrame()
    md.skip, md.delimiter, md.pattern, md.comment = 1, " ", "nsnn", "#"
    md.readCSV(str(path))
    for table in (advanced, md):
        assert rows_of(table) == DATA_ROWS
        assert (table.pattern, table.skip, table.comment) == ("nsnn", 1, "#")


def test_read_csv_advanced_defaults(qy, tmp_path):
    path = tmp_path / "t.csv"
    path.write_text("a,b\n1,x\n")
    md = qy.DataFrame()
    md.pattern, md.header, md.skip, md.delimiter, md.comment = "ss", 1, 5, ";", "1"
    md.encode = qy.Encode.GBK
    md.readCSVAdvanced(str(path))
    assert (md.pattern, md.header, md.skip, md.delimiter, md.comment, md.encode) == (
        "", -1, 0, ",", "", qy.Encode.UTF8)
    assert rows_of(md) == rows_of(qy.DataFrame().readCSV(str(path))) == [["a", "b"], [1.0, "x"]]


def test_read_and_position_errors(qy, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    md = qy.DataFrame()
    with pytest.raises(RuntimeError, match=r"^IOReadError: cannot open CSV file 'missing\.csv': No such file or directory$"):
        md.readCSV("missing.csv")
    # A device would be read without end: refused unread (and should it be
    # read, the read ends at a bound of the address space, not the machine's
    # memory).
    with address_space_bound(1 << 30), pytest.raises(
            RuntimeError, match=r"^TypeError: /dev/zero is not a regular file$"):
        md.readCSV("/dev/zero")
    md.addRow(1, 2)
    for row, col in ((9, 0), (0, 2), (-1, 0), (0, -1)):
        with pytest.raises(IndexError):
            md.getValue(row, col)
        with pytest.raises(IndexError):
            md.setValue(row, col, 1)
    with pytest.raises(TypeError):
        md.getValue(0.0, 0)
    with pytest.raises(RuntimeError, match=r"^IOReadError: row 1: 3 cells, expected 2$"):
        md.addRow(1, 2, 3)
    assert rows_of(md) == [[1.0, 2.0]]


def test_read_csv_adds_every_row_of_a_file_or_none(qy, model, tmp_path):
    """A refused file leaves the frame as it was, so the corrected file then
    reads; a cell the pattern says is a number is checked before any row is
    added. Subnormal numbers are numbers."""
    (tmp_path / "first.csv").write_text("k,v\na,1\nb,2\n")
    frame = qy.DataFrame()
    frame.header = 0
    frame.index_columns = [0]
    frame.readCSV(str(tmp_path / "first.csv"))
    update = tmp_path / "update.csv"
    for text, pattern, error in [
            ("k,v\nc,3\nd,4\ne,1,500\n", "", "IOReadError: {}:4: 3 cells, expected 2 as in the header "
             "(`1,500` looks like a number with a thousands separator, which splits it: write 1500)"),
            ("k,v\nc,3\nd,x\n", "sn", "ValueError: {}:3: column `v`: `x` is not a number"),
            ("k,v\nc,1e999\n", "sn", "ValueError: {}:2: column `v`: `1e999` is beyond the range "
             "of a double (magnitudes from about 4.9e-324 to 1.8e308, and 0)")]:
        update.write_text(text)
        frame.pattern = pattern
        with pytest.raises(RuntimeError) as raised:
            frame.readCSV(str(update))
        assert str(raised.value) == error.format(update)
        assert rows_of(frame) == [["a", 1.0], ["b", 2.0]]
    update.write_text("k,v\nc,3\nd,4.9e-324\n")
    frame.pattern = ""
    frame.readCSV(str(update))
    assert rows_of(frame)[2:] == [["c", 3.0], ["d", 5e-324]]
    model.setData(frame)


def test_read_csv_beyond_the_memory_left_is_refused(qy, tmp_path):
    """What the rows take is counted as they are read: a file of distinct
    rows larger than the room under an address-space limit ends with a
    MemoryError naming the call, near the file's start, and adds nothing."""
    big = tmp_path / "big.csv"
    with big.open("w") as f:
        for block in range(40):
            f.write("".join(f"k{block}_{i},{i % 97}\n" for i in range(100_000)))
    frame = qy.DataFrame()
    with address_space_bound(256 << 20), pytest.raises(RuntimeError) as raised:
        frame.readCSV(str(big))
    assert re.fullmatch(rf"MemoryError: readCSV: the rows read from {re.escape(str(big))} would "
                        r"take about \d+ MB, more than the \d+ MB of memory left", str(raised.value))
    assert frame.shape[1] == 0


def test_a_row_shorter_than_the_header_is_refused_where_it_is_added(qy, capfd):
    frame = qy.DataFrame()
    frame.headers = ["K", "cap", "cost"]
    frame.index_columns = [0]
    frame.addRow("a", 4.0, 1.0)
    with pytest.raises(RuntimeError) as raised:
        frame.addRow("b", 5.0)
    assert str(raised.value) == "IOReadError: row 1: 2 cells, expected 3"
    frame.addRow("c", 6.0, 1.0)
    m = qy.QIRO()
    m.setData(frame)
    capfd.readouterr()
    m.eval("print K;")
    out, err = capfd.readouterr()
    assert out.strip() == 'List: |1|{"a", "c"}'
    assert err == ""


@pytest.mark.parametrize("value, stored", [
    ("t", "t"),
    (True, 1.0),
    (-2**31, -2147483648.0),
    (numpy.float64(1.5), 1.5),
    (numpy.int64(7), 7.0),
    (2.5, 2.5),
    (2**40, 1099511627776.0),
    (-2**53, -9007199254740992.0),
    (numpy.uint64(2**53), 9007199254740992.0),
    (numpy.bool_(True), 1.0),
])
def test_set_value(qy, value, stored):
    md = qy.DataFrame().addRow(0, 0)
    assert md.setValue(0, 1, value) is md
    got = md.getValue(0, 1)
    assert got == stored and type(got) is type(stored)


@pytest.mark.parametrize("value, error, pattern", [
    (BEYOND, ValueError, beyond("the value for row 0, column 1")),
    (None, TypeError, r"^the value for row 0, column 1 is None of <class 'NoneType'>, which "
     r"cannot be taken as a number or a text$"),
    (b"1", TypeError, r"<class 'bytes'>"),
])
def test_set_value_refuses(qy, value, error, pattern):
    md = qy.DataFrame().addRow(0, 0)
    with pytest.raises(error, match=pattern):
        md.setValue(0, 1, value)
    assert md.getValue(0, 1) == 0.0


def test_add_row_value_kinds(qy):
    from decimal import Decimal
    md = qy.DataFrame()
    out = md.addRow("x", 1, 2.5, "", numpy.int64(3), 2**40, True, numpy.float32(0.25), Decimal("0.5"))
    assert out is not md and out.shape == md.shape == (0, 1)
    assert_cells(rows_of(md), [["x", 1.0, 2.5, "", 3.0, 1099511627776.0, 1.0, 0.25, 0.5]])


@pytest.mark.parametrize("value, error, pattern", [
    (None, TypeError, r'^value 1 of the row is None: a cell holds a number or a text \(give "" for '
     r'an empty text\)$'),
    ([1], TypeError, r"^value 1 of the row is \[1\] of <class 'list'>, which cannot be taken as "
     r"a number or a text$"),
    ({"a": 1}, TypeError, r"^value 1 of the row is \{'a': 1\} of <class 'dict'>"),
    (b"x", TypeError, r"^value 1 of the row is b'x' of <class 'bytes'>"),
    (2**64, ValueError, r"^value 1 of the row holds the integer 18446744073709551616, beyond 2\^53"),
    (-BEYOND, ValueError, r"^value 1 of the row holds the integer -9007199254740993, beyond"),
])
def test_add_row_refuses_and_adds_nothing(qy, value, error, pattern):
    md = qy.DataFrame().addRow("a", 1, 2)
    with pytest.raises(error, match=pattern):
        md.addRow("x", value)
    assert md.shape[1] == 1


def test_gbk_file(qy, tmp_path):
    path = tmp_path / "gbk.csv"
    path.write_bytes("名字,值\n张三,1\n".encode("gbk"))
    md = qy.DataFrame().readCSVAdvanced(str(path), header=0)
    with pytest.raises(UnicodeDecodeError):
        md.getValue(0, 0)
    with pytest.raises(UnicodeDecodeError):
        str(md)
    md = qy.DataFrame().readCSVAdvanced(str(path), header=0, encode=qy.Encode.GBK)
    assert md.headers == ["名字", "值"]
    assert rows_of(md) == [["张三", 1.0]]


def test_encode(qy):
    assert qy.Encode.UTF8 != 1 and qy.Encode.GBK != 0
    assert int(qy.Encode.UTF8) == 1 and int(qy.Encode.GBK) == 0
    assert str(qy.Encode.GBK) == "Encode.GBK"
    assert list(qy.Encode.__members__) == ["GBK", "UTF8"]
    assert "``gbk`` encoding, used to read files encoded in ``GB2312``." in qy.Encode.__doc__


def test_set_data_again_warns_that_rows_keep_the_old_prices(qy, model, capfd):
    """The objective is built from the first prices: a frame that replaces
    them is warned about, and the next solve still optimises the old ones."""
    model.setData(frame_on(pd.Index(["x1", "x2"], name="P"), price=[3, 5]))
    model.eval("var buy[P] >= 0 <= 1;\nmaximize value: sum {p in P} price[p] * buy[p];")
    capfd.readouterr()
    model.setData(frame_on(pd.Index(["x1", "x2"], name="Q"), price=[30, 50]))
    assert capfd.readouterr().err == (
        "Warning: `price` changes, but objective `value` (<stdin>:2) was built with its "
        "earlier value and keeps it\n")
    model.solve()
    assert model.getObjective("value").value == pytest.approx(8)


def test_a_frame_given_again_replaces_what_the_last_one_held(qy, model, tmp_path):
    """A service that gives its model fresh data again and again, two tables
    in turn: after the first reloads the heap in use stays where it was
    (mallinfo2), within 20 bytes a row over 40 reloads of each table of
    10,000 rows, and the model's copy as text holds each table once."""
    libc = ctypes.CDLL("libc.so.6")

    class Mallinfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in (
            "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
            "fordblks", "keepcost")]

    libc.mallinfo2.restype = Mallinfo2

    def heap():
        info = libc.mallinfo2()
        return info.uordblks + info.hblkhd

    rows = 10_000
    keys = pd.Index([f"k{i}" for i in range(rows)], name="K")
    frames = [frame_on(keys, cap=[float((i + r) % 7) for i in range(rows)]) for r in range(2)]
    others = pd.Index([f"l{i}" for i in range(rows)], name="L")
    needs = [frame_on(others, need=[float((i + r) % 5) for i in range(rows)]) for r in range(2)]
    model.setData(frames[0])
    model.setData(needs[0])
    model.eval("var x[k in K] >= 0;\nmaximize o: sum {k in K} x[k];")
    model.setData(frames[1])
    model.setData(needs[1])
    start = heap()
    for r in range(40):
        model.setData(frames[r % 2])
        model.setData(needs[r % 2])
    assert heap() - start < 20 * 2 * rows
    assert model.getVariable("x").num_instances == rows
    model.write(str(tmp_path), "qmd")
    copy = (tmp_path / "qiro_default_name.qmd").read_text()
    assert [line for line in copy.splitlines() if line.startswith("param : ")] == [
        "param : K : cap :=", "param : L : need :=", "param : K : cap :=", "param : L : need :="]


def test_set_data_warns_of_the_column_that_changed(qy, model, capfd):
    """A frame that changes one column is warned about by that column's name
    and a row built from it; the index set and the columns that stay the
    same are not named, and a frame that changes nothing says nothing."""
    items = pd.Index(["a", "b"], name="Items")
    model.setData(frame_on(items, value=[3, 5], cap=[1, 1]))
    model.eval("var take[Items] >= 0;\n"
               "maximize o: sum {i in Items} value[i] * take[i];\n"
               "subto room {i in Items}: take[i] <= cap[i];")
    capfd.readouterr()
    model.setData(frame_on(items, value=[3, 5], cap=[1, 1]))
    assert capfd.readouterr().err == ""
    model.setData(frame_on(items, value=[3, 5], cap=[2, 1]))
    assert capfd.readouterr().err == (
        "Warning: `cap` changes, but constraint `room` (<stdin>:3) was built with its "
        "earlier value and keeps it\n")
    model.solve()
    assert model.getObjective("o").value == pytest.approx(8)
    # Two columns that change are both named.
    model.setData(frame_on(items, value=[4, 5], cap=[3, 1]))
    assert capfd.readouterr().err == (
        "Warning: `value` changes, but objective `o` (<stdin>:2) was built with its "
        "earlier value and keeps it\n"
        "Warning: `cap` changes, but constraint `room` (<stdin>:3) was built with its "
        "earlier value and keeps it\n")


def test_the_source_copy_holds_the_frames_and_loads_as_the_same_model(qy, model, tmp_path):
    """write(..., "qmd") writes the text given to eval, without its write
    statements, and each frame as a data statement where it was loaded, so
    that the copy reads into a new model that solves alike."""
    model.setData(frame_on(pd.Index(["beef", "egg's"], name="Foods"), cost=[3.19, 0.5],
                           protein=[20, 6.25]))
    model.eval('var buy[Foods] >= 0 <= 10;\nwrite "plan.lp";\n'
               "minimize spend: sum {f in Foods} cost[f] * buy[f];\n")
    model.setData(frame_on(pd.Index([1, 2], name="Days"), need=[40, -1e-3]))
    model.eval("subto enough {d in Days}: sum {f in Foods} protein[f] * buy[f] >= need[d];\n"
               'write "plan.mps";')
    model.write(str(tmp_path), "qmd")
    copy = (tmp_path / "qiro_default_name.qmd").read_text()
    assert "write" not in copy
    assert copy.count("param : ") == 2
    assert "\"egg's\" 0.5 6.25\n" in copy and "2 -0.001\n" in copy
    model.solve()
    again = qy.QIRO()
    again.setOption(qy.StrOption.SOLVER_PATH, str(tmp_path / "solvers"))
    again.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    again.setOption(qy.StrOption.MODEL_NAME, "again")
    again.read(str(tmp_path / "qiro_default_name.qmd"))
    again.solve()
    assert again.getObjective("spend").value == pytest.approx(
        model.getObjective("spend").value)
    assert not (tmp_path / "again.lp").exists()


def test_the_source_copy_refuses_a_frame_without_an_index(qy, model, tmp_path):
    model.setData(pd.DataFrame({"w": [1.0, 2.0]}).reset_index(drop=True))
    with pytest.raises(RuntimeError, match="cannot write the model as model text: "):
        model.write(str(tmp_path), "qmd")
    assert not (tmp_path / "qiro_default_name.qmd").exists()


@pytest.mark.parametrize("keys", [(1234.567, 1234.568), (0.1 + 0.2, 0.3), (1000000.1, 1000000.2),
                                  ("1", 1), (1.7976931348623157e308, "1.7976931348623157e+308"),
                                  ("a\\b", "ab"), ("a\nb", "a\\nb"), ('b", "c', "b', 'c")],
                         ids=["thousandths", "sum-of-tenths", "millions", "text-and-number",
                              "largest-double", "backslash", "line-break", "quotes"])
def test_keys_that_print_alike_are_variables_of_their_own(qy, model, tmp_path, keys):
    """Keys that differ have names that differ: numbers alike to six digits,
    the largest double (no infinity), a text and the number it spells, texts
    that differ in a backslash, a line break or their quotes; the names
    files name each column apart."""
    model.setData(pd.DataFrame({"p": [1.0, 2.0]}, index=pd.Index(list(keys), dtype=object, name="K")))
    model.eval("var x[k in K] >= 0 <= p[k]; maximize o: sum {k in K} x[k];")
    model.solve()
    assert model.getObjective("o").value == pytest.approx(3.0)
    x = model.getVariable("x")
    assert [x.find((k,)).value for k in keys] == pytest.approx([1.0, 2.0])
    assert len({x.find((k,)).name for k in keys}) == 2
    columns = (tmp_path / "qiro_default_name.col").read_text().splitlines()
    assert len(columns) == 2 and len(set(columns)) == 2 and all(columns)
    # Each file names two columns.
    model.write(str(tmp_path), "lp")
    bounds = (tmp_path / "qiro_default_name.lp").read_text().split("Bounds\n")[1]
    assert len({line.split()[2] for line in bounds.splitlines() if "<=" in line}) == 2
    model.write(str(tmp_path), "mps")
    mps = (tmp_path / "qiro_default_name.mps").read_text()
    assert len({line.split()[2] for line in mps.splitlines() if line.startswith(" UP BOUND")}) == 2
    model.write(str(tmp_path), "nl")


@pytest.mark.parametrize("key, name", [(math.inf, "infinity"), (-math.inf, "-infinity"),
                                       (math.nan, "NaN")], ids=["inf", "-inf", "nan"])
def test_a_key_that_is_no_number_of_a_double_is_refused(qy, model, capfd, key, name):
    """An infinite or NaN key is refused naming the index set, and the frame
    declares nothing; the largest double is a key."""
    with pytest.raises(RuntimeError, match=rf"^ValueError: a key of `K`: {name} cannot be a key: "
                                           r"a key is a text or a finite number$"):
        model.setData(pd.DataFrame({"p": [1.0, 2.0]}, index=pd.Index([1.0, key], name="K")))
    model.setData(pd.DataFrame({"p": [1.0, 2.0]}, index=pd.Index([1.0, 1.7976931348623157e308], name="K")))
    model.eval("print p[1.7976931348623157e308], card(K);")
    assert capfd.readouterr().out == "2 2\n"



def test_the_model_text_copy_is_the_model(qy, model, tmp_path):
    """The texts eval took, each ending a line: a comment ends with its
    text; a text eval refused is no part of the copy."""
    model.eval("var a >= 0 <= 5; maximize o: a;")
    model.eval("var b >= 0 <= 1;  # b: spare capacity")
    with pytest.raises(RuntimeError, match="SyntaxError"):
        model.eval("var y >= ;")
    model.eval("subto cap: a <= 2;")
    model.write(str(tmp_path), "qmd")
    copy = (tmp_path / "qiro_default_name.qmd").read_text()
    assert "var y" not in copy
    again = qy.QIRO("again")
    again.setOption(qy.StrOption.SOLVER_PATH, str(tmp_path / "solvers"))
    again.setOption(qy.StrOption.SOLVER, "pelmora")
    again.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    again.read(str(tmp_path / "qiro_default_name.qmd"))
    for m in (model, again):
        m.solve()
        assert m.getObjective("o").value == pytest.approx(2.0)
        assert m.getConstraint("cap").name == "cap"


def copy_solves_alike(qy, model, tmp_path):
    """The model's objective value o, and that of its qmd copy read into a
    fresh model."""
    model.write(str(tmp_path), "qmd")
    again = qy.QIRO("again")
    again.setOption(qy.StrOption.SOLVER_PATH, str(tmp_path / "solvers"))
    again.setOption(qy.StrOption.SOLVER, "pelmora")
    again.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
    again.read(str(tmp_path / "qiro_default_name.qmd"))
    values = []
    for m in (model, again):
        m.solve()
        values.append(m.getObjective("o").value)
    return values


def refused_eval(model):
    with pytest.raises(RuntimeError, match="SyntaxError"):
        model.eval("var y >= ;")


@pytest.mark.parametrize("steps, value", [
    # A frame given again after a statement read it: the rows built before
    # keep the old p, the later ones take the new.
    ([("frame", "K", ["a", "b"], {"p": [1, 2]}),
      "var x[K] >= 0 <= 10; subto c {k in K}: x[k] <= p[k];",
      ("frame", "K", ["a", "b", "c"], {"p": [10, 20, 30]}),
      "var y[K] >= 0 <= 1; maximize o: sum {k in K} p[k] * y[k] + x['a'] + x['b'];"], 63),
    # A frame, a refused text, the frame again.
    ([("frame", "K", ["a", "b"], {"p": [1, 2]}), refused_eval,
      ("frame", "K", ["a", "b"], {"p": [3, 4]}),
      "var x[K] >= 0 <= 1; maximize o: sum {k in K} p[k] * x[k];"], 7),
    # Two frames over one index set with other columns: w stays over the
    # first K.
    ([("frame", "K", ["a", "b"], {"w": [1, 2]}), ("frame", "K", ["a", "b", "c"], {"v": [3, 4, 5]}),
      "var x[K] >= 0 <= 1; maximize o: sum {k in K} v[k] * x[k] + w['a'] + w['b'];"], 15),
    # p over K, then a frame over J with a column p.
    ([("frame", "K", ["a", "b"], {"p": [1, 2]}),
      "var x[K] >= 0 <= 1; subto c: sum {k in K} p[k] * x[k] <= 2;",
      ("frame", "J", ["u", "v"], {"p": [5, 7]}),
      "maximize o: sum {k in K} x[k] + sum {j in J} p[j];"], 13.5),
    # p declared by model text, then given by a frame.
    (["set K := {'a', 'b'}; param p[K] := <'a'> 1, <'b'> 2;",
      "var x[K] >= 0 <= 1; subto c: sum {k in K} p[k] * x[k] <= 2;",
      ("frame", "J", ["u", "v"], {"p": [5, 7]}),
      "maximize o: sum {k in K} x[k] + sum {j in J} p[j];"], 13.5),
], ids=["again-after-a-statement", "again-after-a-refused-text", "one-index-set-other-columns",
        "column-over-another-set", "column-over-a-declared-parameter"])
def test_the_qmd_copy_of_frames_given_again_solves_alike(qy, model, tmp_path, capfd, steps, value):
    for step in steps:
        if callable(step):
            step(model)
        elif isinstance(step, str):
            model.eval(step)
        else:
            _, index, keys, columns = step
            model.setData(frame_on(pd.Index(keys, name=index), **columns))
    assert copy_solves_alike(qy, model, tmp_path) == pytest.approx([value, value])


@pytest.mark.parametrize("name", ["my price", "sum", "2nd", "p-q"])
def test_a_frame_name_model_text_cannot_declare_refuses_the_copy(qy, model, tmp_path, name):
    model.setData(frame_on(pd.Index(["a", "b"], name="K"), **{name: [1, 2], "q": [3, 4]}))
    model.eval("var x[K] >= 0 <= 1; maximize o: sum {k in K} q[k] * x[k];")
    with pytest.raises(RuntimeError, match=re.escape(
            "ValueError: cannot write the model as model text: the table of `K` gives the name "
            f"\"{name}\", which model text cannot declare")):
        model.write(str(tmp_path), "qmd")
    assert not (tmp_path / "qiro_default_name.qmd").exists()
    model.solve()
    assert model.getObjective("o").value == pytest.approx(7)


@pytest.mark.parametrize("change, refused", [
    (lambda m: setattr(m.getVariable("b"), "ub", 1), "variable `b` was given bounds"),
    (lambda m: m.getVariable("a").fix(3), "variable `a` was given bounds"),
    (lambda m: m.getVariable("a").unfix(), "variable `a` was given bounds"),
    (lambda m: setattr(m.getVariable("a"), "name", "z"), 'variable `a` was renamed "z"'),
])
def test_a_change_through_a_handle_refuses_the_copy(qy, model, tmp_path, change, refused):
    model.eval("var a >= 0 <= 4; var b >= 0 <= 9; subto cap: a + b <= 13;"
               "maximize o: a + b;")
    change(model)
    with pytest.raises(RuntimeError, match=re.escape(
            f"ValueError: cannot write the model as model text: {refused} through its handle, "
            "which model text cannot state")):
        model.write(str(tmp_path), "qmd")
    assert not (tmp_path / "qiro_default_name.qmd").exists()
