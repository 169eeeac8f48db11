"""Damaged and hostile model files given to the solver programs of the build
(<build>/bin/pelmoraampl for .nl files, <build>/bin/pelmora for MPS files):
each ends in "cannot read FILE: REASON" with exit status 1, or in a sound
result with a solution file and exit status 0; never in a signal, and never
with a sanitizer's report (the same table runs against a sanitizer build
with QIRO_BUILD_DIR pointing at it)."""

import contextlib
import json
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

import nltools

BIN = nltools.build_dir() / "bin"


def run(program, path, cwd, env=None):
    done = subprocess.run([str(BIN / program), str(path), "-e" if program == "pelmora" else
                           "wantsol=1"], capture_output=True, text=True, cwd=cwd,
                          timeout=nltools.TIMEOUT, env={**os.environ, **(env or {})})
    assert done.returncode in (0, 1), (done.returncode, done.stderr)
    assert "Sanitizer" not in done.stderr and "runtime error" not in done.stderr, done.stderr
    if done.returncode == 1:
        assert done.stderr.startswith(f"{program}: cannot read {path}: "), done.stderr
    return done


def refused(program, path, cwd, reason, env=None):
    done = run(program, path, cwd, env)
    assert done.returncode == 1 and reason in done.stderr, done.stderr
    assert not path.with_suffix(".sol").exists()


# A linear model of two columns and two rows, as qiro writes it:
#   minimize x0 + 2 x1  subject to  x0 + x1 >= 1,  x0 - x1 <= 3,  0 <= x <= 4.
NL = """g3 1 1 0
 2 2 1 0 0 0
 0 0
 0 0
 0 0 0
 0 0 0 1
 0 0 0 0 0
 4 2
 0 0
 0 0 0 0 0
C0
n0
C1
n0
O0 0
n0
r
2 1
1 3
b
0 0 4
0 0 4
k1
2
J0 2
0 1
1 1
J1 2
0 1
1 -1
G0 2
0 1
1 2
"""


def edited(text, changes):
    """text with each (old, new) of changes made once, in order."""
    for old, new in changes:
        assert old in text
        text = text.replace(old, new, 1)
    return text


def nl_with(*changes):
    return edited(NL, changes)


# The header's second count line: one nonlinear objective, so that its
# expression may hold more than a constant.
NONLINEAR_OBJECTIVE = (" 2 2 1 0 0 0\n 0 0\n", " 2 2 1 0 0 0\n 0 1\n")
# The header's fifth line: both columns nonlinear in the objective.
NONLINEAR_IN_OBJECTIVE = (" 0 0 0\n 0 0 0 1", " 0 2 0\n 0 0 0 1")

# A model with a quadratic row, as qiro writes it: its four columns are
# nonlinear in rows (the header's fifth line), the objective is linear.
#   minimize 0.1 a + 0.2 b + 0.3 c + 0.4 d  subject to  a^2 + b^2 + c d <= 0.012,
#   a + b + c + d >= 0.3,  0 <= a, b, c, d <= 1.
QCP = """g3 1 1 0
 4 2 1 0 0 0
 1 0
 0 0
 4 0 0
 0 0 0 1
 0 0 0 0 0
 8 4
 0 0
 0 0 0 0 0
b
0 0 1
0 0 1
0 0 1
0 0 1
r
1 0.012
2 0.3
C0
o54
3
o5
v0
n2
o5
v1
n2
o2
v2
v3
C1
n0
O0 0
n0
k3
2
4
6
J0 4
0 0
1 0
2 0
3 0
J1 4
0 1
1 1
2 1
3 1
G0 4
0 0.1
1 0.2
2 0.3
3 0.4
"""


def qcp_with(*changes):
    return edited(QCP, changes)


NL_CASES = [
    # The library evaluates a row the header undercounts otherwise than the
    # file states it: a point breaking the row was called optimal.
    ("nonlinear columns in rows undercounted", qcp_with((" 4 0 0\n", " 0 0 0\n")),
     "the row 0 holds column 0 in its nonlinear part, past the header's 0 nonlinear columns"),
    ("a nonlinear row past the counted columns", qcp_with((" 4 0 0\n", " 3 0 0\n")),
     "the row 0 holds column 3 in its nonlinear part, past the header's 3"),
    ("a nonlinear objective past its counted columns",
     nl_with(NONLINEAR_OBJECTIVE, ("O0 0\nn0", "O0 0\no2\nv0\nv1"), (" 0 0 0\n 0 0 0 1", " 0 1 0\n 0 0 0 1")),
     "the objective 0 holds column 1 in its nonlinear part, past the header's 1"),
    # Header counts that contradict each other.
    ("nonlinear integer columns in both without nonlinear columns",
     nl_with((" 0 0 0 0 0\n 4 2", " 0 0 2 0 0\n 4 2")),
     "the count of nonlinear integer columns in both (2) exceeds the count of nonlinear "
     "columns in both (0)"),
    ("nonlinear integer columns in rows beyond those columns",
     qcp_with((" 4 0 0\n", " 4 1 1\n"), (" 0 0 0 0 0\n 8 4", " 0 0 0 4 0\n 8 4")),
     "the count of nonlinear integer columns in rows (4) exceeds"),
    ("nonlinear integer columns in objectives without such columns",
     qcp_with((" 0 0 0 0 0\n 8 4", " 0 0 0 0 1\n 8 4")),
     "the count of nonlinear integer columns in objectives (1) exceeds"),
    ("more column groups than columns", qcp_with((" 0 0 0 0 0\n 8 4", " 1 0 0 0 0\n 8 4")),
     "the nonlinear, network, binary and integer columns are more than the columns"),
    ("linear row with a nonlinear expression", nl_with(("C1\nn0", "C1\no43\nv0")),
     "the row 1 is linear by the header, but its expression is more than a constant"),
    ("linear objective with a variable", nl_with(("O0 0\nn0", "O0 0\nv1")),
     "the objective 0 is linear by the header, but its expression is more than a constant"),
    ("J column past the columns", nl_with(("J0 2\n0 1\n1 1", "J0 2\n0 1\n99 1")),
     "the column 99 is out of range"),
    ("G column past the columns", nl_with(("G0 2\n0 1\n1 2", "G0 2\n0 1\n-7 2")),
     "the column -7 is out of range"),
    ("J row past the rows", nl_with(("J1 2", "J5 2")), "the row 5 is out of range"),
    ("k segment disagreeing with J", nl_with(("k1\n2", "k1\n1")),
     "column 0 has 2 Jacobian entries, the k segment 1"),
    ("column twice in a J segment", nl_with(("J1 2\n0 1\n1 -1", "J1 2\n0 1\n0 -1")),
     "column 0 is given twice"),
    ("more Jacobian entries than the header's", nl_with((" 4 2\n", " 3 2\n")),
     "more Jacobian entries than the header's count"),
    ("binary columns beyond the columns", nl_with((" 0 0 0 0 0\n 4 2", " 3 0 0 0 0\n 4 2")),
     "the binary column count 3 is out of range"),
    ("integer columns beyond the columns", nl_with((" 0 0 0 0 0\n 4 2", " 0 9 0 0 0\n 4 2")),
     "the integer column count 9 is out of range"),
    ("discrete columns beyond the columns", nl_with((" 0 0 0 0 0\n 4 2", " 1 1 1 0 0\n 4 2")),
     "more discrete columns than columns"),
    ("a column count larger than the file", nl_with((" 2 2 1 0 0 0", " 2000000000 2 1 0 0 0")),
     "the column count 2000000000 is out of range"),
    ("NaN coefficient", nl_with(("1 -1\nG0", "1 nan\nG0")), "the coefficient is not a number"),
    ("NaN bound", nl_with(("0 0 4\n0 0 4", "0 0 4\n0 nan 4")), "the lower bound is not a number"),
    ("infinite coefficient", nl_with(("0 1\n1 2\n", "0 1\n1 inf\n")),
     "the coefficient is infinite"),
    ("infinite constant", nl_with(("C1\nn0", "C1\nn1e999")), "a constant is infinite"),
    ("no C segment for a row", nl_with(("C1\nn0\n", "")), "row 1 has no C segment"),
    ("unknown operator", nl_with(NONLINEAR_OBJECTIVE, ("O0 0\nn0", "O0 0\no99\nn0")), "unknown operator 99"),
    # The library has no evaluation for these and calls an empty slot.
    *[(f"operator {op} without an evaluation",
       nl_with(NONLINEAR_OBJECTIVE, NONLINEAR_IN_OBJECTIVE, ("O0 0\nn0", f"O0 0\no{op}\nv0\nv1")),
       f"line 16: operator {op} is not supported") for op in (55, 56, 57, 58, 76, 78)],
    # Operators of a counted list given fewer operands than the library
    # takes: its reader stops at some, its count of one condition reads past
    # its operands (the program died by a signal).
    *[(f"operator {op} with {n} operands",
       nl_with(NONLINEAR_OBJECTIVE, NONLINEAR_IN_OBJECTIVE,
               ("O0 0\nn0", f"O0 0\no41\no{op}\n{n}\n" + "\n".join(["v0", "v1"][:n]))),
       f"line 18: operator {op} with {n} operands, fewer than the {least} the library takes")
      for op, n, least in [(59, 1, 2), (54, 2, 3), (54, 1, 3), (70, 2, 3), (71, 1, 3)]],
    # The library reads the leading digits of a number and drops the rest.
    *[(f"number read by its leading digits: {word}",
       nl_with(NONLINEAR_OBJECTIVE, NONLINEAR_IN_OBJECTIVE, ("O0 0\nn0", f"O0 0\no2\nv0\n{word}")),
       reason) for word, reason in [("v1,5", 'expected a whole number, not "1,5"'),
                                    ("v0x1", 'expected a whole number, not "0x1"'),
                                    ("n0x10", 'expected a constant, not "0x10"')]],
    ("row index read by its leading digits", nl_with(("C1\nn0", "C1.0\nn0")),
     'line 13: expected a whole number, not "1.0"'),
    ("variable past the columns", nl_with(NONLINEAR_OBJECTIVE, ("O0 0\nn0", "O0 0\nv2")),
     "the variable 2 is out of range"),
    ("expression nested too deep", nl_with(NONLINEAR_OBJECTIVE, ("O0 0\nn0", "O0 0\n" + "o16\n" * 100000 + "n0")),
     "nested more than 1000 deep"),
    ("operand count larger than the file", nl_with(NONLINEAR_OBJECTIVE, ("O0 0\nn0", "O0 0\no54\n99999999\nn0")),
     "the operand count 99999999 is out of range"),
    # The library ends a line at a carriage return and then stops the program.
    ("carriage return within a header line", nl_with((" 0 0 0\n", " 0 0\r 0\n")),
     "line 2: a carriage return within a line"),
    ("unknown arithmetic", nl_with((" 0 0 0 1\n", " 0 0 5 1\n")), "unknown arithmetic kind 5"),
    ("arithmetic kind too large", nl_with((" 0 0 0 1\n", " 0 0 " + "7" * 40 + " 1\n")),
     'expected a whole number, not "777'),
    ("header line past the reader's buffer", nl_with((" 0 0 0 0 0\n 4 2", " 0" + " " * 70 + " 0 0 0 0\n 4 2")),
     "a header line longer than the reader takes"),
    # The library reads a number of about 78 characters or more otherwise
    # than it stands (a constant 0...01 as 0), or writes past its buffer.
    ("index written with leading zeros", nl_with(("C1\nn0", "C01\nn0")),
     "line 13: a whole number written with leading zeros"),
    ("index past the reader's buffer", nl_with(("C1\nn0", "C" + "0" * 80 + "1\nn0")),
     "line 13: a number of 81 characters, more than the 60 the reader takes"),
    ("constant the reader would cut short", nl_with(("C1\nn0", "C1\nn" + "0" * 78 + "1")),
     "line 14: a number of 79 characters"),
    ("short integer constant", nl_with(("C1\nn0", "C1\ns0")), "short integer constants"),
    ("NUL byte", nl_with(("C1\nn0", "C1\nn\x000")), "a control character (code 0)"),
    ("binary file", "b3 1 1 0\n" + NL.split("\n", 1)[1], "binary .nl files are not read"),
    ("not a .nl file", "hello\n", "not a .nl file"),
    ("empty file", "", "the file ends before the header"),
]


@pytest.mark.parametrize("name,text,reason", NL_CASES, ids=[c[0] for c in NL_CASES])
def test_damaged_nl_files_are_refused(tmp_path, name, text, reason):
    nl = tmp_path / "m.nl"
    nl.write_text(text)
    refused("pelmoraampl", nl, tmp_path, reason)


def test_the_sound_nl_file_solves(tmp_path):
    nl = tmp_path / "m.nl"
    nl.write_text(NL)
    done = run("pelmoraampl", nl, tmp_path)
    assert done.returncode == 0 and "objective 1" in done.stdout, done.stdout + done.stderr


@pytest.mark.parametrize("counts", [" 0 0 1 0", " 0 0 0 1"])
def test_complementarity_counted_either_way_is_refused(tmp_path, counts):
    """The header's complementarity conditions, linear or nonlinear: the
    library counts both as such, and so does the program."""
    nl = tmp_path / "m.nl"
    nl.write_text(nl_with((" 2 2 1 0 0 0\n 0 0\n", f" 2 2 1 0 0 0\n{counts}\n")))
    done = run("pelmoraampl", nl, tmp_path)
    assert (done.returncode, done.stdout) == (
        0, "pelmora (none): complementarity constraints are not supported\n"), done.stderr


@pytest.mark.parametrize("tmpdir", ["empty", "missing"])
def test_the_private_copy_leaves_nothing_behind(tmp_path, tmpdir):
    """The copy of the checked text the library reads lies below TMPDIR
    (or /tmp, where TMPDIR has no room for it) only while the library opens
    it."""
    nl = tmp_path / "m.nl"
    nl.write_text(QCP)
    tmp = tmp_path / "tmp"
    if tmpdir == "empty":
        tmp.mkdir()
    done = run("pelmoraampl", nl, tmp_path, env={"TMPDIR": str(tmp)})
    assert done.returncode == 0 and "locally optimal solution" in done.stdout, done.stderr
    if tmpdir == "empty":
        assert list(tmp.iterdir()) == []


@pytest.mark.parametrize("change,which", [(("0 0 4\n0 0 4", "0 inf 4\n0 0 4"), "column #0: inf > 4"),
                                          (("r\n2 1\n", "r\n0 inf 5\n"), "row #0: inf > 5")])
def test_bounds_crossing_by_an_infinite_amount_are_infeasible(tmp_path, change, which):
    """A lower bound of infinity above a finite upper one: no rounding that
    could be settled, but bounds that no point meets."""
    nl = tmp_path / "m.nl"
    nl.write_text(nl_with(change))
    done = run("pelmoraampl", nl, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"pelmora (none): a lower bound is above its upper bound ({which})\n"


def test_nl_cut_short_anywhere_is_refused_or_solved(tmp_path):
    """Cut after every line, and in the middle of every line."""
    for cut in sorted({i for i, c in enumerate(NL) if c == "\n"} |
                      {i + 2 for i, c in enumerate(NL) if c == "\n"}):
        nl = tmp_path / "m.nl"
        nl.with_suffix(".sol").unlink(missing_ok=True)
        nl.write_text(NL[:cut])
        done = run("pelmoraampl", nl, tmp_path)
        assert done.returncode == 1 or nl.with_suffix(".sol").exists(), cut


# A shared library that leaves a marker file when it is loaded, in the role
# of the function library the AMPL library looks for.
MARKER_LIBRARY = r"""
#include <stdio.h>
#include <stdlib.h>
__attribute__((constructor)) static void loaded(void) {
  FILE* f = fopen(getenv("HOSTILE_MARKER"), "w");
  if (f) { fputs("loaded\n", f); fclose(f); }
}
void funcadd_ASL(void* ae) { (void)ae; }
"""

IMPORTED = nl_with((" 0 0 0 1\n", " 0 1 0 1\n"), ("O0 0\nn0", "O0 0\nf0 1\nv0")) + \
    "F0 0 -1 myfunc\n"


@pytest.mark.parametrize("text,reason", [
    (IMPORTED, "imported functions are not supported"),
    (NL, None),
])
def test_no_function_library_is_ever_loaded(tmp_path, text, reason):
    """amplfunc.dll in the working directory and the libraries the
    environment names: none is opened, with imported functions or without."""
    source = tmp_path / "marker.c"
    source.write_text(MARKER_LIBRARY)
    library = tmp_path / "amplfunc.dll"
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(library), str(source)], check=True)
    marker = tmp_path / "loaded.marker"
    env = {"HOSTILE_MARKER": str(marker), "AMPLFUNC": str(library),
           "ampl_funclibs": str(library)}
    nl = tmp_path / "m.nl"
    nl.write_text(text)
    if reason:
        refused("pelmoraampl", nl, tmp_path, reason, env)
    else:
        assert run("pelmoraampl", nl, tmp_path, env).returncode == 0
    assert not marker.exists()


MPS_HEAD = ("NAME t\nROWS\n N obj\n G total\nCOLUMNS\n x obj 1 total 1\n y obj 5 total 1\n"
            " z obj 1 total 1\nRHS\n RHS total 5\nBOUNDS\n UP BND x 3\n UP BND y 3\n"
            " UP BND z 3\n")

MPS_REFUSED = [
    ("set naming a column twice", "SOS\n S1 s\n x 1\n x 2\n", 'names column "x" twice'),
    ("infinite weight", "SOS\n S1 s\n x 1\n y inf\n", 'the weight "inf" is infinite'),
    ("NaN weight", "SOS\n S2 s\n x nan\n", "the weight is not a number (NaN)"),
    ("set of an unknown column", "SOS\n S1 s\n w 1\n", 'unknown column "w"'),
    ("NaN bound", " LO BND x NaN\n", "the bound is not a number (NaN)"),
    ("unknown bound type", " ZZ BND x 1\n", 'unknown bound type "ZZ"'),
    ("no ENDATA", None, "the file ends without ENDATA"),
]


@pytest.mark.parametrize("name,tail,reason", MPS_REFUSED, ids=[c[0] for c in MPS_REFUSED])
def test_damaged_mps_files_are_refused(tmp_path, name, tail, reason):
    mps = tmp_path / "m.mps"
    mps.write_text(MPS_HEAD + tail + "ENDATA\n" if tail is not None else MPS_HEAD)
    refused("pelmora", mps, tmp_path, reason)


@pytest.mark.parametrize("name,byte", [
    ("carriage return", b"\r"), ("0xff", b"\xff"), ("start of heading", b"\x01"),
    ("delete", b"\x7f"), ("cut UTF-8 sequence", b"\xc3"), ("overlong UTF-8", b"\xc0\xa0"),
])
def test_names_with_bytes_that_are_not_text_are_refused(tmp_path, name, byte):
    """A name would carry the byte into the solution file and the values
    qiro reads back: the line is refused."""
    mps = tmp_path / "m.mps"
    mps.write_bytes((MPS_HEAD + "ENDATA\n").replace(" y obj", " y{} obj").encode()
                    .replace(b"{}", byte))
    refused("pelmora", mps, tmp_path, f"line 7: a byte that is not text (0x{byte[0]:02x})")


def test_names_in_utf8_are_taken(tmp_path):
    mps = tmp_path / "m.mps"
    mps.write_text((MPS_HEAD + "ENDATA\n").replace(" y ", " café ").replace(" z ", " z\t"),
                   encoding="utf-8")
    assert run("pelmora", mps, tmp_path).returncode == 0
    assert "café 0\n" in mps.with_suffix(".sol").read_text(encoding="utf-8")


def text_solution(sol):
    lines = sol.read_text().splitlines()
    status = lines[3].split(" : ")[1]
    i = lines.index("VARIABLES") + 1
    values = {k: float(v) for k, v in (line.split() for line in lines[i:lines.index("", i)])}
    return status, float(lines[1].split(" : ")[1]), values


@pytest.mark.parametrize("name,tail,objective", [
    # Without sets x = 3, z = 2 (cost 5); with x and z in a set of type 1, y
    # takes 2 beside x or z at 3 (cost 13).
    ("no set", "", 5),
    ("an empty set constrains nothing", "SOS\n S1 empty\n S2 e2\n", 5),
    ("more sets than columns", "SOS\n" + "".join(f" S1 s{k}\n x 1\n z 2\n" for k in range(7)),
     13),
    ("sets of one column", "SOS\n S1 a\n x 1\n S2 b\n y 1\n S1 c\n z 1\n", 5),
])
def test_mps_sets_are_solved_soundly(tmp_path, name, tail, objective):
    mps = tmp_path / "m.mps"
    mps.write_text(MPS_HEAD + tail + "ENDATA\n")
    done = run("pelmora", mps, tmp_path)
    assert done.returncode == 0, done.stderr
    status, value, x = text_solution(mps.with_suffix(".sol"))
    assert status == "OPTIMAL" and value == pytest.approx(objective, abs=1e-9), done.stdout
    assert x["x"] + x["y"] + x["z"] >= 5 - 1e-9


@pytest.mark.parametrize("tail", [
    # Weights far apart, equal, out of order.
    "SOS\n S1 s\n x -1e200\n y 1e200\n z 0\n",
    "SOS\n S2 s\n x 1\n y 1\n z 1\n",
    "SOS\n S2 s\n z 3\n y 2\n x 1\n",
    "SOS\n S1 s 7\n x 1e300\n y -0.0\n",
])
def test_odd_sets_end_in_a_solution_file(tmp_path, tail):
    mps = tmp_path / "m.mps"
    mps.write_text(MPS_HEAD + tail + "ENDATA\n")
    assert run("pelmora", mps, tmp_path).returncode == 0
    assert mps.with_suffix(".sol").exists()


@pytest.mark.parametrize("rhs,outcome", [
    # The row keeps both from zero (x >= 3, y >= 1), which a set of type 1
    # does not allow; Cbc, given the sets, stopped the program on an
    # assertion.
    ("4", "pelmora (cbc): INFEASIBLE\n"),
    # It keeps x from zero only (x >= 2): y is 0, and no set is left for
    # Cbc.
    ("3", "pelmora (highs): OPTIMAL; objective 3\n"),
])
def test_sets_whose_members_the_rows_keep_from_zero(tmp_path, rhs, outcome):
    mps = tmp_path / "m.mps"
    mps.write_text("NAME t\nROWS\n N obj\n G t\nCOLUMNS\n x obj 1 t 1\n y obj 2 t 1\nRHS\n"
                   f" RHS t {rhs}\nBOUNDS\n UP BND x 3\n UI BND y 1\nSOS\n S1 a\n x 1\n y 1\n"
                   " S1 b\n x 1\n y 0\nENDATA\n")
    done = run("pelmora", mps, tmp_path)
    assert (done.returncode, done.stdout) == (0, outcome), done.stderr


def test_mps_cut_short_anywhere_is_refused_or_solved(tmp_path):
    text = MPS_HEAD + "SOS\n S2 s\n x 1\n y 2\n z 3\nENDATA\n"
    for cut in range(len(text)):
        mps = tmp_path / "m.mps"
        mps.with_suffix(".sol").unlink(missing_ok=True)
        mps.write_text(text[:cut])
        done = run("pelmora", mps, tmp_path)
        # Only the last line end may go.
        assert done.returncode == (0 if cut == len(text) - 1 else 1), cut


@pytest.mark.parametrize("fmt,program", [("mps", "pelmora"), ("nl", "pelmoraampl")])
def test_long_names_in_a_deep_directory(tmp_path, fmt, program):
    """write FORMAT; solve; in a directory whose path is over 500 characters
    long, with names of 200 characters; then the program on the file's whole
    path."""
    deep = tmp_path
    while len(str(deep)) < 520:
        deep = deep / ("d" * 60)
    deep.mkdir(parents=True)
    x, c = "x" * 200, "c" * 200
    (deep / "m.qmd").write_text(
        f'option solver_path "{BIN}/";\nvar {x} >= 1 <= 9;\nvar y >= 0 <= 9;\n'
        f"subto {c}: {x} + y >= 4;\nminimize o: 2*{x} + 3*y;\nwrite {fmt};\nsolve;\n"
        f"print {x};\n")
    done = subprocess.run([str(BIN / "qiro"), "-f", str(deep / "m.qmd")], cwd=deep,
                          capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "objective 8" in done.stdout and done.stdout.endswith("\n4\n"), done.stdout + done.stderr
    # qiro names the file by a relative path; the program itself with the
    # whole path.
    model = deep / f"qiro_default_name.{fmt}"
    assert len(str(model)) > 500
    model.with_suffix(".sol").unlink()
    done = run(program, model, tmp_path)
    assert done.returncode == 0 and "objective 8" in done.stdout, done.stdout + done.stderr
    assert model.with_suffix(".sol").exists()


def test_a_set_beside_columns_a_row_fixes(tmp_path):
    """A row that fixes its own columns apart from the set's: Cbc's
    preprocessing took them out and stopped the program on an assertion."""
    (tmp_path / "m.qmd").write_text(
        f'option solver_path "{BIN}/";\nvar x >= 0 <= 3; var y >= 0 <= 5; var z >= 0 <= 5;\n'
        "var n binary;\nsubto e: y + z == 2;\nsos s: type1: x + 2*n;\nminimize o: x - n;\n"
        "write mps;\nsolve;\nprint x, n;\n")
    done = subprocess.run([str(BIN / "qiro"), "-f", "m.qmd"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "pelmora (cbc): OPTIMAL; objective -1\n" in done.stdout, done.stdout + done.stderr


SOS_TOTAL = ("var x1 >= 0 <= 3; var x2 >= 0 <= 3; var x3 >= 0 <= 3; subto total: x1 + x2 + x3 {};"
             "sos neighbours: type2: x1 + 2*x2 + 3*x3; minimize o: x1 + 5*x2 + x3;")


@pytest.mark.parametrize("text,outcome", [
    # Each of these stopped the program on one of Cbc's assertions. A
    # coefficient beyond what Cbc takes is refused, naming it.
    ("var x1 >= 0 <= 3; var x2 >= 0 <= 3; subto t: x1 + x2 >= 2; sos s: type1: x1 + 2*x2;"
     "minimize c: 1e25*x1 + 2*x2;", "pelmora (cbc): FAILURE; the objective coefficient 1e+25 of "
     "column x1 is beyond what Cbc takes (1e20 in magnitude)\n"),
    # A member of lower bound 1e-9 counts as zero: y = 2 beside it.
    ("var x >= 1e-9 <= 3; var y >= 0 <= 3; subto t: x + y >= 2; sos s: type1: x + 2*y;"
     "minimize c: 10*x + 2*y;", "pelmora (cbc): OPTIMAL; objective 4.0000000"),
    # A member without a lower bound: the row gives one (x1 >= -8); x1 = -2
    # beside x2 = 0 gives -2, x3 = 3 beside x2 = 0 gives -3.
    ("var x1 <= 3; var x2 >= 0 <= 3; var x3 >= 0 <= 3; subto t: x1 + x2 + x3 >= -2;"
     "sos s: type2: x1 + 2*x2 + 3*x3; minimize c: x1 + x2 - x3;",
     "pelmora (cbc): OPTIMAL; objective -3\n"),
    # ... and one no row bounds: refused, naming it.
    ("var x1 <= 3; var x2 >= 0 <= 3; var x3 >= 0 <= 3; subto t: x2 + x3 >= 1;"
     "sos s: type2: x1 + 2*x2 + 3*x3; minimize c: -x1 + x2 + x3;",
     "pelmora (cbc): FAILURE; column x1 of special ordered set s_1 has no lower bound, and the "
     "rows imply none\n"),
    # A right-hand side Cbc would take as infinite, on either side: refused,
    # naming the row, as HiGHS refuses it (1e19 is finite, and no point
    # meets it).
    *((SOS_TOTAL.format(rhs), outcome) for rhs, outcome in [
        (">= 1e20", "pelmora (cbc): FAILURE; the lower bound 1e+20 of row total is beyond what "
                    "Cbc takes (1e20 in magnitude); write infinity where there is no bound\n"),
        (">= 1e25", "pelmora (cbc): FAILURE; the lower bound 1e+25 of row total is beyond what "
                    "Cbc takes (1e20 in magnitude); write infinity where there is no bound\n"),
        ("<= -1e20", "pelmora (cbc): FAILURE; the upper bound -1e+20 of row total is beyond "
                     "what Cbc takes (1e20 in magnitude); write infinity where there is no "
                     "bound\n"),
        (">= 1e19", "pelmora (cbc): INFEASIBLE\n"),
        (">= -1e20", "pelmora (cbc): FAILURE; the lower bound -1e+20 of row total is beyond "
                     "what Cbc takes (1e20 in magnitude); write infinity where there is no "
                     "bound\n"),
    ]),
    # Cbc's cut generators stopped the program on an assertion for a row
    # bound of 1e19 (its branching read past its arrays for ten sets of six
    # members beside integer columns): each run that ends so is made again
    # without cuts or strong branching.
    ("option presolve 0;\nvar x >= 0 <= 3; var y >= 0; subto t: y <= 1e19;"
     "sos s: type1: x + 2*y; maximize o: x + 2*y;", "pelmora (cbc): OPTIMAL; objective 2e+19\n"),
    ("set S := 1 .. 10; set K := 1 .. 6; param c[<s, k> in S * K] := ((s * 3 + k * 7) mod 17) - 8;"
     "var y[S * K] >= 0 <= 1; var z[S] integer >= 0 <= 5;"
     "minimize o: sum {<s, k> in S * K} c[s, k] * y[s, k] + sum {s in S} ((s mod 5) - 2) * z[s];"
     "subto tot {s in S}: sum {k in K} y[s, k] + z[s] >= 1.5;"
     "subto cap: sum {<s, k> in S * K} ((s + k) mod 3 + 1) * y[s, k] <= 150;"
     "subto zc {s in S with s < 10}: z[s] + z[s + 1] <= 7;"
     "sos s1: forall {s in S} type1: sum {k in K} k * y[s, k];",
     "pelmora (cbc): OPTIMAL; objective -93\n"),
])
def test_sets_with_members_cbc_took_badly(tmp_path, text, outcome):
    (tmp_path / "m.qmd").write_text(f'option solver_path "{BIN}/";\n{text}\nwrite mps;\nsolve;\n')
    done = subprocess.run([str(BIN / "qiro"), "-f", "m.qmd"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    assert outcome in done.stdout, done.stdout + done.stderr


@pytest.mark.parametrize("rhs,objective", [("1e14", "2e+14"), ("1e15", "2e+15"),
                                           ("1e16", "2e+16")])
def test_a_cbc_point_short_of_its_own_bound_is_not_called_optimal(tmp_path, rhs, objective):
    """Cbc called y = 5000050000 optimal for the row y + x <= 1e15 while its
    own bound was 2e15: its answer is the optimum, or its point not proven
    optimal (100), never a point short of the bound called optimal."""
    (tmp_path / "m.qmd").write_text(
        f'option solver_path "{BIN}/";\nvar x >= 0 <= 3; var y >= 0; maximize o: x + 2*y;\n'
        f"subto t: y + x <= {rhs}; sos s: type1: 1*x + 2*y;\nwrite mps;\nsolve;\n")
    done = subprocess.run([str(BIN / "qiro"), "-f", "m.qmd"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    line = next((l for l in done.stdout.splitlines() if l.startswith("pelmora (")), "")
    assert line == f"pelmora (cbc): OPTIMAL; objective {objective}" or (
        line.startswith("pelmora (cbc): UNCERTAIN;") and "optimality is not proven: Cbc's bound "
        f"{objective} lies" in line), done.stdout + done.stderr


@pytest.mark.parametrize("sense,scale,objective", [
    ("minimize", "1e-11", "1e-11"), ("minimize", "1e-14", "1e-14"), ("maximize", "1e-11", "7e-11"),
    ("minimize", "1", "1")])
def test_a_small_objective_over_a_set_gets_its_optimum(tmp_path, sense, scale, objective):
    """Cbc judges its gaps and reduced costs by absolute tolerances: one of
    1e-9 took the first point of an objective of 1e-11 (7e-11) for the
    optimum (1e-11)."""
    (tmp_path / "m.qmd").write_text(
        f'option solver_path "{BIN}/";\nvar x {{1..6}} >= 0 <= 1;\n'
        "subto t: sum {i in 1..6} x[i] >= 1;\nsos s: type1: sum {i in 1..6} i*x[i];\n"
        f"{sense} o: {scale}*(7*x[1] + 3*x[2] + 5*x[3] + x[4] + 4*x[5] + 6*x[6]);\n"
        "write mps;\nsolve;\n")
    done = subprocess.run([str(BIN / "qiro"), "-f", "m.qmd"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    assert f"pelmora (cbc): OPTIMAL; objective {objective}\n" in done.stdout, \
        done.stdout + done.stderr


@pytest.mark.parametrize("first,outcome", [
    ("x + 2*y", "pelmora (cbc): OPTIMAL; objective 2\n"),
    # qiro writes a set of no columns: it constrains nothing.
    ("x*0 + y*0", "pelmora (cbc): OPTIMAL; objective 2\n"),
    # ... and a set naming a variable twice, which qiro refuses.
    ("x + 2*x", 'variable `x` is named twice in SOS s1'),
])
def test_sets_qiro_writes_for_two_columns(tmp_path, first, outcome):
    """Three sets over two columns, written by write mps; solved by pelmora."""
    (tmp_path / "m.qmd").write_text(
        f'option solver_path "{BIN}/";\nvar x >= 0 <= 3;\nvar y >= 0 <= 3;\n'
        f"subto t: x + y >= 2;\nsos s1: type1: {first};\nsos s2: type2: x + 2*y;\n"
        "sos s3: type1: 3*x + y;\nminimize o: x + 2*y;\nwrite mps;\nsolve;\n")
    done = subprocess.run([str(BIN / "qiro"), "-f", "m.qmd"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    assert outcome in done.stdout + done.stderr, done.stdout + done.stderr
    assert "Sanitizer" not in done.stderr


@pytest.mark.parametrize("program,name,text", [("pelmoraampl", "m.nl", NL),
                                               ("pelmora", "m.mps", MPS_HEAD + "ENDATA\n")])
@pytest.mark.parametrize("planted", ["link to a file", "dangling link", "link to a directory",
                                     "FIFO"])
def test_a_solution_file_name_that_is_not_a_file_is_refused(tmp_path, program, name, text,
                                                            planted):
    """What stands at the solution file's name is never written through: the
    program refuses it, exit status 1, and nothing elsewhere is changed or
    created."""
    here, elsewhere = tmp_path / "here", tmp_path / "elsewhere"
    here.mkdir()
    elsewhere.mkdir()
    model = here / name
    model.write_text(text)
    sol = model.with_suffix(".sol")
    kept = elsewhere / "kept"
    kept.write_text("kept\n")
    if planted == "FIFO":
        os.mkfifo(sol)
    else:
        sol.symlink_to({"link to a file": kept, "dangling link": elsewhere / "gone",
                        "link to a directory": elsewhere}[planted])
    done = subprocess.run([str(BIN / program), str(model)], capture_output=True, text=True,
                          cwd=here, timeout=nltools.TIMEOUT)
    reason = "it is not a regular file" if planted == "FIFO" else "it is a symbolic link"
    assert (done.returncode, done.stderr) == (1, f"{program}: cannot write {sol}: {reason}\n")
    assert sorted(p.name for p in elsewhere.iterdir()) == ["kept"]
    assert kept.read_text() == "kept\n"
    assert sorted(p.name for p in here.iterdir()) == [name, sol.name]


# ---- Files swapped, and names that are no files -------------------------------

# The linear model NL, its cost doubled over five columns (objective 2), and
# a file the check refuses: the three a racer puts at the model's name.
FIVE_COLUMNS = """g3 1 1 0
 5 1 1 0 0 0
 0 0
 0 0
 0 0 0
 0 0 0 1
 0 0 0 0 0
 5 5
 0 0
 0 0 0 0 0
C0
n0
O0 0
n0
r
2 1
b
0 0 4
0 0 4
0 0 4
0 0 4
0 0 4
k4
1
2
3
4
J0 5
0 1
1 1
2 1
3 1
4 1
G0 5
0 2
1 2
2 2
3 2
4 2
"""
# Defined variables by the billion in a file of a few lines.
MANY_DEFINED = nl_with(NONLINEAR_OBJECTIVE, (" 0 0 0 0 0\nC0", " 2000000000 0 0 0 0\nC0"))

# Puts each text in turn at each target's name (written beside it, renamed
# over it) until it is killed; "LINK:PATH" puts a symbolic link to PATH
# there instead.
RACER = r"""
import json, os, sys
texts = json.load(sys.stdin)
targets = sys.argv[1:]
while True:
    for text in texts:
        for target in targets:
            swap = target + ".swap"
            if text.startswith("LINK:"):
                os.symlink(text[5:], swap)
            else:
                with open(swap, "w") as f:
                    f.write(text)
            os.replace(swap, target)
"""

TRIES = 200
WORKERS = 4


def racer_user():
    """Another user to race as, where the tests run as root and the machine
    has `nobody`; else None (the racer runs as the tests' own user)."""
    if os.geteuid() != 0:
        return None
    try:
        import pwd
        pwd.getpwnam("nobody")
    except KeyError:
        return None
    return "nobody"


@pytest.fixture
def shared_dir():
    """A directory every user may write in (not sticky), reachable by the
    racer's user, removed afterwards."""
    import shutil
    import tempfile
    top = Path(tempfile.mkdtemp(prefix="qiro-race-"))
    os.chmod(top, 0o755)
    shared = top / "shared"
    shared.mkdir()
    os.chmod(shared, 0o777)
    yield shared
    shutil.rmtree(top, ignore_errors=True)


def start_racer(texts, targets):
    racer = subprocess.Popen(["/usr/bin/python3", "-c", RACER, *map(str, targets)],
                             user=racer_user(), stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    racer.stdin.write(json.dumps(texts).encode())
    racer.stdin.close()
    # The racer has put something at each name before the first try.
    for target in targets:
        for _ in range(500):
            if os.path.lexists(target):
                break
            time.sleep(0.01)
    return racer


def race(program, models, tries, check):
    """Runs program on each model, one worker a model, TRIES runs in all;
    check(run, model) looks at each run before the next on that model."""
    from concurrent.futures import ThreadPoolExecutor

    def work(model):
        for _ in range(tries // len(models)):
            done = subprocess.run([str(BIN / program), str(model)], capture_output=True,
                                  text=True, timeout=nltools.TIMEOUT, cwd=model.parent)
            check(done, model)

    with ThreadPoolExecutor(len(models)) as pool:
        for future in [pool.submit(work, m) for m in models]:
            future.result()


def primal_count(sol):
    """The number of primal values of an AMPL .sol file."""
    lines = sol.read_text().splitlines()
    at = lines.index("Options")
    n = int(lines[at + 1])
    return int(lines[at + 1 + n + 4])


def test_a_model_file_swapped_after_its_check_is_never_read(shared_dir):
    """A racer (another user where the machine has one) renames a model of
    two columns, one of five and one the check refuses over the model's
    name while pelmoraampl runs: each run solves what it checked (its
    message, and as many values in its solution file as that model has
    columns) or refuses it; none reads what it did not check."""
    models = [shared_dir / f"m{k}.nl" for k in range(WORKERS)]
    seen = set()

    def check(done, model):
        assert "Sanitizer" not in done.stderr and "runtime error" not in done.stderr, done.stderr
        if done.returncode == 1:
            assert done.stderr == (f"pelmoraampl: cannot read {model}: line 10: comb "
                                   f"2000000000 is out of range (0 to {len(MANY_DEFINED)})\n"), \
                done.stderr
            seen.add("refused")
            return
        assert done.returncode == 0, (done.returncode, done.stderr)
        columns = {"pelmora (highs): optimal solution; objective 1\n": 2,
                   "pelmora (highs): optimal solution; objective 2\n": 5}
        assert done.stdout in columns, done.stdout
        assert primal_count(model.with_suffix(".sol")) == columns[done.stdout]
        seen.add(done.stdout)

    racer = start_racer([NL, FIVE_COLUMNS, MANY_DEFINED], models)
    try:
        race("pelmoraampl", models, TRIES, check)
    finally:
        racer.kill()
        racer.wait()
    assert len(seen) >= 2, seen


@pytest.mark.parametrize("program,name,text", [("pelmoraampl", "m.nl", NL),
                                               ("pelmora", "m.mps", MPS_HEAD + "ENDATA\n")])
def test_a_solution_file_swapped_for_a_link_is_never_written_through(tmp_path, shared_dir,
                                                                     program, name, text):
    """A racer (another user where the machine has one) swaps the solution
    file's name between an empty file and a link to a file of the tests'
    own user, in a directory of its own (mode 0700), while the program runs
    in a directory every user may write: each run writes its own file or
    refuses the link, and the file behind the link is never written."""
    private = tmp_path / "private"
    private.mkdir(mode=0o700)
    victim = private / "victim"
    victim.write_text("kept\n")
    victim.chmod(0o600)
    models = []
    for k in range(WORKERS):
        model = shared_dir / f"w{k}" / name
        model.parent.mkdir()
        model.parent.chmod(0o777)
        model.write_text(text)
        models.append(model)
    outcomes = set()

    def check(done, model):
        assert done.returncode in (0, 1), (done.returncode, done.stderr)
        if done.returncode == 1:
            sol = model.with_suffix(".sol")
            assert done.stderr == f"{program}: cannot write {sol}: it is a symbolic link\n"
        outcomes.add(done.returncode)

    racer = start_racer(["", f"LINK:{victim}"], [m.with_suffix(".sol") for m in models])
    try:
        race(program, models, TRIES, check)
    finally:
        racer.kill()
        racer.wait()
    assert victim.read_text() == "kept\n"
    assert victim.stat().st_mode & 0o777 == 0o600
    assert sorted(p.name for p in private.iterdir()) == ["victim"]
    assert 0 in outcomes


@pytest.mark.parametrize("program,name,text", [("pelmoraampl", "m.nl", NL),
                                               ("pelmora", "m.mps", MPS_HEAD + "ENDATA\n")])
def test_the_solution_file_is_a_new_file_of_the_programs_own(tmp_path, program, name, text):
    """A file at the solution's name (another user's where the machine has
    one, put there as a run starts; a second name of another file) is
    replaced, never written in place: the file it was keeps what it held,
    and the new one is the program's own, with the mode the umask gives."""
    model = tmp_path / name
    model.write_text(text)
    theirs = tmp_path / "theirs"
    theirs.write_text("their own\n")
    theirs.chmod(0o666)
    if racer_user() is not None:
        import pwd
        os.chown(theirs, pwd.getpwnam("nobody").pw_uid, -1)
    sol = model.with_suffix(".sol")
    os.link(theirs, sol)
    done = subprocess.run([str(BIN / program), name], capture_output=True, text=True,
                          cwd=tmp_path, timeout=nltools.TIMEOUT,
                          preexec_fn=lambda: os.umask(0o027))
    assert done.returncode == 0, done.stderr
    assert theirs.read_text() == "their own\n"
    assert theirs.stat().st_nlink == 1
    assert (sol.stat().st_uid, sol.stat().st_mode & 0o777) == (os.geteuid(), 0o640)
    assert "optimal" in sol.read_text().lower()
    assert sorted(os.listdir(tmp_path)) == sorted([name, "theirs", sol.name])


@pytest.mark.parametrize("program,name", [("pelmoraampl", "m.nl"), ("pelmora", "m.mps")])
@pytest.mark.parametrize("planted", ["FIFO", "link to /dev/zero", "directory"])
def test_a_model_name_that_is_not_a_file_is_refused_at_once(tmp_path, program, name, planted):
    """Opened without waiting for a writer, never read: a message and exit
    status 1, within the test's time limit."""
    model = tmp_path / name
    if planted == "FIFO":
        os.mkfifo(model)
    elif planted == "directory":
        model.mkdir()
    else:
        model.symlink_to("/dev/zero")
    done = subprocess.run([str(BIN / program), str(model)], capture_output=True, text=True,
                          cwd=tmp_path, timeout=20)
    kind = {"FIFO": "a FIFO", "link to /dev/zero": "a symbolic link", "directory": "a directory"}
    assert (done.returncode, done.stderr) == (1, f"{program}: cannot read {model}: it is "
                                                 f"{kind[planted]}\n")
    assert not model.with_suffix(".sol").exists()


@pytest.mark.skipif(nltools.sanitized(), reason="AddressSanitizer takes terabytes of address space")
@pytest.mark.parametrize("program,name,text", [("pelmoraampl", "m.nl", NL),
                                               ("pelmoraampl", "m.nl", QCP),
                                               ("pelmora", "m.mps", MPS_HEAD + "ENDATA\n")])
def test_memory_running_out_is_a_message(tmp_path, program, name, text):
    """Under address-space limits from too little to load the program to
    enough to solve: a solution, or "out of memory" and exit status 1, never
    a signal."""
    import resource
    model = tmp_path / name
    model.write_text(text)
    outcomes = set()
    for megabytes in (40, 48, 56, 64, 80, 96, 128, 192, 256, 1024):
        def limit(megabytes=megabytes):
            size = megabytes << 20
            resource.setrlimit(resource.RLIMIT_AS, (size, size))
        done = subprocess.run([str(BIN / program), str(model)], capture_output=True, text=True,
                              cwd=tmp_path, timeout=nltools.TIMEOUT, preexec_fn=limit)
        assert done.returncode in (0, 1, 127), (megabytes, done.returncode, done.stderr)
        if done.returncode == 1:
            assert done.stderr == f"{program}: out of memory\n", (megabytes, done.stderr)
        outcomes.add(done.returncode)
    assert 0 in outcomes


# A QP as qiro writes it with one square made a square root: its gradient at
# x0 = 0 is an evaluation error, on which the library would report where by
# opening the names files beside the model itself.
ROOT_AT_ZERO = """g3 1 1 0
 2 2 1 1 1 0
 0 1
 0 0
 0 2 0
 0 0 0 1
 0 0 0 0 0
 4 2
 2 1
 0 0 0 0 0
b
3
3
r
4 2
0 -1 2
C0
n0
C1
n0
O0 0
o54
4
o5
v0
n0.5
o5
v1
n2
o2
v0
v1
n1
k1
2
J0 2
0 1
1 1
J1 2
0 1
1 -1
G0 2
0 -3
1 0
"""


@pytest.mark.parametrize("planted", ["FIFO", "file"])
def test_an_evaluation_error_reads_no_names_file_through_the_library(tmp_path, planted):
    """The library puts ".row" in place of ".nl" in the model's name (a name
    that had no room for it: a heap overflow under AddressSanitizer) and
    opened the file beside the model unchecked, waiting without end on a
    FIFO. The program reads the names files itself, checked."""
    model = tmp_path / "a_model_name_longer_than_its_buffer.nl"
    model.write_text(ROOT_AT_ZERO)
    for suffix in (".row", ".col"):
        if planted == "FIFO":
            os.mkfifo(model.with_suffix(suffix))
        else:
            model.with_suffix(suffix).write_text("first\nsecond\n")
    done = run("pelmoraampl", model, tmp_path)
    assert done.returncode == 0 and "objective" in done.stdout, done.stdout + done.stderr


# ---- Names beside the model ---------------------------------------------------

# NL with the bounds of column 0 crossed: the message names the column.
CROSSED = nl_with(("b\n0 0 4\n", "b\n0 5 3\n"))


def crossed_message(column):
    return (f"pelmora (none): a lower bound is above its upper bound ({column}: 5 > 3)\n"
            .encode())


@pytest.mark.parametrize("names,column", [
    (b"x\ny\n", "column x"),
    ("\u00e9t\u00e9\ny\n".encode(), "column \u00e9t\u00e9"),
    # Names of another model: as many lines as columns or none are used.
    (b"x\n", "column #0"),
    (b"x\ny\nz\n", "column #0"),
    # What a terminal could take for a command is never printed.
    (b"x\x1b[2J\ny\n", "column #0"),
    (b"x\x7f\ny\n", "column #0"),
    (b"c\xc2\x9b2Jd\ny\n", "column #0"),
    (b"c\x9b2Jd\ny\n", "column #0"),
    (b"\xff\xfe\ny\n", "column #0"),
    # Nor what changes how the message around it is shown: bidi controls,
    # characters without width, line and paragraph separators.
    *[(f"x{c}y\ny\n".encode(), "column #0")
      for c in "\u202a\u202e\u2066\u2069\u200b\u200d\ufeff\u2028\u2029"],
], ids=["names", "UTF-8", "too few", "too many", "ESC", "DEL", "UTF-8 C1", "C1 byte",
        "not UTF-8", *[f"U+{c:04X}" for c in (0x202a, 0x202e, 0x2066, 0x2069, 0x200b, 0x200d,
                                              0xfeff, 0x2028, 0x2029)]])
def test_names_beside_the_model_are_used_only_when_they_fit(tmp_path, names, column):
    model = tmp_path / "m.nl"
    model.write_text(CROSSED)
    model.with_suffix(".col").write_bytes(names)
    done = subprocess.run([str(BIN / "pelmoraampl"), str(model)], capture_output=True,
                          cwd=tmp_path, timeout=nltools.TIMEOUT)
    assert (done.returncode, done.stdout) == (0, crossed_message(column)), done.stderr


@pytest.mark.parametrize("age,column", [(-10, "column #0"), (0, "column x"), (10, "column x")],
                         ids=["older", "as old", "newer"])
def test_names_older_than_the_model_are_of_another_model(tmp_path, age, column):
    """Names written before the model file (by a run whose names qiro could
    not write again since) name no column of this one."""
    model = tmp_path / "m.nl"
    model.write_text(CROSSED)
    names = model.with_suffix(".col")
    names.write_text("x\ny\n")
    written = model.stat().st_mtime_ns
    os.utime(names, ns=(written + age * 10**9,) * 2)
    done = subprocess.run([str(BIN / "pelmoraampl"), str(model)], capture_output=True,
                          cwd=tmp_path, timeout=nltools.TIMEOUT)
    assert (done.returncode, done.stdout) == (0, crossed_message(column)), done.stderr


@pytest.mark.parametrize("planted", ["link", "file of another user"])
def test_a_names_file_that_is_not_the_users_own_is_not_read(tmp_path, planted):
    """A link planted at STUB.col to a file only its owner may read, or a
    file another user put there: the secret's lines never name a column."""
    private = tmp_path / "private"
    private.mkdir(mode=0o700)
    secret = private / "secret"
    secret.write_text("secret line\nsecond line\n")
    secret.chmod(0o600)
    model = tmp_path / "m.nl"
    model.write_text(CROSSED)
    names = model.with_suffix(".col")
    if planted == "link":
        names.symlink_to(secret)
    else:
        if racer_user() is None:
            pytest.skip("needs root and the user nobody to plant a file of another user")
        import pwd
        names.write_text("secret line\nsecond line\n")
        os.chown(names, pwd.getpwnam("nobody").pw_uid, -1)
    done = subprocess.run([str(BIN / "pelmoraampl"), str(model)], capture_output=True,
                          cwd=tmp_path, timeout=nltools.TIMEOUT)
    assert (done.returncode, done.stdout) == (0, crossed_message("column #0")), done.stderr
    assert b"secret" not in model.with_suffix(".sol").read_bytes()


# Puts a names file of two lines and a sparse file of 1 GiB in turn at each
# target's name until it is killed.
SPARSE_RACER = r"""
import os, sys
while True:
    for big in (False, True):
        for target in sys.argv[1:]:
            swap = target + ".swap"
            with open(swap, "w") as f:
                if big:
                    f.truncate(1 << 30)
                else:
                    f.write("x\ny\n")
            os.replace(swap, target)
"""


@pytest.mark.skipif(not os.path.exists("/usr/bin/time"), reason="needs /usr/bin/time")
def test_a_names_file_swapped_for_a_large_one_is_never_read_beyond_its_bound(shared_dir):
    """A racer (another user where the machine has one) renames a sparse
    file of 1 GiB and a names file in turn over STUB.col: no run reads more
    than the bound a names file of two columns has (its peak memory stays
    far below the large file's size)."""
    models = []
    for k in range(WORKERS):
        model = shared_dir / f"w{k}" / "m.nl"
        model.parent.mkdir()
        model.parent.chmod(0o777)
        model.write_text(CROSSED)
        models.append(model)
    racer = subprocess.Popen(["/usr/bin/python3", "-c", SPARSE_RACER,
                              *(str(m.with_suffix(".col")) for m in models)],
                             user=racer_user(), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    peaks = []

    def work(model):
        for _ in range(TRIES // len(models)):
            # The peak memory of the run, in KB, is the last line /usr/bin/time writes.
            done = subprocess.run(["/usr/bin/time", "-f", "%M", str(BIN / "pelmoraampl"),
                                   str(model)], capture_output=True, text=True,
                                  cwd=model.parent, timeout=nltools.TIMEOUT)
            assert done.returncode == 0, done.stderr
            assert done.stdout in (crossed_message("column x").decode(),
                                   crossed_message("column #0").decode()), done.stdout
            peaks.append(int(done.stderr.splitlines()[-1]))

    from concurrent.futures import ThreadPoolExecutor
    try:
        for model in models:
            for _ in range(500):
                if os.path.lexists(model.with_suffix(".col")):
                    break
                time.sleep(0.01)
        with ThreadPoolExecutor(len(models)) as pool:
            for future in [pool.submit(work, m) for m in models]:
                future.result()
    finally:
        racer.kill()
        racer.wait()
    assert len(peaks) == TRIES // len(models) * len(models)
    assert max(peaks) < 256 << 10, max(peaks)


# ---- A full disk ---------------------------------------------------------------

@pytest.fixture
def small_disk(tmp_path):
    """A file system of 256 KB of its own (a tmpfs), unmounted afterwards;
    the test is skipped where none can be mounted."""
    if os.geteuid() != 0:
        pytest.skip("mounting a tmpfs needs root")
    disk = tmp_path / "disk"
    disk.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(disk)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip("cannot mount a tmpfs: " + mounted.stderr.strip())
    yield disk
    subprocess.run(["umount", str(disk)], capture_output=True)


def columns_nl(n):
    """A linear model of n columns in [0.123456789, 4]: minimize 2 (x_0 + ...)
    with their sum >= 1 (a solution of n lines of 12 characters)."""
    return (f"g3 1 1 0\n {n} 1 1 0 0 0\n 0 0\n 0 0\n 0 0 0\n 0 0 0 1\n 0 0 0 0 0\n {n} {n}\n"
            " 0 0\n 0 0 0 0 0\nC0\nn0\nO0 0\nn0\nr\n2 1\nb\n" + "0 0.123456789 4\n" * n +
            f"k{n - 1}\n" +
            "".join(f"{j}\n" for j in range(1, n)) + f"J0 {n}\n" +
            "".join(f"{j} 1\n" for j in range(n)) + f"G0 {n}\n" +
            "".join(f"{j} 2\n" for j in range(n)))


def columns_mps(n):
    return ("NAME t\nROWS\n N obj\n G c\nCOLUMNS\n" +
            "".join(f"    x{j} obj 2 c 1\n" for j in range(n)) + "RHS\n    rhs c 1\nENDATA\n")


@pytest.mark.parametrize("program,name,text", [("pelmoraampl", "t.nl", columns_nl(1000)),
                                               ("pelmora", "t.mps", columns_mps(1000))])
@pytest.mark.parametrize("room", [0, 4096])
def test_a_solution_file_that_does_not_fit_on_the_disk_is_a_failure(small_disk, program, name,
                                                                    text, room):
    """No room at all, or room for a part of the solution: the program says
    why, ends with status 1 and leaves no solution file."""
    model = small_disk / name
    model.write_text(text)
    fill = small_disk / "fill"
    with open(fill, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError:
            pass
    os.truncate(fill, max(fill.stat().st_size - room, 0))
    sol = model.with_suffix(".sol")
    done = subprocess.run([str(BIN / program), str(model)], capture_output=True, text=True,
                          cwd=small_disk, timeout=nltools.TIMEOUT)
    assert (done.returncode, done.stderr) == (
        1, f"{program}: cannot write {sol}: No space left on device\n"), done.stdout
    assert not sol.exists()


# Swaps the directory argv[1] for a link to argv[2] and back, until killed.
SWAPPER = r"""
import os, sys
work, other = sys.argv[1], sys.argv[2]
kept = work + ".real"
print("swapping", flush=True)
while True:
    os.rename(work, kept)
    os.symlink(other, work)
    os.unlink(work)
    os.rename(kept, work)
"""


@contextlib.contextmanager
def swapped_work(plant):
    """TOP/share/work, with TOP/private beside it (0700, the user's own),
    share and work owned by another user (where the tests run as root)
    who swaps `work` for a link to `private` and back while the block
    runs; plant(work, private) fills them first (the files it makes in
    work are the other user's too). Yields (top, work, private, stop):
    stop() ends the swapping and answers the real work directory."""
    top = Path(tempfile.mkdtemp(prefix="qiro-swap-"))
    try:
        top.chmod(0o755)
        share = top / "share"
        share.mkdir()
        work = share / "work"
        work.mkdir()
        private = top / "private"
        private.mkdir(mode=0o700)
        plant(work, private)
        user = racer_user()
        if user is not None:
            import pwd
            for path in (share, *share.rglob("*")):
                os.chown(path, pwd.getpwnam(user).pw_uid, pwd.getpwnam(user).pw_gid)
        swapper = subprocess.Popen(["/usr/bin/python3", "-c", SWAPPER, str(work), str(private)],
                                   user=user, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

        def stop():
            swapper.kill()
            swapper.wait()
            return work if work.is_dir() and not work.is_symlink() else share / "work.real"

        try:
            assert swapper.stdout.readline() == b"swapping\n"
            yield top, work, private, stop
        finally:
            stop()
    finally:
        shutil.rmtree(top, ignore_errors=True)


def test_a_directory_swapped_on_the_way_gives_the_solver_nothing_of_the_other():
    """Another user owns a directory on the path of the solve (SHARE/work/m)
    and swaps `work` for a link to a private directory of the user's own
    and back while the solves run: no solve reads the private names file,
    none writes into the private directory, and whatever is written lies
    in the directory the solver opened."""
    def plant(work, private):
        (private / "m.col").write_text("secret\nsecret\n")
        (work / "m.nl").write_text(CROSSED)

    with swapped_work(plant) as (top, work, private, stop):
        outcomes = set()
        for _ in range(300):
            done = subprocess.run([str(BIN / "pelmoraampl"), str(work / "m")],
                                  capture_output=True, cwd=top, timeout=nltools.TIMEOUT)
            assert done.returncode in (0, 1), done.stderr
            assert b"secret" not in done.stdout + done.stderr
            if done.returncode == 0:
                assert done.stdout == crossed_message("column #0"), done.stdout
            outcomes.add(done.returncode)
        real = stop()
        assert sorted(p.name for p in private.iterdir()) == ["m.col"]
        assert b"secret" not in (real / "m.sol").read_bytes()
        assert 0 in outcomes


def test_a_directory_swapped_during_qiro_solves_mixes_nothing_of_the_other():
    """As above, for qiro's own files beside the model (the lock, the
    temporaries renamed into place, the names files, the old solution it
    removes and the new one it reads): each solve reaches them through the
    one directory it opened, so no solve reads the private solution planted
    beside a link's target, and no temporary or lock is left behind."""
    text = (f'option solver_path "{BIN}/";\nvar x >= 1 <= 9;\nvar y >= 0 <= 9;\n'
            "subto c: x + y >= 4;\nminimize o: 2*x + 3*y;\n")

    def plant(work, private):
        # The model in both, so that a run may go on in either.
        (work / "m.qmd").write_text(text)
        (private / "m.qmd").write_text(text)

    with swapped_work(plant) as (top, work, private, stop):
        # A run succeeds only when no swap falls on its way: runs go on until
        # some have.
        outcomes = []
        while len(outcomes) < 60 or (0 not in outcomes and len(outcomes) < 3000):
            (private / "m.sol").write_text("secret\n")
            done = subprocess.run([str(BIN / "qiro"), "-m", str(work / "m.qmd")],
                                  capture_output=True, cwd=top, timeout=nltools.TIMEOUT)
            assert done.returncode in (0, 1), done.stderr
            assert b"secret" not in done.stdout + done.stderr
            if done.returncode == 0:
                assert b"Completed.\nPrimal Solution:\nx = 4.0" in done.stdout, done.stdout
            outcomes.append(done.returncode)
        real = stop()
        for directory in (real, private):
            left = [p.name for p in directory.iterdir() if p.name.endswith((".tmp", ".lock"))]
            assert left == [], left
        assert 0 in outcomes
