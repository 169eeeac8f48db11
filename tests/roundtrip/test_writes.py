"""Writes that fail leave what was there, and every write takes one model
with one objective. Each case runs `qiro -m model.qmd` in a fresh directory
where a file of the user's own stands at every name the write would use;
a write refused while the file is being written must leave that file as it
was, and no file of its own behind."""

import os
import pwd
import shutil
import subprocess
import tempfile
from pathlib import Path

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
    # The run then solves, through model.nl with its names; nothing else is left.
    assert sorted(os.listdir(tmp_path)) == ["model.col", "model.nl", "model.qmd", "model.row",
                                            "model.sol", "plan.lp"]


def test_a_new_file_gets_the_permissions_the_umask_leaves(tmp_path):
    (tmp_path / "model.qmd").write_text("var x >= 1 <= 3;\nminimize o: x;\nwrite \"plan.lp\";\n")
    done = subprocess.run([str(BIN / "qiro"), "-f", "model.qmd"], cwd=tmp_path, umask=0o027,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "plan.lp").stat().st_mode & 0o777 == 0o640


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



def test_a_link_put_at_the_name_during_the_write_gives_its_mode_to_nothing(tmp_path):
    """A link put at the name once the name was checked is replaced by a
    file of a new file's permissions, not of the link's 0777."""
    (tmp_path / "m.qmd").write_text("set I := 1 .. 100000;\nvar x[I] >= 0 <= 1;\n"
                                    "maximize o: sum {i in I} i * x[i];\nwrite \"plan.lp\";\n")
    (tmp_path / "elsewhere").write_text(OWN)
    plan = tmp_path / "plan.lp"
    planted = 0
    for _ in range(50):
        plan.unlink(missing_ok=True)
        run = subprocess.Popen([str(BIN / "qiro"), "-f", "m.qmd"], cwd=tmp_path, umask=0o022,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        # The link goes in as soon as the new file is being written.
        while run.poll() is None:
            if any(name.endswith(".tmp") for name in os.listdir(tmp_path)):
                try:
                    plan.symlink_to("elsewhere")
                    planted += 1
                except FileExistsError:
                    pass
                break
        assert run.wait(timeout=nltools.TIMEOUT) == 0, run.stderr.read()
        run.stderr.close()
        assert not plan.is_symlink() and plan.stat().st_mode & 0o777 == 0o644
        if planted >= 3:
            break
    assert planted > 0
    assert (tmp_path / "elsewhere").read_text() == OWN
    assert sorted(os.listdir(tmp_path)) == ["elsewhere", "m.qmd", "plan.lp"]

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


def as_nobody():
    """The arguments of subprocess.run that start a program as the user
    nobody; skips the test where that cannot be done."""
    if os.geteuid() != 0:
        pytest.skip("starting a program as another user needs root")
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        pytest.skip("there is no user nobody")
    return {"user": user.pw_uid, "group": user.pw_gid, "extra_groups": []}


def python_for_nobody():
    """The system's Python, which nobody may run (the test's own may sit in
    a private checkout); skips the test where there is none."""
    if not os.access("/usr/bin/python3", os.X_OK):
        pytest.skip("there is no /usr/bin/python3 for the user nobody to run")
    return "/usr/bin/python3"


@pytest.fixture(scope="module")
def nobody_qiro():
    """The arguments of subprocess.run that start qiro as nobody, with the
    program to start: a copy of qiro and of the libraries of the build it
    needs, in a directory nobody may enter (the checkout may lie where
    nobody cannot, as under a home of mode 0700). Skips the test where no
    such copy can be made or run."""
    user = as_nobody()
    place = Path(tempfile.mkdtemp(prefix="qiro-nobody-"))
    try:
        place.chmod(0o755)
        listed = subprocess.run(["ldd", str(BIN / "qiro")], capture_output=True, text=True,
                                check=True).stdout
        build = nltools.build_dir().resolve()
        for line in listed.splitlines():
            found = line.split("=>")[-1].split("(")[0].strip()
            if found and Path(found).resolve().is_relative_to(build):
                shutil.copy(found, place / line.split("=>")[0].strip())
        shutil.copy(BIN / "qiro", place / "qiro")
        env = dict(os.environ, LD_LIBRARY_PATH=str(place))
        tried = subprocess.run([str(place / "qiro"), "-v"], capture_output=True, env=env,
                               timeout=nltools.TIMEOUT, **user)
    except (OSError, subprocess.SubprocessError) as error:
        shutil.rmtree(place, ignore_errors=True)
        pytest.skip(f"no copy of qiro that nobody can run could be made: {error}")
    if tried.returncode != 0:
        shutil.rmtree(place, ignore_errors=True)
        pytest.skip(f"nobody cannot run a copy of qiro in {place}: {tried.stderr!r}")
    yield place / "qiro", dict(user, env=env)
    shutil.rmtree(place, ignore_errors=True)


def qiro_for(request, by_nobody):
    """The program and the arguments of subprocess.run for a run of qiro as
    nobody (by_nobody) or as the tests' user."""
    if by_nobody:
        return request.getfixturevalue("nobody_qiro")
    return BIN / "qiro", {}


def open_dir(prefix, mode):
    """A new directory with mode, which other users may reach (tmp_path may
    not be), removed when the test ends."""
    directory = Path(tempfile.mkdtemp(prefix=prefix))
    directory.chmod(mode)
    yield directory
    shutil.rmtree(directory)


@pytest.fixture
def shared_dir():
    """A directory that other users may enter and list."""
    yield from open_dir("qiro-writes-", 0o755)


# Opens every file that appears in the directory (but the lock, which holds
# nothing) as soon as it can, until the stop file is there; then prints how
# many it opened and the bytes they hold.
WATCHER = r"""
import os, sys
directory, stop = sys.argv[1], sys.argv[2]
held, opened = [], set()
print("watching", flush=True)
while not os.path.exists(stop):
    for entry in os.scandir(directory):
        if entry.name in opened or entry.name == "stop" or entry.name.endswith(".lock"):
            continue
        try:
            held.append(os.open(entry.path, os.O_RDONLY | os.O_NONBLOCK))
            opened.add(entry.name)
        except OSError:
            pass
print(len(held), sum(len(os.read(fd, 1 << 24)) for fd in held), sorted(opened))
"""


def test_no_other_user_reads_a_private_file_while_it_is_rewritten(shared_dir):
    nobody = as_nobody()
    rewrites = 2000
    model = shared_dir / "model.qmd"
    model.write_text("set I := 1 .. 20;\nvar x[I] >= 0 <= 1;\n"
                     "maximize o: sum {i in I} i * x[i];\n" + 'write "secret.lp";\n' * rewrites)
    model.chmod(0o600)
    secret = shared_dir / "secret.lp"
    secret.write_text(OWN)
    secret.chmod(0o600)
    stop = shared_dir / "stop"
    watcher = subprocess.Popen([python_for_nobody(), "-c", WATCHER, str(shared_dir), str(stop)],
                               stdout=subprocess.PIPE, text=True, **nobody)
    try:
        assert watcher.stdout.readline() == "watching\n"
        done = qiro(shared_dir, "-f", "model.qmd")
    finally:
        stop.touch()
        out, _ = watcher.communicate(timeout=nltools.TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert out.startswith("0 0 "), out
    assert secret.stat().st_mode & 0o777 == 0o600
    assert secret.read_text().rstrip().endswith("End")
    assert sorted(os.listdir(shared_dir)) == ["model.qmd", "secret.lp", "stop"]


# A model name of up to the longest a file name may be (less ".qmd").
@pytest.mark.parametrize("length", [240, 255])
def test_a_model_of_a_long_name_is_written_and_solved(tmp_path, length):
    name = "m" * (length - len(".qmd"))
    (tmp_path / f"{name}.qmd").write_text("var x >= 1 <= 3;\nminimize o: x;\n")
    done = qiro(tmp_path, "-m", f"{name}.qmd")
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(tmp_path)) == [name + ext for ext in (".col", ".nl", ".qmd", ".row",
                                                                   ".sol")]


def make(path, text=None, mode=None, owner=None):
    """path as a directory (text None) or a file holding text."""
    if text is None:
        path.mkdir()
    else:
        path.write_text(text)
    if mode is not None:
        path.chmod(mode)
    if owner is not None:
        os.chown(path, pwd.getpwnam(owner).pw_uid, pwd.getpwnam(owner).pw_gid)


# (id, whether nobody runs it, the files made first, the file written, the
# message). Only what the user could write in place is replaced, and a
# refusal names the file asked for, not the lock beside it.
NOT_WRITTEN = [
    ("a file without write permission", False, [("keep.lp", OWN, 0o444, None)], "keep.lp",
     "IOWriteError: cannot write 'keep.lp': Permission denied"),
    ("a directory that does not exist", False, [], "nodir/plan.lp",
     "IOWriteError: cannot write 'nodir/plan.lp': directory nodir does not exist"),
    ("a file for a directory", False, [("afile", OWN, None, None)], "afile/plan.lp",
     "IOWriteError: cannot write 'afile/plan.lp': directory afile is not a directory"),
    ("a directory the user may not write", True, [("ro", None, None, None)], "ro/plan.lp",
     "IOWriteError: cannot write 'ro/plan.lp': directory ro is not writable"),
    ("another user's file in the user's directory", True,
     [("mine", None, None, "nobody"), ("mine/keep.lp", OWN, 0o644, None)], "mine/keep.lp",
     "IOWriteError: cannot write 'mine/keep.lp': Permission denied"),
]


@pytest.mark.parametrize("by_nobody,files,target,message",
                         [case[1:] for case in NOT_WRITTEN], ids=[case[0] for case in NOT_WRITTEN])
def test_a_write_is_refused_where_the_user_could_not_write(request, shared_dir, by_nobody, files,
                                                           target, message):
    refused_and_kept(request, shared_dir, by_nobody, files, f'write "{target}";', message)


def refused_and_kept(request, shared_dir, by_nobody, files, statement, message):
    """Runs a model ending in statement among files, by nobody where asked,
    and checks that it fails with message and leaves every file as it was."""
    program, user = qiro_for(request, by_nobody)
    (shared_dir / "model.qmd").write_text(f"var x >= 0 <= 4;\nmaximize o: x;\n{statement}\n")
    for name, text, mode, owner in files:
        make(shared_dir / name, text, mode, owner)
    before = {p: (p.stat().st_mode, p.is_file() and p.read_text()) for p in shared_dir.rglob("*")}
    done = subprocess.run([str(program), "-m", "model.qmd"], cwd=shared_dir,
                          capture_output=True, text=True, timeout=nltools.TIMEOUT, **user)
    assert done.returncode == 1, done.stdout + done.stderr
    assert done.stderr.splitlines()[-1] == message, done.stderr
    assert {p: (p.stat().st_mode, p.is_file() and p.read_text())
            for p in shared_dir.rglob("*")} == before


# (id, the switch that reads the model, the statement, the file it names, how
# that file was read). The model of -m and the script of -f, and the files
# they include, are kept alike.
MODEL_FILES = [
    ("print to the model file", "-m", 'print "report line" : "m.qmd";', "m.qmd", "./m.qmd"),
    ("print appending to the model file", "-m", 'print "report line" >> "./m.qmd";', "./m.qmd",
     "./m.qmd"),
    ("a formatted print to an included file", "-m", 'print "{} lines" % 2 : "part.qmd";',
     "part.qmd", "./part.qmd"),
    ("print to the script", "-f", 'print "log line" : "m.qmd";', "m.qmd", "m.qmd"),
    ("print appending to the script", "-f", 'print "log line" >> "m.qmd";', "m.qmd", "m.qmd"),
    ("a formatted print to a file the script includes", "-f", 'print "{} lines" % 2 : "part.qmd";',
     "part.qmd", "part.qmd"),
    ("a write of the script", "-f", 'write "m.qmd";', "m.qmd", "m.qmd"),
    ("a write of a file the script includes", "-f", 'write "part.qmd";', "part.qmd", "part.qmd"),
]


@pytest.mark.parametrize("switch,statement,target,read_as",
                         [case[1:] for case in MODEL_FILES], ids=[case[0] for case in MODEL_FILES])
def test_the_model_text_is_never_written(tmp_path, switch, statement, target, read_as):
    model = 'include "part.qmd";\nvar x >= 0 <= y;\nmaximize o: x;\n' + statement + "\n"
    part = "param y := 4;\n"
    (tmp_path / "m.qmd").write_text(model)
    (tmp_path / "part.qmd").write_text(part)
    done = qiro(tmp_path, switch, "m.qmd")
    assert done.returncode == 1, done.stdout + done.stderr
    assert done.stderr.splitlines()[-1] == (
        f"IOWriteError: cannot write '{target}': it is the model file {read_as}"), done.stderr
    assert (tmp_path / "m.qmd").read_text() == model
    assert (tmp_path / "part.qmd").read_text() == part
    if switch == "-f":
        assert sorted(os.listdir(tmp_path)) == ["m.qmd", "part.qmd"]


def test_a_script_is_kept_after_the_model_is_reset(tmp_path):
    script = 'reset;\nprint "log line" : "s.qmd";\n'
    (tmp_path / "s.qmd").write_text(script)
    done = qiro(tmp_path, "-f", "s.qmd")
    assert done.returncode == 1, done.stdout + done.stderr
    assert "cannot write 's.qmd': it is the model file s.qmd" in done.stderr
    assert (tmp_path / "s.qmd").read_text() == script


# (id, whether nobody runs it, the files made first, the print statement).
# A print replaces or extends only what a write would replace.
PRINT_NOT_WRITTEN = [
    ("a print over a file without write permission", False,
     [("keep.lp", OWN, 0o444, None)], 'print "new" : "keep.lp";'),
    ("an appending print to a file without write permission", False,
     [("keep.lp", OWN, 0o444, None)], 'print "new" >> "keep.lp";'),
    ("a formatted print to another user's file", True,
     [("mine", None, None, "nobody"), ("mine/keep.lp", OWN, 0o644, None)],
     'print "{}" % 1 : "mine/keep.lp";'),
]


@pytest.mark.parametrize("by_nobody,files,statement",
                         [case[1:] for case in PRINT_NOT_WRITTEN],
                         ids=[case[0] for case in PRINT_NOT_WRITTEN])
def test_a_print_is_refused_where_a_write_would_be(request, shared_dir, by_nobody, files,
                                                   statement):
    target = statement.split('"')[-2]
    refused_and_kept(request, shared_dir, by_nobody, files, statement,
                     f"IOWriteError: cannot write '{target}': Permission denied")


# Holds an exclusive flock on the lock file it makes until its standard
# input closes.
HOLDER = r"""
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_CREAT, 0o644)
fcntl.flock(fd, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
"""


@pytest.fixture
def sticky_dir():
    """A directory every user may write, with the sticky bit, as /tmp is."""
    yield from open_dir("qiro-locks-", 0o1777)


@pytest.mark.parametrize("args,script", [(["-m", "m.qmd"], None),
                                         (["-f", "s.qmd"], "model m.qmd;\nwrite nl;\n")],
                         ids=["a solve", "a write"])
def test_another_users_lock_is_refused_at_once(sticky_dir, args, script):
    nobody = as_nobody()
    model = "var x >= 0 <= 4;\nmaximize o: x;\n"
    (sticky_dir / "m.qmd").write_text(model)
    if script:
        (sticky_dir / "s.qmd").write_text(script)
    holder = subprocess.Popen([python_for_nobody(), "-c", HOLDER, str(sticky_dir / "m.lock")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, **nobody)
    try:
        assert holder.stdout.readline() == "held\n"
        # Far less than the wait a held lock would make: no wait at all.
        done = subprocess.run([str(BIN / "qiro"), *args], cwd=sticky_dir, capture_output=True,
                              text=True, timeout=30)
    finally:
        holder.communicate("", timeout=nltools.TIMEOUT)
    assert done.returncode == 1, done.stdout + done.stderr
    assert done.stderr.splitlines()[-1] == (
        "IOWriteError: cannot write './m.nl': its lock file ./m.lock belongs to nobody"), done.stderr
    assert (sticky_dir / "m.qmd").read_text() == model
    assert sorted(p.name for p in sticky_dir.iterdir()) == sorted(
        ["m.qmd", "m.lock"] + (["s.qmd"] if script else []))


# A solver program that notes the mode of the lock beside the model, which
# the run holds while it solves, and gives no solution (it starts in the
# model's directory).
LOCK_SPY = "#!/bin/sh\nstat -c %a \"${1%.*}.lock\" > lock-mode\nexit 1\n"


@pytest.mark.parametrize("before", [None, 0o644, 0o640, 0o400], ids=lambda m: m and oct(m))
def test_the_lock_is_private_to_the_user(tmp_path, before):
    make(tmp_path / "spy")
    make(tmp_path / "spy" / "pelmoraampl", LOCK_SPY, 0o755)
    (tmp_path / "m.qmd").write_text("var x >= 0 <= 4;\nmaximize o: x;\n")
    if before is not None:
        make(tmp_path / "m.lock", "", before)
    done = qiro(tmp_path, "-s", str(tmp_path / "spy" / "pelmora"), "-m", "m.qmd")
    assert done.returncode == 1, done.stdout + done.stderr
    # Only the bits of the group and others go.
    assert (tmp_path / "lock-mode").read_text() == oct(0o600 if before is None
                                                        else before & 0o700)[2:] + "\n"
    assert not (tmp_path / "m.lock").exists()


def plant(path, kind):
    """Puts something of kind at path: a FIFO, a directory, or a file
    holding a secret (another user's, or the user's own without write
    permission)."""
    if kind == "a FIFO":
        os.mkfifo(path)
    elif kind == "a directory":
        path.mkdir()
    else:
        path.write_text("secret\nsecret\n")
        if kind == "another user's file":
            as_nobody()
            os.chown(path, pwd.getpwnam("nobody").pw_uid, -1)
        path.chmod(0o444)


def test_names_qiro_could_not_write_again_name_nothing(tmp_path):
    """A names file of an earlier model that qiro leaves as it is (the user's
    own, without write permission) does not name this model's columns."""
    (tmp_path / "m.qmd").write_text("var x >= 0 <= 4; var y >= 1 <= 1e21;\nmaximize o: x + y;\n")
    plant(tmp_path / "m.col", "a file without write permission")
    done = qiro(tmp_path, "-m", "m.qmd")
    assert done.returncode == 1, done.stdout + done.stderr
    assert "upper bound 1e+21 of column #1 is beyond what HiGHS takes" in done.stdout + \
        done.stderr, done.stdout + done.stderr
    assert "secret" not in done.stdout + done.stderr


@pytest.mark.parametrize("name", ["m.col", "m.row"])
@pytest.mark.parametrize("kind", ["a FIFO", "a directory", "another user's file",
                                  "a file without write permission"])
def test_a_names_file_that_cannot_be_written_leaves_the_solve_as_it_was(tmp_path, kind, name):
    model = "var x >= 0 <= 4; var y >= 1 <= 3;\nsubto c: x + y <= 5;\nmaximize o: 2*x + y;\n"
    clean = tmp_path / "clean"
    planted = tmp_path / "planted"
    for directory in (clean, planted):
        directory.mkdir()
        (directory / "m.qmd").write_text(model)
    plant(planted / name, kind)
    before = (planted / name).lstat()
    expected = qiro(clean, "-m", "m.qmd")
    done = qiro(planted, "-m", "m.qmd")
    assert expected.returncode == 0, expected.stderr
    assert (done.returncode, done.stdout) == (0, expected.stdout), done.stderr
    assert done.stderr.startswith(f"Warning: cannot write './{name}': "), done.stderr
    assert "secret" not in done.stdout + (planted / "m.sol").read_text()
    # What was planted is kept as it was.
    after = (planted / name).lstat()
    assert (after.st_ino, after.st_mode, after.st_uid) == (before.st_ino, before.st_mode,
                                                           before.st_uid)


# (id, the statement, the name of the file another user has there). Root
# runs them: another user's file is never written through nor replaced,
# whatever its permissions (here 0666, in a directory every user may
# write), as a lock of another user is never taken.
FOREIGN = [
    ("a print", 'print "new" : "theirs.txt";', "theirs.txt"),
    ("an appending print", 'print "new" >> "theirs.txt";', "theirs.txt"),
    ("a formatted print", 'print "{}" % 1 : "theirs.txt";', "theirs.txt"),
    ("a write", 'write "theirs.lp";', "theirs.lp"),
    ("the model file of a solve", "", "./model.nl"),
]


@pytest.mark.parametrize("statement,name", [case[1:] for case in FOREIGN],
                         ids=[case[0] for case in FOREIGN])
def test_another_users_file_is_never_written(request, sticky_dir, statement, name):
    as_nobody()
    refused_and_kept(request, sticky_dir, False, [(name, OWN, 0o666, "nobody")], statement,
                     f"IOWriteError: cannot write '{name}': it belongs to nobody")


# (the statement, the file it names, the name that file was read by).
AFTER_RESET = [
    ('print "report" : "plan.qmd";', "plan.qmd", "./plan.qmd"),
    ('print "more" >> "part.qmd";', "part.qmd", "./part.qmd"),
    ('write "plan.qmd";', "plan.qmd", "./plan.qmd"),
    ('print "more" >> "inc.qmd";', "inc.qmd", "inc.qmd"),
]


@pytest.mark.parametrize("command", ["reset model;", "clear model;", "reset;"])
@pytest.mark.parametrize("statement,target,read_as", AFTER_RESET,
                         ids=["print to the model file", "appending print to its include",
                              "write of the model file", "appending print to the script's include"])
def test_the_files_read_as_model_text_are_kept_after_a_reset(tmp_path, command, statement, target,
                                                             read_as):
    """A model read, solved and then reset (the model, or everything) leaves
    every file read as model text in the run protected: the model file, its
    include and a file the script included."""
    texts = {"plan.qmd": 'include "part.qmd";\nvar x >= 0 <= y;\nmaximize o: x;\n',
             "part.qmd": "param y := 4;\n", "inc.qmd": "param z := 1;\n",
             "s.qmd": f'include "inc.qmd";\nmodel plan.qmd;\nsolve;\n{command}\n{statement}\n'}
    for name, text in texts.items():
        (tmp_path / name).write_text(text)
    done = qiro(tmp_path, "-f", "s.qmd")
    assert done.returncode == 1, done.stdout + done.stderr
    assert done.stderr.splitlines()[-1] == (
        f"IOWriteError: cannot write '{target}': it is the model file {read_as}"), done.stderr
    assert {name: (tmp_path / name).read_text() for name in texts} == texts


def test_a_directory_swapped_after_the_model_is_read_changes_nothing(tmp_path):
    """The model's directory is held from the read of its file on: a link
    put in its place while the model waits on a read (of a FIFO, which the
    test writes once it has swapped the directory) sends nothing of the run
    elsewhere. The model file is written, the solver runs and its solution
    is read in the directory the model was read from."""
    work = tmp_path / "work"
    work.mkdir()
    private = tmp_path / "private"
    private.mkdir(mode=0o700)
    (private / "m.qmd").write_text("var secret >= 0 <= 9;\nmaximize o: secret;\n")
    numbers = tmp_path / "numbers"
    os.mkfifo(numbers)
    (work / "m.qmd").write_text(f'set S := {{ read "{numbers}" as "<1n>" }};\n'
                                "var x[S] >= 0 <= 1;\nmaximize o: sum {i in S} x[i];\n")
    run = subprocess.Popen([str(BIN / "qiro"), "-m", "work/m.qmd"], cwd=tmp_path,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        # The open waits until qiro, the model file read, opens the FIFO.
        with open(numbers, "w") as fifo:
            work.rename(tmp_path / "work.old")
            work.symlink_to(private)
            fifo.write("1\n2\n3\n")
        out, err = run.communicate(timeout=nltools.TIMEOUT)
    finally:
        run.kill()
        run.wait()
    assert run.returncode == 0, out + err
    assert "objective 3\n" in out, out
    assert sorted(os.listdir(private)) == ["m.qmd"]
    assert sorted(os.listdir(tmp_path / "work.old")) == ["m.col", "m.nl", "m.qmd", "m.row",
                                                         "m.sol"]
