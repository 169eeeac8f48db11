"""What a user is told, run as a user runs it: data read wrong (a CSV cell
that is no number, a byte-order mark, a read that fails), the solver's
directories, the command line of `qiro`, the default-solver warning and the
manual. Each case runs in a fresh directory with its files; model text is
run by `qiro -f model.qmd`, commands by `qiro` reading them from standard
input, and Python by the build's qiropy. The messages name the file and
the line wherever there is one."""

import os
import re
import subprocess
import sys
import textwrap
from dataclasses import dataclass, field

import pytest

import nltools

BIN = nltools.build_dir() / "bin"
PYTHON_PATH = nltools.build_dir() / "python"
BOM = "\ufeff"


@dataclass
class Case:
    id: str
    # One of: ["qiro", ARGS...] (with stdin), or "python" with code.
    run: list
    files: dict = field(default_factory=dict)
    stdin: str = ""
    status: int = 0
    # The whole standard error; a string starting with "re:" is a regular
    # expression it must match whole.
    err: str = ""
    # Texts standard output must hold, in order.
    out: tuple = ()
    # Files the run must have written.
    made: tuple = ()


def at(line, text, caret_column, message):
    """The positioned error of model.qmd at line LINE, whose text is TEXT."""
    return (f'*** File "model.qmd", line {line}, column {caret_column}\n***   {text}\n'
            + " " * (caret_column + 5) + "^\n" + message + "\n")


USAGE = ("Usage: qiro [-f scriptfile] [-m modelfile] [-o nl|sol] [-s solver] [-x opts] "
         "[-h] [-v]\n")
SMALL = "var x >= 1;\nminimize o: x;\n"

CSV_CASES = [
    Case("a number column with a letter O for a zero",
         ["qiro", "-f", "model.qmd"],
         {"s.csv": "plant,supply\nseattle,350\nsandiego,6OO\n",
          "model.qmd": 'param : P : supply := read_csv("s.csv", header=0);\n'},
         status=1,
         err=at(1, 'param : P : supply := read_csv("s.csv", header=0);', 50,
                "ValueError: s.csv:3: column `supply`: `6OO` is not a number")),
    Case("a decimal comma",
         ["qiro", "-f", "model.qmd"],
         {"s.csv": "plant;supply\nseattle;350,5\nsandiego;600\n",
          "model.qmd": 'param : P : supply := read_csv("s.csv", header=0, sep=";");\n'},
         status=1,
         err="re:.*\nValueError: s.csv:2: column `supply`: `350,5` is not a number "
             r"\(a decimal comma is not read: write 350\.5\)\n"),
    Case("a thousands separator in quotes",
         ["qiro", "-f", "model.qmd"],
         {"s.csv": 'plant,supply\nseattle,"1,000"\nsandiego,600\n',
          "model.qmd": 'param : P : supply := read_csv("s.csv", header=0);\n'},
         status=1,
         err="re:.*\nValueError: s.csv:2: column `supply`: `1,000` is not a number "
             r"\(a thousands separator is not read: write 1000\)\n"),
    Case("nan is no number",
         ["qiro", "-f", "model.qmd"],
         {"s.csv": "plant,supply\nseattle,nan\nsandiego,600\n",
          "model.qmd": 'param : P : supply := read_csv("s.csv", header=0);\n'},
         status=1,
         err="re:.*\nValueError: s.csv:2: column `supply`: `nan` is not a number\n"),
    Case("a header line read as data",
         ["qiro", "-f", "model.qmd"],
         {"s.csv": "plant,supply\nseattle,350\nsandiego,600\n",
          "model.qmd": 'param : P : supply := read_csv("s.csv");\n'},
         status=1,
         err=at(1, 'param : P : supply := read_csv("s.csv");', 40,
                "ValueError: s.csv:1: column 2: `supply` is not a number; if line 1 is a "
                "header line, read it with header=0")),
    Case("a read parameter's word as a name is said to be one",
         ["qiro", "-f", "model.qmd"], {"model.qmd": "set match := {1, 2};\n"}, status=1,
         err=at(1, "set match := {1, 2};", 5, "SyntaxError: `match` is a reserved word (a "
                "keyword of read statements); choose another name").replace("^", "^^^^^")),
    Case("a matrix under a header line",
         ["qiro", "-f", "model.qmd"],
         {"m.csv": "a,b\n1,2\n3,4\n", "model.qmd": 'param M := read_csv("m.csv");\n'},
         status=1,
         err="re:.*\nValueError: m.csv:1: column 1: `a` is not a number; if line 1 is a "
             "header line, read it with header=0\n"),
    Case("a text column stays text, numbers among texts too",
         ["qiro", "-f", "model.qmd"],
         {"s.csv": "plant,city\nseattle,Seattle WA\nsandiego,92101\ndenver,Denver\n",
          "model.qmd": 'param : P : city := read_csv("s.csv", header=0);\n'
                       'print city["seattle"], "|", city["denver"];\n'},
         out=("Seattle WA|Denver\n",)),
    Case("a byte-order mark before a CSV file with and without a header",
         ["qiro", "-f", "model.qmd"],
         {"a.csv": BOM + "seattle,350\nsandiego,600\n",
          "b.csv": BOM + "plant,supply\nseattle,350\n",
          "model.qmd": 'param : P : cap := read_csv("a.csv");\n'
                       'param : Q : supply := read_csv("b.csv", header=0);\n'
                       'print cap["seattle"] + supply["seattle"];\n'},
         out=("700\n",)),
    Case("a byte-order mark before a data file of read",
         ["qiro", "-f", "model.qmd"],
         {"d.txt": BOM + "seattle 350\nsandiego 600\n",
          "model.qmd": 'param cap := read "d.txt" as "<1s> 2n";\n'
                       'set P := { read "d.txt" as "<1s>" };\n'
                       'print cap["seattle"];\nprint P;\n'},
         out=('350\nList: |1|{"seattle", "sandiego"}\n',)),
    Case("a read that fails declares nothing: read, read into a set, read_csv",
         ["qiro", "-f", "model.qmd"],
         {"bad.txt": "seattle 350\nsandiego 6OO\n", "good.txt": "seattle 350\nsandiego 600\n",
          "bad.csv": "seattle,350\nsandiego,6OO\n", "good.csv": "seattle,350\nsandiego,600\n",
          "model.qmd": 'param cap := read "bad.txt" as "<1s> 2n";\n'
                       'param cap := read "good.txt" as "<1s> 2n";\n'
                       'set S := { read "bad.txt" as "<1s, 2n>" };\n'
                       'set S := { read "good.txt" as "<1s, 2n>" };\n'
                       'param : P : supply := read_csv("bad.csv");\n'
                       'param : P : supply := read_csv("good.csv");\n'
                       'print cap["sandiego"], " ", card(S), " ", supply["sandiego"];\n'},
         status=1,
         err='re:\\*\\*\\* File "model.qmd", line 1,.*RuntimeError: try to read column 2 '
             r'\[6OO\] as number in file: bad.txt line 2\n'
             '\\*\\*\\* File "model.qmd", line 3,.*in file: bad.txt line 2\n'
             '\\*\\*\\* File "model.qmd", line 5,.*ValueError: bad.csv:2: column 2: `6OO` '
             'is not a number\n',
         out=("600 2 600\n",)),
    Case("a data frame read from a CSV file with a byte-order mark, into setData",
         "python",
         {"f.csv": BOM + "Foods,price\nbread,2\nmilk,1.5\n"},
         stdin="""
             frame = qiropy.DataFrame().readCSVAdvanced("f.csv", header=0)
             frame.index_columns = [0]
             m = qiropy.QIRO()
             m.setData(frame)
             m.eval('print price["bread"] + price["milk"];')
             """,
         out=("3.5\n",)),
    Case("a data frame with a bad number declares nothing; a corrected one loads",
         "python",
         {"bad.csv": "Foods,price\nbread,2\nmilk,1.5O\n", "good.csv": "Foods,price\nbread,2\n"},
         stdin="""
             m = qiropy.QIRO()
             for name in ("bad.csv", "good.csv"):
                 frame = qiropy.DataFrame().readCSVAdvanced(name, header=0)
                 frame.index_columns = [0]
                 try:
                     m.setData(frame)
                 except RuntimeError as e:
                     print(e)
             m.eval('print price["bread"];')
             """,
         out=("ValueError: bad.csv:3: column `price`: `1.5O` is not a number\n2\n",)),
]

SOLVER_CASES = [
    Case("-s with a directory that does not exist",
         ["qiro", "-m", "f.qmd", "-s", "nowhere/pelmora"], {"f.qmd": SMALL},
         status=1, err="FileNotFoundError: solver directory nowhere/ does not exist\n"),
    Case("-s with a directory without the solver",
         ["qiro", "-m", "f.qmd", "-s", "empty/pelmora"], {"f.qmd": SMALL, "empty/": None},
         status=1, err="RuntimeError: cannot find the solver program pelmoraampl in empty/\n"),
    Case("a registered solver that is not installed, in the shell",
         ["qiro"], {"f.qmd": SMALL},
         stdin="model f.qmd;\noption solver highs;\nsolve;\n", status=1,
         err="re:RuntimeError: cannot find the solver program highs in the solver "
             "directories [^\n]*\n"),
    Case("solver_path in model text that does not exist",
         ["qiro"], {"model.qmd": 'option solver_path "nowhere";\n' + SMALL + "solve;\n"},
         stdin="model model.qmd;\n", status=1,
         err='*** File "./model.qmd", line 1, column 29\n'
             '***   option solver_path "nowhere";\n' + " " * 34 + "^\n"
             "FileNotFoundError: solver directory nowhere does not exist\n"),
    Case("the API without a solver directory, and with one that does not exist",
         "python", {},
         stdin="""
             m = qiropy.QIRO()
             m.eval("var x >= 1; minimize o: x;")
             for path in (None, "/nowhere"):
                 try:
                     if path:
                         m.setOption(qiropy.StrOption.SOLVER_PATH, path)
                     m.solve()
                 except RuntimeError as e:
                     print(e)
             """,
         err="Warning: option 'solver' unspecified. use default 'pelmora'\n",
         out=("cannot find the solver program pelmoraampl: no solver directory is set "
              "(option solver_path)\n"
              "FileNotFoundError: solver directory /nowhere does not exist\n",)),
]

COMMAND_LINE_CASES = [
    Case("a file without -m or -f", ["qiro", "f.qmd"], {"f.qmd": SMALL}, status=2,
         err="CommandError: f.qmd is not a switch: a model to solve goes after -m, a file of "
             "commands after -f\n" + USAGE),
    Case("a second model file after -m", ["qiro", "-m", "f.qmd", "g.qmd"],
         {"f.qmd": SMALL, "g.qmd": SMALL}, status=2,
         err="CommandError: a second model file g.qmd: one model per run\n" + USAGE),
    Case("a second -m", ["qiro", "-m", "f.qmd", "-m", "g.qmd"], {"f.qmd": SMALL, "g.qmd": SMALL},
         status=2, err="CommandError: a second model file g.qmd: one model per run\n" + USAGE),
    Case("-f and -m together", ["qiro", "-f", "s.txt", "-m", "f.qmd"],
         {"f.qmd": SMALL, "s.txt": "print 1;\n"}, status=2,
         err="CommandError: -f and -m cannot be used together: -m solves one model, -f runs "
             "commands\n" + USAGE),
    Case("-s applies to a script of -f",
         ["qiro", "-f", "s.txt", "-s", "highs"],
         {"f.qmd": SMALL, "s.txt": "model f.qmd;\nsolve;\n"}, status=1,
         err="re:\\*\\*\\* File \"s.txt\", line 2\n"
             "RuntimeError: cannot find the solver program highs in [^\n]*\n"),
    Case("-x applies to a script of -f",
         ["qiro", "-f", "s.txt", "-x", "timelim=abc"],
         {"f.qmd": SMALL, "s.txt": "model f.qmd;\nsolve;\n"}, status=1,
         err="re:pelmoraampl: bad value for timelim: abc\n.*"),
    Case("-s and -x apply to typed commands",
         ["qiro", "-s", "pelmora", "-x", "timelim=abc"], {"f.qmd": SMALL},
         stdin="model f.qmd;\nsolve;\n", status=1,
         err="re:pelmoraampl: bad value for timelim: abc\n.*"),
]

SESSION_CASES = [
    Case("the default solver is said once in a shell session",
         ["qiro"], {"f.qmd": SMALL},
         stdin="model f.qmd;\nsolve;\nsolve;\nclear;\nmodel f.qmd;\nsolve;\n",
         err="Warning: option 'solver' unspecified. use default 'pelmora'\n",
         out=("Completed.\n", "Completed.\n", "Completed.\n")),
    Case("the default solver is said once in a Python process",
         "python", {},
         stdin="""
             import shutil
             from pathlib import Path
             for _ in range(2):
                 m = qiropy.QIRO()
                 m.eval("var x >= 1; minimize o: x;")
                 m.setOption(qiropy.StrOption.SOLVER_PATH,
                             str(Path(shutil.which("pelmoraampl")).parent))
                 m.solve()
             """,
         err="Warning: option 'solver' unspecified. use default 'pelmora'\n",
         out=("Completed.\n", "Completed.\n")),
    Case("a model name in quotes names the files without them, as the manual shows",
         ["qiro"], {}, stdin="option model_name 'diet';\nvar x >= 1;\nwrite lp;\n",
         made=("diet.lp",)),
    Case("the manual names the installed solvers and what -o does",
         ["qiro", "-h"], {},
         err="\n",
         out=("  -o, --output nl            End the run after the first write command that "
              "succeeds\n                             (with -f: write the model file and stop).\n"
              "  -o, --output sol           Accepted; changes nothing.\n",
              "  > model path/to/file.qmd;\n",
              "  Installed (found in the solver directories):\n  > option solver pelmora;\n"
              "  Known, not found: admm,")),
]

CASES = CSV_CASES + SOLVER_CASES + COMMAND_LINE_CASES + SESSION_CASES


def run_case(case, cwd):
    # The solver directories hold the build's programs (beside qiro) and
    # nothing else that is known: an empty directory and the system's.
    empty = cwd.parent / "no-solvers"
    empty.mkdir(exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    if case.run == "python":
        env["PATH"] = f"{BIN}:{empty}"
        env["PYTHONPATH"] = str(PYTHON_PATH)
        code = "import qiropy\n" + textwrap.dedent(case.stdin)
        return subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env,
                              capture_output=True, text=True, timeout=nltools.TIMEOUT)
    env["PATH"] = str(empty)
    return subprocess.run([str(BIN / "qiro"), *case.run[1:]], cwd=cwd, env=env,
                          input=case.stdin, capture_output=True, text=True,
                          timeout=nltools.TIMEOUT)


@pytest.mark.parametrize("case", CASES, ids=[c.id for c in CASES])
def test_what_the_user_is_told(case, tmp_path):
    work = tmp_path / "work"
    work.mkdir()
    for name, text in case.files.items():
        if text is None:
            (work / name).mkdir()
        else:
            (work / name).write_text(text, encoding="utf-8")
    done = run_case(case, work)
    if case.err.startswith("re:"):
        assert re.fullmatch(case.err[3:], done.stderr, re.S), done.stderr
    else:
        assert done.stderr == case.err
    assert done.returncode == case.status, done.stderr
    for name in case.made:
        assert (work / name).is_file(), sorted(p.name for p in work.iterdir())
    at = 0
    for text in case.out:
        found = done.stdout.find(text, at)
        assert found >= 0, f"{text!r} not in\n{done.stdout}"
        at = found + len(text)
