"""Writes that fail leave what was there, and every write takes one model
with one objective. Each case runs `qiro -m model.qmd` in a fresh directory
where a file of the user's own stands at every name the write would use;
a write refused while the file is being written must leave that file as it
was, and no file of its own behind."""

import os
import subprocess

import pytest

import nltools

BIN = nltools.build_dir() / "bin"
OWN = "the user's own file\n"

QP = ("var x >= 0 <= 3; var y >= 0 <= 3; subto c: x + y >= 1;\n"
      "minimize o: x*x + y;\n")
NONLINEAR = ("var x >= 1 <= 4; var y >= 1 <= 4; subto c: x / y >= 2;\n"
             "minimize o: x + y;\n")
ABS = "var x >= -3 <= 3; var y >= 0; subto c: y >= abs(x - 1);\nminimize o: y;\n"
INDICATOR = ("var a integer >= 0 <= 8; var m binary;\n"
             "subto demand: a >= 2;\n"
             "subto machine: if a >= 5 then m >= 1 end, indicator;\n"
             "minimize cost: a + 3*m;\n")
SOS = ("var x1 >= 0 <= 3; var x2 >= 0 <= 3; subto t: x1 + x2 >= 2;\n"
       "sos s: type1: x1 + 2*x2;\nminimize o: x1 + x2;\n")
TWO = "var x >= 1 <= 3;\nminimize o: x;\nmaximize p: x;\n"

# (id, model text, the statement, the files that must stay, the message)
REFUSED = [
    ("MPS of a quadratic objective", QP, "write mps;", ["model.mps"],
     "UnsupportedOperationError: MPS does not support the quadratic part of objective 'o'"),
    ("LP of a quotient", NONLINEAR, 'write "plan.lp";', ["plan.lp"], "Error"),
    ("LP of an absolute value", ABS, 'write "plan.lp";', ["plan.lp"], "Error"),
    ("MPS of an indicator row", INDICATOR, 'write "plan.mps";', ["plan.mps"], "Error"),
    ("NL of an indicator row", INDICATOR, 'write "plan.nl";', ["plan.nl"], "Error"),
    ("NL of a special ordered set", SOS, 'write "plan.nl";', ["plan.nl"], "Error"),
    ("a solve of an indicator row", INDICATOR, "solve;", ["model.nl", "model.sol"], "Error"),
    ("LP of two objectives", TWO, 'write "plan.lp";', ["plan.lp"],
     "ValueError: the model has 2 objectives, `o` and `p`: a model is solved and written with "
     "one objective"),
    ("MPS of two objectives", TWO, 'write "plan.mps";', ["plan.mps"],
     "ValueError: the model has 2 objectives, `o` and `p`"),
    ("NL of two objectives", TWO, 'write "plan.nl";', ["plan.nl"],
     "ValueError: the model has 2 objectives, `o` and `p`"),
    ("nl of two objectives", TWO, "write nl;", ["model.nl"],
     "ValueError: the model has 2 objectives, `o` and `p`"),
    ("an incomplete model", "var x;\nsubto c: x <= q;\n", "write lp;", ["model.lp"],
     "Error"),
]


def qiro(directory, *args):
    return subprocess.run([str(BIN / "qiro"), *args], cwd=directory, capture_output=True,
                          text=True, timeout=nltools.TIMEOUT)


@pytest.mark.parametrize("model,statement,kept,message",
                         [case[1:] for case in REFUSED], ids=[case[0] for case in REFUSED])
def test_a_refused_write_leaves_the_file_that_was_there(tmp_path, model, statement, kept,
                                                        message):
    (tmp_path / "model.qmd").write_text(model + statement + "\n")
    for name in kept:
        (tmp_path / name).write_text(OWN)
    before = sorted(os.listdir(tmp_path))
    done = qiro(tmp_path, "-m", "model.qmd")
    assert done.returncode == 1, done.stdout + done.stderr
    assert message in done.stderr, done.stderr
    for name in kept:
        assert (tmp_path / name).read_text() == OWN, name
    # Nothing else was made (the lock file goes when the write ends).
    assert sorted(os.listdir(tmp_path)) == before


def test_a_write_replaces_the_file_whole_and_keeps_its_permissions(tmp_path):
    (tmp_path / "model.qmd").write_text("var x >= 1 <= 3;\nminimize o: x;\nwrite \"plan.lp\";\n")
    plan = tmp_path / "plan.lp"
    plan.write_text(OWN)
    plan.chmod(0o640)
    done = qiro(tmp_path, "-m", "model.qmd")
    assert done.returncode == 0, done.stderr
    text = plan.read_text()
    assert OWN not in text and "Bounds" in text and text.rstrip().endswith("End")
    assert plan.stat().st_mode & 0o777 == 0o640
    # The run then solves, through model.nl; nothing else is left.
    assert sorted(os.listdir(tmp_path)) == ["model.nl", "model.qmd", "model.sol", "plan.lp"]


@pytest.mark.parametrize("planted", ["link", "directory"])
def test_what_is_not_a_file_at_the_name_is_not_replaced(tmp_path, planted):
    (tmp_path / "model.qmd").write_text("var x >= 1 <= 3;\nminimize o: x;\nwrite \"plan.lp\";\n")
    elsewhere = tmp_path / "elsewhere"
    elsewhere.write_text(OWN)
    if planted == "link":
        (tmp_path / "plan.lp").symlink_to(elsewhere)
    else:
        (tmp_path / "plan.lp").mkdir()
    done = qiro(tmp_path, "-m", "model.qmd")
    assert done.returncode == 1
    reason = "a symbolic link" if planted == "link" else "a directory"
    assert f"cannot write 'plan.lp': it is {reason}" in done.stderr, done.stderr
    assert elsewhere.read_text() == OWN
    assert (tmp_path / "plan.lp").is_symlink() == (planted == "link")
    assert sorted(p for p in os.listdir(tmp_path)) == ["elsewhere", "model.qmd", "plan.lp"]


FLAT_SCALAR = "var x >= 0;\nvar z >= 0 <= 4;\nsubto c: x + z <= 4;\nmaximize o: x + 2*z;\n"
FLAT_VECTOR = ("mode vector;\nvar X(3) >= 0 <= 5;\nparam w := [1, 2, 3];\n"
               "subto c: w * X <= 6;\nmaximize o: w * X;\n")
FLAT_MIXED = FLAT_VECTOR + "mode scalar;\nvar y >= 1;\nsubto t: y <= 3;\n"
FLAT_INTEGRAL = ("mode vector;\nvar N(2) integer;\nvar B(2) binary;\nvar X(2) integer >= 0 <= 5;\n"
                 "subto c: N + B + X <= 6;\nmaximize o: [1, 1] * X;\n")
HOLDS = ("Warning: the flat form holds the vector-mode part of the model (its shaped variables, "
         "constraints and objective, without bounds); the flat file leaves out ")
WHOLE = ": write nl, mps or lp for the whole model\n"


@pytest.mark.parametrize("model,left,text", [
    (FLAT_SCALAR, "variable `x`, variable `z`, constraint `c` and objective `o`",
     "minimize\n\t0;\ns.t.\n"),
    (FLAT_VECTOR, "the bounds of `X`", "VAR X(3,1);\nmaximize\n\ta_0*(X);\ns.t.\n\ta_1*(X)<=[[6]];\n"),
    (FLAT_MIXED, "variable `y`, constraint `t` and the bounds of `X`", "VAR X(3,1);\n"),
    (FLAT_INTEGRAL, "the bounds and integrality of `B`, the integrality of `N` and the bounds "
     "and integrality of `X`", "VAR X(2,1);\n"),
], ids=["a scalar model", "a vector-mode model with bounds", "both", "integer and binary"])
def test_the_flat_form_says_what_it_leaves_out(tmp_path, model, left, text):
    (tmp_path / "model.qmd").write_text(model + "write flat;\n")
    done = qiro(tmp_path, "-f", "model.qmd")
    assert done.returncode == 0, done.stderr
    assert done.stderr == HOLDS + left + WHOLE
    assert text in (tmp_path / "qiro_default_name.flat").read_text()


def test_the_flat_form_of_a_vector_model_without_bounds_says_nothing(tmp_path):
    model = ("mode vector;\nvar X(3);\nparam w := [1, 2, 3];\nsubto c: w * X <= 6;\n"
             "minimize o: w * X;\nwrite flat;\n")
    (tmp_path / "model.qmd").write_text(model)
    done = qiro(tmp_path, "-f", "model.qmd")
    assert done.returncode == 0 and done.stderr == "", done.stderr
    assert (tmp_path / "qiro_default_name.flat").read_text().endswith("\ta_1*(X)<=[[6]];\n")
