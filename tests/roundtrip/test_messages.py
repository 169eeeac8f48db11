"""What a user is told when model text goes wrong, in the three places model
text runs: a model file (`qiro -m`), the shell reading standard input, and
the Python module's `eval`. Each case holds the whole message: the file and
line, the line itself with the carets under the word at fault, and the
kind and text. A few behaviours sit beside them: options given as numbers,
`write "FILE"`, a byte-order mark before model text."""

import os
import subprocess
import sys

import pytest

import nltools

BIN = nltools.build_dir() / "bin"
PYTHON_PACKAGE = nltools.build_dir() / "python"

# (title, model text, the error as printed: FILE stands for the file's name
# ("./model.qmd" for a model file, "<stdin>" for the shell and eval), the
# modes it is checked in).
ALL = ("file", "shell", "python")
CASES = [
    ("reserved word as a constraint's name",
     "var x;\nsubto prod: x >= 0;\n",
     "*** File \"FILE\", line 2, column 7\n"
     "***   subto prod: x >= 0;\n"
     "            ^^^^\n"
     "SyntaxError: `prod` is a reserved word (the product operator); choose another name", ALL),
    ("reserved word as a variable's name",
     "var sum;\n",
     "*** File \"FILE\", line 1, column 5\n"
     "***   var sum;\n"
     "          ^^^\n"
     "SyntaxError: `sum` is a reserved word (the sum operator); choose another name", ALL),
    ("reserved word as a parameter's name",
     "param max := 3;\n",
     "*** File \"FILE\", line 1, column 7\n"
     "***   param max := 3;\n"
     "            ^^^\n"
     "SyntaxError: `max` is a reserved word (the maximum operator); choose another name", ALL),
    ("a spelling of subto as a name",
     "set U := {1, 2};\nvar st[U];\n",
     "*** File \"FILE\", line 2, column 5\n"
     "***   var st[U];\n"
     "          ^^\n"
     "SyntaxError: `st` is a reserved word (the constraint keyword); choose another name", ALL),
    ("a misspelt objective keyword",
     "var x;\nminimise cost: 3*x;\n",
     "*** File \"FILE\", line 2, column 1\n"
     "***   minimise cost: 3*x;\n"
     "      ^^^^^^^^\n"
     "SyntaxError: unknown word `minimise` at the start of a statement; did you mean `minimize`?",
     ALL),
    ("a misspelt constraint keyword",
     "var x;\nsubot c: x >= 1;\n",
     "*** File \"FILE\", line 2, column 1\n"
     "***   subot c: x >= 1;\n"
     "      ^^^^^\n"
     "SyntaxError: unknown word `subot` at the start of a statement; did you mean `subto`?", ALL),
    ("a table row one value short",
     "param : Foods : price, kcal :=\n  bread  2.0  250\n  milk   1.5\n  cheese 4.0  400\n;\n",
     "*** File \"FILE\", line 3, column 3\n"
     "***     milk   1.5\n"
     "        ^^^^^^^^^^\n"
     "RuntimeError: table row `milk` has 2 entries, expected 3 (the key, price, kcal)", ALL),
    ("a data entry outside the index set",
     "param p[{1, 2, 3}] := <5> 1;\n",
     "*** File \"FILE\", line 1, column 28\n"
     "***   param p[{1, 2, 3}] := <5> 1;\n"
     "                                 ^\n"
     "NameError: invalid element 5 for symbol `p`: not in its index set", ALL),
    ("an option value that is no number",
     "option presolve \"abc\";\n",
     "*** File \"FILE\", line 1, column 22\n"
     "***   option presolve \"abc\";\n"
     "                           ^\n"
     "ValueError: bad value for presolve: abc (it takes a whole number: 0 or -1 simplifies "
     "less, any other the default)", ("file", "python")),
    ("an option value that is no number, in the shell",
     "option presolve abc;\n",
     "ValueError: bad value for presolve: abc (it takes a whole number: 0 or -1 simplifies "
     "less, any other the default)", ("shell",)),
    ("a file name to write without quotes",
     "var x;\nwrite plan.lp;\n",
     "*** File \"FILE\", line 2, column 7\n"
     "***   write plan.lp;\n"
     "            ^^^^\n"
     "SyntaxError: a file name after write is written in quotes: write \"plan.lp\";",
     ("file", "python")),
    ("a format that does not exist",
     "var x;\nwrite xyz;\n",
     "*** File \"FILE\", line 2, column 10\n"
     "***   write xyz;\n"
     "               ^\n"
     "ValueError: unknown format `xyz`: the formats are lp, mps, nl, flat and qmd, or a file "
     "name with one of these extensions", ("file", "python")),
    ("a format that does not exist, in the shell",
     "var x;\nwrite xyz;\n",
     "ValueError: unknown format `xyz`: the formats are lp, mps, nl, flat and qmd, or a file "
     "name with one of these extensions", ("shell",)),
    ("a file name whose extension is no format",
     "var x;\nwrite \"plan.txt\";\n",
     "*** File \"FILE\", line 2, column 17\n"
     "***   write \"plan.txt\";\n"
     "                      ^\n"
     "ValueError: cannot write plan.txt: its extension names no format; the formats are lp, "
     "mps, nl, flat and qmd", ("file", "python")),
    ("a format field without its argument",
     "print \"{} {}\" % 1;\n",
     "*** File \"FILE\", line 1, column 18\n"
     "***   print \"{} {}\" % 1;\n"
     "                       ^\n"
     "ValueError: the format \"{} {}\" has no argument for field 2 (1 argument after %)", ALL),
    ("operands of a difference in their order",
     "print 1 - \"a\";\n",
     "*** File \"FILE\", line 1, column 14\n"
     "***   print 1 - \"a\";\n"
     "                   ^\n"
     "TypeError: unsupported operand type(s) for -: 'number' and 'string'", ALL),
    ("a file to include that is not there",
     "print 1;\ninclude \"nothere.qmd\";\n",
     "*** File \"FILE\", line 2, column 9\n"
     "***   include \"nothere.qmd\";\n"
     "              ^^^^^^^^^^^^^\n"
     "IOReadError: No such file or directory: nothere.qmd", ("shell", "python")),
    ("an include line of a model file that is not there",
     "print 1;\ninclude \"nothere.qmd\"\n",
     "*** File \"FILE\", line 2, column 9\n"
     "***   include \"nothere.qmd\"\n"
     "              ^^^^^^^^^^^^^\n"
     "IOReadError: No such file or directory: ./nothere.qmd", ("file",)),
    ("break outside a loop",
     "break;\n",
     "*** File \"FILE\", line 1, column 1\n"
     "***   break;\n"
     "      ^^^^^\n"
     "SyntaxError: `break` outside a loop (it ends a forall or while loop)", ALL),
    ("a directory that cannot be entered",
     "cd \"/nonexistent\";\n",
     "*** File \"FILE\", line 1, column 18\n"
     "***   cd \"/nonexistent\";\n"
     "                       ^\n"
     "Warning: cannot change working directory to '/nonexistent'", ("file", "python")),
    ("a directory that cannot be entered, in the shell",
     "cd \"/nonexistent\";\n",
     "CommandError: cannot change working directory to '/nonexistent'", ("shell",)),
    ("an option the shell does not know",
     "option foo 1;\n", "CommandError: invalid command 'foo'", ("shell",)),
    ("a misspelt option of the shell",
     "option solvr cbc;\n", "CommandError: invalid command 'solvr'; did you mean `option solver`?",
     ("shell",)),
    ("a solver's options in double quotes",
     "option ipopt_options \"max_iter=5\";\n",
     "CommandError: missing \"'\": a solver's options are written in single quotes, as in option "
     "ipopt_options 'max_iter=5'", ("shell",)),
    ("a write without a model",
     "write lp;\n", "RuntimeError: the model has no variables: there is nothing to write", ALL),
    ("a misspelt command word",
     "var x;\nsovle;\n",
     "*** File \"FILE\", line 2, column 1\n"
     "***   sovle;\n"
     "      ^^^^^\n"
     "SyntaxError: unknown word `sovle` at the start of a statement; did you mean `solve`?", ALL),
    ("a constraint that cannot hold, by its index",
     "set S := {\"sd\"};\nvar x[S];\nsubto c {s in S}: 0 * x[s] >= 1;\n",
     "*** File \"FILE\", line 3, column 32\n"
     "***   subto c {s in S}: 0 * x[s] >= 1;\n"
     "                                     ^\n"
     "BoundError: empty LHS, constraint 'c[\"sd\"]' trivially violated", ALL),
    ("like terms that overflow, by the row's index",
     "set I := {1, 2};\nvar x;\nsubto c {i in I}: 1e308*x + 1e308*x >= i;\n",
     "*** File \"FILE\", line 3, column 41\n"
     "***   subto c {i in I}: 1e308*x + 1e308*x >= i;\n"
     "                                              ^\n"
     "ValueError: constraint 'c[1]' has an infinite coefficient: its terms in x add up beyond "
     "the largest number", ALL),
    # After a solve: the constraint's own text reads no solved variable, the
    # function it calls does.
    ("a function that reads a solved variable",
     "var x >= 1;\nminimize o: x;\nsolve;\nvar y;\ndef f(a) := x + a;\nsubto c: y + f(1) >= 2;\n",
     "*** File \"FILE\", line 6, column 14\n"
     "***   subto c: y + f(1) >= 2;\n"
     "                   ^\n"
     "TypeError: function `f` reads variable `x`, which holds a solution: a constraint or "
     "objective stated after solve cannot use it (write `x.val` for its value; `reset model;` "
     "and load the model again to change the model)", ("file",)),
    ("sgn of a variable sent to the solver",
     "var x >= -1 <= 1;\nsubto c: sgn(x) >= 0;\nsolve;\n",
     "UnsupportedOperationError: constraint c_1: the function sgn of a variable has no .nl "
     "form, so no solver takes it", ("file",)),
]


def run_file(tmp_path, text):
    (tmp_path / "model.qmd").write_text(text)
    done = subprocess.run([str(BIN / "qiro"), "-m", "model.qmd"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 1, done.stderr
    return done.stderr


def run_shell(tmp_path, text):
    done = subprocess.run([str(BIN / "qiro")], input=text, cwd=tmp_path,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 1, done.stderr
    return done.stderr


def run_python(tmp_path, text):
    code = ("import qiropy\nq = qiropy.QIRO()\ntry:\n    q.eval(" + repr(text) + ")\n"
            "except RuntimeError as e:\n    print(e)\nelse:\n    print('no error')\n")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(PYTHON_PACKAGE)
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    return done.stdout


RUNS = {"file": (run_file, "./model.qmd"), "shell": (run_shell, "<stdin>"),
        "python": (run_python, "<stdin>")}


@pytest.mark.parametrize("title, text, error, mode",
                         [(c[0], c[1], c[2], mode) for c in CASES for mode in c[3]],
                         ids=[f"{c[0]} ({mode})" for c in CASES for mode in c[3]])
def test_the_message_names_the_word_and_the_place(tmp_path, title, text, error, mode):
    run, name = RUNS[mode]
    assert run(tmp_path, text).rstrip("\n").endswith(error.replace("FILE", name))


BOM = b"\xef\xbb\xbf"
SOLVED = "var x >= 1;\nminimize o: x;\n"


def plan_lp(tmp_path):
    return (tmp_path / "plan.lp").read_text().startswith("\\Problem name")


# (title, mode, model text, files written beside it, what must hold
# afterwards given the output and the directory)
BEHAVIOURS = [
    ("an option value written as a number", "file",
     SOLVED + "option presolve 0;\noption presolve -1;\noption solver_output 0;\nsolve;\n", {},
     lambda out, d: "Running" not in out),
    ("an option value written as a number", "shell",
     SOLVED + "option solver_output 0;\nsolve;\n", {}, lambda out, d: "Running" not in out),
    ("an option value written as a number", "python",
     SOLVED + "option presolve 0;\noption solver_output 0;\noption debug_level \"0\";\n", {},
     lambda out, d: out == ""),
    ("write a file name in quotes", "file", SOLVED + "write \"plan.lp\";\n", {},
     lambda out, d: plan_lp(d)),
    ("write a file name in quotes", "shell", SOLVED + "write \"plan.lp\";\n", {},
     lambda out, d: plan_lp(d)),
    ("write a file name", "shell", SOLVED + "write plan.lp;\n", {}, lambda out, d: plan_lp(d)),
    ("write a file name in quotes", "python", SOLVED + "write \"plan.lp\";\n", {},
     lambda out, d: plan_lp(d)),
    ("a byte-order mark before a model file and an included one", "file",
     BOM + b'print "model";\ninclude "part.qmd"\n',
     {"part.qmd": BOM + b'print "part";\n' + SOLVED.encode()},
     lambda out, d: out.startswith("model\npart\n")),
    ("display after a model file that solved itself", "shell",
     "model s.qmd;\ndisplay;\n", {"s.qmd": SOLVED.encode() + b"solve;\n"},
     lambda out, d: "Primal Solution:\nx = 1.000000000e+00\n" in out),
    ("display after typed text that solved", "shell",
     "var x >= 1; minimize o: x; solve;\ndisplay;\n", {},
     lambda out, d: "Primal Solution:\nx = 1.000000000e+00\n" in out),
    ("a binary variable solved through MPS shows 0, not -0", "shell",
     "var b binary;\nvar x >= 0 <= 1;\nsubto c: x + b <= 1;\nmaximize o: x - b;\nwrite mps;\n"
     "solve;\ndisplay;\nprint b;\n", {},
     lambda out, d: "b = 0\n" in out and "-0" not in out),
    ("a byte-order mark before a model file read from Python", "python-read",
     BOM + b'print "model";\n', {}, lambda out, d: out == "model\n"),
]


@pytest.mark.parametrize("title, mode, text, files, holds",
                         BEHAVIOURS, ids=[f"{b[0]} ({b[1]})" for b in BEHAVIOURS])
def test_what_model_text_asks_is_done(tmp_path, title, mode, text, files, holds):
    for name, content in files.items():
        (tmp_path / name).write_bytes(content)
    if mode == "file":
        (tmp_path / "model.qmd").write_bytes(text if isinstance(text, bytes) else text.encode())
        done = subprocess.run([str(BIN / "qiro"), "-m", "model.qmd"], cwd=tmp_path,
                              capture_output=True, text=True, timeout=nltools.TIMEOUT)
    elif mode == "shell":
        done = subprocess.run([str(BIN / "qiro")], input=text, cwd=tmp_path,
                              capture_output=True, text=True, timeout=nltools.TIMEOUT)
    else:
        if mode == "python-read":
            (tmp_path / "model.qmd").write_bytes(text)
            action = "q.read('model.qmd')"
        else:
            action = f"q.eval({text!r})"
        env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
        env["PYTHONPATH"] = str(PYTHON_PACKAGE)
        done = subprocess.run([sys.executable, "-c", f"import qiropy\nq = qiropy.QIRO()\n{action}\n"],
                              cwd=tmp_path, env=env, capture_output=True, text=True,
                              timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert holds(done.stdout, tmp_path), done.stdout + done.stderr


def test_a_nan_from_a_data_frame_is_named_by_the_row_it_would_make(tmp_path):
    code = """
import math
import pandas as pd
import qiropy
frame = pd.DataFrame({"demand": [300.0, math.nan]},
                     index=pd.Index(["ny", "sd"], name="Markets"))
q = qiropy.QIRO()
q.setData(frame)
try:
    q.eval("var x[Markets] >= 0;\\nsubto c {m in Markets}: x[m] >= demand[m];\\n")
except RuntimeError as e:
    print(e)
"""
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(PYTHON_PACKAGE)
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.stdout.rstrip("\n").endswith(
        "*** File \"<stdin>\", line 2, column 42\n"
        "***   subto c {m in Markets}: x[m] >= demand[m];\n"
        "                                               ^\n"
        "ValueError: constraint 'c[\"sd\"]' has a NaN right-hand side"), done.stdout + done.stderr


def test_a_failed_expand_leaves_the_model_whole(tmp_path):
    # expand, print and display make nothing in the model: the solve after
    # a failed one goes ahead (the run still ends with status 1).
    text = SOLVED + "subto c: x <= 3;\nexpand c;\nprint nothere[1];\ndisplay c, o;\nsolve;\n"
    done = subprocess.run([str(BIN / "qiro")], input=text, cwd=tmp_path, capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 1, done.stderr
    assert "incomplete" not in done.stderr, done.stderr
    assert "optimal solution; objective 1" in done.stdout, done.stdout + done.stderr


def on_terminal(args, cwd, stdin=subprocess.DEVNULL):
    """What the qiro program writes to a terminal (standard output and
    standard error on one pseudo-terminal)."""
    import pty
    controller, terminal = pty.openpty()
    try:
        done = subprocess.run([str(BIN / "qiro"), *args], stdin=stdin, stdout=terminal,
                              stderr=terminal, cwd=cwd, timeout=nltools.TIMEOUT)
    finally:
        os.close(terminal)
    shown = b""
    while True:
        try:
            piece = os.read(controller, 65536)
        except OSError:  # the terminal's other end is closed
            break
        if not piece:
            break
        shown += piece
    os.close(controller)
    return done.returncode, shown.replace(b"\r\n", b"\n")


# Bidi controls, characters without width, line and paragraph separators.
LAYOUT = ["\u202e", "\u202a", "\u2066", "\u200b", "\u200d", "\u2028", "\u2029", "\ufeff",
          "\u061c"]


def test_text_that_reorders_a_terminal_is_shown_replaced_there_only(tmp_path):
    """print, display, an error message and the source line it shows put
    U+FFFD on a terminal where the text holds a character that changes how
    the text around it is shown; a file written, and output to a pipe, keep
    every byte."""
    odd = "".join(f"{c}{k}" for k, c in enumerate(LAYOUT))
    shown = "".join(f"\ufffd{k}" for k in range(len(LAYOUT)))
    (tmp_path / "m.qmd").write_text(
        f'param n := "a{odd}é";\nprint n;\nset S := {{n}};\ndisplay S;\nprint n : "out.txt";\n'
        f'print "x" + y\u202e;\n')
    status, out = on_terminal(["-f", "m.qmd"], tmp_path)
    text = out.decode()
    assert status == 1
    assert text.startswith(f"a{shown}é\n"), text
    assert f'List: |1|{{"a{shown}é"}}' in text
    assert f'***   print "x" + y\ufffd;\n' in text
    assert not any(c in text for c in LAYOUT), text
    assert (tmp_path / "out.txt").read_text() == f"a{odd}é\n"
    piped = subprocess.run([str(BIN / "qiro"), "-f", "m.qmd"], capture_output=True, text=True,
                           cwd=tmp_path, timeout=nltools.TIMEOUT)
    assert piped.stdout.startswith(f"a{odd}é\n") and f"y\u202e;" in piped.stderr
