"""The user's part of README.md, followed as a user would: the build tree
under test is installed (cmake --install) into ~/.local of a fresh home, its
bin is put on PATH, and from a fresh directory the README's first model is
solved by `qiro -m` with the installed default solver; the README's C++
start is built through pkg-config against the install and run.

With QIRO_TEST_PIP=1 the checkout is also pip-installed into a fresh venv
(this builds the module again, so it is left out by default); the README's
Python start and tests/python then run against that install."""

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
TIMEOUT = 300


def build_dir() -> Path:
    d = Path(os.environ.get("QIRO_BUILD_DIR", ROOT / "build" / "debug"))
    return d if d.is_absolute() else ROOT / d


def readme_blocks(language):
    text = (ROOT / "README.md").read_text()
    return [b for lang, b in re.findall(r"^```(\w+)\n(.*?)^```$", text, re.M | re.S)
            if lang == language]


FIRST_MODEL = readme_blocks("qmd")[0]
FIRST_OUTPUT = readme_blocks("text")[0]


USERS_OWN = "a library of the user's own\n"


@pytest.fixture(scope="module")
def home(tmp_path_factory):
    """A fresh home with the build tree installed into its ~/.local, where
    the user has a libhighs.so of their own."""
    home = tmp_path_factory.mktemp("home")
    (home / ".local" / "lib").mkdir(parents=True)
    (home / ".local" / "lib" / "libhighs.so").write_text(USERS_OWN)
    done = subprocess.run(["cmake", "--install", str(build_dir()), "--prefix",
                           str(home / ".local")], capture_output=True, text=True,
                          timeout=TIMEOUT)
    assert done.returncode == 0, done.stderr
    return home


def user_env(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_LIBRARY_PATH", "PYTHONPATH", "QIRO_BUILD_DIR")}
    env["HOME"] = str(home)
    env["PATH"] = f"{home / '.local' / 'bin'}:/usr/bin:/bin"
    return env


def fresh_dir(home, name):
    d = home / name
    d.mkdir()
    (d / "transport.qmd").write_text(FIRST_MODEL)
    return d


def run(args, cwd, env):
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=TIMEOUT)


def test_the_readme_first_model_is_solved_by_the_installed_qiro(home):
    work = fresh_dir(home, "first")
    done = run(["qiro", "-m", "transport.qmd"], work, user_env(home))
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(FIRST_OUTPUT), done.stdout
    assert 'ship["south", "central"] = 25' in done.stdout
    # The files of the solve lie beside the model, as the README says.
    assert (work / "transport.nl").is_file() and (work / "transport.sol").is_file()


def test_the_solver_engine_lies_in_a_directory_of_its_own(home):
    """HiGHS's library goes to lib/qiro, where the installed solver programs
    find it: a libhighs of the user's in lib is neither replaced nor used."""
    lib = home / ".local" / "lib"
    assert list((lib / "qiro").glob("libhighs*")), list(lib.rglob("*"))
    assert (lib / "libhighs.so").read_text() == USERS_OWN
    for program in ("pelmoraampl", "pelmora"):
        done = run(["ldd", str(home / ".local" / "bin" / program)], home, user_env(home))
        found = next(l.split("=>")[1].split(" (")[0].strip()
                     for l in done.stdout.splitlines() if "libhighs" in l)
        assert Path(found).resolve().parent == (lib / "qiro").resolve(), done.stdout


def objno(sol):
    return int(next(line for line in sol.read_text().splitlines()
                    if line.startswith("objno")).split()[2])


# (model text, the installed solver's message, solve result)
MODELS = [
    ("var x >= 0; var y >= 0; subto c: x + 2*y <= 4; subto d: 3*x + y <= 6;"
     "maximize o: x + y;", "pelmora (highs): optimal solution; objective 2.8", 0),
    ("var x integer >= 0 <= 10; var y >= 0 <= 3.5; subto c: x + 2*y <= 9.5;"
     "maximize o: 3*x + 2*y;", "pelmora (highs): optimal solution; objective 27.5", 0),
    ("var x >= 0; var y >= 0; subto c: x + y >= 2; minimize o: x*x + 2*y*y - x;",
     "pelmora (highs): optimal solution; objective 1.25", 0),
    ("var x >= 0.5; var y; subto c: x*y >= 1; minimize o: exp(x) + y*y;",
     "pelmora (ipopt): locally optimal solution, the best from ", 110),
    ("var x >= 0.5; var y; subto c: x + y >= 1; minimize o: exp(x) + y*y;",
     "pelmora (ipopt): optimal solution of a convex model; objective ", 0),
    ("var x >= 0; var y >= 0; subto c: x + y >= 5; subto d: x + 2*y <= 3; minimize o: x + y;",
     "pelmora (highs): infeasible problem", 200),
    ("var x >= 0; var y >= 0; subto c: x - y <= 1; maximize o: x + y;",
     "pelmora (highs): unbounded problem", 300),
]


@pytest.mark.parametrize("text,message,code", MODELS)
def test_the_installed_default_solver_with_default_settings(home, tmp_path, text, message,
                                                            code):
    (tmp_path / "m.qmd").write_text(text + "\n")
    done = run(["qiro", "-m", "m.qmd"], tmp_path, user_env(home))
    assert f"Running pelmoraampl\n{message}" in done.stdout, done.stdout + done.stderr
    assert objno(tmp_path / "m.sol") == code


def readme_cpp_start(home):
    """Builds and runs the README's C++ start with the README's own
    pkg-config lines, run by bash, for the install in ~/.local (or the
    prefix it leads to), and answers what it prints last."""
    work = fresh_dir(home, "cpp")
    (work / "app.cpp").write_text(readme_blocks("cpp")[0])
    lines = next(b for b in readme_blocks("sh") if "pkg-config" in b)
    done = run(["bash", "-e", "-c", lines], work, user_env(home))
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout.splitlines()[-1]


def test_the_readme_cpp_start_builds_with_pkg_config(home):
    assert readme_cpp_start(home) == "345"


def test_the_readme_cpp_start_builds_with_cmake(home):
    work = fresh_dir(home, "cmake")
    (work / "app.cpp").write_text(readme_blocks("cpp")[0])
    (work / "CMakeLists.txt").write_text(readme_blocks("cmake")[0])
    env = user_env(home)
    for args in (["cmake", "-S", ".", "-B", "build", f"-DCMAKE_PREFIX_PATH={home / '.local'}"],
                 ["cmake", "--build", "build"]):
        done = run(args, work, env)
        assert done.returncode == 0, done.stdout + done.stderr
    done = run([str(work / "build" / "app")], work, env)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == "345"
    # The library's error reaches the program, which prints it.
    env["PATH"] = "/usr/bin:/bin"
    done = run([str(work / "build" / "app")], work, env)
    assert done.returncode == 1
    assert done.stderr == ("RuntimeError: cannot find the solver program pelmoraampl: no solver "
                           "directory is set (option solver_path)\n"), done.stderr


@pytest.fixture
def checkout(tmp_path):
    """scripts/install in a checkout of its own whose setup does nothing and
    whose cmake installs the build tree under test: what lands where, and
    the pkg-config file written, are the script's doing."""
    root = tmp_path / "checkout"
    (root / "scripts").mkdir(parents=True)
    script = root / "scripts" / "install"
    script.write_text((ROOT / "scripts" / "install").read_text())
    setup = root / "scripts" / "setup"
    setup.write_text("#!/bin/sh\nexit 0\n")
    tools = tmp_path / "tools"
    tools.mkdir()
    cmake = tools / "cmake"
    cmake.write_text("#!/bin/bash\n"
                     f"if [ \"$1\" = --install ]; then shift 2; "
                     f"exec {shlex.quote(shutil.which('cmake'))} --install "
                     f"{shlex.quote(str(build_dir()))} \"$@\"; fi\n"
                     "exit 0\n")
    for f in (script, setup, cmake):
        f.chmod(0o755)
    return root, tools


@pytest.mark.parametrize("asked", ["relprefix", "with blank/pre fix", "/abs with blank",
                                   "/abs#with hash", "rel #hash"])
def test_install_lands_where_asked_and_pkg_config_builds(checkout, tmp_path, asked):
    root, tools = checkout
    caller = tmp_path / "caller"
    caller.mkdir()
    prefix = tmp_path / asked.lstrip("/") if asked.startswith("/") else caller / asked
    asked = str(prefix) if asked.startswith("/") else asked
    env = {k: v for k, v in os.environ.items() if k not in ("QIRO_BUILD_DIR",)}
    env["PATH"] = f"{tools}:{env['PATH']}"
    done = run([str(root / "scripts" / "install"), asked], caller, env)
    assert done.returncode == 0, done.stdout + done.stderr
    assert (prefix / "bin" / "qiro").is_file()
    assert not any(p.name == "bin" for p in root.rglob("*")), "installed into the checkout"
    assert list((prefix / "lib" / "qiro").glob("libhighs*"))
    assert not list((prefix / "lib").glob("libhighs*"))
    pc = (prefix / "lib" / "pkgconfig" / "qiro.pc").read_text()
    assert pc.splitlines()[0] == "prefix=" + str(prefix).replace(" ", "\\ ").replace("#", "\\#")
    home = tmp_path / "home"
    home.mkdir()
    (home / ".local").symlink_to(prefix, target_is_directory=True)
    assert readme_cpp_start(home) == "345"


@pytest.mark.skipif(os.environ.get("QIRO_TEST_PIP", "") in ("", "0"),
                    reason="set QIRO_TEST_PIP=1 to pip-install the checkout into a fresh venv")
def test_pip_install_into_a_fresh_venv(home):
    venv = home / "venv"
    env = user_env(home)
    assert run([sys.executable, "-m", "venv", str(venv)], home, env).returncode == 0
    python = str(venv / "bin" / "python")
    for args in ([str(ROOT)], ["pytest", "pandas", "numpy"]):
        done = run([python, "-m", "pip", "install", "-q", *args], home, env)
        assert done.returncode == 0, done.stdout + done.stderr
    work = fresh_dir(home, "python")
    (work / "start.py").write_text(readme_blocks("python")[0])
    done = run([python, "start.py"], work, env)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == "345.0"
    env["QIRO_PYTHON_INSTALLED"] = "1"
    env["QIRO_BUILD_DIR"] = str(build_dir())
    done = run([python, "-m", "pytest", str(ROOT / "tests" / "python"), "-q", "-p",
                "no:cacheprovider"], work, env)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
